#include "gdt/gdtsettings.h"

#include "gdt/gdtfolder.h"

#include <QFileInfo>

namespace gdt {

namespace {

const QString group = QStringLiteral("gdt/");

QString folderProblem(const QString &path, const QString &what)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo folder(path);
    if (!folder.isDir())
        return QStringLiteral("the %1 %2 is no folder").arg(what, path);
    return QString();
}

} // namespace

Settings loadSettings(const QSettings &settings)
{
    Settings values;
    values.folder = settings.value(group + QStringLiteral("folder")).toString();
    values.ourId = settings.value(group + QStringLiteral("ourId"), values.ourId).toString();
    values.answerFolder = settings.value(group + QStringLiteral("answerFolder")).toString();
    const int charset = settings.value(group + QStringLiteral("charset"), 0).toInt();
    if (charset >= 0 && charset <= static_cast<int>(CharsetChoice::Utf8))
        values.charset = static_cast<CharsetChoice>(charset);
    values.decimal = settings.value(group + QStringLiteral("decimal")).toString() == u"point"
                         ? DecimalSeparator::Point
                         : DecimalSeparator::Comma;
    values.reportFolder = settings.value(group + QStringLiteral("reportFolder")).toString();
    values.reportFolderAsSeen =
        settings.value(group + QStringLiteral("reportFolderAsSeen")).toString();
    values.defaultDeviceTag = settings.value(group + QStringLiteral("defaultDeviceTag")).toString();
    return values;
}

void saveSettings(QSettings &settings, const Settings &values)
{
    settings.setValue(group + QStringLiteral("folder"), values.folder);
    settings.setValue(group + QStringLiteral("ourId"), values.ourId);
    settings.setValue(group + QStringLiteral("answerFolder"), values.answerFolder);
    settings.setValue(group + QStringLiteral("charset"), static_cast<int>(values.charset));
    settings.setValue(group + QStringLiteral("decimal"), values.decimal == DecimalSeparator::Point
                                                             ? QStringLiteral("point")
                                                             : QStringLiteral("comma"));
    settings.setValue(group + QStringLiteral("reportFolder"), values.reportFolder);
    settings.setValue(group + QStringLiteral("reportFolderAsSeen"), values.reportFolderAsSeen);
    settings.setValue(group + QStringLiteral("defaultDeviceTag"), values.defaultDeviceTag);
}

QString settingsProblem(const Settings &values)
{
    if (values.folder.isEmpty())
        return QStringLiteral("the exchange folder is not set");
    const QString idWrong = idProblem(values.ourId);
    if (!idWrong.isEmpty())
        return idWrong;
    for (const auto &[path, what] :
         {std::pair(values.folder, QStringLiteral("exchange folder")),
          std::pair(values.answerFolder, QStringLiteral("answer folder")),
          std::pair(values.reportFolder, QStringLiteral("report folder"))}) {
        const QString problem = folderProblem(path, what);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

} // namespace gdt
