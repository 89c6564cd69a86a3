#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the register needs to know of the file system it lies on.
namespace filesystem {

// The kind of network file system path lies on ("NFS", "SMB"), or nothing
// for a local one. SQLite's log needs memory shared between the programs
// that use it, which a network file system does not give.
std::optional<QString> networkKind(const QString &path);

#ifndef Q_OS_WIN
// The network file system a statfs() magic number names, if any.
std::optional<QString> networkKindOf(unsigned long magic);
#endif

// Whether users other than the owner may read the file (POSIX group and
// other bits); false where the system keeps no such bits.
bool readableByOthers(const QString &path);

// Makes the file the owner's alone (0600 on POSIX).
bool restrictToOwner(const QString &path);

// The command that makes the file the user's alone, for a message.
QString restrictCommand(const QString &path);

} // namespace filesystem
