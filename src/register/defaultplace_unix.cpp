/*
 * Gives the register's default file on Unix: the path that is opened, and a description of that
 * place for messages shown to people.
 */
#include "register/register.h"

#include <QStandardPaths>

namespace registry {

QString defaultPath()
{
    // XDG_DATA_HOME, or ~/.local/share without it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velumet-display/register.sqlite");
}

QString defaultPlace()
{
    return QStringLiteral(
        "$XDG_DATA_HOME/velumet-display/register.sqlite (~/.local/share without XDG_DATA_HOME)");
}

} // namespace registry
