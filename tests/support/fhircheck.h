#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The FHIR checker of tests/fhir (the base R4 resources, the vital-signs
// profiles, the bundle's references, UCUM), run by node on a file of
// bundles. ./build.sh test installs node and the checker's packages; a
// developer's machine may lack node, and then the tests that need it skip.
namespace fhircheck {

struct Result
{
    int status = -1;
    // One fault a line, or "ok N".
    QString output;
};

inline QString node()
{
    return QStringLiteral(VELUMET_NODE);
}

inline bool nodeMissing()
{
    return !QFileInfo(node()).isExecutable();
}

inline const char *whyNoNode()
{
    return "node is not installed: ./build.sh test installs it and the FHIR checker's packages";
}

inline Result check(const QString &path)
{
    const QString modules = QStringLiteral(VELUMET_FHIR_NODE_MODULES);
    if (!QFileInfo(modules + QStringLiteral("/fhir")).isDir())
        return {-1, QStringLiteral("the FHIR checker's node packages are not in %1: "
                                   "./build.sh test installs them from "
                                   "tests/fhir/package-lock.json")
                        .arg(QDir::toNativeSeparators(modules))};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), modules);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(node(), {QStringLiteral(VELUMET_FHIR_CHECKER), path});
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("node did not finish: ") + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace fhircheck
