#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Standard output, whose every write is checked: a listing cut short by a
// full disk or a reader gone must not end with status 0.
class Output
{
public:
    // By its descriptor: through the C library's buffer a write to a full
    // disk would seem to succeed, and fail only at exit, unseen.
    Output();
    // Gathered into blocks: a write per line would cost a long history
    // more in system calls than in reading the register.
    void write(const QByteArray &bytes);
    // Everything written: true; else why not, in errorString().
    bool finish();
    QString errorString() const { return m_file.errorString(); }

private:
    static constexpr qsizetype blockSize = 64 * 1024;
    void flush();

    QFile m_file;
    QByteArray m_pending;
    bool m_ok = true;
};
