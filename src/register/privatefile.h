#pragma once

#include <QString>

// The register holds health data: what is made for it is the user's alone
// where the system knows such modes.
namespace privatefile {

// Makes the folder, and those above it that are missing, for the user alone
// (0700 on POSIX). Folders already there are left as they are.
bool makeFolder(const QString &path, QString *error);

// Creates an empty file for the user alone (0600 on POSIX); false when it
// exists already or cannot be made.
bool create(const QString &path, QString *error);

} // namespace privatefile
