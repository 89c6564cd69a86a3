#include "register/register.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace registry {

QString operatingSystemUser()
{
    // The account, not $USER, which whoever starts the program may set.
    const uid_t uid = geteuid();
    if (const passwd *entry = getpwuid(uid))
        return QFile::decodeName(entry->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

} // namespace registry
