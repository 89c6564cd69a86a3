#pragma once

#include "analysiswindowtest.h"
#include "filebytes.h"
#include "messageboxanswerer.h"
#include "register/register.h"
#include "simulatedbox.h"
#include "ui/graphs/trendgraph.h"
#include "ui/people/persondialog.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

struct PersonTyped
{
    QString record;
    QString name;
    QString sex;
    QDate born;
    QString height;
};

// The analysis window over a register of the test's own: people added to it
// directly, the window opened anew to find them, and the person dialog,
// the history and the measurements driven as a user drives them.
class AnalysisRegisterTest : public AnalysisWindowTest
{
protected:
    void addPerson(const QString &record, const QString &name = QString())
    {
        registry::Register people;
        QVERIFY(!people.open(registerPath()));
        registry::Person person;
        person.record = record;
        person.name = name;
        person.born = QDate(1961, 5, 20);
        person.heightCm = 164;
        QVERIFY(!people.addPerson(person));
    }
    // Weights of the person's kept visits, oldest first.
    std::vector<std::optional<double>> keptWeights(const QString &record) const
    {
        registry::Register people;
        if (people.open(registerPath()))
            return {};
        const auto person = people.person(record);
        if (!std::holds_alternative<registry::Person>(person))
            return {};
        const auto visits = people.visits(std::get<registry::Person>(person));
        std::vector<std::optional<double>> weights;
        for (const registry::Visit &visit : std::get<std::vector<registry::Visit>>(visits))
            weights.push_back(visit.weightKg);
        return weights;
    }
    // Closes both windows and opens them anew, the analysis window with Ctrl+B.
    void reopen()
    {
        m_form.reset();
        init();
    }
    QComboBox *personBox() const { return named<QComboBox>(QStringLiteral("Person")); }
    void choose(const QString &record)
    {
        const int index = personBox()->findData(record);
        QVERIFY(index > 0);
        personBox()->setCurrentIndex(index);
    }
    QAbstractItemModel *history() const
    {
        return named<QTableView>(QStringLiteral("History"))->model();
    }
    QString historyCell(int row, int column) const
    {
        return history()->index(row, column).data().toString();
    }
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *button : m_window->findChildren<QPushButton *>()) {
            if (button->text().remove(u'&') == text)
                return button;
        }
        return nullptr;
    }
    // Fills the person dialog the button opens, presses OK, then runs after
    // while the dialog may still be open.
    void personDialog(const QString &buttonText, const PersonTyped &typed,
                      const std::function<void(PersonDialog *)> &after = {})
    {
        QTimer::singleShot(0, m_window, [typed, after] {
            auto *dialog = qobject_cast<PersonDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto find = [dialog](const QString &name) {
                for (QWidget *widget : dialog->findChildren<QWidget *>()) {
                    if (widget->accessibleName() == name)
                        return widget;
                }
                return static_cast<QWidget *>(nullptr);
            };
            auto *record = qobject_cast<QLineEdit *>(find(QStringLiteral("Record number")));
            record->setText(typed.record);
            qobject_cast<QLineEdit *>(find(QStringLiteral("Name")))->setText(typed.name);
            auto *sex = qobject_cast<QComboBox *>(find(QStringLiteral("Sex")));
            sex->setCurrentIndex(sex->findText(typed.sex));
            qobject_cast<QDateEdit *>(find(QStringLiteral("Date of birth")))->setDate(typed.born);
            qobject_cast<QLineEdit *>(find(QStringLiteral("Height")))->setText(typed.height);
            dialog->accept();
            if (after)
                after(dialog);
        });
        button(buttonText)->click();
    }
    // A measurement as the box sends it after Start, with weight typed.
    // Clear first: a weight typed while a kept measurement is on display
    // corrects that one.
    void measureThroughBox(const QString &weight)
    {
        Form1Access::clear(*m_form);
        field(QStringLiteral("Weight"))->setText(weight);
        const int before = history()->rowCount();
        box::Behaviour fast;
        fast.fast = true;
        const box::SimulatedBox device(fast);
        Form1Access::close(*m_form);
        Form1Access::start(*m_form, QString::number(device.port()));
        QTRY_COMPARE_WITH_TIMEOUT(history()->rowCount(), before + 1, 5000);
        Form1Access::close(*m_form);
    }
};
