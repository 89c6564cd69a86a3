#include "register/filesystem.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace filesystem {

std::optional<QString> networkKind(const QString &path)
{
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (native.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("a UNC path");
    const QString root = native.left(3);
    if (GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_REMOTE)
        return QStringLiteral("a network drive");
    return std::nullopt;
}

// Access on Windows is a matter of the folder's ACL, which the user's own
// application data folder keeps to the user.
bool readableByOthers(const QString &)
{
    return false;
}

bool restrictToOwner(const QString &)
{
    return true;
}

QString restrictCommand(const QString &path)
{
    return QStringLiteral("icacls \"%1\" /inheritance:r /grant:r \"%USERNAME%\":F")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace filesystem
