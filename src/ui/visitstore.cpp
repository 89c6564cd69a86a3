/*
 * Writes the visit shown in the measuring window into the register and follows later edits of its
 * weight and height. keep() stores the measurement and defers the write to keepNow() through a
 * zero-delay timer, while subjectChanged() restarts a single-shot correction timer that ends in
 * correctNow(). Before the shown record or person is replaced, setPerson, keep and forget first
 * flush a running correction and then any pending keep, so the writes reach the register in the
 * order they were made. A failure is reported in a warning box.
 */
#include "ui/visitstore.h"

#include "ui/messagebox.h"

#include <QWidget>

VisitStore::VisitStore(QWidget *owner) : QObject(owner), m_owner(owner)
{
    // Each correction is a transaction written through to the disk: not
    // one per key typed.
    m_correction.setSingleShot(true);
    // start() on a running timer restarts it, so a burst of typing gives one write 400 ms after
    // its last change.
    m_correction.setInterval(400);
    connect(&m_correction, &QTimer::timeout, this, &VisitStore::correctNow);
}

void VisitStore::setPerson(registry::Register *store, const std::optional<registry::Person> &person)
{
    // The correction belongs to the old person, so it runs before m_person changes.
    if (m_correction.isActive())
        correctNow();
    // The same person edited keeps the visit on display as theirs.
    const bool same = m_person && person && m_person->id == person->id && m_store == store;
    // A new person, another register or no person at all counts as a change.
    if (!same)
        keepNow();
    m_store = store;
    m_person = person;
    if (!same) {
        m_record.reset();
        m_kept.reset();
    }
}

void VisitStore::keep(const Record &record, const analysis::Subject &subject)
{
    if (m_correction.isActive())
        correctNow();
    keepNow();
    m_record = record;
    m_subject = subject;
    m_kept.reset();
    if (!m_store || !m_person || record.measurement.failure)
        return;
    // After the fields are painted, never before: keeping a visit waits for
    // the disk.
    m_pending = true;
    // If keepNow runs sooner, through a new keep or forget, this later call finds m_pending false
    // and does nothing.
    QTimer::singleShot(0, this, &VisitStore::keepNow);
}

void VisitStore::keepNow()
{
    if (!m_pending)
        return;
    m_pending = false;
    if (!m_record || !m_store || !m_person)
        return;
    registry::Visit visit = registry::visitOf(*m_record, m_subject);
    // The height counts as new only when it is given and differs from the person's. For example,
    // 170 for a person at 164 updates the person and emits heightKept(170).
    const bool heightIsNew = visit.heightCm && visit.heightCm != m_person->heightCm;
    // On failure m_kept stays empty, so no correction follows for this measurement.
    if (const auto problem = m_store->addVisit(*m_person, visit, heightIsNew)) {
        tell(QStringLiteral("Die Messung ist nicht im Register gespeichert!"), *problem);
        return;
    }
    m_kept = visit;
    if (heightIsNew) {
        m_person->heightCm = visit.heightCm;
        emit heightKept(*visit.heightCm);
    }
    emit visitsChanged();
}

void VisitStore::subjectChanged(const analysis::Subject &subject)
{
    if (!m_record)
        return;
    m_subject = subject;
    // A correction is started only for a kept visit whose weight or height now differs.
    if (m_kept && (m_kept->weightKg != subject.weightKg || m_kept->heightCm != subject.heightCm))
        m_correction.start();
}

void VisitStore::settle()
{
    if (m_correction.isActive())
        correctNow();
}

void VisitStore::correctNow()
{
    // Stopped first, so a direct call from settle, keep or forget does not write again when the
    // timer fires.
    m_correction.stop();
    if (!m_kept || !m_store || !m_person)
        return;
    // Changes are made on a copy, so a failed change leaves m_kept as it was.
    registry::Visit visit = *m_kept;
    visit.weightKg = m_subject.weightKg;
    visit.heightCm = m_subject.heightCm;
    const bool heightIsNew = visit.heightCm && visit.heightCm != m_person->heightCm;
    if (const auto problem = m_store->changeVisit(*m_person, visit, heightIsNew)) {
        tell(QStringLiteral("Gewicht und Größe der Messung sind im Register nicht geändert!"),
             *problem);
        return;
    }
    m_kept = visit;
    if (heightIsNew) {
        m_person->heightCm = visit.heightCm;
        emit heightKept(*visit.heightCm);
    }
    emit visitsChanged();
}

void VisitStore::forget()
{
    if (m_correction.isActive())
        correctNow();
    keepNow();
    m_record.reset();
    m_kept.reset();
}

void VisitStore::tell(const QString &headline, const registry::Problem &problem)
{
    messagebox::tell(m_owner,
                     headline + QStringLiteral("\n\n") + problem.message +
                         QStringLiteral("\n\nDie Messung bleibt angezeigt und kann gespeichert "
                                        "werden."),
                     QMessageBox::Warning);
}
