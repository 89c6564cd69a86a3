#pragma once

#include "register/register.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// A person of the register as the user enters or corrects them: record
// number, name, sex, date of birth, height and note. OK hands the person to
// keep(); what the register refuses (a record number taken) is told in
// German and the dialog stays open with everything typed, so that nothing
// is lost and nothing half kept.
class PersonDialog : public QDialog
{
    Q_OBJECT

public:
    // Keeps the person; why it could not, in German, or nothing.
    using Keep = std::function<QString(registry::Person &)>;

    // A new person when person is empty, else that person to correct.
    PersonDialog(QWidget *parent, const std::optional<registry::Person> &person, Keep keep);

    // The person as kept, once accepted.
    const registry::Person &person() const { return m_person; }

    void accept() override;

private:
    // The typed fields as a person, or why they are none (German).
    std::optional<registry::Person> typed(QString &why) const;
    registry::BirthDate::Precision bornPrecision() const;
    // Shows the date edit to the precision chosen.
    void bornKnownChosen();

    QLineEdit *m_record;
    QLineEdit *m_name;
    QComboBox *m_sex;
    QDateEdit *m_born;
    // How much of the date of birth is known: many practices know only the
    // year, or the month and year.
    QComboBox *m_bornKnown;
    QLineEdit *m_height;
    QPlainTextEdit *m_note;
    Keep m_keep;
    registry::Person m_person;
};
