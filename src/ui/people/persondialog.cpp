/*
 * Edits one register person in a modal dialog, either a new person or a copy of an existing one.
 * The constructor fills the widgets, and OK reads them back through typed(). typed() checks the
 * record number, sex and height and explains a failure in German. A person that passes is handed
 * to the keep callback. The dialog closes, storing that person, only when keep returns an empty
 * string; otherwise it shows the refusal and keeps every typed field.
 */
#include "ui/people/persondialog.h"

#include "analysis/subject.h"
#include "common/numbertext.h"
#include "ui/common/messagebox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Sets the accessible name and returns the same widget, so each field can be made and named inside
// the member initialiser list.
template <typename T> T *named(T *widget, const QString &name)
{
    widget->setAccessibleName(name);
    return widget;
}

} // namespace

// m_person starts as a copy of the given person, or a default one. typed() builds on it, so fields
// the dialog never shows, such as id, are carried through unchanged.
PersonDialog::PersonDialog(QWidget *parent, const std::optional<registry::Person> &person,
                           Keep keep)
    : QDialog(parent), m_record(named(new QLineEdit(this), QStringLiteral("Record number"))),
      m_name(named(new QLineEdit(this), QStringLiteral("Name"))),
      m_sex(named(new QComboBox(this), QStringLiteral("Sex"))),
      m_born(named(new QDateEdit(this), QStringLiteral("Date of birth"))),
      m_bornKnown(named(new QComboBox(this), QStringLiteral("Date of birth known"))),
      m_height(named(new QLineEdit(this), QStringLiteral("Height"))),
      m_note(named(new QPlainTextEdit(this), QStringLiteral("Note"))), m_keep(std::move(keep)),
      m_person(person.value_or(registry::Person{}))
{
    setWindowTitle(person ? QStringLiteral("Edit person") : QStringLiteral("New person"));
    // The record number's length is limited while typing, with the same limit that the error
    // message in typed() names.
    m_record->setMaxLength(registry::recordNumberMaxLength);
    // The enum value is stored as item data. typed() reads it back with currentData(), so the item
    // order does not matter.
    m_sex->addItem(QStringLiteral("Female"), int(analysis::Sex::Female));
    m_sex->addItem(QStringLiteral("Male"), int(analysis::Sex::Male));
    m_born->setMinimumDate(QDate(1900, 1, 1));
    m_born->setMaximumDate(QDate::currentDate());
    m_born->setCalendarPopup(true);
    using Precision = registry::BirthDate::Precision;
    m_bornKnown->addItem(QStringLiteral("Day, month and year"), int(Precision::Day));
    m_bornKnown->addItem(QStringLiteral("Month and year only"), int(Precision::Month));
    m_bornKnown->addItem(QStringLiteral("Year only"), int(Precision::Year));
    // The first precision item is current by now. Calling the slot once gives the date edit the
    // matching format before any change of precision.
    connect(m_bornKnown, &QComboBox::currentIndexChanged, this, &PersonDialog::bornKnownChosen);
    // A whole date in ISO in every locale: a date of birth misread by a day
    // is another person.
    bornKnownChosen();
    // Tab moves to the next field instead of inserting a tab, and the field's height is fixed at
    // four lines.
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 4);

    if (person) {
        m_record->setText(person->record);
        m_name->setText(person->name);
        m_sex->setCurrentIndex(m_sex->findData(int(person->sex)));
        // The precision is set before the date. The index change runs bornKnownChosen, so the date
        // is shown in the format that fits its precision.
        m_bornKnown->setCurrentIndex(m_bornKnown->findData(int(person->born.precision())));
        m_born->setDate(person->born.earliest());
        if (person->heightCm)
            m_height->setText(numbertext::formatGeneral(*person->heightCm));
        m_note->setPlainText(person->note);
    } else {
        // No sex is assumed for someone new.
        m_sex->setPlaceholderText(QStringLiteral("Choose…"));
        // With index -1 the placeholder is shown, and typed() refuses to continue until a sex is
        // chosen.
        m_sex->setCurrentIndex(-1);
        // A neutral starting date inside the allowed range, from the first of January 1900 to
        // today.
        m_born->setDate(QDate(1970, 1, 1));
    }

    auto *born = new QWidget(this);
    auto *bornLayout = new QHBoxLayout(born);
    bornLayout->setContentsMargins(0, 0, 0, 0);
    bornLayout->addWidget(m_born, 1);
    bornLayout->addWidget(m_bornKnown);

    auto *form = new QFormLayout;
    const struct
    {
        const char *caption;
        // The buddy is the widget the label's shortcut focuses. For the date of birth, that is the
        // date edit, not the container that also holds the precision combo.
        QWidget *buddy;
        QWidget *field;
    } rows[] = {{"&Record number", m_record, m_record},
                {"&Name", m_name, m_name},
                {"&Sex", m_sex, m_sex},
                {"&Date of birth", m_born, born},
                {"&Height (cm)", m_height, m_height},
                {"N&ote", m_note, m_note}};
    for (const auto &row : rows) {
        auto *label = new QLabel(QString::fromUtf8(row.caption), this);
        label->setBuddy(row.buddy);
        form->addRow(label, row.field);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PersonDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PersonDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::optional<registry::Person> PersonDialog::typed(QString &why) const
{
    // Record number and name are trimmed. The note is kept exactly as typed.
    registry::Person person = m_person;
    person.record = m_record->text().trimmed();
    person.name = m_name->text().trimmed();
    person.note = m_note->toPlainText();
    const QDate day = m_born->date();
    // Only the parts the chosen precision allows are kept. For example, 1980-05-17 with "Month and
    // year only" becomes inMonth(1980, 5).
    switch (bornPrecision()) {
    case registry::BirthDate::Precision::Year:
        person.born = registry::BirthDate::inYear(day.year());
        break;
    case registry::BirthDate::Precision::Month:
        person.born = registry::BirthDate::inMonth(day.year(), day.month());
        break;
    case registry::BirthDate::Precision::Day:
        person.born = day;
        break;
    }
    // The checks run in a fixed order, so only the first problem found is reported.
    if (!registry::recordNumberProblem(person.record).isEmpty()) {
        why = QStringLiteral("Bitte geben Sie eine Nummer von 1 bis %1 Zeichen ohne "
                             "Steuerzeichen ein!")
                  .arg(registry::recordNumberMaxLength);
        return std::nullopt;
    }
    if (m_sex->currentIndex() < 0) {
        why = QStringLiteral("Bitte wählen Sie das Geschlecht!");
        return std::nullopt;
    }
    person.sex = analysis::Sex(m_sex->currentData().toInt());
    // The height is cleared first, so an emptied field removes a stored height instead of keeping
    // the old one.
    person.heightCm.reset();
    const QString height = m_height->text().trimmed();
    if (!height.isEmpty()) {
        const std::optional<double> value = numbertext::typedDecimal(height);
        // Text that cannot be read as a decimal and a value outside the register's range both give
        // the same message, which quotes what was typed.
        if (!value || !registry::heightProblem(*value).isEmpty()) {
            why = QStringLiteral("Die Größe „%1“ ist keine Körpergröße von %2 bis %3 cm.")
                      .arg(height)
                      .arg(analysis::SubjectLimits::heightMinCm)
                      .arg(analysis::SubjectLimits::heightMaxCm);
            return std::nullopt;
        }
        person.heightCm = value;
    }
    return person;
}

registry::BirthDate::Precision PersonDialog::bornPrecision() const
{
    return registry::BirthDate::Precision(m_bornKnown->currentData().toInt());
}

void PersonDialog::bornKnownChosen()
{
    // The display format depends on both the precision and the dialog's locale.
    m_born->setDisplayFormat(registry::BirthDate::shownFormat(bornPrecision(), locale()));
}

void PersonDialog::accept()
{
    QString why;
    std::optional<registry::Person> person = typed(why);
    // An invalid entry gets a warning, and returning without QDialog::accept keeps the dialog
    // open.
    if (!person) {
        messagebox::tell(this, why, QMessageBox::Warning);
        return;
    }
    // keep receives the person by non-const reference. Whatever it changes there is what gets
    // stored in m_person.
    if (const QString problem = m_keep(*person); !problem.isEmpty()) {
        messagebox::tell(this, problem, QMessageBox::Critical);
        return;
    }
    // m_person is only overwritten after keep succeeded, so person() never returns a person the
    // register refused.
    m_person = *person;
    QDialog::accept();
}
