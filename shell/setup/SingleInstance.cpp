#include "shell/setup/SingleInstance.h"

#include "shell/ShellLogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray HandOverGreeting = "JUVO-OPEN 1\n";
const QByteArray HandOverAnswer = "OK\n";
// A start hands over a command line's files, never more than this.
constexpr qsizetype MaximumRequest = 1 << 20;
// How long a later start waits for the first to listen and to answer.
constexpr int HandOverMilliseconds = 10'000;

// Whether the peer runs as this user; the runtime folder is the user's own, so this only
// guards a folder made too open by someone else.
bool peerIsThisUser(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &edition, QObject *parent)
    : QObject(parent)
    , m_edition(edition)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &edition)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(u"juvo-%1"_s.arg(edition));
}

SingleInstance::Role SingleInstance::start(const QStringList &files)
{
    const QString path = socketPath(m_edition);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_error = tr("The runtime folder %1 could not be made.").arg(QFileInfo(path).absolutePath());
        return Role::Failed;
    }
    // The lock decides who listens, so two starts at once never both take the socket; a
    // lock of a process that died is taken over.
    m_lock = std::make_unique<QLockFile>(path + u".lock"_s);
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return listen() ? Role::First : Role::Failed;
    m_lock.reset();
    QStringList absolute;
    for (const QString &file : files)
        absolute.append(QFileInfo(file).absoluteFilePath());
    return handOver(absolute) ? Role::HandedOver : Role::Failed;
}

bool SingleInstance::listen()
{
    const QString path = socketPath(m_edition);
    // Left by a run that ended without removing it; the lock says nobody serves it.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = tr("Could not listen on %1: %2").arg(path, m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket)) {
        qCWarning(lcShell) << "refused a start of another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        if (request.size() > MaximumRequest || !(request.startsWith(HandOverGreeting) || HandOverGreeting.startsWith(request))) {
            socket->abort();
            return;
        }
        // The request ends with an empty line.
        if (request.size() <= HandOverGreeting.size() || !request.endsWith("\n\n")) {
            socket->setProperty("request", request);
            return;
        }
        QStringList files;
        const QList<QByteArray> lines = request.mid(HandOverGreeting.size()).split('\n');
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                files.append(QUrl::fromPercentEncoding(line));
        }
        socket->write(HandOverAnswer);
        socket->disconnectFromServer();
        // Told once this signal returned: what the program does with the files may open an
        // alert, whose event loop would delete the socket (it goes once disconnected) inside
        // its own signal.
        QMetaObject::invokeMethod(
            this,
            [this, files] {
                Q_EMIT reopenRequested();
                if (!files.isEmpty())
                    Q_EMIT filesOpened(files);
            },
            Qt::QueuedConnection);
    });
}

bool SingleInstance::handOver(const QStringList &files)
{
    const QString path = socketPath(m_edition);
    QByteArray request = HandOverGreeting;
    for (const QString &file : files)
        request += QUrl::toPercentEncoding(file, "/") + '\n';
    request += '\n';
    QElapsedTimer waited;
    waited.start();
    // The first start may hold the lock a moment before it listens.
    while (waited.elapsed() < HandOverMilliseconds) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000)) {
            QThread::msleep(100);
            continue;
        }
        socket.write(request);
        QByteArray answer;
        while (answer.size() < HandOverAnswer.size() && socket.waitForReadyRead(int(qMax<qint64>(1, HandOverMilliseconds - waited.elapsed()))))
            answer += socket.readAll();
        if (answer.startsWith(HandOverAnswer))
            return true;
        m_error = tr("The running Juvo did not answer.");
        return false;
    }
    m_error = tr("Juvo is running but could not be reached at %1.").arg(path);
    return false;
}
