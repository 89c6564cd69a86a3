#pragma once

#include "analysis/subject.h"
#include "register/person.h"

#include <QGroupBox>

class QComboBox;
class QFormLayout;
class QLineEdit;

// The person measured as the user types them: sex, age, height and weight.
// Numbers are read as velumet-measure reads them, the locale's separator or
// '.', so that "72.5" means the same in both faces; what cannot be read or
// lies outside its range is left out of the subject and said in problems().
class SubjectForm : public QGroupBox
{
    Q_OBJECT

public:
    explicit SubjectForm(QWidget *parent);

    analysis::Subject subject() const;
    // One sentence per field whose text is not a value, such as
    // `Weight: "72x5" is not a number.`
    QStringList problems() const;

    // A person of the register: their sex and age on today are theirs and
    // not typed; their height is filled in and may be corrected for this
    // visit. None brings back what was typed before.
    void setPerson(const std::optional<registry::Person> &person);

    // The weight the practice system gave; none empties the field.
    void setWeight(const std::optional<double> &kg);

    // A further row beneath the subject's, its caption taking the keyboard
    // to field by its mnemonic.
    void addRow(const QString &caption, QWidget *field);

signals:
    // Any field was changed: the subject() may be another one.
    void changed();

private:
    QComboBox *m_sex;
    QLineEdit *m_age;
    QLineEdit *m_height;
    QLineEdit *m_weight;
    QFormLayout *m_layout;
    // What was typed before a person was chosen: sex, age and height.
    struct Typed
    {
        int sex = -1;
        QString age;
        QString height;
    };
    std::optional<Typed> m_typed;
    // The chosen person's, whose age the analysis may know only to a year.
    std::optional<registry::BirthDate> m_born;
};
