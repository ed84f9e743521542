/*
 * Builds both ends of a TLS link in which trust rests on remembered certificate digests, not on
 * certificate authorities. The serving end loads or makes a self-signed identity, accepts
 * descriptors itself, runs their handshakes side by side under a deadline and a limit, and passes
 * finished ones on as transports. The connecting end waits in a local event loop for its
 * handshake, then lets the trust store judge the certificate before a transport exists. Both ends
 * switch off Qt's own peer verification, so the store's verdict is what tells one service from
 * another.
 */
#include "network/wire/NetTls.h"

#include "network/NetLogging.h"
#include "network/wire/NetTransport.h"
#include "network/wire/NetTrustQuestion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

// Renaming either file makes loadOrCreate miss the existing pair and make a new one, which clients
// that pinned the old certificate then refuse as Changed.
const QString NetServerIdentity::KeyFileName = QStringLiteral("Server Key.pem");
const QString NetServerIdentity::CertificateFileName = QStringLiteral("Server Certificate.pem");

namespace {

// The freeing function is a template argument, so the deleter holds no state and OpenSSL objects
// are released on every early return.
template<typename T, void (*Free)(T *)>
struct OpenSslDeleter
{
    void operator()(T *pointer) const { Free(pointer); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

// The pointer from BIO_get_mem_data belongs to the BIO; QByteArray copies the bytes, so the result
// outlives it.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

// A P-256 key and a certificate for it, signed by itself, valid for ten years.
bool makeIdentity(QByteArray *keyPem, QByteArray *certificatePem)
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr certificate(X509_new());
    if (!key || !certificate)
        return false;
    // The version field counts from zero: 2 means X.509 version 3.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    // Clearing the top bit keeps the serial at 16 bytes when encoded: a first byte of 0xff becomes
    // 0x7f, where otherwise a zero byte would have to go in front to keep the number positive.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Dated a day back, so a machine whose clock runs up to a day behind does not see a
    // certificate from the future.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600);
    // 3650 days, or 315,360,000 seconds, which still fits a 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    // X.509 allows a common name of 64 characters. "Juvo Server " takes 12 of the 64 bytes, which
    // leaves 52 for the host name.
    const QByteArray commonName = (QStringLiteral("Juvo Server ") + QHostInfo::localHostName()).toUtf8().left(64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName.constData()), int(commonName.size()), -1, 0);
    // Issuer and subject are the same, as the key signs its own certificate. Signing comes last
    // because the signature covers the fields set above; a later change would invalidate it.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    BioPtr keyBio(BIO_new(BIO_s_mem()));
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is stored in clear and the service can
    // start unattended. The file permissions set by loadOrCreate are what limit who reads it.
    if (PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1)
        return false;
    *keyPem = bioBytes(keyBio.get());
    *certificatePem = bioBytes(certificateBio.get());
    return true;
}

// Replaces the file as a whole or not at all: QSaveFile writes to a temporary file and renames it
// on commit, and an early return discards it, leaving the former content in place.
bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file, so the key is never readable by others, not even briefly.
    if (!file.setPermissions(permissions))
        return false;
    // The result needs no check here, since QSaveFile remembers a failed write and commit then
    // returns false.
    file.write(bytes);
    return file.flush() && file.commit();
}

// A missing or unreadable file reads as empty: for the trust store that means no pins, for the
// identity a null key or certificate.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<NetServerIdentity> NetServerIdentity::loadOrCreate(const QString &folder, QString *error)
{
    auto fail = [&](const QString &reason) -> std::optional<NetServerIdentity> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QDir dir(folder);
    const QString keyPath = dir.filePath(KeyFileName);
    const QString certificatePath = dir.filePath(CertificateFileName);
    // The certificate carries the public half of the key, so the two are made together; if just
    // one is missing, both are replaced.
    if (!QFile::exists(keyPath) || !QFile::exists(certificatePath)) {
        QByteArray keyPem;
        QByteArray certificatePem;
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("The folder %1 cannot be made.").arg(folder));
        if (!makeIdentity(&keyPem, &certificatePem))
            return fail(QStringLiteral("The service's key and certificate cannot be made."));
        if (!writeFile(keyPath, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || !writeFile(certificatePath, certificatePem, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            return fail(QStringLiteral("The service's key and certificate cannot be written to %1.").arg(folder));
        qCInfo(lcNetServer).noquote() << "server: made a key and certificate in" << folder;
    }
    // Read back from disk even when just made, so a first start and a later one take the same
    // path. The algorithm named here must match the kind of key makeIdentity generates.
    NetServerIdentity identity;
    identity.key = QSslKey(readFile(keyPath), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    identity.certificate = QSslCertificate(readFile(certificatePath), QSsl::Pem);
    // Files that exist but do not parse are an error and are not replaced, as a new identity would
    // be refused by the clients that pinned the old one.
    if (identity.key.isNull() || identity.certificate.isNull())
        return fail(QStringLiteral("The service's key or certificate in %1 cannot be read.").arg(folder));
    return identity;
}

// The file is read once, here. Later edits to it go unseen by this object, and its next save
// overwrites them.
NetTrustStore::NetTrustStore(const QString &path)
    : m_path(path)
{
    load();
}

QString NetTrustStore::defaultPath()
{
    // Beside the user's settings, not in the data folder, which a check-out and a check-in
    // move aside.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("ZYR Software/Trusted Services"));
}

// One pin per line, the key and the hex digest parted by a tab: "myhost:5000", tab, "ab12" gives
// the digest "ab12" under "myhost:5000". The last tab is the one that counts, as a digest holds
// none while a name might. Lines without a tab or with nothing before it are skipped, including
// the empty piece after the final newline.
void NetTrustStore::load()
{
    const QList<QByteArray> lines = readFile(m_path).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype tab = line.lastIndexOf('\t');
        if (tab > 0)
            m_digests.insert(QString::fromUtf8(line.left(tab)), line.mid(tab + 1));
    }
}

// Rewrites the whole store from memory, in the hash's order, which may differ from one save to the
// next. If the folder cannot be made, writeFile fails and reports it.
bool NetTrustStore::save() const
{
    QByteArray bytes;
    for (auto it = m_digests.cbegin(); it != m_digests.cend(); ++it)
        bytes += it.key().toUtf8() + '\t' + it.value() + '\n';
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return writeFile(m_path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Host "MyHost", port 5000 and name "Office" give "myhost:5000" and "service Office". Host names
// ignore case, so they are lowered; the service name is kept as it is. The second key holds no
// address, so that pin follows a browsed service to another host or port.
QStringList NetTrustStore::keys(const QString &host, quint16 port, const QString &name)
{
    QStringList keys{host.toLower() + u':' + QString::number(port)};
    if (!name.isEmpty())
        keys.append(QStringLiteral("service ") + name);
    return keys;
}

// One differing pin outweighs a matching one, and a single match is enough for Trusted. A service
// pinned as "a:5000" and "service Office" that turns up at "b:5000" has no pin for the address but
// matches by name: Trusted. With another certificate the name pin makes it Changed, not FirstUse.
NetTrustStore::Verdict NetTrustStore::check(const QString &host, quint16 port, const QSslCertificate &certificate, const QString &name) const
{
    // Compared byte for byte with what trust stored, so both must keep the same form: lowercase
    // hex without separators.
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex();
    bool pinned = false;
    for (const QString &key : keys(host, port, name)) {
        const auto it = m_digests.constFind(key);
        if (it == m_digests.cend())
            continue;
        if (*it != digest)
            return Verdict::Changed;
        pinned = true;
    }
    return pinned ? Verdict::Trusted : Verdict::FirstUse;
}

// Overwrites whatever was pinned under these keys. When saving fails, the pins still hold in
// memory for as long as this store lives.
bool NetTrustStore::trust(const QString &host, quint16 port, const QSslCertificate &certificate, const QString &name)
{
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex();
    for (const QString &key : keys(host, port, name))
        m_digests.insert(key, digest);
    return save();
}

void NetTrustStore::forget(const QString &host, quint16 port, const QString &name)
{
    bool removed = false;
    // The removal stands left of the || so that it runs for each key; the other way round, the
    // name's pin would stay once the address's was removed.
    for (const QString &key : keys(host, port, name))
        removed = m_digests.remove(key) || removed;
    if (removed)
        save();
}

// For display: 32 bytes become 64 digits and 31 colons, 95 characters. The stored digests have
// another form and cannot be compared with this one.
QString NetTrustStore::fingerprint(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

NetTlsServer::NetTlsServer(const NetServerIdentity &identity, QObject *parent)
    : QTcpServer(parent)
    , m_identity(identity)
{
    // Accepting is ours (acceptWaiting): Qt's own loop, should it ever be resumed, takes nothing.
    setMaxPendingConnections(0);
    // Out of descriptors, accepting stops; the connections already open keep being served,
    // and it is tried again every half second until a descriptor is free.
    m_resume.setSingleShot(true);
    m_resume.setInterval(ResumeInterval);
    // close() takes the notifier away, hence the test before it is switched on again.
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (m_accepting)
            m_accepting->setEnabled(true);
    });
    // Descriptors are handed out lowest first: a connection's number says how many are open.
    rlimit limit{};
    // Without a usable limit the ceiling stays at the largest value, which in practice refuses
    // nothing.
    m_descriptorCeiling = std::numeric_limits<qintptr>::max();
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto allowed = qintptr(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max())));
        // A limit of 1024 keeps back 1024 / 8 = 128 and gives a ceiling of 896; a limit of 64
        // keeps back the minimum of 16 and gives 48. The limit is read once, so raising it later
        // has no effect on this server.
        m_descriptorCeiling = allowed - std::max<qintptr>(DescriptorReserve, allowed / 8);
    }
}

// Defined here because the header merely declares QSocketNotifier, and destroying m_accepting
// needs the full type.
NetTlsServer::~NetTlsServer() = default;

// QTcpServer's listen and close are not virtual, so callers need the NetTlsServer type to reach
// these versions; through the base class no notifier would be set up or removed.
bool NetTlsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    // Qt's socket engine keeps the first error of its accept loop for good: after one
    // "try again" it would take running out of descriptors for the same, never say so
    // and spin on the waiting connection; after one real failure it would pause at the
    // end of every later burst. Its loop stays off and this one reads errno itself.
    pauseAccepting();
    m_accepting = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
    connect(m_accepting.get(), &QSocketNotifier::activated, this, &NetTlsServer::acceptWaiting);
    return true;
}

void NetTlsServer::close()
{
    // The timer and the notifier go before the descriptor is closed, so neither is left acting on
    // a number the system may already have given to something else.
    m_resume.stop();
    m_accepting.reset();
    QTcpServer::close();
}

// Runs until no connection waits, the burst is used up or accepting fails. Connections left after
// a full burst keep the listening socket readable, so the notifier wakes this again after other
// events have had their turn.
void NetTlsServer::acceptWaiting()
{
    // A bounded burst, so that a flood of connections leaves the others their turn.
    for (int taken = 0; taken < AcceptBurst && m_accepting; ++taken) {
        // Close-on-exec keeps a child process from inheriting the connection and holding it open.
        const int descriptor = ::accept4(int(m_accepting->socket()), nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            incomingConnection(descriptor);
            continue;
        }
        // Copied at once, as a later call may overwrite errno.
        const int error = errno;
        switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        // The peer's own failure, reported on its connection: the next one may be fine.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            // Goes on with the for loop and counts towards the burst, so a run of such errors
            // cannot hold the event loop either.
            continue;
        default:
            // Warns once per spell of failure; incomingConnection clears the flag when it next
            // takes a connection.
            if (!std::exchange(m_acceptFailing, true))
                qCWarning(lcNetServer).noquote() << "server: cannot accept connections:" << qt_error_string(error) << "- trying again every" << ResumeInterval
                                                 << "ms";
            // The connection that could not be accepted keeps the socket readable, so an enabled
            // notifier would fire without pause until the timer's retry.
            m_accepting->setEnabled(false);
            m_resume.start();
            return;
        }
    }
}

void NetTlsServer::incomingConnection(qintptr descriptor)
{
    // With a ceiling of 896, descriptor 895 is served and 896 is closed. Accepting and closing
    // tells the peer at once, where an untouched connection would linger in the queue.
    if (descriptor >= m_descriptorCeiling) {
        if (!std::exchange(m_sparingDescriptors, true))
            qCWarning(lcNetServer).noquote() << "server:" << m_descriptorCeiling
                                             << "descriptors are open, all this service gives connections; refusing new ones until some close";
        ::close(int(descriptor));
        return;
    }
    // Cleared in a statement of its own: inside the || below it would be skipped whenever the
    // first flag was set, and the next failure would then go unlogged.
    const bool wasRefusing = std::exchange(m_acceptFailing, false);
    if (std::exchange(m_sparingDescriptors, false) || wasRefusing)
        qCInfo(lcNetServer) << "server: accepting connections again";
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Sockets that failed, timed out or disconnected delete themselves without leaving the list,
    // so their null pointers are cleared before the size is judged.
    m_handshaking.removeIf([](const QPointer<QSslSocket> &waiting) { return waiting.isNull(); });
    // New sockets are appended, so the first is the oldest. At the default limit of 64, the 65th
    // handshake pushes out the first.
    if (m_handshaking.size() >= m_handshakeLimit) {
        QSslSocket *oldest = m_handshaking.takeFirst();
        qCWarning(lcNetServer).noquote() << "server:" << m_handshakeLimit << "TLS handshakes are under way; dropping the oldest, of"
                                         << oldest->peerAddress().toString();
        // Aborting closes the connection now; the object itself goes later, from the event loop.
        oldest->abort();
        oldest->deleteLater();
    }
    m_handshaking.append(socket);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // The client is not asked for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setLocalCertificate(m_identity.certificate);
    configuration.setPrivateKey(m_identity.key);
    socket->setSslConfiguration(configuration);
    // A child of the socket, so it cannot fire for a socket already deleted.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        qCInfo(lcNetServer).noquote() << "server: dropping" << socket->peerAddress().toString() << "- no TLS handshake in time";
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        // Without this the timer would still run out and delete a socket that a transport may own
        // by then.
        delete deadline;
        m_handshaking.removeOne(socket);
        // Handed over once the socket's signal has returned: whoever takes the transport may
        // close or delete it at once, which inside the signal would pull the TLS session out
        // from under the socket's own code.
        QMetaObject::invokeMethod(
            this, [this, socket = QPointer<QSslSocket>(socket)] { handOver(socket); }, Qt::QueuedConnection);
    });
    // Holds for the handshake alone; handOver cuts it, since the transport then decides when the
    // socket goes.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &errors) {
        qCInfo(lcNetServer).noquote() << "server: TLS handshake with" << socket->peerAddress().toString() << "failed:" << errors.value(0).errorString();
    });
    // One span for the whole handshake: arriving bytes do not restart it, so a peer sending slowly
    // gains no time.
    deadline->start(HandshakeTimeout);
    socket->startServerEncryption();
}

// Runs from the event loop after the handshake; the socket arrives through a QPointer, so it is
// null if it was deleted in between.
void NetTlsServer::handOver(QSslSocket *socket)
{
    if (!socket)
        return;
    // A peer gone since its handshake ended has its socket deleted already, or soon.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // From here on the transport owns the socket and hears its signals.
    socket->disconnect();
    // Bytes that came with the handshake are not lost: the transport collects them when built and
    // delivers them from the event loop, after a directly connected receiver has had the chance to
    // listen.
    Q_EMIT transportReady(new NetTlsTransport(socket));
}

namespace {

// A TLS connection to the service, its handshake done, or nothing with why not.
std::unique_ptr<QSslSocket> encryptedSocket(const QString &host, quint16 port, int timeout, NetConnectFailure *failure)
{
    using Kind = NetConnectFailure::Kind;
    // Checked first, so blank input gets a message of its own instead of a failed lookup.
    if (host.trimmed().isEmpty()) {
        *failure = {Kind::NoAddress, QStringLiteral("No server address was given. Type the name or the address of the computer Juvo Server runs on.")};
        return nullptr;
    }
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // The service's certificate is its own; it is checked against the trust store.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(configuration);

    // The call blocks its caller but not the application: other events, timers and user input are
    // handled meanwhile, so whatever the caller passed by reference has to survive them.
    QEventLoop loop;
    bool late = false;
    // A failure before the socket connects is the name's: the lookup answers no address, or
    // none in time, whatever the resolver's own error.
    bool found = false;
    // The socket enters ConnectingState once the lookup has given an address, so this parts a bad
    // name from a host that does not answer.
    QObject::connect(socket.get(), &QAbstractSocket::stateChanged, &loop, [&found](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            found = true;
    });
    QObject::connect(socket.get(), &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    // One timer covers lookup, connection and handshake together. With the loop as its context it
    // cannot fire after this call has returned.
    QTimer::singleShot(timeout, &loop, [&] {
        late = true;
        loop.quit();
    });
    socket->connectToHostEncrypted(host, port);
    loop.exec();
    // Tested before the timer's flag, so a handshake that finishes just as time runs out still
    // counts.
    if (socket->isEncrypted()) {
        // The socket outlives the loop and the locals its handlers use, so it lets go of them
        // before it is returned.
        socket->disconnect(&loop);
        return socket;
    }
    const QString where = QStringLiteral("%1 port %2").arg(host).arg(port);
    const QAbstractSocket::SocketError error = socket->error();
    // The order matters. When the timer fired, the socket may hold no error of its own, so the
    // flag is looked at before the error codes, and a lookup still unanswered by then is reported
    // as TimedOut, not UnknownHost.
    if (!found && !late) {
        *failure = {Kind::UnknownHost, QStringLiteral("No computer named \"%1\" is known. Check the name, or type the server's address instead.").arg(host)};
    } else if (late || error == QAbstractSocket::SocketTimeoutError) {
        *failure = {Kind::TimedOut,
                    QStringLiteral("The server at %1 did not answer within %2 seconds. Check that the address is right and that "
                                   "no firewall stands between this computer and the server.")
                        .arg(where)
                        .arg(timeout / 1000)};
    } else if (error == QAbstractSocket::ConnectionRefusedError) {
        *failure = {Kind::Refused,
                    QStringLiteral("The server at %1 refused the connection: Juvo Server is not running there, or listens on "
                                   "another port.")
                        .arg(where)};
    } else if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
               || error == QAbstractSocket::SslInvalidUserDataError || error == QAbstractSocket::RemoteHostClosedError) {
        *failure = {Kind::Handshake, QStringLiteral("Something answered at %1, but not as Juvo Server does: %2").arg(where, socket->errorString())};
    } else {
        *failure = {Kind::Unreachable, QStringLiteral("The server at %1 cannot be reached: %2").arg(where, socket->errorString())};
    }
    return nullptr;
}

} // namespace

std::unique_ptr<NetTransport> netConnectToService(const QString &host, quint16 port, NetTrustStore &trust, QString *error, int timeout, const QString &name,
                                                  NetConnectFailure *failure)
{
    // Each failure leaves through here, so the message, the optional kind and the log line agree.
    auto fail = [&](const NetConnectFailure &reason) -> std::unique_ptr<NetTransport> {
        if (error)
            *error = reason.text;
        if (failure)
            *failure = reason;
        qCInfo(lcNetClient).noquote() << "client:" << reason.text;
        return nullptr;
    };
    using Kind = NetConnectFailure::Kind;
    NetConnectFailure reason;
    std::unique_ptr<QSslSocket> socket = encryptedSocket(host, port, timeout, &reason);
    if (!socket)
        return fail(reason);

    // Kept apart from the socket, which may be aborted and replaced below while the certificate is
    // still needed.
    const QSslCertificate certificate = socket->peerCertificate();
    // Serves both a certificate that contradicts a pin and one that differs between the two
    // connections of a first use.
    const auto changed = [&] {
        return fail({Kind::CertificateChanged,
                     QStringLiteral("The service at %1 port %2 shows a different certificate than before. The connection was refused: "
                                    "someone may be posing as the service. If the service was set up anew, remove %1:%2 from %3.")
                         .arg(host)
                         .arg(port)
                         .arg(trust.path())});
    };
    switch (trust.check(host, port, certificate, name)) {
    case NetTrustStore::Verdict::FirstUse: {
        // The service gives a connection only so long to log in, and the user may take
        // longer to compare the fingerprint: no connection is held while asking, a new one
        // follows the answer.
        socket->abort();
        const NetTrustQuestion::Service service{host, port, name, NetTrustStore::fingerprint(certificate)};
        // A refusal returns before anything is pinned, so the next attempt asks again.
        if (!NetTrustQuestion::current().trustNewService(service))
            return fail({Kind::CertificateNotTrusted,
                         QStringLiteral("The certificate of the service at %1 port %2 was not trusted, so Juvo did not connect.").arg(host).arg(port)});
        // A failed write is logged and no more: the pin holds in memory, so this connection goes
        // on, but a store read afresh from the file will not know the service.
        if (!trust.trust(host, port, certificate, name))
            qCWarning(lcNetClient).noquote() << "client: cannot write" << trust.path();
        qCInfo(lcNetClient).noquote() << "client: trusting the certificate of" << host << "port" << port << "from now on";
        // Gets the full timeout again, so a first use can take twice the timeout plus the time the
        // user needs to answer.
        socket = encryptedSocket(host, port, timeout, &reason);
        if (!socket)
            return fail(reason);
        // The user approved one certificate, and this is another connection: it has to show the
        // very same one, or the approval would cover something the user never saw.
        if (socket->peerCertificate() != certificate) {
            socket->abort();
            return changed();
        }
        break;
    }
    case NetTrustStore::Verdict::Trusted:
        break;
    // The user is not asked here: a contradicted pin ends the attempt, and the old pin stays.
    case NetTrustStore::Verdict::Changed:
        socket->abort();
        return changed();
    }
    // The transport takes over the socket as its child, so the unique_ptr must give it up or it
    // would be deleted twice.
    return std::make_unique<NetTlsTransport>(socket.release());
}
