#include "record/outputfile.h"

bool OutputFile::appendWhole(const QByteArray &bytes, qint64 before)
{
    if (writeAll(bytes) && sync())
        return true;
    // What failed is told, not what cutting back may say after it.
    const QString why = m_error;
    // Only our own bytes go: a file that is not what we found plus what we
    // wrote has had something else appended meanwhile (a program that takes
    // no lock of ours), and that stays.
    const qint64 ours = m_written;
    if (ours > 0 && size() == before + ours) {
        truncate(before);
        sync();
    }
    m_error = why;
    return false;
}
