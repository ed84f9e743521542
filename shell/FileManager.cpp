/*
 * Asks the desktop to reveal files through an asynchronous D-Bus call, so the caller isn't held up
 * while a file manager starts. Paths become file URIs, one message carries them all, and a watcher
 * turns the reply or error into the callback's answer.
 */
#include "shell/FileManager.h"

#include "shell/ShellLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

const QString FileManager::ServiceName = u"org.freedesktop.FileManager1"_s;

namespace {
const QString ObjectPath = u"/org/freedesktop/FileManager1"_s;
// A file manager started for the request may take a while to answer.
constexpr int ReplyTimeout = 10000;
} // namespace

void FileManager::showItems(const QStringList &paths, std::function<void(bool shown)> finished)
{
    QStringList uris;
    for (const QString &path : paths) {
        if (QDir::isAbsolutePath(path))
            uris.append(QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded));
    }
    const auto answer = [finished](bool shown) {
        if (finished)
            finished(shown);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (uris.isEmpty() || !bus.isConnected()) {
        if (!bus.isConnected())
            qCWarning(lcShell) << "couldn't reveal in the file manager: no session bus";
        // Put off to the event loop so that the callback runs after showItems() has returned, as
        // it does with a real reply.
        QTimer::singleShot(0, [answer] { answer(false); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName, u"ShowItems"_s);
    call << uris << QString();
    // The watcher has no parent, so its own handler has to delete it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ReplyTimeout));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [answer](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<> reply = *done;
        if (reply.isError())
            qCWarning(lcShell).noquote() << "couldn't reveal in the file manager:" << reply.error().message();
        answer(!reply.isError());
        done->deleteLater();
    });
}
