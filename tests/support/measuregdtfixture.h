/*
 * Runs velumet-measure in GDT mode against a simulated box, with its requests folder under the
 * test's temporary files and the register RegisterTest provides, always asking for JSON output.
 */
#pragma once

#include "registerfixture.h"

#include <QDir>

#include <functional>

// velumet-measure --gdt answering the requests in a folder of the test's
// own, with the test's register.
class MeasureGdtTest : public RegisterTest
{
    Q_OBJECT

protected:
    QString folder() const { return m_files.filePath(QStringLiteral("gdt")); }
    QString inFolder(const QString &name) const { return QDir(folder()).filePath(name); }
    Run measureGdt(const box::SimulatedBox &device, const QStringList &more = {},
                   const std::function<void(QProcess &, const QByteArray &)> &whileRunning = {})
    {
        // Extra arguments go after the fixed ones, and LC_ALL is set to C.UTF-8 so the output does
        // not follow the machine's locale.
        return run(QStringList{QStringLiteral("--port"), port(device), QStringLiteral("--gdt"),
                               folder(), QStringLiteral("--register"), registerPath(),
                               QStringLiteral("--format"), QStringLiteral("json")} +
                       more,
                   inLocale(QStringLiteral("C.UTF-8")), whileRunning);
    }
};
