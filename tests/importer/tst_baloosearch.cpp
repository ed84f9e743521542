// The desktop search itself: Baloo's indexer (baloo_file) in a private session bus with
// private home and XDG folders, the importer's plug-in and item type from its build tree,
// the item folder added by the programs' own step, and files that the program's writer
// made. The indexer answers in seconds, so every check polls with a deadline.

#include "foundation/settings/Defaults.h"
#include "model/projects/JUVMDItem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString WebsiteId = u"5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A01"_s;
const QString GardenId = u"5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A02"_s;
constexpr int DeadlineMs = 90000;
} // namespace

class TestBalooSearch : public QObject
{
    Q_OBJECT

private:
    QProcess m_indexer;
    // Of the indexer's programs: the plug-in, the item type and no display.
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();

    QString itemPath(const QString &identifier) const { return JUVMDItem::savePath() + u'/' + identifier + u".juvomditem"_s; }

    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        if (!process.waitForFinished(DeadlineMs) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QStringList found(const QString &query) const { return run(u"baloosearch"_s, {query}).split(u'\n', Qt::SkipEmptyParts); }

    bool foundWithin(const QString &query, const QString &path) const
    {
        for (QDeadlineTimer deadline(DeadlineMs); !deadline.hasExpired(); QTest::qWait(200)) {
            if (found(query).contains(path))
                return true;
        }
        return false;
    }

    bool writeItems(const QStringList &arguments) const
    {
        // The writer is a program of this build: it carries its own sanitizer runtime.
        return QProcess::execute(qEnvironmentVariable("JUVO_ITEMWRITER"), arguments) == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(u"baloo_file"_s).isEmpty(), "baloo_file is missing: scripts/setup.sh installs baloo-kf5");
        const QString importer = qEnvironmentVariable("JUVO_IMPORTER_BUILD");
        m_environment.insert(u"QT_PLUGIN_PATH"_s, importer + u"/plugins"_s);
        m_environment.insert(u"XDG_DATA_DIRS"_s, importer + u"/share:/usr/local/share:/usr/share"_s);
        m_environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // An instrumented plug-in needs the sanitizers' runtime in hosts that are not.
        const QString runtime = qEnvironmentVariable("JUVO_INDEXER_PRELOAD");
        if (!runtime.isEmpty()) {
            m_environment.insert(u"LD_PRELOAD"_s, runtime);
            m_environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        }

        // What an earlier run left: the index, the indexer's settings, the items.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(QDir(data + u"/baloo"_s).removeRecursively());
        QVERIFY(QDir(JUVMDItem::rootSavePath()).removeRecursively());
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        // The user's switch: Debian ships the indexer turned off.
        QFile settings(config + u"/baloofilerc"_s);
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Basic Settings]\nIndexing-Enabled=true\n");
        settings.close();

        QVERIFY(writeItems({}));
        QTemporaryDir defaultsFolder;
        Defaults defaults(defaultsFolder.filePath(u"defaults.plist"_s));
        QCOMPARE(JUVMDItem::addSaveFolderToDesktopSearch(defaults), JUVMDItem::SearchFolder::Asked);

        m_indexer.setProcessEnvironment(m_environment);
        m_indexer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_indexer.start(u"baloo_file"_s, QStringList());
        QVERIFY(m_indexer.waitForStarted());
    }

    void cleanupTestCase()
    {
        m_indexer.terminate();
        if (!m_indexer.waitForFinished(10000)) {
            m_indexer.kill();
            m_indexer.waitForFinished();
        }
    }

    void finds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("a word of the name") << u"Redesign"_s << WebsiteId;
        QTest::newRow("a name with an accent") << u"Café"_s << GardenId;
        QTest::newRow("a job event's name as a keyword") << u"keywords:Meeting"_s << WebsiteId;
        // Typed as the user types it, without a prefix.
        QTest::newRow("a job event's name") << u"Meeting"_s << WebsiteId;
        QTest::newRow("a word of a job event's name") << u"visit"_s << GardenId;
        QTest::newRow("a word of the notes") << u"irrigation"_s << GardenId;
        QTest::newRow("the description") << u"description:Juvo"_s << GardenId;
    }

    void finds()
    {
        QFETCH(QString, query);
        QFETCH(QString, identifier);
        QVERIFY2(foundWithin(query, itemPath(identifier)), qPrintable(query));
        QVERIFY(m_indexer.state() == QProcess::Running);
    }

    void showsTheProperties()
    {
        const QString path = itemPath(WebsiteId);
        QVERIFY(foundWithin(u"Redesign"_s, path));
        const QString shown = run(u"balooshow"_s, {u"-x"_s, path});
        QVERIFY2(shown.contains(u"Title: Website Redesign"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"Keywords: Design, Meeting"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"Description: Juvo Project"_s), qPrintable(shown));
    }

    // The data service writes the file again when a project changes; the index follows.
    void findsTheNewNameOnly()
    {
        const QString path = itemPath(WebsiteId);
        QVERIFY(foundWithin(u"Redesign"_s, path));
        QVERIFY(writeItems({u"rename"_s, WebsiteId, u"Storefront Relaunch"_s}));
        QVERIFY(foundWithin(u"Storefront"_s, path));
        QVERIFY(!found(u"Redesign"_s).contains(path));
        QVERIFY(foundWithin(u"keywords:Design"_s, path));
    }
};

QTEST_GUILESS_MAIN(TestBalooSearch)
#include "tst_baloosearch.moc"
