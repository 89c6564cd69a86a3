/*
 * Makes folders and files on POSIX through mkdir and open directly, with owner-only modes given at
 * creation.
 */
#include "register/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatefile {

bool makeFolder(const QString &path, QString *error)
{
    // QDir::mkpath would make them 0777 less the umask: readable by all.
    QStringList missing;
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walks up to the first existing ancestor and prepends each missing folder, so they are made
    // top-down. For /a/b/c with only /a present, the list is /a/b, then /a/b/c.
    while (!QFileInfo::exists(folder)) {
        missing.prepend(folder);
        folder = QFileInfo(folder).path();
    }
    for (const QString &made : missing) {
        // EEXIST passes, because another process may have made the folder meanwhile.
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot make the folder %1: %2")
                         .arg(made, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

bool create(const QString &path, QString *error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace privatefile
