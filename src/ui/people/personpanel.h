#pragma once

#include "register/register.h"
#include "ui/people/persondialog.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;

// Whom the analysis window measures: "No person", whose subject is typed
// and kept nowhere, or a person of the register, found by typing part of
// their record number or name. It opens the register on first use and
// holds it for the window.
class PersonPanel : public QWidget
{
    Q_OBJECT

public:
    // The register in registerPath is opened now if it exists; a new one
    // is made only when the first person is added.
    PersonPanel(const QString &registerPath, QWidget *parent);
    ~PersonPanel() override;

    // The person chosen, as the register has them now.
    const std::optional<registry::Person> &person() const { return m_person; }
    // The register, or null where there is none (yet) or it was refused.
    registry::Register *openRegister() const { return m_register.get(); }

    // Chooses the person of that record number, or "No person" with an
    // empty one; false when the register knows no such person.
    bool choose(const QString &record);
    // The register for a request of the practice system, made if need be;
    // null where it is refused (and the user was told).
    registry::Register *reachForRequest() { return reach(true); }
    // Chooses the person of that record number as the register has them
    // now, after another program (or a request) added or changed them.
    bool chooseAnew(const QString &record);

    // The list anew from the register, after another program removed
    // someone: a person no longer there is no longer chosen.
    void reload() { fill(); }

    // The chosen person was measured now: they move to the top of the list,
    // which holds the newest visit first. Their height may be new.
    void visited(const std::optional<double> &heightCm);

signals:
    // Another person, none, or the person's own data changed.
    void personChanged();

private:
    // Opens the register, making it when create; tells the user in German
    // why it cannot be opened, once.
    registry::Register *reach(bool create);
    // The list anew from the register, the choice kept while the person is
    // still there.
    void fill();
    void chosenInList(int index);
    void newPerson();
    void editPerson();
    // The person dialog for person (none: someone new); once keep took
    // what was typed, that person is chosen.
    void askFor(const std::optional<registry::Person> &person, const PersonDialog::Keep &keep);
    // Why the register refused person, in German.
    QString refusal(const registry::Person &person, const registry::Problem &problem,
                    bool adding) const;
    void setPerson(const std::optional<registry::Person> &person);
    // The row of the person of that record number, -1 for none. The
    // combo's own search compares a variant a row, and a register has
    // thousands of people: a table is made on first need after the list
    // changed.
    int indexOf(const QString &record) const;

    QComboBox *m_choice;
    QPushButton *m_new;
    QPushButton *m_edit;
    QString m_path;
    std::unique_ptr<registry::Register> m_register;
    bool m_refused = false;
    // While the list is filled, its index changes choose nobody.
    bool m_filling = false;
    std::optional<registry::Person> m_person;
    mutable std::optional<QHash<QString, int>> m_rows;
};
