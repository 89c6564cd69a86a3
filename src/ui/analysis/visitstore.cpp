/*
 * Writes each measurement handed to keep() into the register as a visit of the chosen person, and
 * writes later corrections of its weight and height. Every write waits in m_writes, oldest first,
 * and writeWaiting() works through them until the register answers Busy; m_retry then calls it
 * again every retryMs until the queue drains. m_shown is raised whenever the display changes, and
 * each Write carries the value it had, so only writes of the current display update m_kept or take
 * in later edits. Typing restarts the single-shot m_correction timer, so a correction is queued
 * only once the typing pauses. Problems are collected during a round and told only after it ends.
 */
#include "ui/analysis/visitstore.h"

#include "ui/common/messagebox.h"
#include "ui/common/registerwords.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Often enough that a write follows soon after another program lets go,
// seldom enough that the window's short waits on the lock leave it free
// for the user nearly all the time.
constexpr int retryMs = 300;

// As long as a write once waited on its own before it gave up: beyond it
// the user hears, once, that the register is held.
constexpr qint64 lateMs = 10000;

// Names a write for the user by its person's record and the measurement's clock time, with a
// longer phrase for corrections: record "A12" at 14:03:07 gives "Messung von A12 um 14:03:07 Uhr".
QString described(const QString &record, const QDateTime &time, bool correction)
{
    const QString clock = time.toString(QStringLiteral("HH:mm:ss"));
    return correction
               ? QStringLiteral("Gewicht und Größe der Messung von %1 um %2 Uhr").arg(record, clock)
               : QStringLiteral("Messung von %1 um %2 Uhr").arg(record, clock);
}

} // namespace

// waiting() is defined as m_retry being active, so starting and stopping that timer is what marks
// writes as waiting for the lock.
VisitStore::VisitStore(QWidget *owner) : QObject(owner), m_owner(owner)
{
    // Each correction is a transaction written through to the disk: not
    // one per key typed.
    m_correction.setSingleShot(true);
    // Each call to subjectChanged() restarts this single-shot timer, so only the 400 ms pause
    // after the last key reaches correctNow().
    m_correction.setInterval(400);
    connect(&m_correction, &QTimer::timeout, this, &VisitStore::correctNow);
    // m_retry is not single-shot: it fires every retryMs until waitFor(false) stops it.
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &VisitStore::writeWaiting);
}

void VisitStore::setPerson(registry::Register *store, const std::optional<registry::Person> &person)
{
    // A correction still pending is queued now, with m_store and m_person still naming the person
    // it was typed for.
    settle();
    // The same person edited keeps the visit on display as theirs.
    const bool same = m_person && person && m_person->id == person->id && m_store == store;
    m_store = store;
    m_person = person;
    if (same) {
        // What waits for them is written for them as they are now.
        for (Write &write : m_writes) {
            if (write.store == store && write.person.id == person->id)
                write.person = *person;
        }
        // m_shown, m_record and m_kept stay as they are, so the visit on display stays linked to
        // this person.
        return;
    }
    // Queued writes of the earlier display stop matching waitingOfShown(), so later edits cannot
    // fold into them and their success leaves m_kept alone.
    ++m_shown;
    m_record.reset();
    m_kept.reset();
}

void VisitStore::keep(const Record &record, const analysis::Subject &subject)
{
    settle();
    // Anything already queued is tried first, unless the lock is being waited out.
    writeUnlessWaiting();
    ++m_shown;
    m_record = record;
    m_subject = subject;
    m_kept.reset();
    // A failed measurement, or no store or person, queues nothing. The record and subject are
    // still kept, but with m_kept empty, edits never queue a correction.
    if (!m_store || !m_person || record.measurement.failure)
        return;
    m_writes.push_back({m_store, *m_person, registry::visitOf(record, subject), false, m_shown});
    // After the fields are painted, never before: keeping a visit waits for
    // the disk.
    QTimer::singleShot(0, this, &VisitStore::writeUnlessWaiting);
}

// Edits before the add is written change the queued add itself. Edits after it is written start
// the pause timer for a correction.
void VisitStore::subjectChanged(const analysis::Subject &subject)
{
    if (!m_record)
        return;
    m_subject = subject;
    // Not in the register yet: it goes in as it is typed now.
    if (Write *add = waitingOfShown(false)) {
        add->visit.weightKg = subject.weightKg;
        add->visit.heightCm = subject.heightCm;
        return;
    }
    // A correction that is already waiting is also updated when the values return to the kept
    // ones. Kept 72.0 kg, typed 72.5, then typed back to 72.0: the waiting correction ends up
    // carrying 72.0.
    if (m_kept && (m_kept->weightKg != subject.weightKg || m_kept->heightCm != subject.heightCm ||
                   waitingOfShown(true)))
        m_correction.start();
}

void VisitStore::settle()
{
    if (m_correction.isActive())
        correctNow();
}

void VisitStore::correctNow()
{
    m_correction.stop();
    // Without a visit kept for the display there is nothing to correct yet.
    if (!m_kept || !m_store || !m_person)
        return;
    registry::Visit visit = *m_kept;
    visit.weightKg = m_subject.weightKg;
    visit.heightCm = m_subject.heightCm;
    // Each display has at most one waiting correction: a later pause overwrites it. A new
    // correction is queued only if the values differ from what was kept.
    if (Write *correction = waitingOfShown(true))
        correction->visit = visit;
    else if (visit.weightKg != m_kept->weightKg || visit.heightCm != m_kept->heightCm)
        m_writes.push_back({m_store, *m_person, visit, true, m_shown});
    writeUnlessWaiting();
}

void VisitStore::forget()
{
    settle();
    writeUnlessWaiting();
    // Raising m_shown means later subject changes reach no write, because m_record is empty.
    ++m_shown;
    m_record.reset();
    m_kept.reset();
}

// Returns the first match, and keep() and correctNow() create at most one of each kind per
// display. The pointer is used at once by each caller.
VisitStore::Write *VisitStore::waitingOfShown(bool correction)
{
    for (Write &write : m_writes) {
        if (write.shown == m_shown && write.correction == correction)
            return &write;
    }
    return nullptr;
}

void VisitStore::writeUnlessWaiting()
{
    if (!waiting())
        writeWaiting();
}

// m_writes must not change during a round: tellings and signals come after the loop, because a
// message box's event loop may start another round.
void VisitStore::writeWaiting()
{
    std::vector<std::pair<Write, registry::Problem>> refused;
    std::vector<std::pair<std::vector<Write>, registry::Problem>> gone;
    std::optional<double> chosenHeight;
    bool written = false;
    bool locked = false;
    while (!m_writes.empty()) {
        Write &next = m_writes.front();
        // The height counts as new only when the visit has one and it differs from the person's
        // stored height. The register is told so that the person's height can follow.
        const bool heightIsNew = next.visit.heightCm && next.visit.heightCm != next.person.heightCm;
        const std::optional<registry::Problem> problem =
            next.correction ? next.store->changeVisit(next.person, next.visit, heightIsNew)
                            : next.store->addVisit(next.person, next.visit, heightIsNew);
        // Busy leaves this write and all later ones queued in their order; the retry timer takes
        // them up again.
        if (problem && problem->kind == registry::Problem::Busy) {
            locked = true;
            break;
        }
        // next refers to the front element, so it is moved out before pop_front.
        const Write done = std::move(next);
        m_writes.pop_front();
        if (problem && problem->kind == registry::Problem::Gone) {
            // Whatever else waits for them would meet the same: none of it
            // may land in another's history.
            const auto theirs = [&done](const Write &write) {
                return write.store == done.store && write.person.id == done.person.id;
            };
            // The Gone write comes first, followed by the rest of that person's writes in queue
            // order.
            std::vector<Write> dropped{done};
            std::copy_if(m_writes.begin(), m_writes.end(), std::back_inserter(dropped), theirs);
            m_writes.erase(std::remove_if(m_writes.begin(), m_writes.end(), theirs),
                           m_writes.end());
            gone.emplace_back(std::move(dropped), *problem);
            continue;
        }
        // Any other problem drops only this write; the writes after it are still tried.
        if (problem) {
            refused.emplace_back(done, *problem);
            continue;
        }
        written = true;
        // With person height 170, a written visit of 172 makes 172 their height in every queued
        // write, so a later visit at 172 does not count as new.
        if (heightIsNew) {
            for (Write &write : m_writes) {
                if (write.store == done.store && write.person.id == done.person.id)
                    write.person.heightCm = done.visit.heightCm;
            }
            if (m_person && m_store == done.store && m_person->id == done.person.id) {
                m_person->heightCm = done.visit.heightCm;
                chosenHeight = done.visit.heightCm;
            }
        }
        // m_kept now holds what the register stores for the display, and correctNow() compares
        // against it.
        if (done.shown == m_shown)
            m_kept = done.visit;
    }
    // Starts retrying when this round met the lock, and stops when the queue drained.
    waitFor(locked);
    // Told once the queue is whole again: a message box's event loop may
    // run the next round.
    if (chosenHeight)
        emit heightKept(*chosenHeight);
    if (written)
        emit visitsChanged();
    for (const auto &[dropped, problem] : gone)
        emit personGone(dropped.front().person.id);
    for (const auto &[dropped, problem] : gone)
        tellGone(dropped, problem);
    for (const auto &[write, problem] : refused)
        tellRefused(write, problem);
    // Told once in each stretch of waiting, and only after at least lateMs of it; waitFor(true)
    // clears m_toldLate.
    if (locked && !m_toldLate && m_waitingSince.elapsed() >= lateMs)
        tellLate();
}

void VisitStore::waitFor(bool lock)
{
    // waitingChanged is emitted only when the state actually changes.
    if (lock == waiting())
        return;
    if (lock) {
        m_waitingSince.start();
        m_toldLate = false;
        m_retry.start();
    } else {
        m_retry.stop();
    }
    emit waitingChanged(lock);
}

void VisitStore::finish()
{
    settle();
    // This is one last try even while waiting, unlike writeUnlessWaiting().
    writeWaiting();
    if (m_writes.empty())
        return;
    // What still waits is dropped from the queue and the retries are stopped before the user is
    // told.
    const std::deque<Write> lost = std::exchange(m_writes, {});
    waitFor(false);
    QStringList lines;
    for (const Write &write : lost)
        lines << QStringLiteral("– ") +
                     described(write.person.record, write.visit.time, write.correction);
    messagebox::tell(m_owner,
                     QStringLiteral("Velumet Display wird beendet, doch ein anderes Programm hält "
                                    "das Register gesperrt. Nicht gespeichert ist:\n\n%1")
                         .arg(lines.join(u'\n')),
                     QMessageBox::Critical);
}

void VisitStore::tellRefused(const Write &write, const registry::Problem &problem)
{
    QString text = write.correction
                       ? QStringLiteral("Gewicht und Größe der Messung sind im Register nicht "
                                        "geändert!")
                       : QStringLiteral("Die Messung ist nicht im Register gespeichert!");
    text += QStringLiteral("\n\n%1: %2")
                .arg(described(write.person.record, write.visit.time, write.correction),
                     registerwords::reason(problem));
    // Only a write of the measurement still on display gets the note that it stays shown.
    if (write.shown == m_shown)
        text += QStringLiteral("\n\nDie Messung bleibt angezeigt und kann gespeichert werden.");
    messagebox::tell(m_owner, text, QMessageBox::Warning);
}

void VisitStore::tellGone(const std::vector<Write> &dropped, const registry::Problem &problem)
{
    // A Gone group with no adds consists only of corrections, and the wording follows: no adds,
    // one add, or more than one.
    const auto added = std::count_if(dropped.begin(), dropped.end(),
                                     [](const Write &write) { return !write.correction; });
    QString text = registerwords::reason(problem) + u' ';
    if (added == 0)
        text += QStringLiteral("Gewicht und Größe wurden für niemanden geändert.");
    else if (added == 1)
        text += QStringLiteral("Die Messung wurde für niemanden gespeichert.");
    else
        text += QStringLiteral("Die Messungen wurden für niemanden gespeichert.");
    QStringList lines;
    for (const Write &write : dropped)
        lines << QStringLiteral("– ") +
                     described(write.person.record, write.visit.time, write.correction);
    messagebox::tell(m_owner, text + QStringLiteral("\n\n") + lines.join(u'\n'),
                     QMessageBox::Warning);
}

void VisitStore::tellLate()
{
    m_toldLate = true;
    QStringList lines;
    for (const Write &write : m_writes)
        lines << QStringLiteral("– ") +
                     described(write.person.record, write.visit.time, write.correction);
    // lateMs / 1000 gives the 10 seconds named in the text.
    messagebox::tell(m_owner,
                     QStringLiteral("Ein anderes Programm hält das Register seit über %1 Sekunden "
                                    "gesperrt. Noch nicht gespeichert ist:\n\n%2\n\nEs wird "
                                    "weiter versucht, bis das Register wieder frei ist.")
                         .arg(lateMs / 1000)
                         .arg(lines.join(u'\n')),
                     QMessageBox::Warning);
}
