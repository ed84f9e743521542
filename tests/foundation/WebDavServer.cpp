#include "WebDavServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Modules = u"/usr/lib/apache2/modules/"_s;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

WebDavServer::~WebDavServer()
{
    stop();
}

QString WebDavServer::start(const QUrl &redirectTarget)
{
    if (!m_folder.isValid())
        return m_folder.errorString();
    // Apache started as root serves as "nobody", which must reach the folder.
    QFile::setPermissions(m_folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const QString root = m_folder.path();
    for (const QString &folder : {u"dav"_s, u"dav/basic"_s, u"dav/digest"_s, u"lock"_s, u"logs"_s})
        QDir().mkpath(root + u'/' + folder);
    handOver(root + u"/dav"_s);
    handOver(root + u"/lock"_s);

    const QByteArray user(User);
    const QByteArray password(Password);
    const QByteArray realm(Realm);
    writeFile(root + u"/htpasswd"_s, user + ":{SHA}" + QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64() + '\n');
    writeFile(root + u"/htdigest"_s,
              user + ':' + realm + ':' + QCryptographicHash::hash(QByteArray(user + ':' + realm + ':' + password), QCryptographicHash::Md5).toHex() + '\n');

    m_port = freePort();
    QStringList config{
        u"ServerRoot \"%1\""_s.arg(root),
        u"ServerName 127.0.0.1"_s,
        u"Listen 127.0.0.1:%1"_s.arg(m_port),
        u"PidFile \"%1/httpd.pid\""_s.arg(root),
        u"ErrorLog \"%1/logs/error.log\""_s.arg(root),
        u"LogLevel warn"_s,
        u"MaxRequestWorkers 25"_s,
    };
    for (const QString &module : {u"mpm_event"_s, u"authn_core"_s, u"authn_file"_s, u"authz_core"_s, u"authz_user"_s, u"auth_basic"_s, u"auth_digest"_s,
                                  u"alias"_s, u"dav"_s, u"dav_fs"_s})
        config << u"LoadModule %1_module %2mod_%1.so"_s.arg(module, Modules);
    if (::geteuid() == 0)
        config << u"User nobody"_s << u"Group nogroup"_s;
    config << u"DAVLockDB \"%1/lock/DAVLock\""_s.arg(root) << u"DocumentRoot \"%1/dav\""_s.arg(root) << u"<Directory \"%1/dav\">"_s.arg(root) << u"  Dav On"_s
           << u"  Require all granted"_s << u"</Directory>"_s << u"<Location \"/basic\">"_s << u"  AuthType Basic"_s
           << u"  AuthName \"%1\""_s.arg(QString::fromLatin1(Realm)) << u"  AuthBasicProvider file"_s << u"  AuthUserFile \"%1/htpasswd\""_s.arg(root)
           << u"  Require valid-user"_s << u"</Location>"_s << u"<Location \"/digest\">"_s << u"  AuthType Digest"_s
           << u"  AuthName \"%1\""_s.arg(QString::fromLatin1(Realm)) << u"  AuthDigestProvider file"_s << u"  AuthUserFile \"%1/htdigest\""_s.arg(root)
           << u"  Require valid-user"_s << u"</Location>"_s;
    if (redirectTarget.isValid())
        config << u"Redirect /redirect %1"_s.arg(redirectTarget.toString(QUrl::FullyEncoded));
    writeFile(root + u"/httpd.conf"_s, config.join(u'\n').toUtf8() + '\n');

    m_process.setProgram(u"/usr/sbin/apache2"_s);
    m_process.setArguments({u"-f"_s, root + u"/httpd.conf"_s, u"-DFOREGROUND"_s});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the test, even when the test dies.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    if (!m_process.waitForStarted())
        return u"apache2 could not be started: "_s + m_process.errorString();

    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return {};
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    QFile log(root + u"/logs/error.log"_s);
    log.open(QIODevice::ReadOnly);
    return u"apache2 did not answer: "_s + QString::fromUtf8(log.readAll());
}

void WebDavServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QUrl WebDavServer::url(const QString &path) const
{
    QUrl result;
    result.setScheme(u"http"_s);
    result.setHost(u"127.0.0.1"_s);
    result.setPort(m_port);
    result.setPath(path);
    return result;
}

QString WebDavServer::documentRoot() const
{
    return m_folder.filePath(u"dav"_s);
}

void WebDavServer::addFile(const QString &path, const QByteArray &contents)
{
    const QString full = documentRoot() + path;
    addFolder(QFileInfo(path).path());
    writeFile(full, contents);
    handOver(full);
}

void WebDavServer::addFolder(const QString &path)
{
    QDir().mkpath(documentRoot() + path);
    handOver(documentRoot());
}

void WebDavServer::handOver(const QString &path) const
{
    if (::geteuid() != 0)
        return;
    const passwd *nobody = ::getpwnam("nobody");
    const group *nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup)
        return;
    const auto own
        = [&](const QString &file) { [[maybe_unused]] const int result = ::chown(QFile::encodeName(file).constData(), nobody->pw_uid, nogroup->gr_gid); };
    own(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

RecordingServer::RecordingServer(const QByteArray &response)
    : m_response(response)
{
    connect(this, &QTcpServer::newConnection, this, &RecordingServer::onNewConnection);
}

bool RecordingServer::listenOn(const QString &address)
{
    return listen(QHostAddress(address), 0);
}

QUrl RecordingServer::url(const QString &path) const
{
    QUrl result;
    result.setScheme(u"http"_s);
    result.setHost(serverAddress().toString());
    result.setPort(serverPort());
    result.setPath(path);
    return result;
}

void RecordingServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                socket->setProperty("buffer", buffer);
                return;
            }
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < headEnd + 4 + length) {
                socket->setProperty("buffer", buffer);
                return;
            }
            socket->setProperty("buffer", buffer.mid(headEnd + 4 + length));
            requests.append(buffer.left(headEnd + 4 + length));
            if (!m_response.isEmpty())
                socket->write(m_response);
        });
    }
}
