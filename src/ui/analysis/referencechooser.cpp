/*
 * A combo box listing the built-in BIVA references, followed by a last "From file…" item. Picking
 * a reference sets m_index and emits referenceChanged. Picking the last item opens a file dialog
 * and loads the file with analysis::referenceFromFile. A loaded reference is appended to
 * m_references and inserted at the same position in the list, just before "From file…", so item i
 * always stands for m_references[i], which reference() relies on. A refused file is explained in
 * German through inGerman, and the earlier choice stays selected.
 */
#include "ui/analysis/referencechooser.h"

#include "ui/common/dialogstateshelter.h"
#include "ui/common/messagebox.h"

#include <QDir>
#include <QFileDialog>
#include <QLocale>

namespace {

// The reference file's fault in the German of the window's messages.
QString inGerman(const analysis::ReferenceFileError &error)
{
    using Error = analysis::ReferenceFileError;
    // Each error kind becomes one sentence. field names the JSON key at fault, and detail carries
    // the lower-level reason or the name that is already taken.
    switch (error.kind) {
    case Error::Unreadable:
        return QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(error.detail);
    case Error::NotJson:
        return QStringLiteral("Die Datei ist kein JSON: %1").arg(error.detail);
    case Error::NotAnObject:
        // An empty field means the whole document is not an object. Otherwise a named member is
        // not the group object the message describes.
        return error.field.isEmpty() ? QStringLiteral("Die Datei ist kein JSON-Objekt.")
                                     : QStringLiteral("„%1“ ist kein Objekt aus n, Mittelwerten, "
                                                      "Standardabweichungen und r.")
                                           .arg(error.field);
    case Error::MissingField:
        return QStringLiteral("„%1“ fehlt.").arg(error.field);
    case Error::NotText:
        return QStringLiteral("„%1“ ist kein Text.").arg(error.field);
    case Error::NotANumber:
        return QStringLiteral("„%1“ ist keine Zahl.").arg(error.field);
    case Error::NotAWholeNumber:
        return QStringLiteral("„%1“ ist keine ganze Zahl.").arg(error.field);
    case Error::NotAFile:
        return QStringLiteral("Es ist keine gewöhnliche Datei.");
    case Error::DuplicateKey:
        return QStringLiteral("„%1“ steht mehr als einmal in der Datei.").arg(error.field);
    case Error::TooFewPeople:
        // The least group size comes from analysis::referenceGroupMin, so the message follows that
        // constant.
        return QStringLiteral("„%1“ muss mindestens %2 sein.")
            .arg(error.field)
            .arg(analysis::referenceGroupMin);
    case Error::OutOfRange:
        // The bounds are formatted in the user's locale, so a German locale shows a decimal comma.
        return QStringLiteral("„%1“ muss zwischen %2 und %3 Ω/m liegen: Eine Referenz gibt R/H "
                              "und Xc/H in Ω/m an, die Größe in Metern.")
            .arg(error.field, QLocale().toString(error.minimum), QLocale().toString(error.maximum));
    case Error::CorrelationOutOfRange:
        return QStringLiteral("„%1“ muss zwischen -1 und 1 liegen, beide ausgeschlossen.")
            .arg(error.field);
    case Error::AgeRangeReversed:
        return QStringLiteral("„age_min“ ist größer als „age_max“.");
    case Error::NameTaken:
        return QStringLiteral("„name“ ist %1, der Name einer eingebauten Referenz; die Referenz "
                              "eines Labors braucht einen eigenen Namen.")
            .arg(error.detail);
    }
    // Reached only for a kind value outside the cases above, and it gives an empty reason.
    return QString();
}

} // namespace

// m_references starts as the built-in list, so indices 0 to n-1 are the built-ins in that order.
ReferenceChooser::ReferenceChooser(QWidget *parent)
    : QComboBox(parent), m_references(analysis::builtInReferences())
{
    setAccessibleName(QStringLiteral("Reference"));
    // Full citations are long; the list shows them whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The closed box is at least 28 characters wide. Longer citations are shown whole in the open
    // list and in the tooltip.
    setMinimumContentsLength(28);
    for (std::size_t i = 0; i < m_references.size(); ++i)
        addReferenceItem(int(i), m_references[i]);
    // "From file…" is added after the references, so its index equals the number of references.
    addItem(QStringLiteral("From file…"));
    connect(this, &QComboBox::activated, this, &ReferenceChooser::chosen);
}

void ReferenceChooser::addReferenceItem(int at, const analysis::BivaReference &reference)
{
    // A reference without a citation is listed by its name.
    const QString text = reference.citation.isEmpty() ? reference.name : reference.citation;
    insertItem(at, text);
    // The full text is also the tooltip, because the closed box may cut it short.
    setItemData(at, text, Qt::ToolTipRole);
}

void ReferenceChooser::chosen(int index)
{
    // Any index at or past the count of references can only be the "From file…" item.
    if (index < int(m_references.size())) {
        m_index = index;
        emit referenceChanged();
        return;
    }
    // "From file…": the choice before stays unless a reference loads.
    setCurrentIndex(m_index);
    std::optional<analysis::BivaReference> loaded = loadFile();
    if (!loaded)
        return;
    m_references.push_back(std::move(*loaded));
    // The new index is the old count. With three built-ins, "From file…" sits at 3, the loaded
    // reference takes 3 and "From file…" moves to 4.
    m_index = int(m_references.size()) - 1;
    addReferenceItem(m_index, m_references.back());
    setCurrentIndex(m_index);
    emit referenceChanged();
}

std::optional<analysis::BivaReference> ReferenceChooser::loadFile()
{
    QString path;
    {
        const DialogStateShelter shelter;
        QFileDialog dialog(this, QStringLiteral("Load a BIVA reference"), QDir::homePath(),
                           QStringLiteral("JSON files (*.json);;All files (*)"));
        // Only an existing file can be picked. A new name typed in the dialog is not accepted.
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        path = dialog.selectedFiles().constFirst();
    }
    auto loaded = analysis::referenceFromFile(path);
    // The loader returns either an error or a reference, and only the error case shows a message.
    if (const auto *error = std::get_if<analysis::ReferenceFileError>(&loaded)) {
        messagebox::tell(this,
                         QStringLiteral("Die Referenz konnte nicht geladen werden!\n\n%1:\n%2")
                             .arg(QDir::toNativeSeparators(path), inGerman(*error)),
                         QMessageBox::Critical);
        return std::nullopt;
    }
    return std::get<analysis::BivaReference>(std::move(loaded));
}
