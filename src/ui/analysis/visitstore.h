#pragma once

#include "analysis/subject.h"
#include "record/record.h"
#include "register/register.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

// Keeps each measurement of the chosen person in the register, after the
// measuring window has shown it, and keeps its weight and height as they
// are corrected while it is on display. A write that meets another
// program's lock waits in turn, with the person it was measured for, and
// is tried again until it is kept; what cannot be kept is told in German.
// The measurement stays on display either way.
class VisitStore : public QObject
{
    Q_OBJECT

public:
    // Messages are parented to owner.
    explicit VisitStore(QWidget *owner);

    // Whose visits are kept, and where; none keeps nothing.
    void setPerson(registry::Register *store, const std::optional<registry::Person> &person);

    // Keeps record as a visit of the person with subject's weight and
    // height, once the event loop has painted what arrived.
    void keep(const Record &record, const analysis::Subject &subject);
    // The subject of the measurement on display changed: its weight and
    // height are kept anew, once the typing pauses.
    void subjectChanged(const analysis::Subject &subject);
    // The measurement left the display: nothing more is kept for it.
    void forget();
    // A correction still waiting for its pause is written now: what goes
    // out of the program must be what the register holds.
    void settle();
    // The program ends: what waits for another program's lock is tried
    // once more, and what still cannot be kept is told.
    void finish();
    // The visit kept of the measurement on display, if it was.
    const std::optional<registry::Visit> &kept() const { return m_kept; }

signals:
    // A visit was added, changed or could not be: the history may differ.
    void visitsChanged();
    // The person's last height is now heightCm.
    void heightKept(double heightCm);
    // Writes began, or ceased, to wait for another program's lock.
    void waitingChanged(bool waiting);
    // Another program removed the person of that id from the register.
    void personGone(qint64 personId);

private:
    // A visit to add, or a visit kept before whose weight and height are
    // corrected, for the person it was measured for as they were then.
    struct Write
    {
        registry::Register *store;
        registry::Person person;
        registry::Visit visit;
        bool correction;
        // The measurement on display it is of (m_shown then).
        quint64 shown;
    };

    // Writes wait for another program to let go of the register.
    bool waiting() const { return m_retry.isActive(); }
    // Writes what waits, in order, until one meets another program's lock.
    void writeWaiting();
    // The same, unless a write is waiting out the lock already: the retry
    // timer takes it then, and the window spends no further wait on it.
    void writeUnlessWaiting();
    // Starts or stops the retries after a round of writes.
    void waitFor(bool lock);
    void correctNow();
    // The waiting write of the measurement on display, of that kind.
    Write *waitingOfShown(bool correction);
    // In German, for the user.
    void tellRefused(const Write &write, const registry::Problem &problem);
    void tellGone(const std::vector<Write> &dropped, const registry::Problem &problem);
    void tellLate();

    QWidget *m_owner;
    registry::Register *m_store = nullptr;
    std::optional<registry::Person> m_person;
    std::optional<Record> m_record;
    analysis::Subject m_subject;
    std::optional<registry::Visit> m_kept;
    // Counts the measurements handed over and let go: a write tells
    // whether it is of the one on display.
    quint64 m_shown = 0;
    QTimer m_correction;
    // Oldest first; each is written only after those before it.
    std::deque<Write> m_writes;
    QTimer m_retry;
    // Since the first write met the lock, until nothing waits.
    QElapsedTimer m_waitingSince;
    bool m_toldLate = false;
};
