#pragma once

#include "analysis/subject.h"
#include "record/record.h"
#include "register/register.h"

#include <QObject>
#include <QTimer>

#include <optional>

class QWidget;

// Keeps each measurement of the chosen person in the register, after the
// measuring window has shown it, and keeps its weight and height as they
// are corrected while it is on display. What cannot be kept is told in
// German; the measurement stays on display either way.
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
    // The visit kept of the measurement on display, if it was.
    const std::optional<registry::Visit> &kept() const { return m_kept; }

signals:
    // A visit was added, changed or could not be: the history may differ.
    void visitsChanged();
    // The person's last height is now heightCm.
    void heightKept(double heightCm);

private:
    // Keeps the measurement handed over, if it waits to be kept.
    void keepNow();
    void correctNow();
    void tell(const QString &headline, const registry::Problem &problem);

    QWidget *m_owner;
    registry::Register *m_store = nullptr;
    std::optional<registry::Person> m_person;
    std::optional<Record> m_record;
    // The measurement handed over is still to be kept: it is, before
    // another takes its place, it leaves the display or the person changes.
    bool m_pending = false;
    analysis::Subject m_subject;
    std::optional<registry::Visit> m_kept;
    QTimer m_correction;
};
