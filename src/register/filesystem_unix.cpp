/*
 * Answers the register's questions about the Unix file system it lies on. networkKind asks statfs
 * about the nearest existing folder and names its type through networkKindOf. readableByOthers and
 * restrictToOwner read and set permission bits with stat and chmod. restrictCommand writes the
 * matching shell command.
 */
#include "register/filesystem.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace filesystem {

std::optional<QString> networkKind(const QString &path)
{
    // The file may not exist yet: the nearest folder that does decides.
    QString existing = QFileInfo(path).absoluteFilePath();
    // The loop climbs parent by parent until a path exists. The root, whose parent is itself, ends
    // it. For example, with /data/new missing, /data/new/register.sqlite is judged by /data.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    struct statfs info = {};
    // A failed statfs gives nothing, the same answer as a local file system.
    if (::statfs(QFile::encodeName(existing).constData(), &info) != 0)
        return std::nullopt;
    return networkKindOf(static_cast<unsigned long>(info.f_type));
}

std::optional<QString> networkKindOf(unsigned long magic)
{
    // The magic numbers of linux/magic.h.
    switch (magic) {
    case 0x6969:
        return QStringLiteral("NFS");
    case 0x517B:
    case 0xFE534D42:
        return QStringLiteral("SMB");
    case 0xFF534D42:
        return QStringLiteral("CIFS");
    case 0x5346414F:
        return QStringLiteral("AFS");
    case 0x564C:
        return QStringLiteral("NCP");
    case 0x73757245:
        return QStringLiteral("Coda");
    case 0x00C36400:
        return QStringLiteral("Ceph");
    default:
        return std::nullopt;
    }
}

bool readableByOthers(const QString &path)
{
    struct stat info = {};
    // A file that stat cannot read counts as not readable by others.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool restrictToOwner(const QString &path)
{
    // This sets exactly owner read and write, clearing every other bit, execute included.
    return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

QString restrictCommand(const QString &path)
{
    return QStringLiteral("chmod 600 '%1'").arg(path);
}

} // namespace filesystem
