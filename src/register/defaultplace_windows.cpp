#include "register/register.h"

#include <QStandardPaths>

namespace registry {

QString defaultPath()
{
    // The user's local application data folder, which does not roam.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velumet-display/register.sqlite");
}

QString defaultPlace()
{
    return QStringLiteral("velumet-display\\register.sqlite in the user's local application data "
                          "folder (%LOCALAPPDATA%)");
}

} // namespace registry
