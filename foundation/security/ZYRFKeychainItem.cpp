/*
 * Turns the QtKeychain library's asynchronous jobs into blocking calls and keeps one secret on top
 * of them. Reading, storing and deleting each build a job for a service and key and hand it to
 * runJob, which spins a local event loop until the job ends or time runs out. A secret that was
 * read or set stays in memory, beside a reference to the entry it was last read from or stored to.
 * That reference lets a store clear away an entry left under older attributes and lets a deletion
 * find the right one.
 */
#include "foundation/security/ZYRFKeychainItem.h"

#include "foundation/Logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <utility>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

const QString kProbeService = u"Juvo"_s;
const QString kProbeKey = u"keychain-probe"_s;
const QString kTimedOut = u"The keychain did not answer in time"_s;
const QString kNoApplication = u"The keychain needs a running application"_s;
const QString kNothingToStore = u"The item has no secure data to store"_s;

struct JobResult
{
    QKeychain::Error error;
    QString errorString;
};

// Runs a keychain job to its end in a local event loop, or gives up after the
// time-out (the job then deletes itself whenever it finishes). onSuccess sees
// the finished job only when it finished in time without error.
JobResult runJob(QKeychain::Job *job, const std::function<void(QKeychain::Job *)> &onSuccess = {})
{
    // The event loop needs an application object. The job has not been started here, so it would
    // not delete itself.
    if (!QCoreApplication::instance()) {
        delete job;
        return {QKeychain::OtherError, kNoApplication};
    }
    job->setAutoDelete(true);
    // Receiver for the job's signal and the timer. It dies when the function returns, which
    // disconnects both, so a job that finishes after the time-out cannot write into locals that
    // are gone.
    QObject context;
    QEventLoop loop;
    std::optional<JobResult> result;
    QObject::connect(job, &QKeychain::Job::finished, &context, [&](QKeychain::Job *finished) {
        result = JobResult{finished->error(), finished->errorString()};
        if (result->error == QKeychain::NoError && onSuccess)
            onSuccess(finished);
        loop.quit();
    });
    QTimer::singleShot(ZYRFKeychainItem::keychainTimeoutMs, &context, [&loop] { loop.quit(); });
    job->start();
    // A job may finish inside start(). Its quit would come before exec and be lost, and the loop
    // would then wait out the whole time-out. User input is held back while waiting, but other
    // events still run, so other code can be entered during this call.
    if (!result)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result.value_or(JobResult{QKeychain::OtherError, kTimedOut});
}

} // namespace

bool ZYRFKeychainItem::keychainImplemented()
{
    auto *job = new QKeychain::ReadPasswordJob(kProbeService);
    job->setKey(kProbeKey);
    const JobResult result = runJob(job);
    // A missing probe entry also proves that a keychain answered, so nothing has to be written
    // beforehand.
    return result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound;
}

ZYRFKeychainItem::ZYRFKeychainItem(ItemClass secClass, const QVariantMap &attributes)
    : m_secClass(secClass)
    , m_secAttributes(attributes)
{
}

ZYRFKeychainItem::~ZYRFKeychainItem() = default;

void ZYRFKeychainItem::setAttribute(const QString &key, const QVariant &value)
{
    m_secAttributes.insert(key, value);
}

ZYRFKeychainItem::EntryReference ZYRFKeychainItem::currentReference() const
{
    return {keychainService(), keychainKey()};
}

std::optional<QByteArray> ZYRFKeychainItem::secureData()
{
    // A secret in memory is answered without asking the keychain and leaves the last error text as
    // it was.
    if (m_secData)
        return m_secData;
    const EntryReference reference = currentReference();
    auto *job = new QKeychain::ReadPasswordJob(reference.service);
    job->setKey(reference.key);
    QByteArray data;
    const JobResult result = runJob(job, [&data](QKeychain::Job *finished) { data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData(); });
    m_errorString = result.errorString;
    if (result.error != QKeychain::NoError) {
        // A missing entry is an ordinary answer, so it is not logged, though its error text is
        // kept.
        if (result.error != QKeychain::EntryNotFound)
            qCWarning(lcFoundation) << "Couldn't read keychain item" << reference.service << reference.key << ':' << result.errorString;
        return std::nullopt;
    }
    m_secRef = reference;
    m_secData = data;
    return m_secData;
}

void ZYRFKeychainItem::setSecureData(const QByteArray &data)
{
    m_secData = data;
}

std::optional<QString> ZYRFKeychainItem::secureDataAsString()
{
    const std::optional<QByteArray> data = secureData();
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

void ZYRFKeychainItem::setSecureDataAsString(const QString &text)
{
    setSecureData(text.toUtf8());
}

bool ZYRFKeychainItem::store()
{
    if (!m_secData) {
        m_errorString = kNothingToStore;
        return false;
    }
    const EntryReference reference = currentReference();
    auto *job = new QKeychain::WritePasswordJob(reference.service);
    job->setKey(reference.key);
    job->setBinaryData(*m_secData);
    const JobResult result = runJob(job);
    m_errorString = result.errorString;
    if (result.error != QKeychain::NoError) {
        qCWarning(lcFoundation) << "Couldn't store keychain item" << reference.service << reference.key << ':' << result.errorString;
        return false;
    }
    // The new entry is written before the old one is removed, so a failed write leaves the old one
    // in place. If the key changed from a to b, b is written and then a is deleted.
    const std::optional<EntryReference> previous = std::exchange(m_secRef, reference);
    if (previous && *previous != reference)
        removeEntry(*previous);
    return true;
}

bool ZYRFKeychainItem::deleteItem()
{
    // The remembered entry wins, because attributes changed since the last read or store already
    // name a different one.
    const EntryReference reference = m_secRef.value_or(currentReference());
    if (!removeEntry(reference))
        return false;
    m_secRef.reset();
    m_secData.reset();
    return true;
}

bool ZYRFKeychainItem::removeEntry(const EntryReference &reference)
{
    auto *job = new QKeychain::DeletePasswordJob(reference.service);
    job->setKey(reference.key);
    const JobResult result = runJob(job);
    m_errorString = result.errorString;
    if (result.error != QKeychain::NoError) {
        qCWarning(lcFoundation) << "Couldn't delete keychain item" << reference.service << reference.key << ':' << result.errorString;
        return false;
    }
    return true;
}
