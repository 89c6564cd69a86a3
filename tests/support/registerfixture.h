#pragma once

#include "filebytes.h"
#include "measurefixture.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

// velumet-register beside velumet-measure: the register's programs as
// scripts run them, on a register of the test's own.
class RegisterTest : public MeasureTest
{
    Q_OBJECT

protected:
    inline static const QString registerProgram = QStringLiteral(VELUMET_REGISTER);

    QString registerPath() const { return m_files.filePath(QStringLiteral("register.sqlite")); }

    // velumet-register with its arguments, on the test's register unless
    // they name another.
    static Prepare registerCommand(const QString &path, const Prepare &then = {})
    {
        return [path, then](QProcess &process) {
            process.setProgram(registerProgram);
            process.setArguments(QStringList{QStringLiteral("--register"), path} +
                                 process.arguments());
            if (then)
                then(process);
        };
    }
    Run reg(const QStringList &arguments, const Prepare &then = {}) const
    {
        return run(arguments, registerCommand(registerPath(), then));
    }

    // velumet-measure --person RECORD on the test's register.
    Run measurePerson(const box::SimulatedBox &device, const QString &record,
                      const QStringList &more = {}, const Prepare &prepare = {}) const
    {
        return run(QStringList{QStringLiteral("--port"), port(device), QStringLiteral("--person"),
                               record, QStringLiteral("--register"), registerPath()} +
                       more,
                   prepare);
    }

    static bool isRoot() { return ::geteuid() == 0; }
};
