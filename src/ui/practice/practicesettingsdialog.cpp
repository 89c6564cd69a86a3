/*
 * Builds a form dialog that edits one gdt::Settings value. The constructor fills one named edit or
 * combo box per field from the given values, values() reads them back trimmed, and accept() keeps
 * the dialog open while folderProblem or gdt::settingsProblem reports something, telling the user
 * why. Both combo boxes map their row index straight to an enum value by cast, in both directions.
 * The static edit() loads the settings from QSettings, runs the dialog modally, saves what was
 * accepted and hands it to the link, if one is given.
 */
#include "ui/practice/practicesettingsdialog.h"

#include "ui/common/messagebox.h"
#include "ui/practice/practicelink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <utility>

namespace {

// An edit under the name scripts and tests find it by.
QLineEdit *line(const char *objectName, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}

QComboBox *choice(const char *objectName, const QStringList &items, int current, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->addItems(items);
    // current is the caller's enum value cast to int, so it must be a row of items.
    box->setCurrentIndex(current);
    return box;
}

// The edit and a button that picks a folder into it.
QWidget *withChooser(QLineEdit *edit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The edit was made with the dialog as parent; moving it into the row puts it in the row's
    // layout while the dialog still owns it through the row.
    edit->setParent(row);
    auto *choose = new QPushButton(QStringLiteral("Wählen…"), row);
    choose->setAccessibleName(QStringLiteral("Ordner wählen"));
    // The edit is the connection's context, so the lambda is dropped with the edit. The folder
    // dialog opens at the current text, and a cancelled dialog returns an empty string, which
    // leaves the text as it was.
    QObject::connect(choose, &QPushButton::clicked, edit, [edit] {
        const QString chosen = QFileDialog::getExistingDirectory(
            edit->window(), QStringLiteral("Ordner wählen"), edit->text());
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    // Stretch 1 gives the spare width to the edit, and the button keeps its own size.
    layout->addWidget(edit, 1);
    layout->addWidget(choose);
    return row;
}

// field is what the form shows and named is the widget that takes the label as its accessible
// name. For folder rows these differ: field is the row from withChooser, named is its edit.
void addRow(QFormLayout *form, const QString &label, QWidget *field, QWidget *named)
{
    named->setAccessibleName(label);
    form->addRow(label, field);
}

} // namespace

// Every widget is made with the dialog as parent before any layout exists. The combo indices come
// from the enum values cast to int, so each item list must stay in the order of its enum's values.
PracticeSettingsDialog::PracticeSettingsDialog(const gdt::Settings &values, QWidget *parent)
    : QDialog(parent), m_folder(line("gdtFolder", values.folder, this)),
      m_ourId(line("gdtOurId", values.ourId, this)),
      m_answerFolder(line("gdtAnswerFolder", values.answerFolder, this)),
      m_charset(choice("gdtCharset",
                       {QStringLiteral("Automatisch (wie die Anforderung)"),
                        QStringLiteral("7-Bit-ASCII"), QStringLiteral("Codepage 437"),
                        QStringLiteral("ISO 8859-1"), QStringLiteral("Windows-1252"),
                        QStringLiteral("UTF-8")},
                       static_cast<int>(values.charset), this)),
      m_decimal(choice("gdtDecimal", {QStringLiteral("Komma"), QStringLiteral("Punkt")},
                       static_cast<int>(values.decimal), this)),
      m_reportFolder(line("gdtReportFolder", values.reportFolder, this)),
      m_reportFolderAsSeen(line("gdtReportFolderAsSeen", values.reportFolderAsSeen, this)),
      m_deviceTag(line("gdtDeviceTag", values.defaultDeviceTag, this))
{
    setWindowTitle(QStringLiteral("GDT-Einstellungen"));
    auto *form = new QFormLayout;
    addRow(form, QStringLiteral("Austauschordner"), withChooser(m_folder, this), m_folder);
    addRow(form, QStringLiteral("Eigene GDT-Kennung"), m_ourId, m_ourId);
    addRow(form, QStringLiteral("Eigener Antwortordner (optional)"),
           withChooser(m_answerFolder, this), m_answerFolder);
    addRow(form, QStringLiteral("Zeichensatz der Antworten"), m_charset, m_charset);
    addRow(form, QStringLiteral("Dezimaltrennzeichen (8420)"), m_decimal, m_decimal);
    addRow(form, QStringLiteral("Berichtsordner"), withChooser(m_reportFolder, this),
           m_reportFolder);
    addRow(form, QStringLiteral("Berichtsordner aus Sicht der Praxissoftware"),
           m_reportFolderAsSeen, m_reportFolderAsSeen);
    addRow(form, QStringLiteral("Geräte-Kennung (8402)"), m_deviceTag, m_deviceTag);
    m_reportFolderAsSeen->setPlaceholderText(QStringLiteral("z. B. P:\\Berichte oder "
                                                            "\\\\server\\berichte"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Cancel's text is replaced; OK keeps Qt's own.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // QDialog::accept is virtual, so this connection runs the override below with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Made with this, the layout installs itself on the dialog and takes the form as a child
    // layout.
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(form);
    rows->addWidget(buttons);
}

gdt::Settings PracticeSettingsDialog::values() const
{
    gdt::Settings values;
    // Trimming turns a field of spaces into an empty string, which the checks treat as left out.
    values.folder = m_folder->text().trimmed();
    values.ourId = m_ourId->text().trimmed();
    values.answerFolder = m_answerFolder->text().trimmed();
    values.charset = static_cast<gdt::CharsetChoice>(m_charset->currentIndex());
    values.decimal = static_cast<gdt::DecimalSeparator>(m_decimal->currentIndex());
    values.reportFolder = m_reportFolder->text().trimmed();
    values.reportFolderAsSeen = m_reportFolderAsSeen->text().trimmed();
    values.defaultDeviceTag = m_deviceTag->text().trimmed();
    return values;
}

namespace {

// What the window needs beyond what any use of the settings needs: folders
// that are there now, as the practice system is about to use them.
QString folderProblem(const gdt::Settings &values)
{
    // Only the exchange folder must be given; the answer and report folders may stay empty.
    if (values.folder.isEmpty())
        return QStringLiteral("Kein Austauschordner ist angegeben.");
    // The folders are checked in this order, and only the first one that is given but is not an
    // existing directory is reported. A plain file at that path also fails isDir.
    for (const auto &[path, what] :
         {std::pair(values.folder, QStringLiteral("Der Austauschordner")),
          std::pair(values.answerFolder, QStringLiteral("Der Antwortordner")),
          std::pair(values.reportFolder, QStringLiteral("Der Berichtsordner"))}) {
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            return QStringLiteral("%1 %2 ist nicht vorhanden.")
                .arg(what, QDir::toNativeSeparators(path));
    }
    // An empty string means no problem was found.
    return QString();
}

} // namespace

void PracticeSettingsDialog::accept()
{
    // The folder checks run first, so gdt::settingsProblem is asked only when every given folder
    // exists. values() is built anew for each check.
    QString problem = folderProblem(values());
    if (problem.isEmpty())
        problem = gdt::settingsProblem(values());
    if (!problem.isEmpty()) {
        messagebox::tell(this,
                         QStringLiteral("Diese GDT-Einstellungen können nicht verwendet "
                                        "werden:\n\n%1")
                             .arg(problem),
                         QMessageBox::Warning);
        // Returning here keeps the dialog open with the fields as typed.
        return;
    }
    // Only this call makes exec() return Accepted.
    QDialog::accept();
}

void PracticeSettingsDialog::edit(QWidget *parent, PracticeLink *link)
{
    QSettings settings{QLatin1String(gdt::settingsOrganization),
                       QLatin1String(gdt::settingsApplication)};
    // Loaded from the same QSettings object that later receives the save.
    PracticeSettingsDialog dialog(gdt::loadSettings(settings), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const gdt::Settings values = dialog.values();
    // Saved before the link is relinked, so the link gets exactly the values that were stored.
    gdt::saveSettings(settings, values);
    if (link)
        link->relink(values);
}
