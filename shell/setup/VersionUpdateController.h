#pragma once

#include <QDialog>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class Defaults;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

// At launch, when the preferences ask for it, compares the program's version with the
// newest one published and, when that is newer, shows "New Version Available" with the
// change log and buttons to the download pages. Every fetch is over HTTPS, in the
// background, with a time-out; the addresses are user defaults.
class VersionUpdateController : public QDialog
{
    Q_OBJECT

public:
    static const QString VersionListAddressKey; // "versionListAddress"
    static const QString ChangeLogAddressKey; // "versionChangesAddress"
    static const QString DownloadsPageAddressKey; // "downloadsPageAddress"
    static const QString SingleUserDownloadAddressKey; // "singleUserDownloadAddress"
    static const QString NetworkDownloadAddressKey; // "networkClientDownloadAddress"
    // How long each fetch may take.
    static constexpr int TimeoutMilliseconds = 30'000;

    explicit VersionUpdateController(QWidget *parent = nullptr);
    ~VersionUpdateController() override;

    static VersionUpdateController &sharedUpdateController();
    static void resetSharedInstance();
    // The maker's addresses, where the user set none.
    static void registerDefaults(Defaults &defaults);

    // The program's own version, as the build gives it.
    static QString versionNumber();
    // Compares dotted versions part by part as numbers (a missing part counts 0); nothing
    // when either is no version.
    static std::optional<int> compareVersions(const QString &a, const QString &b);
    // The newest version of a published list: a property list whose "Juvo" is a version.
    static std::optional<QString> publishedVersion(const QByteArray &list);

    // Starts the check; the window shows when the published version is newer.
    void checkForUpdate();
    // Tests: trust for a local server.
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    QVariantMap values() const { return m_values; }

    // The product's downloads page, and the update of this edition, in the browser.
    void visitSite();
    void downloadNow();

protected:
    // The key of this edition's update address.
    virtual QString downloadAddressKey() const;

Q_SIGNALS:
    // The check ended: with the newer version shown, or with nothing to show.
    void checkFinished(bool shown);
    void changeLogLoaded();

private:
    QNetworkReply *fetch(const QString &addressKey);
    void versionListArrived(QNetworkReply *reply);
    void changeLogArrived(QNetworkReply *reply);
    static QUrl address(const QString &key);

    QNetworkAccessManager *m_network = nullptr;
    QSslConfiguration m_ssl;
    int m_timeout = TimeoutMilliseconds;
    QVariantMap m_values;
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QTextBrowser *m_changes = nullptr;
};
