#include "measure/guiplatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace guiplatform {

void prepareWithoutScreen()
{
    // A run from cron or over ssh has no display for xcb or Wayland; the
    // report needs fonts, not a screen.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

} // namespace guiplatform
