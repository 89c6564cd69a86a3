/*
 * Appends each record as one line of compact FHIR bundle JSON to a file opened for its owner only.
 * On a regular file each append happens under a lock, after the file's size is read; any failure
 * leaves the file's error text in m_error.
 */
#include "measure/fhirlines.h"

bool FhirLines::open(const QString &path)
{
    return m_file.open(path, OutputFile::Privacy::OwnerOnly) || fail();
}

bool FhirLines::write(const fhir::Patient &patient, const Record &record)
{
    const QByteArray line =
        fhir::compact(fhir::bundle(patient, {record}, m_identifierSystem)) + '\n';
    // Not a regular file, such as a pipe: written at once, without lock or size.
    if (!m_file.isRegularFile())
        return m_file.writeAll(line) || fail();
    if (!m_file.lock()) {
        m_error = QStringLiteral("cannot lock the file (%1)").arg(m_file.errorString());
        return false;
    }
    // Read under the lock, so no other writer appends between it and ours.
    const std::optional<qint64> before = m_file.size();
    bool written = false;
    if (before) {
        // Another program's last line, left open, is closed first: ours must
        // stand on a line of its own.
        const bool open = *before > 0 && m_file.lastByte(*before).value_or('\n') != '\n';
        written = m_file.appendWhole(open ? '\n' + line : line, *before) || fail();
    } else {
        // Size unknown: the error is kept, nothing is written, and the lock is still released.
        fail();
    }
    m_file.unlock();
    return written;
}

bool FhirLines::fail()
{
    m_error = m_file.errorString();
    return false;
}
