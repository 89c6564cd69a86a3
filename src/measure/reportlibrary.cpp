#include "measure/reportlibrary.h"

#include <QDir>
#include <QFileInfo>

ReportLibrary::ReportLibrary(const QString &programFolder)
{
    const QString name = QStringLiteral(VELUMET_REPORT_LIBRARY_FILE_NAME);
    // Beside the program in a build tree and on Windows; an installed
    // Linux program finds it in its package's library folder.
    QString path = QDir(programFolder).filePath(name);
    const QString installed = QStringLiteral(VELUMET_REPORT_INSTALLED_FOLDER);
    if (!QFileInfo::exists(path) && !installed.isEmpty()) {
        const QString there =
            QDir::cleanPath(QDir(programFolder).filePath(installed + u'/' + name));
        if (QFileInfo::exists(there))
            path = there;
    }
    const QString shown = QDir::toNativeSeparators(path);
    // QPluginLoader alone would say no more than that it found nothing.
    if (!QFileInfo::exists(path)) {
        m_problem =
            QStringLiteral("--gdt needs the report library %1, which is missing").arg(shown);
        return;
    }
    m_loader.setFileName(path);
    if (!m_loader.load()) {
        m_problem = QStringLiteral("--gdt needs the report library %1, which cannot be loaded: %2")
                        .arg(shown, m_loader.errorString());
        return;
    }
    m_writer = qobject_cast<ReportWriter *>(m_loader.instance());
    if (!m_writer)
        m_problem =
            QStringLiteral("--gdt needs the report library %1, which is not velumet-measure's")
                .arg(shown);
}
