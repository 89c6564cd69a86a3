#include "measure/guiplatform.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

namespace guiplatform {

void prepareWithoutScreen()
{
    // A run from cron or over ssh has no display for xcb or Wayland; the
    // report needs fonts, not a screen.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

QString programFolder()
{
    // The program's own file, whatever link or search path started it.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace guiplatform
