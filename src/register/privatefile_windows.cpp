#include "register/privatefile.h"

#include <QDir>
#include <QFile>

namespace privatefile {

// The user's local application data folder is the user's alone already.
bool makeFolder(const QString &path, QString *error)
{
    if (QDir().mkpath(path))
        return true;
    *error = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(path));
    return false;
}

bool create(const QString &path, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    *error = file.errorString();
    return false;
}

} // namespace privatefile
