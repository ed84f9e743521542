/*
 * Checks what an upgrade carries over from old data: print attributes turned into a page set-up,
 * template lists moved out of the defaults into the service, and old projects filed under the
 * clients they belong to. The template test fills the shared Defaults and installs its hooks
 * first, since the conversion is asked for through UpgradeHooks::current(). The project test
 * likewise needs its data file, client list and answering alerts in place before the import runs.
 * Defaults, client list and gateway are shared by the whole process, so state is reset after each
 * test.
 */
#include "ShellTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/settings/Defaults.h"
#include "model/former/FormerProductData.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientGateway.h"
#include "shell/main/AppController.h"
#include "shell/setup/FormerProjectsImport.h"
#include "shell/setup/JUVUpgradeController.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One entry in the shape of the old template lists. The name is written into the RTF as it stands,
// so "Old Report" gives {\rtf1\ansi Old Report}; a name with braces or a backslash would change
// the RTF itself.
QVariantMap oldTemplate(const QString &name, const QVariantMap &printAttributes = {})
{
    return {{u"Invoice Template Name"_s, name},
            {u"Invoice RTF Data"_s, QByteArray("{\\rtf1\\ansi " + name.toUtf8() + "}")},
            {u"Invoice Print Attributes"_s, printAttributes}};
}

// The names of the service's templates of the type.
QStringList templateNames(int type)
{
    QStringList names;
    // Without an answer from the gateway the list is empty, so the caller's count comes out as 0
    // and its comparison fails there.
    const auto templates = NetClientController::sharedInstance().gateway().templates();
    for (const JUVTemplatePtr &each : templates.value_or(QList<JUVTemplatePtr>())) {
        if (each->templateType() == type)
            names.append(each->name());
    }
    // Duplicates stay in the list: a template converted twice has to show up as a count of 2.
    names.sort();
    return names;
}

} // namespace

// The old templates carried into the service only while connected and once, the print
// attributes they keep, and what the service's upgrade asks of the shell.
class TestUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each data row as well as after each plain test, also when a check
    // failed.
    void cleanup() { resetProgramState(); }
    void printAttributes_data();
    void printAttributes();
    void templatesOnlyWhileConnectedAndOnce();
    void hooksOpenThePageAndQuit();
    void formerProjectsOfAMissingClientAreListed_data();
    void formerProjectsOfAMissingClientAreListed();
};

void TestUpgrade::printAttributes_data()
{
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QMarginsF>("margins");
    QTest::addColumn<int>("orientation");

    // Paper and margins are in points, 595 x 842 being A4. The four margins all differ, so swapped
    // sides would show; QMarginsF takes left, top, right, bottom, hence 36, 72, 18, 54 below.
    const QVariantMap a4 = {{u"PaperSizeWidth"_s, 595}, {u"PaperSizeHeight"_s, 842}, {u"LeftMargin"_s, 36},     {u"RightMargin"_s, 18},
                            {u"TopMargin"_s, 72},       {u"BottomMargin"_s, 54},     {u"PaperOrientation"_s, 0}};
    QTest::newRow("all given") << a4 << true << QMarginsF(36, 72, 18, 54) << int(QPageLayout::Portrait);
    QVariantMap landscape = a4;
    // Only the orientation changes. Width and height are not swapped, and the test expects 595 x
    // 842 for this row too.
    landscape.insert(u"PaperOrientation"_s, 1);
    QTest::newRow("landscape") << landscape << true << QMarginsF(36, 72, 18, 54) << int(QPageLayout::Landscape);
    QVariantMap noMargins = a4;
    for (const QString &key : {u"LeftMargin"_s, u"RightMargin"_s, u"TopMargin"_s, u"BottomMargin"_s})
        noMargins.remove(key);
    QTest::newRow("missing margins count 0") << noMargins << true << QMarginsF() << int(QPageLayout::Portrait);
    QVariantMap noPaper = a4;
    // The height of 842 is still there: one missing side is enough to fall back to the default.
    noPaper.remove(u"PaperSizeWidth"_s);
    QTest::newRow("no paper: the default") << noPaper << false << QMarginsF() << 0;
    QVariantMap wide = a4;
    // 600 points on the left alone exceed the 595 of the paper, so no printable width is left.
    wide.insert(u"LeftMargin"_s, 600);
    QTest::newRow("margins wider than the paper: the default") << wide << false << QMarginsF() << 0;
}

void TestUpgrade::printAttributes()
{
    QFETCH(QVariantMap, attributes);
    QFETCH(bool, kept);
    QFETCH(QMarginsF, margins);
    QFETCH(int, orientation);
    const PageSetup setup = JUVUpgradeController::printInfoFromOldPrintAttributes(attributes);
    // In the rows that are not kept the whole set-up must equal a default one; their margins and
    // orientation are only placeholders.
    if (!kept) {
        QCOMPARE(setup, PageSetup());
        return;
    }
    const QPageLayout layout = setup.pageLayout();
    QCOMPARE(layout.margins(QPageLayout::Point), margins);
    QCOMPARE(int(layout.orientation()), orientation);
    // The size of a QPageSize does not depend on the layout's orientation, so one expected value
    // serves portrait and landscape.
    QCOMPARE(layout.pageSize().size(QPageSize::Point), QSizeF(595, 842));
    // Carried in the template as its page set-up.
    QCOMPARE(PageSetup::fromData(setup.data()), std::optional<PageSetup>(setup));
}

void TestUpgrade::templatesOnlyWhileConnectedAndOnce()
{
    ClientFixture data;
    Defaults &defaults = Defaults::standard();
    // Two invoice templates against one report template, so the sizes 2 and 1 tell the lists
    // apart.
    defaults.setValue(JUVUpgradeController::InvoiceTemplatesKey, QVariantList{oldTemplate(u"Old Invoice"_s), oldTemplate(u"Old Estimate"_s)});
    defaults.setValue(JUVUpgradeController::ReportTemplatesKey, QVariantList{oldTemplate(u"Old Report"_s)});
    ShellUpgradeHooks hooks([](const QUrl &) {}, [] {});
    // Declared after the hooks, so it is destroyed before them and no destroyed object stays
    // installed.
    ScopedHook<UpgradeHooks> installed(hooks);

    // Not connected: both lists wait.
    AppController controller({});
    // Asked before start(): both lists must still be complete afterwards, or the templates would
    // be lost without having reached the service.
    UpgradeHooks::current().upgradeToJuvo3();
    QCOMPARE(defaults.objectForKey(JUVUpgradeController::InvoiceTemplatesKey).toList().size(), 2);
    QCOMPARE(defaults.objectForKey(JUVUpgradeController::ReportTemplatesKey).toList().size(), 1);

    // Connected: the shell converts what waits, once.
    controller.start();
    QTRY_VERIFY(NetClientController::sharedInstance().isConnected());
    // The conversion runs from the event loop, hence the wait. Once the invoice list is gone the
    // report list must be gone too, so that one is checked without waiting.
    QTRY_VERIFY(!defaults.objectForKey(JUVUpgradeController::InvoiceTemplatesKey).isValid());
    QVERIFY(!defaults.objectForKey(JUVUpgradeController::ReportTemplatesKey).isValid());
    // The first pass checks the conversion made on connecting, the second that asking again added
    // no duplicates.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(templateNames(JUVTemplate::InvoiceType).count(u"Old Invoice"_s), 1);
        QCOMPARE(templateNames(JUVTemplate::InvoiceType).count(u"Old Estimate"_s), 1);
        QCOMPARE(templateNames(JUVTemplate::ReportType).count(u"Old Report"_s), 1);
        // The service's upgrade asks again: nothing is left to convert.
        UpgradeHooks::current().upgradeToJuvo3();
    }
}

void TestUpgrade::hooksOpenThePageAndQuit()
{
    QList<QUrl> pages;
    int quits = 0;
    // The page and the quit are only recorded, so no browser opens and the test process goes on.
    ShellUpgradeHooks hooks([&pages](const QUrl &page) { pages.append(page); }, [&quits] { ++quits; });
    ScopedHook<UpgradeHooks> installed(hooks);
    UpgradeHooks::current().openProductPage(QUrl(u"https://example.org/juvo"_s));
    UpgradeHooks::current().quitApplication();
    QCOMPARE(pages, QList<QUrl>{QUrl(u"https://example.org/juvo"_s)});
    QCOMPARE(quits, 1);
}

void TestUpgrade::formerProjectsOfAMissingClientAreListed_data()
{
    QTest::addColumn<bool>("dataFile");
    QTest::addColumn<QString>("client");
    // What the alert is answered with: 0 lets the import go on, 1 puts it off.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("filed");

    // The data file holds Garden and Shed of CLIENT-1, and Fence of CLIENT-2.
    QTest::newRow("one client there") << true << u"CLIENT-1"_s << 0 << QStringList{u"Fence"_s} << 2;
    // No project finds its client, so none is filed and all three are named.
    QTest::newRow("every client gone") << true << u"CLIENT-9"_s << 0 << QStringList{u"Fence"_s, u"Garden"_s, u"Shed"_s} << 0;
    QTest::newRow("later") << true << u"CLIENT-1"_s << 1 << QStringList() << 0;
    QTest::newRow("no data file") << false << u"CLIENT-1"_s << 0 << QStringList() << 0;
}

void TestUpgrade::formerProjectsOfAMissingClientAreListed()
{
    QFETCH(bool, dataFile);
    QFETCH(QString, client);
    QFETCH(int, answer);
    QFETCH(QStringList, listed);
    QFETCH(int, filed);
    ClientFixture data;
    Defaults &defaults = Defaults::standard();
    // Cleared so that the check at the end proves this run has set it.
    defaults.removeObjectForKey(FormerProjectsImport::UpgradeCheckCompleteKey);
    const QString former = FormerProductData::dataFilePath();
    // QFile::copy() does not overwrite an existing file, and the row without a data file needs it
    // absent.
    QFile::remove(former);
    if (dataFile) {
        QDir().mkpath(QFileInfo(former).path());
        QVERIFY(QFile::copy(QStringLiteral(JUVO_MODEL_TEST_DATA "/former/Tovak Data"), former));
    }
    ClientList &list = ClientList::sharedInstance();
    list.loadClients();
    // Projects find their client by this identifier: CLIENT-1 takes Garden and Shed, which leaves
    // Fence to be listed.
    auto owner = std::make_shared<Client>();
    owner->setUniqueIdentifier(client);
    list.insertInClients(owner, -1);
    AnsweringAlerts alerts;
    alerts.answer = answer;
    ScopedHook<UserInterfaceServices> recording(alerts);
    // The result tells whether there was a data file, not whether anything was imported: the row
    // "later" gives true with nothing filed.
    QCOMPARE(FormerProjectsImport::importOldProjects(defaults, false), dataFile);
    QStringList titles;
    if (dataFile)
        titles.append(u"Import"_s);
    if (!listed.isEmpty())
        titles.append(u"Projects Not Imported"_s);
    QCOMPARE(alerts.titles, titles);
    // Checks both ways, that a listed name is in the last text and an unlisted one is not. The
    // test for an empty list comes first because last() must not be called when no alert was
    // shown.
    for (const QString &name : {u"Fence"_s, u"Garden"_s, u"Shed"_s})
        QCOMPARE(!listed.isEmpty() && alerts.texts.last().contains(name), listed.contains(name));
    QCOMPARE(owner->projects().size(), filed);
    // Set in all rows, also after "later" and without a data file.
    QVERIFY(defaults.boolForKey(FormerProjectsImport::UpgradeCheckCompleteKey));
    QFile::remove(former);
}

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
