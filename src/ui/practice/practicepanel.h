#pragma once

#include "gdt/gdtfolder.h"
#include "report/analysisreport.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class PersonPanel;
class PracticeLink;
class QAction;
class QLabel;
class SubjectForm;

// The analysis window's side of the practice system: a request chooses its
// patient and fills in their weight, a line says what happened, and "Send
// to practice software" answers with the measurement on display once it is
// that patient's and kept.
class PracticePanel : public QWidget
{
    Q_OBJECT

public:
    // The report of what is shown, for the answer; nothing when nothing is.
    using Report = std::function<std::optional<analysisreport::Content>()>;

    PracticePanel(PracticeLink *link, QAction *send, PersonPanel *person, SubjectForm *subject,
                  Report report, QWidget *parent);

    // A request read from the folder: its patient chosen, from the register
    // or added to it and corrected to the practice system's data, and only
    // then out of the folder; a 6302 becomes the open request, replacing
    // one still open, a 6301 only updates the register. A register held by
    // another program is waited for: the request is taken again shortly,
    // unless a newer one replaces it. One that cannot be taken stays in the
    // folder, said once.
    void take(const gdt::Incoming &incoming);

    // The record number of the person whose kept measurement is on
    // display; none while anything else is.
    void setShown(const std::optional<QString> &personRecord);

private:
    void send();
    void updateSend();
    void say(const QString &text);

    PracticeLink *m_link;
    QAction *m_send;
    PersonPanel *m_person;
    SubjectForm *m_subject;
    Report m_report;
    QLabel *m_line;
    std::optional<QString> m_shown;
    // A request that met the register held by another program.
    std::optional<gdt::Incoming> m_waiting;
    QTimer m_retry;
    // The 8315s of other ids said already, in upper case.
    std::set<QString> m_receiversSaid;
};
