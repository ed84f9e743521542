#include "shell/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A file manager of the test's own, on its own connection to the private session bus: it
// records what it is asked to show.
class StandInFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown.append(uris);
        startupIds.append(startupId);
    }
};

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showsItems_data();
    void showsItems();
    void nothingToShow();
    void noFileManager();

private:
    std::optional<QDBusConnection> m_standInBus;
    StandInFileManager m_standIn;
};

void TestFileManager::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test runs in a private session bus");
    m_standInBus.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"stand-in"_s));
    QVERIFY(m_standInBus->registerObject(u"/org/freedesktop/FileManager1"_s, &m_standIn, QDBusConnection::ExportAllSlots));
    QVERIFY(m_standInBus->registerService(FileManager::ServiceName));
}

void TestFileManager::cleanupTestCase()
{
    m_standInBus.reset();
    QDBusConnection::disconnectFromBus(u"stand-in"_s);
}

void TestFileManager::showsItems_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("uris");

    QTest::newRow("one file") << QStringList{u"/home/ann/Proposal.pdf"_s} << QStringList{u"file:///home/ann/Proposal.pdf"_s};
    QTest::newRow("spaces, marks and signs encoded") << QStringList{u"/home/ann/Été 2026/a #1?.txt"_s}
                                                     << QStringList{u"file:///home/ann/%C3%89t%C3%A9%202026/a%20%231%3F.txt"_s};
    QTest::newRow("paths cleaned, relative ones left out")
        << QStringList{u"/home/ann/../bob/./x.txt"_s, u"notes.txt"_s, u"/srv/y"_s} << QStringList{u"file:///home/bob/x.txt"_s, u"file:///srv/y"_s};
}

void TestFileManager::showsItems()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, uris);
    m_standIn.shown.clear();
    std::optional<bool> answer;
    FileManager::showItems(paths, [&answer](bool shown) { answer = shown; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(*answer);
    QCOMPARE(m_standIn.shown, QList<QStringList>{uris});
    QCOMPARE(m_standIn.startupIds.last(), QString());
}

void TestFileManager::nothingToShow()
{
    m_standIn.shown.clear();
    std::optional<bool> answer;
    FileManager::showItems({u"relative/only.txt"_s}, [&answer](bool shown) { answer = shown; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!*answer);
    QVERIFY(m_standIn.shown.isEmpty());
}

void TestFileManager::noFileManager()
{
    QVERIFY(m_standInBus->unregisterService(FileManager::ServiceName));
    std::optional<bool> answer;
    FileManager::showItems({u"/home/ann/a.txt"_s}, [&answer](bool shown) { answer = shown; });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 15000);
    QVERIFY(!*answer);
    QVERIFY(m_standInBus->registerService(FileManager::ServiceName));
}

QTEST_GUILESS_MAIN(TestFileManager)
#include "tst_filemanager.moc"
