#pragma once

#include "measure/reportwriter.h"

#include <QPluginLoader>
#include <QString>

// velumet-measure's report plugin, looked for beside the program, and on an
// installed Linux system in the package's library folder. Loaded
// before the application is made, since the plugin makes it; kept loaded
// for as long as this lives.
class ReportLibrary
{
public:
    // Loads the plugin from programFolder.
    explicit ReportLibrary(const QString &programFolder);

    // The writer, or nullptr when the plugin is missing or cannot be used.
    const ReportWriter *writer() const { return m_writer; }
    // Why there is no writer, naming the file, as a sentence for a message.
    const QString &problem() const { return m_problem; }

private:
    QPluginLoader m_loader;
    const ReportWriter *m_writer = nullptr;
    QString m_problem;
};
