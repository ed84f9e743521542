#include "documents/layout/JUVDataLayout.h"
#include "tests/documents/DocumentTestSupport.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// One row a golden folder below the test data's folder of that name.
void addGoldenFolders(const QString &name)
{
    QTest::addColumn<QString>("folder");
    const QDir root(qEnvironmentVariable("JUVO_TEST_DATA") + u'/' + name);
    const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(!cases.isEmpty());
    for (const QString &folder : cases)
        QTest::newRow(qPrintable(folder)) << root.filePath(folder);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Set JUVO_UPDATE_GOLDEN to write what the fill gives as the expected files, for review.
void compareWithGolden(const QString &path, const QString &actual)
{
    if (qEnvironmentVariableIsSet("JUVO_UPDATE_GOLDEN")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(actual.toUtf8());
        return;
    }
    QCOMPARE(actual, QString::fromUtf8(readFile(path)));
}

// Loads the folder's template ("template.txt" as rich text, ".html" or ".rtf").
bool loadTemplate(JUVDataLayout &layout, const QDir &folder)
{
    if (folder.exists(u"template.html"_s)) {
        layout.setHtmlSource(QString::fromUtf8(readFile(folder.filePath(u"template.html"_s))));
        return true;
    }
    if (folder.exists(u"template.rtf"_s))
        return layout.setRichTextData(readFile(folder.filePath(u"template.rtf"_s)));
    QTextDocument document;
    document.setPlainText(QString::fromUtf8(readFile(folder.filePath(u"template.txt"_s))).chopped(1));
    layout.setAttributedTagsString(document);
    return true;
}

} // namespace

// Golden folders, one a case: the template, the name of its clients' fixture, and the
// text and XML copy the fill gives, or the error it fails with.
class TestFill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void golden_data() { addGoldenFolders(u"fill"_s); }

    void golden()
    {
        QFETCH(QString, folder);
        const QDir dir(folder);
        const TestClock clock;
        JUVDataLayout layout;
        QVERIFY(loadTemplate(layout, dir));
        layout.setClients(DocumentFixtures::clients(QString::fromUtf8(readFile(dir.filePath(u"fixture"_s))).trimmed()));
        layout.setOtherInfo(DocumentFixtures::invoiceInfo());

        if (dir.exists(u"error"_s)) {
            QVERIFY(!layout.replaceTags());
            QVERIFY2(layout.errorString().contains(QString::fromUtf8(readFile(dir.filePath(u"error"_s))).trimmed()), qPrintable(layout.errorString()));
            QCOMPARE(layout.string(), QString());
            QCOMPARE(layout.textDocument(), nullptr);
            return;
        }
        QVERIFY2(layout.replaceTags(), qPrintable(layout.errorString()));
        compareWithGolden(dir.filePath(u"expected.txt"_s), layout.string());
        if (dir.exists(u"expected.xml"_s) || qEnvironmentVariableIsSet("JUVO_UPDATE_GOLDEN"))
            compareWithGolden(dir.filePath(u"expected.xml"_s), layout.XMLString());

        // A second fill of the same engine gives the same document and its own XML copy.
        const QString first = layout.string();
        const QString firstXml = layout.XMLString();
        QVERIFY(layout.replaceTags());
        QCOMPARE(layout.string(), first);
        QCOMPARE(layout.XMLString(), firstXml);
    }

    // Report rows fill job event lines as job event copies do, through the fill's step
    // called on its own: golden folders of a template, the rows' fixture and the text.
    void reportRows_data() { addGoldenFolders(u"report_rows"_s); }

    void reportRows()
    {
        QFETCH(QString, folder);
        const QDir dir(folder);
        const TestClock clock;
        JUVDataLayout layout;
        QVERIFY(loadTemplate(layout, dir));
        const auto rows = DocumentFixtures::reportRows(QString::fromUtf8(readFile(dir.filePath(u"fixture"_s))).trimmed());
        FillText text = layout.attributedTagsString();
        layout.replaceJobEvents(rows, JUVDataLayout::JobEventLineType::JobEvent, text);
        QCOMPARE(layout.errorString(), QString());
        compareWithGolden(dir.filePath(u"expected.txt"_s), text.plainText());

        // One row alone fills the whole text it is given.
        FillText line = FillText::fromPlainText(u"<NAME>|[fee]|<RATE>"_s, FillText::Format::Plain);
        layout.replaceInfoForJobEvent(rows.first().get(), line);
        QCOMPARE(line.plainText(),
                 rows.first()->jobEventName() + u'|' + TagTables::valueText(TagTables::Kind::JobEvent, rows.first()->jobEventEarningsForInvoice()) + u'|'
                     + TagTables::valueText(TagTables::Kind::JobEvent, rows.first()->jobEventRateForInvoice()));
    }

    // Blocks beyond what a line template may hold, and documents beyond the length a fill
    // may give, fail whole with an error naming the cause.
    void limits_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qsizetype>("maximumLength");
        QTest::addColumn<QString>("error");
        const QString filler(100'000, u'x');
        QTest::newRow("client block") << u"<$BEGIN CLIENT LINE>"_s + filler + u"<$END CLIENT LINE>"_s << u"threeEvents"_s << JUVDataLayout::DefaultMaximumLength
                                      << u"between <$BEGIN CLIENT LINE> and <$END CLIENT LINE> is longer than 100000"_s;
        QTest::newRow("project block") << u"<$BEGIN PROJECT LINE>"_s + filler + u"<$END PROJECT LINE>"_s << u"threeEvents"_s
                                       << JUVDataLayout::DefaultMaximumLength
                                       << u"between <$BEGIN PROJECT LINE> and <$END PROJECT LINE> is longer than 100000"_s;
        QTest::newRow("activity block") << u"[$BEGIN ACCOUNT ACTIVITY LINE]"_s + filler + u"[$END ACCOUNT ACTIVITY LINE]"_s << u"statement"_s
                                        << JUVDataLayout::DefaultMaximumLength << u"<$BEGIN ACCOUNT ACTIVITY LINE> and <$END ACCOUNT ACTIVITY LINE>"_s;
        QTest::newRow("filled text") << u"<$BEGIN PROJECT LINE><$BEGIN JOB EVENT LINE><NAME> "_s + QString(400, u'y')
                + u"<$END JOB EVENT LINE><$END PROJECT LINE>"_s
                                     << u"threeEvents"_s << qsizetype(1000) << u"longer than 1000 characters"_s;
    }

    void limits()
    {
        QFETCH(QString, templateText);
        QFETCH(QString, fixture);
        QFETCH(qsizetype, maximumLength);
        QFETCH(QString, error);
        for (const FillText::Format format : {FillText::Format::Rich, FillText::Format::Html}) {
            JUVDataLayout layout;
            if (format == FillText::Format::Html) {
                layout.setHtmlSource(templateText);
            } else {
                QTextDocument document;
                document.setPlainText(templateText);
                layout.setAttributedTagsString(document);
            }
            layout.setClients(DocumentFixtures::clients(fixture));
            layout.setMaximumLength(maximumLength);
            QVERIFY(!layout.replaceTags());
            QVERIFY2(layout.errorString().contains(error), qPrintable(layout.errorString()));
            QCOMPARE(layout.string(), QString());
            QCOMPARE(layout.XMLString(), QString());
        }
    }
};

QTEST_MAIN(TestFill)
#include "tst_fill.moc"
