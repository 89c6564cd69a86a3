/*
 * Names the Windows account through GetUserNameW. The returned size counts a terminating null,
 * which is dropped; on failure it gives "unknown".
 */
#include "register/register.h"

#include <iterator>

#include <windows.h>

namespace registry {

QString operatingSystemUser()
{
    wchar_t name[257];
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return QStringLiteral("unknown");
}

} // namespace registry
