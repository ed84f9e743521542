/*
 * Takes the default templates listed in the data rows through load, fill and export, and checks
 * the result in the layout's own text and then in what xmllint, pdfinfo, pdftotext and soffice
 * read from its XML, PDF and RTF. A row gives a template path and the strings that must show in
 * each text form. The helpers above the class write outputs to disk and start those programs by
 * bare name, so they must be on the PATH. HTML layouts stop after the PDF checks.
 */
#include "documents/layout/JUVDataLayout.h"
#include "foundation/richtext/RtfReader.h"
#include "model/templates/JUVTemplate.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/documents/PdfTestSupport.h"
#include "transfer/reports/JUVSampleData.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

struct ToolResult
{
    // Stays -1 when the program does not start or runs out of time, so a comparison with 0 fails
    // then too.
    int exitCode = -1;
    QString output;
};

ToolResult run(const QString &program, const QStringList &arguments, int timeout = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False for a failed start as well as a timeout. Output gathered so far is dropped, and
    // destroying the QProcess kills a program still running.
    if (!process.waitForFinished(timeout))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as failure. The file closes on return, so a program started afterwards
    // finds the data on disk.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The info dictionary of a template preview.
QVariantMap previewInfo()
{
    QVariantMap info = DocumentFixtures::invoiceInfo();
    info.insert(u"totalEarnings"_s, QVariant::fromValue(Decimal::fromString(u"520")));
    info.insert(u"totalTax"_s, QVariant::fromValue(Decimal::fromString(u"8.75")));
    info.insert(u"totalTime"_s, u"8:00"_s);
    return info;
}

} // namespace

// Every default template, imported as the template library imports it and filled with
// the sample data, and what independent readers make of the outputs.
class TestDefaultTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void fillsEveryDefaultTemplate_data()
    {
        QTest::addColumn<QString>("folder");
        // Searched for as they stand, in the PDF's text too, so a phrase must not be one that
        // wraps across lines there.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("invoice") << u"Default_Invoice_Templates/Basic.juvtemplate"_s << QStringList{u"A Preview Project"_s, u"1,237.50"_s, u"March 15, 2009"_s};
        QTest::newRow("estimate") << u"Default_Invoice_Templates/Estimate.juvtemplate"_s << QStringList{u"Another Project"_s, u"1001"_s};
        QTest::newRow("html invoice") << u"Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s << QStringList{u"A Preview Project"_s, u"Untitled"_s};
        QTest::newRow("report") << u"Default_Report_Templates/Basic.juvtemplate"_s << QStringList{u"Another Project"_s, u"520.00"_s};
        QTest::newRow("statement") << u"Default_Statement_Templates/Basic.juvtemplate"_s << QStringList{u"104"_s, u"545.00"_s};
    }

    void fillsEveryDefaultTemplate()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        const TestClock clock;
        const JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u'/' + folder);
        QVERIFY(imported);
        JUVDataLayout layout;
        QVERIFY(layout.loadTemplate(*imported));
        layout.setClients({JUVSampleData::clientSpecForPreview()});
        layout.setOtherInfo(previewInfo());
        QVERIFY2(layout.replaceTags(), qPrintable(layout.errorString()));

        const QString text = layout.string();
        // Matches "<$BEGIN JOB EVENT LINE>" or "[PAGE NO.]", but not "<p>", since lower-case
        // letters are not accepted.
        static const QRegularExpression bracketed(u"[<\\[][$A-Z][A-Z0-9 .$+]*[>\\]]"_s);
        QStringList left;
        for (auto it = bracketed.globalMatch(text); it.hasNext();)
            left.append(it.next().captured());
        // Only an HTML layout may keep these two page tags in its text; in a rich-text one they
        // count as left unfilled.
        if (layout.isHtml()) {
            left.removeAll(u"[PAGE NO.]"_s);
            left.removeAll(u"[TOTAL PAGES]"_s);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(part));

        QTemporaryDir dir;
        // The XML copy parses.
        QVERIFY(writeFile(dir.filePath(u"copy.xml"_s), layout.XMLString().toUtf8()));
        const ToolResult xml = run(u"xmllint"_s, {u"--noout"_s, dir.filePath(u"copy.xml"_s)});
        QVERIFY2(xml.exitCode == 0, qPrintable(xml.output));

        // The PDF has the pages the engine counts, and its text.
        const QByteArray pdf = layout.PDFData();
        QVERIFY(pdf.startsWith("%PDF"));
        const QString pdfPath = PdfTools::keep(pdf);
        QVERIFY(!pdfPath.isEmpty());
        const ToolResult info = run(u"pdfinfo"_s, {pdfPath});
        QCOMPARE(info.exitCode, 0);
        static const QRegularExpression pages(u"Pages:\\s+(\\d+)"_s);
        // Without a match the captured text is empty and converts to 0, which differs from the
        // count of any layout that has pages.
        QCOMPARE(pages.match(info.output).captured(1).toInt(), layout.numberOfPages());
        // The final "-" sends the text to standard output, where run collects it.
        const ToolResult pdfText = run(u"pdftotext"_s, {u"-layout"_s, pdfPath, u"-"_s});
        QCOMPARE(pdfText.exitCode, 0);
        for (const QString &part : expected)
            QVERIFY2(pdfText.output.contains(part), qPrintable(part + u" in "_s + pdfText.output));

        // The RTF reads back the same, here and in a word processor.
        if (layout.isHtml())
            return;
        const QByteArray rtf = layout.RTFData();
        QTextDocument readBack;
        RtfReader reader;
        QVERIFY2(reader.read(rtf, &readBack), qPrintable(reader.errorString()));
        QCOMPARE(readBack.toPlainText(), layout.textDocument()->toPlainText());
        // Compares the whole page in whole points, leaving margins out.
        QCOMPARE(reader.pageSettings().pageLayout().fullRectPoints(), layout.pageSetup().pageLayout().fullRectPoints());
        QVERIFY(writeFile(dir.filePath(u"document.rtf"_s), rtf));
        // A profile inside the temporary folder keeps this run apart from the user's settings and
        // from an instance already open.
        const ToolResult office = run(u"soffice"_s,
                                      {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s, u"--convert-to"_s, u"txt:Text"_s,
                                       u"--outdir"_s, dir.path(), dir.filePath(u"document.rtf"_s)},
                                      120000);
        QVERIFY2(office.exitCode == 0, qPrintable(office.output));
        // The converter names its result after document.rtf. Opening it proves a file was made,
        // which exit code 0 alone does not.
        QFile converted(dir.filePath(u"document.txt"_s));
        QVERIFY2(converted.open(QIODevice::ReadOnly), qPrintable(office.output));
        const QString officeText = QString::fromUtf8(converted.readAll());
        for (const QString &part : expected)
            QVERIFY2(officeText.contains(part), qPrintable(part + u" in "_s + officeText));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDefaultTemplates)
#include "tst_defaulttemplates.moc"
