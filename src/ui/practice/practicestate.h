#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What the window owes a practice system's folder, kept in a small file of
// ours in the user's data folder so that neither a close nor a crash loses
// it: the examination asked for and not answered yet, and an answer the
// folder has not taken yet. Nothing of it is ever written into the folder.
namespace practicestate {

struct OpenRequest
{
    // The request file's bytes as they were read, read anew at start.
    QByteArray bytes;
    // The file's path, size and time: a request still there under them is
    // this one.
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

struct WaitingAnswer
{
    QByteArray bytes;
    // The answer's file name in the folder.
    QString name;
};

struct State
{
    std::optional<OpenRequest> open;
    std::optional<WaitingAnswer> waiting;
};

// The state file of the folder: one per canonical folder path, so that two
// spellings of one folder share it.
QString filePath(const QString &folder);

// Nothing where no file is; a file that cannot be read or is no state of
// ours is said in error and taken as none.
State load(const QString &folder, QString *error);

// Replaced whole or not at all, for the user alone; removed when empty.
bool save(const QString &folder, const State &state, QString *error);

} // namespace practicestate
