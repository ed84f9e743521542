/*
 * Fetches a published version list, compares it with the program's own version and, when the list
 * is newer, shows a window with the change log and buttons that open pages in the browser.
 * checkForUpdate starts an asynchronous fetch, versionListArrived compares and shows the window,
 * and a second fetch fills the change log through changeLogArrived. Both fetches share one network
 * manager, SSL configuration and time-out, and take their addresses from the user defaults.
 * checkFinished is emitted before the change log arrives, and can be emitted inside checkForUpdate
 * itself, so a listener must connect first.
 */
#include "shell/setup/VersionUpdateController.h"

#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "shell/ShellLogging.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString VersionUpdateController::VersionListAddressKey = u"versionListAddress"_s;
const QString VersionUpdateController::ChangeLogAddressKey = u"versionChangesAddress"_s;
const QString VersionUpdateController::DownloadsPageAddressKey = u"downloadsPageAddress"_s;
const QString VersionUpdateController::SingleUserDownloadAddressKey = u"singleUserDownloadAddress"_s;
const QString VersionUpdateController::NetworkDownloadAddressKey = u"networkClientDownloadAddress"_s;

namespace {

// Set by the first controller constructed and cleared by that one's destructor, so it does not
// dangle after a delete.
VersionUpdateController *s_sharedUpdate = nullptr;

// A published list or change log is small; anything larger is not read whole.
constexpr qint64 MaximumDownload = 1 << 20;

// Splits a dotted version into numbers: "1.10.2" gives 1, 10, 2. An empty text, more than eight
// parts, an empty part as in "1..2", or a part too large for 64 bits gives nothing.
std::optional<QList<qulonglong>> versionParts(const QString &version)
{
    const QStringList parts = version.trimmed().split(u'.');
    if (version.trimmed().isEmpty() || parts.size() > 8)
        return std::nullopt;
    QList<qulonglong> numbers;
    for (const QString &part : parts) {
        bool number = false;
        const qulonglong value = part.toULongLong(&number);
        // toULongLong takes a leading plus sign, which is no part of a version, so signs are
        // refused here.
        if (!number || part.startsWith(u'+') || part.startsWith(u'-'))
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

} // namespace

VersionUpdateController::VersionUpdateController(QWidget *parent)
    : QDialog(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_ssl(QSslConfiguration::defaultConfiguration())
{
    // The constructor registers the object itself, so a controller made directly also becomes the
    // shared one if there is none yet.
    if (!s_sharedUpdate)
        s_sharedUpdate = this;
    setObjectName(u"Update"_s);
    setWindowTitle(tr("Software Update"));
    // Redirects may not drop from HTTPS to HTTP, which keeps the scheme test in fetch true for the
    // address finally read.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel;
    m_title->setObjectName(u"messageTitle"_s);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    m_version = new QLabel;
    m_version->setObjectName(u"versionInfo"_s);
    // A text view with no scripts: the change log is shown, never run.
    m_changes = new QTextBrowser;
    m_changes->setObjectName(u"changeLog"_s);
    // A click on a link in the change log neither replaces the log nor opens anything.
    m_changes->setOpenLinks(false);
    m_changes->setMinimumSize(460, 260);
    layout->addWidget(m_title);
    layout->addWidget(m_version);
    layout->addWidget(m_changes);
    auto *buttons = new QDialogButtonBox;
    QPushButton *site = buttons->addButton(tr("Visit Web Site"), QDialogButtonBox::ActionRole);
    site->setObjectName(u"visitSite"_s);
    QPushButton *download = buttons->addButton(tr("Download Now"), QDialogButtonBox::AcceptRole);
    download->setObjectName(u"downloadNow"_s);
    buttons->addButton(QDialogButtonBox::Close);
    connect(site, &QPushButton::clicked, this, &VersionUpdateController::visitSite);
    connect(download, &QPushButton::clicked, this, &VersionUpdateController::downloadNow);
    // Close only hides the window; the object stays for the next check.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
}

VersionUpdateController::~VersionUpdateController()
{
    // A second controller that was never the shared one must not clear the pointer to the first.
    if (s_sharedUpdate == this)
        s_sharedUpdate = nullptr;
}

VersionUpdateController &VersionUpdateController::sharedUpdateController()
{
    // The new object is not lost: its constructor stores it in s_sharedUpdate, which is returned
    // below.
    if (!s_sharedUpdate)
        new VersionUpdateController;
    return *s_sharedUpdate;
}

void VersionUpdateController::resetSharedInstance()
{
    // The destructor clears the pointer, so the next sharedUpdateController() makes a fresh one.
    // With no instance this does nothing.
    delete s_sharedUpdate;
}

void VersionUpdateController::registerDefaults(Defaults &defaults)
{
    const QVariantMap addresses = {
        {VersionListAddressKey, u"https://www.zyrsoftware.com/juvo/version.plist"_s},
        {ChangeLogAddressKey, u"https://www.zyrsoftware.com/juvo/changes.html"_s},
        {DownloadsPageAddressKey, u"https://www.zyrsoftware.com/juvo/downloads.html"_s},
        {SingleUserDownloadAddressKey, u"https://www.zyrsoftware.com/juvo/download/juvo.deb"_s},
        {NetworkDownloadAddressKey, u"https://www.zyrsoftware.com/juvo/download/juvo-client.deb"_s},
    };
    defaults.registerDefaults(addresses);
}

QString VersionUpdateController::versionNumber()
{
    return QStringLiteral(JUVO_VERSION);
}

// The result is -1, 0 or 1 for a older than, equal to or newer than b. Parts compare as numbers,
// so "1.10" is newer than "1.9", which a text comparison would reverse.
std::optional<int> VersionUpdateController::compareVersions(const QString &a, const QString &b)
{
    std::optional<QList<qulonglong>> left = versionParts(a);
    std::optional<QList<qulonglong>> right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter version is padded with zeros so that both can be indexed alike: "2" becomes 2, 0
    // beside "2.0", and they compare equal.
    const qsizetype parts = std::max(left->size(), right->size());
    left->resize(parts, 0);
    right->resize(parts, 0);
    for (qsizetype part = 0; part < parts; ++part) {
        if (left->at(part) != right->at(part))
            return left->at(part) < right->at(part) ? -1 : 1;
    }
    return 0;
}

std::optional<QString> VersionUpdateController::publishedVersion(const QByteArray &list)
{
    const std::optional<QVariant> read = PropertyList::fromData(list);
    if (!read || read->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The value must be a string; a list that stores the version as a number is refused, as is
    // text that versionParts cannot split.
    const QVariant version = read->toMap().value(u"Juvo"_s);
    if (version.typeId() != QMetaType::QString || !versionParts(version.toString()))
        return std::nullopt;
    // versionParts ignores surrounding spaces, so they are removed here before the text reaches
    // the label.
    return version.toString().trimmed();
}

QUrl VersionUpdateController::address(const QString &key)
{
    return QUrl(Defaults::standard().stringForKey(key));
}

// Returns null when the address is refused, so callers must test the result. Otherwise the caller
// connects to finished and has to release the reply with deleteLater.
QNetworkReply *VersionUpdateController::fetch(const QString &addressKey)
{
    const QUrl url = address(addressKey);
    // Plain HTTP could be changed on the way; only HTTPS is asked.
    if (url.scheme() != u"https"_s) {
        qCWarning(lcShell).noquote() << "not checking for an update at" << url.toString() << ": not an HTTPS address";
        return nullptr;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    request.setTransferTimeout(m_timeout);
    // A cached list could hide a version published since, so the cache is bypassed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    // Aborting ends the reply with an error, so an oversized download reaches the finished
    // handlers as a failed one and is not shown cut short. Exactly 1048576 bytes still pass.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaximumDownload)
            reply->abort();
    });
    return reply;
}

void VersionUpdateController::checkForUpdate()
{
    // Without a readable version of its own the program has nothing to compare, so no request is
    // sent.
    if (versionParts(versionNumber()) == std::nullopt) {
        qCWarning(lcShell) << "Couldn't get version number from plist, not going to check for update";
        Q_EMIT checkFinished(false);
        return;
    }
    QNetworkReply *reply = fetch(VersionListAddressKey);
    if (!reply) {
        Q_EMIT checkFinished(false);
        return;
    }
    // With this as context, the handler is not called once the controller is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { versionListArrived(reply); });
}

void VersionUpdateController::versionListArrived(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const QByteArray list = reply->error() == QNetworkReply::NoError ? reply->read(MaximumDownload) : QByteArray();
    const std::optional<QString> published = publishedVersion(list);
    if (reply->error() != QNetworkReply::NoError)
        qCInfo(lcShell).noquote() << "the published version could not be read:" << reply->errorString();
    // Only a newer version is offered; an older one published by mistake is not.
    if (!published || compareVersions(*published, versionNumber()).value_or(0) <= 0) {
        Q_EMIT checkFinished(false);
        return;
    }
    m_values.insert(u"messageTitle"_s, tr("New Version Available"));
    m_values.insert(u"versionInfo"_s, *published);
    m_title->setText(m_values.value(u"messageTitle"_s).toString());
    m_version->setText(tr("Juvo %1 is available; you have %2.").arg(*published, versionNumber()));
    // The window may still hold the log of an earlier check, which must not stand beside the new
    // version while the fetch runs or if it fails.
    m_changes->clear();
    show();
    raise();
    activateWindow();
    Q_EMIT checkFinished(true);
    // The log is an extra: if its address is refused or its download fails, the window stays up
    // with an empty log.
    if (QNetworkReply *changes = fetch(ChangeLogAddressKey))
        connect(changes, &QNetworkReply::finished, this, [this, changes] { changeLogArrived(changes); });
}

// changeLogLoaded is emitted only on success; a failure is just logged, since checkFinished has
// already been sent.
void VersionUpdateController::changeLogArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcShell).noquote() << "the change log could not be read:" << reply->errorString();
        return;
    }
    // Shown as rich text without scripts, images from elsewhere or style sheets fetched.
    m_changes->setHtml(QString::fromUtf8(reply->read(MaximumDownload)));
    Q_EMIT changeLogLoaded();
}

void VersionUpdateController::visitSite()
{
    QDesktopServices::openUrl(address(DownloadsPageAddressKey));
}

// The single-user download is chosen only when the hooks report a single-user version and the user
// is not checked out; the other combinations get the network client.
QString VersionUpdateController::downloadAddressKey() const
{
    const bool singleUser = ApplicationHooks::current().singleUserVersion() && !ClientList::userIsCheckedout();
    return singleUser ? SingleUserDownloadAddressKey : NetworkDownloadAddressKey;
}

void VersionUpdateController::downloadNow()
{
    QDesktopServices::openUrl(address(downloadAddressKey()));
}
