#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One window per user and practice folder: the practice system starts the
// program for every request it writes, and each start after the first
// hands over to the window already running, through a local socket named
// for the user and the folder.
class PracticeHandover : public QObject
{
    Q_OBJECT

public:
    // Listens for later starts on folder; a socket a crashed window left
    // behind is cleared first.
    PracticeHandover(const QString &folder, QObject *parent);

    // Whether later starts reach this window: false where the socket
    // cannot be made, and the window then works alone.
    bool listening() const { return m_server.isListening(); }

    // The socket's name: a hash of the user and the folder's canonical path,
    // short enough for every system's limit on such names.
    static QString serverName(const QString &folder);

    // Tells the window running for folder, if any, to come to the front
    // and look at the folder; whether one took it.
    static bool handOver(const QString &folder);

signals:
    // Another start asked for the window.
    void knocked();

private:
    void answer();

    QLocalServer m_server;
};
