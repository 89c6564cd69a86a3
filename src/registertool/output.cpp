/*
 * Gathers standard output into blocks of blockSize, writes each block in one call, and remembers
 * any short write so that finish can report it.
 */
#include "registertool/output.h"

#include <cstdio>

Output::Output()
{
    m_file.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void Output::write(const QByteArray &bytes)
{
    m_pending += bytes;
    if (m_pending.size() >= blockSize)
        flush();
}

bool Output::finish()
{
    flush();
    return m_ok;
}

void Output::flush()
{
    // Once a write has fallen short, the && skips every later write; the pending bytes are dropped
    // either way.
    m_ok = m_ok && m_file.write(m_pending) == m_pending.size();
    m_pending.clear();
}
