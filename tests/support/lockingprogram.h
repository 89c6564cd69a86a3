#pragma once

#include <QProcess>
#include <QString>

// Another program's long write: registerlocker holds the register's write
// lock from holds() until letGo() or the end of this.
class LockingProgram
{
public:
    explicit LockingProgram(const QString &path)
    {
        m_process.start(QStringLiteral(VELUMET_REGISTER_LOCKER), {path});
    }
    ~LockingProgram() { letGo(); }
    LockingProgram(const LockingProgram &) = delete;
    LockingProgram &operator=(const LockingProgram &) = delete;

    bool holds()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        return m_process.canReadLine() && m_process.readLine().trimmed() == "locked";
    }
    bool letGo()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(30000);
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};
