#include "ui/people/personpanel.h"

#include "ui/common/messagebox.h"
#include "ui/common/registerwords.h"
#include "ui/people/persondialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// How long a write of the window waits for another program's write lock
// before it gives up with Busy. The window writes on the thread that paints
// it and takes the user's typing, which must never stop for long: a
// measurement that meets the lock waits its turn and is tried again, and
// anything else the user is asked to try again.
constexpr int busyWaitMs = 50;

QString itemText(const registry::Person &person)
{
    return person.name.isEmpty() ? person.record
                                 : person.record + QStringLiteral(" – ") + person.name;
}

} // namespace

PersonPanel::PersonPanel(const QString &registerPath, QWidget *parent)
    : QWidget(parent), m_choice(new QComboBox(this)),
      m_new(new QPushButton(QStringLiteral("&New person…"), this)),
      m_edit(new QPushButton(QStringLiteral("&Edit person…"), this)), m_path(registerPath)
{
    m_choice->setAccessibleName(QStringLiteral("Person"));
    m_choice->setEditable(true);
    m_choice->setInsertPolicy(QComboBox::NoInsert);
    m_choice->setMinimumContentsLength(24);
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Part of a record number or of a name narrows the list, wherever it
    // stands in them.
    m_choice->completer()->setFilterMode(Qt::MatchContains);
    m_choice->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_choice->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_edit->setEnabled(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_choice, 1);
    layout->addWidget(m_new);
    layout->addWidget(m_edit);

    connect(m_choice, &QComboBox::currentIndexChanged, this, &PersonPanel::chosenInList);
    // Text typed to search and left unchosen gives way to the choice it
    // would otherwise seem to be.
    connect(m_choice->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_choice->currentIndex() >= 0 &&
            m_choice->lineEdit()->text() != m_choice->currentText())
            m_choice->lineEdit()->setText(m_choice->currentText());
    });
    connect(m_new, &QPushButton::clicked, this, &PersonPanel::newPerson);
    connect(m_edit, &QPushButton::clicked, this, &PersonPanel::editPerson);

    // A register that does not exist yet is not made for someone who only
    // looks at an analysis.
    if (QFileInfo::exists(m_path))
        reach(false);
    fill();
}

PersonPanel::~PersonPanel() = default;

registry::Register *PersonPanel::reach(bool create)
{
    if (m_register || m_refused || (!create && !QFileInfo::exists(m_path)))
        return m_register.get();
    auto opened = std::make_unique<registry::Register>(QStringLiteral("velumet-display"));
    if (const std::optional<registry::Problem> problem = opened->open(m_path, busyWaitMs)) {
        m_refused = true;
        m_new->setEnabled(false);
        messagebox::tell(this,
                         QStringLiteral("Das Register konnte nicht geöffnet werden!\n\n%1:\n%2\n\n"
                                        "Messungen werden nicht gespeichert.")
                             .arg(QDir::toNativeSeparators(m_path), problem->message),
                         QMessageBox::Critical);
        return nullptr;
    }
    m_register = std::move(opened);
    // Once, as the window opens it: the user can mend what they say.
    if (!m_register->warnings().isEmpty())
        messagebox::tell(this,
                         QStringLiteral("Bitte beachten Sie zum Register:\n\n%1")
                             .arg(m_register->warnings().join(QStringLiteral("\n\n"))),
                         QMessageBox::Warning);
    return m_register.get();
}

void PersonPanel::fill()
{
    std::vector<registry::PersonSummary> people;
    if (m_register) {
        registry::Result<std::vector<registry::PersonSummary>> read = m_register->people();
        if (const auto *problem = std::get_if<registry::Problem>(&read))
            messagebox::tell(this,
                             QStringLiteral("Das Register konnte nicht gelesen werden!\n\n%1")
                                 .arg(problem->message),
                             QMessageBox::Critical);
        else
            people = std::move(std::get<std::vector<registry::PersonSummary>>(read));
    }
    // Whom the practice saw last comes first.
    std::stable_sort(people.begin(), people.end(),
                     [](const registry::PersonSummary &a, const registry::PersonSummary &b) {
                         if (a.last.has_value() != b.last.has_value())
                             return a.last.has_value();
                         return a.last && *a.last > *b.last;
                     });
    m_filling = true;
    m_rows.reset();
    m_choice->clear();
    m_choice->addItem(QStringLiteral("No person"), QString());
    int chosen = 0;
    for (const registry::PersonSummary &summary : people) {
        m_choice->addItem(itemText(summary.person), summary.person.record);
        if (m_person && summary.person.id == m_person->id)
            chosen = m_choice->count() - 1;
    }
    m_choice->setCurrentIndex(chosen);
    m_filling = false;
    // Removed by another program: nothing more may be kept for them.
    if (m_person && chosen == 0)
        setPerson(std::nullopt);
}

void PersonPanel::chosenInList(int index)
{
    if (m_filling || index < 0)
        return;
    const QString record = m_choice->itemData(index).toString();
    if (record.isEmpty()) {
        setPerson(std::nullopt);
        return;
    }
    if (!m_register)
        return;
    registry::Result<registry::Person> found = m_register->person(record);
    if (const auto *problem = std::get_if<registry::Problem>(&found)) {
        // Removed by another program since the list was read.
        messagebox::tell(this,
                         QStringLiteral("Die Person %1 konnte nicht gelesen werden!\n\n%2")
                             .arg(record, problem->message),
                         QMessageBox::Warning);
        fill();
        return;
    }
    setPerson(std::get<registry::Person>(found));
}

bool PersonPanel::choose(const QString &record)
{
    const int index = record.isEmpty() ? 0 : indexOf(record);
    if (index < 0)
        return false;
    m_choice->setCurrentIndex(index);
    return true;
}

int PersonPanel::indexOf(const QString &record) const
{
    if (!m_rows) {
        m_rows.emplace();
        m_rows->reserve(m_choice->count());
        for (int row = 1; row < m_choice->count(); ++row)
            m_rows->insert(m_choice->itemData(row).toString(), row);
    }
    return m_rows->value(record, -1);
}

bool PersonPanel::chooseAnew(const QString &record)
{
    fill();
    const int index = indexOf(record);
    if (index <= 0)
        return false;
    // Chosen already, the index does not change: read them anew all the same.
    if (index == m_choice->currentIndex())
        chosenInList(index);
    else
        m_choice->setCurrentIndex(index);
    return true;
}

void PersonPanel::setPerson(const std::optional<registry::Person> &person)
{
    m_person = person;
    m_edit->setEnabled(m_person.has_value() && m_register && !m_register->isReadOnly());
    emit personChanged();
}

void PersonPanel::visited(const std::optional<double> &heightCm)
{
    if (!m_person)
        return;
    if (heightCm)
        m_person->heightCm = heightCm;
    const int index = indexOf(m_person->record);
    if (index <= 1)
        return;
    m_rows.reset();
    m_filling = true;
    m_choice->removeItem(index);
    m_choice->insertItem(1, itemText(*m_person), m_person->record);
    m_choice->setCurrentIndex(1);
    m_filling = false;
}

QString PersonPanel::refusal(const registry::Person &person, const registry::Problem &problem,
                             bool adding) const
{
    const QString headline = adding ? QStringLiteral("Die Person wurde nicht angelegt!")
                                    : QStringLiteral("Die Person wurde nicht geändert!");
    // Told in German where the register can say who has the number.
    const registry::Result<registry::Person> holder = m_register->person(person.record);
    if (const auto *other = std::get_if<registry::Person>(&holder); other && other->id != person.id)
        return headline +
               QStringLiteral("\n\nDie Nummer %1 ist bereits vergeben.").arg(person.record);
    return headline + QStringLiteral("\n\n") + registerwords::reason(problem);
}

void PersonPanel::newPerson()
{
    registry::Register *people = reach(true);
    if (!people)
        return;
    askFor(std::nullopt, [this, people](registry::Person &person) {
        if (const auto problem = people->addPerson(person))
            return refusal(person, *problem, true);
        return QString();
    });
}

void PersonPanel::editPerson()
{
    if (!m_person || !m_register)
        return;
    const QString record = m_person->record;
    askFor(m_person, [this, record](registry::Person &person) {
        if (const auto problem = m_register->changePerson(record, person))
            return refusal(person, *problem, false);
        return QString();
    });
}

void PersonPanel::askFor(const std::optional<registry::Person> &person,
                         const PersonDialog::Keep &keep)
{
    PersonDialog dialog(this, person, keep);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Listed anew, the person kept chosen.
    m_person = dialog.person();
    fill();
    setPerson(dialog.person());
}
