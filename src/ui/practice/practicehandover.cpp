#include "ui/practice/practicehandover.h"

#include "register/register.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

// A running window answers at once; one that is busy in a dialog still
// reads its socket, as the event loop of the dialog runs.
constexpr int answerMilliseconds = 1500;

const QByteArray knock = QByteArrayLiteral("look\n");
const QByteArray welcome = QByteArrayLiteral("ok\n");

} // namespace

PracticeHandover::PracticeHandover(const QString &folder, QObject *parent) : QObject(parent)
{
    const QString name = serverName(folder);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(name)) {
        // Only a socket that no window answers on is left by a crash.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(answerMilliseconds))
            return;
        QLocalServer::removeServer(name);
        m_server.listen(name);
    }
    connect(&m_server, &QLocalServer::newConnection, this, &PracticeHandover::answer);
}

QString PracticeHandover::serverName(const QString &folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(
        (registry::operatingSystemUser() + u'\n' + path).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("velumet-display-") + QString::fromLatin1(key.toHex().left(32));
}

bool PracticeHandover::handOver(const QString &folder)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(folder));
    if (!socket.waitForConnected(answerMilliseconds))
        return false;
    socket.write(knock);
    socket.waitForBytesWritten(answerMilliseconds);
    // Connected is handed over: a window that does not answer in time is
    // busy, and reads the folder once it is free; a second window would
    // take the same requests.
    socket.waitForReadyRead(answerMilliseconds);
    return true;
}

void PracticeHandover::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == knock) {
                socket->write(welcome);
                socket->flush();
                emit knocked();
            }
            socket->disconnectFromServer();
        });
    }
}
