/*
 * A group box where the subject's sex, age, height and weight are typed in or filled from a
 * register person. Each number field takes any text. read turns the trimmed text into a Reading: a
 * value within the subject limits, a problem sentence, or neither when the field is empty.
 * subject() builds an analysis::Subject from the readings that have values, and problems()
 * collects the sentences of the rest. setPerson fills sex, age and height with signals blocked,
 * keeps what had been typed so it can be restored when the person is cleared, and then emits
 * changed once. Every edit and every sex choice emits changed.
 */
#include "ui/analysis/subjectform.h"

#include "common/numbertext.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace {

using analysis::SubjectLimits;

// A number field's text as a value, or why it is none. Text left empty is
// neither: the user has not told.
struct Reading
{
    // This is empty both for blank text and when the text fails a check. problem tells these two
    // apart.
    std::optional<double> value;
    QString problem;
};

// No validator: one would swallow the keys it refuses, and the user would
// never see what was typed nor learn why it was not taken.
QLineEdit *numberField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setAccessibleName(name);
    return field;
}

Reading read(const QLineEdit *field, bool whole, double bottom, double top, const QString &unit)
{
    const QString text = field->text();
    const QStringView trimmed = QStringView(text).trimmed();
    // Blank or whitespace-only text gives neither a value nor a problem.
    if (trimmed.isEmpty())
        return {};
    const QString name = field->accessibleName();
    // Parsing the number is left to numbertext::typedDecimal. Only text it refuses is called "not
    // a number".
    const std::optional<double> value = numbertext::typedDecimal(trimmed);
    if (!value)
        return {std::nullopt, QStringLiteral("%1: \"%2\" is not a number.").arg(name, text)};
    const QStringView digits =
        trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? trimmed.mid(1) : trimmed;
    if (whole && !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return {std::nullopt, QStringLiteral("%1: \"%2\" is not a whole number.").arg(name, text)};
    // Both bounds are allowed. The message shows them with the field's name and unit.
    if (*value < bottom || *value > top)
        return {std::nullopt, QStringLiteral("%1 must be %2 to %3 %4.")
                                  .arg(name, QString::number(bottom), QString::number(top), unit)};
    return {value, QString()};
}

Reading readAge(const QLineEdit *field)
{
    // Age is the only reading that must be a whole number.
    return read(field, true, SubjectLimits::ageMin, SubjectLimits::ageMax, QStringLiteral("years"));
}

Reading readHeight(const QLineEdit *field)
{
    return read(field, false, SubjectLimits::heightMinCm, SubjectLimits::heightMaxCm,
                QStringLiteral("cm"));
}

Reading readWeight(const QLineEdit *field)
{
    return read(field, false, SubjectLimits::weightMinKg, SubjectLimits::weightMaxKg,
                QStringLiteral("kg"));
}

QWidget *withUnit(QWidget *parent, QWidget *field, const QString &unit)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The field takes all spare width, and the unit label keeps its own width.
    layout->addWidget(field, 1);
    layout->addWidget(new QLabel(unit, row));
    return row;
}

} // namespace

SubjectForm::SubjectForm(QWidget *parent)
    : QGroupBox(QStringLiteral("Subject"), parent), m_sex(new QComboBox(this)),
      m_age(numberField(this, QStringLiteral("Age"))),
      m_height(numberField(this, QStringLiteral("Height"))),
      m_weight(numberField(this, QStringLiteral("Weight"))), m_layout(new QFormLayout(this))
{
    m_sex->setAccessibleName(QStringLiteral("Sex"));
    m_sex->addItem(QStringLiteral("Female"), int(analysis::Sex::Female));
    m_sex->addItem(QStringLiteral("Male"), int(analysis::Sex::Male));
    m_sex->setPlaceholderText(QStringLiteral("Choose…"));
    // With index -1 the placeholder shows and no sex is chosen, so subject() leaves sex unset
    // until the user picks one.
    m_sex->setCurrentIndex(-1);

    addRow(QStringLiteral("&Sex"), m_sex);
    m_layout->addRow(new QLabel(QStringLiteral("A&ge"), this),
                     withUnit(this, m_age, QStringLiteral("years")));
    m_layout->addRow(new QLabel(QStringLiteral("&Height"), this),
                     withUnit(this, m_height, QStringLiteral("cm")));
    m_layout->addRow(new QLabel(QStringLiteral("&Weight"), this),
                     withUnit(this, m_weight, QStringLiteral("kg")));
    // A caption's mnemonic (Alt+G for Age) takes the keyboard to its field,
    // not to the row that carries the unit.
    for (QLineEdit *field : {m_age, m_height, m_weight}) {
        // The form holds the unit row, not the field, so labelForField is asked about the row. The
        // cast holds because each row was added with a QLabel caption.
        qobject_cast<QLabel *>(m_layout->labelForField(field->parentWidget()))->setBuddy(field);
        connect(field, &QLineEdit::textChanged, this, &SubjectForm::changed);
    }
    connect(m_sex, &QComboBox::currentIndexChanged, this, &SubjectForm::changed);
}

void SubjectForm::addRow(const QString &caption, QWidget *field)
{
    auto *label = new QLabel(caption, this);
    label->setBuddy(field);
    m_layout->addRow(label, field);
}

analysis::Subject SubjectForm::subject() const
{
    analysis::Subject subject;
    // The sex comes from the item data stored in the constructor. Index -1 leaves it unset.
    if (m_sex->currentIndex() >= 0)
        subject.sex = analysis::Sex(m_sex->currentData().toInt());
    if (const std::optional<double> age = readAge(m_age).value) {
        // The whole-number check makes the conversion exact. With a person's birth date known,
        // registry::setAgeOn is also given that date and today's date. This happens only when the
        // age field reads as a valid value.
        subject.age = int(*age);
        if (m_born)
            registry::setAgeOn(subject, *m_born, QDate::currentDate());
    }
    subject.heightCm = readHeight(m_height).value;
    // Unparsable or out-of-range entries become unset values here, and problems() reports them.
    subject.weightKg = readWeight(m_weight).value;
    return subject;
}

QStringList SubjectForm::problems() const
{
    QStringList problems;
    // Problems are listed in field order: age, height, weight.
    for (const Reading &reading : {readAge(m_age), readHeight(m_height), readWeight(m_weight)}) {
        if (!reading.problem.isEmpty())
            problems << reading.problem;
    }
    return problems;
}

void SubjectForm::setWeight(const std::optional<double> &kg)
{
    // No weight clears the field. The weight field is never signal-blocked, so this emits changed
    // through textChanged.
    m_weight->setText(kg ? numbertext::formatGeneral(*kg) : QString());
}

void SubjectForm::setPerson(const std::optional<registry::Person> &person)
{
    {
        // Blocking keeps the sex, age and height updates from emitting changed three times. The
        // one emit at the end stands for them all.
        const QSignalBlocker sex(m_sex), age(m_age), height(m_height);
        if (person) {
            // The typed values are saved only when no earlier save exists. Going from one person
            // to another keeps what was typed before the first person.
            if (!m_typed)
                m_typed = Typed{m_sex->currentIndex(), m_age->text(), m_height->text()};
            m_sex->setCurrentIndex(m_sex->findData(int(person->sex)));
            // The age shown is counted from the birth date as of today.
            m_age->setText(QString::number(registry::ageOn(person->born, QDate::currentDate())));
            m_born = person->born;
            m_height->setText(person->heightCm ? numbertext::formatGeneral(*person->heightCm)
                                               : QString());
        } else if (m_typed) {
            m_sex->setCurrentIndex(m_typed->sex);
            m_age->setText(m_typed->age);
            m_height->setText(m_typed->height);
            m_typed.reset();
        }
        // The birth date is dropped whenever there is no person, so subject() goes back to the
        // typed age alone.
        if (!person)
            m_born.reset();
    }
    // With a person, sex cannot be chosen and age cannot be edited. Height and weight stay
    // editable.
    m_sex->setEnabled(!person);
    m_age->setReadOnly(person.has_value());
    // This is emitted on every call, even when nothing visible changed.
    emit changed();
}
