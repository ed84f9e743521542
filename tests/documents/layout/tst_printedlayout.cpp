#include "documents/layout/JUVDataLayout.h"
#include "documents/statements/StatementGeneratorController.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/documents/PdfTestSupport.h"
#include "tests/documents/WebTestSupport.h"
#include "tests/network/NetTestSupport.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A default template filled as the program fills it, with lines enough for several pages,
// and the figures the model gives for what the page must show.
struct Filled
{
    std::unique_ptr<JUVDataLayout> layout;
    // What the lines' amounts add up to.
    Decimal linesTotal;
    // Label of a total line, and the amount the model gives it.
    QList<std::pair<QString, Decimal>> totals;
    // The amount the statement commits, when it is one.
    std::optional<Decimal> committed;
};

JUVTemplatePtr defaultTemplate(const QString &folder)
{
    return JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u'/' + folder);
}

// A workgroup user with no password of their own.
std::optional<QString> noPassword()
{
    return QString();
}

// The data service in a process and data folder of its own, and this process its client
// over loopback TLS, with a data folder of its own and the template list that takes the
// service's pushes.
struct RemoteService
{
    ~RemoteService()
    {
        connection.reset();
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
    }

    bool start()
    {
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, clientData.path());
        const quint16 base = freeBasePort();
        const quint16 port = base == 0 ? 0 : startService(process, home.path(), base);
        connection = std::make_unique<NetClientController>(u"Ann"_s);
        connection->setPasswordPrompt(&noPassword);
        return port != 0 && connection->createConnectionWithPort(port, u"127.0.0.1"_s);
    }

    // The template as the client holds it once the service stored it and pushed it back.
    JUVTemplatePtr sendAndReceive(const JUVTemplate &sent)
    {
        if (!connection->gateway().insertNewTemplate(sent.dictionaryToSendToServer()))
            return nullptr;
        QDeadlineTimer deadline(30'000);
        while (library.templates().isEmpty() && !deadline.hasExpired())
            QTest::qWait(20);
        return library.templates().value(0);
    }

    QTemporaryDir home;
    QTemporaryDir clientData;
    QProcess process;
    TemplatesWindowController library;
    const ScopedHook<TemplateLibraryReceiver> receiver{library};
    std::unique_ptr<NetClientController> connection;
};

Decimal valueOf(const QVariant &value)
{
    return value.value<Decimal>();
}

// An invoice charges the client's earlier balance with its own lines, as the fill gives it;
// an estimate charges its lines alone.
Filled invoice(const JUVTemplatePtr &invoiceTemplate, int lines, bool estimate)
{
    QList<JobEventPtr> events;
    for (int i = 1; i <= lines; ++i)
        events.append(DocumentFixtures::timed(u"Item%1 design work"_s.arg(i, 3, 10, QChar(u'0')), uint(1 + i % 3), 45 + i % 4 * 5));
    // A discounted project, so that the discount line shows what it takes off the lines.
    const ProjectSpecPtr project = DocumentFixtures::project(u"Website"_s, u"P-1"_s, events, false, 10);
    auto amount = [&project](const QString &key) { return valueOf(project->valueForKey(key)); };
    QVariantMap info = DocumentFixtures::invoiceInfo();
    const QList<std::pair<QString, QString>> totals{{u"totalDiscount"_s, u"invoiceDiscountAmount"_s},
                                                    {u"subtotal"_s, u"invoiceAmountAfterDeductions"_s},
                                                    {u"taxes1"_s, u"invoiceTaxes1"_s},
                                                    {u"taxes2"_s, u"invoiceTaxes2"_s},
                                                    {u"invoiceAmount"_s, u"invoiceTotalEarnings"_s}};
    for (const auto &[infoKey, projectKey] : totals)
        info.insert(infoKey, QVariant::fromValue(amount(projectKey)));
    const Decimal balance = estimate ? Decimal::fromInt(0) : Decimal::fromString(u"250.40"_s);
    info.insert(u"balance"_s, QVariant::fromValue(balance));
    info.insert(u"invoiceAmount"_s, QVariant::fromValue(amount(u"invoiceTotalEarnings"_s) + balance));

    Filled filled{std::make_unique<JUVDataLayout>(), amount(u"invoiceAmountWithoutTaxes"_s), {}, {}};
    if (!invoiceTemplate || !filled.layout->loadTemplate(*invoiceTemplate))
        return {};
    filled.layout->setClients({DocumentFixtures::client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s, {project})});
    filled.layout->setOtherInfo(info);
    if (!filled.layout->replaceTags())
        return {};
    // Each total's line is found by a word of its label.
    filled.totals = {{u"Discount"_s, amount(u"invoiceDiscountAmount"_s)},
                     {u"Subtotal"_s, amount(u"invoiceAmountAfterDeductions"_s)},
                     {u"Tax"_s, amount(u"invoiceTaxes1"_s)}};
    if (!estimate)
        filled.totals.append({u"Previous"_s, balance});
    filled.totals.append({u"Total"_s, amount(u"invoiceTotalEarnings"_s) + balance});
    return filled;
}

Filled statement(int lines)
{
    QList<QVariantMap> offered;
    for (int i = 1; i <= lines; ++i) {
        const bool payment = i % 5 == 0;
        QVariantMap activity = DocumentFixtures::activity(payment ? u"Payment"_s : u"Invoice"_s, u"N%1"_s.arg(1000 + i),
                                                          payment ? u"-%1.25"_s.arg(150 + i) : u"%1.50"_s.arg(40 + i), u"0"_s);
        activity.insert(u"date"_s, kNow.addDays(-lines + i));
        offered.append(activity);
    }
    StatementGeneratorController generator;
    generator.setClient(DocumentFixtures::client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s, {}));
    generator.setAccountActivities(offered);
    for (int i = 0; i < lines; ++i)
        generator.setIncludeInStatement(i, true);
    generator.setSetting(StatementGeneratorController::AddLateFeeKey, true);
    generator.setSetting(StatementGeneratorController::FeeTypeKey, 0);
    generator.setSetting(StatementGeneratorController::FeePercentageKey, 1.5);

    QVariantMap info;
    Filled filled{generator.makeStatement(&info), {}, {}, {}};
    if (!filled.layout)
        return {};
    Decimal total = Decimal::fromInt(0);
    for (const QVariantMap &row : generator.activitiesToInclude())
        total = total + valueOf(row.value(u"amount"_s));
    filled.linesTotal = total;
    // Each total's line is found by the first word of its label.
    filled.totals = {{u"Activity"_s, total}, {u"Late"_s, valueOf(info.value(u"lateFee"_s))}, {u"Balance"_s, valueOf(info.value(u"totalAndFee"_s))}};
    filled.committed = StatementGeneratorController::archivedStatementToCommit(*filled.layout, info)->amount();
    return filled;
}

// The words of a line of the page: those of its page whose middle lies at the height of
// the word's.
QList<PdfTools::Word> lineOf(const QList<PdfTools::Word> &words, const PdfTools::Word &word)
{
    QList<PdfTools::Word> line;
    for (const PdfTools::Word &other : words) {
        if (other.page == word.page && std::abs(other.box.center().y() - word.box.center().y()) < 2)
            line.append(other);
    }
    std::sort(line.begin(), line.end(), [](const PdfTools::Word &a, const PdfTools::Word &b) { return a.box.left() < b.box.left(); });
    return line;
}

Decimal amountOf(const QString &text)
{
    QString plain = text;
    plain.remove(u',');
    return Decimal::fromString(plain);
}

// The edge a column's values line up on: the left one, or the right one for a column
// aligned right ('R' in `alignments`).
qreal edgeOf(const PdfTools::Word &word, const QString &alignments, qsizetype column)
{
    return alignments.at(column) == u'R' ? word.box.right() : word.box.left();
}

// The words of the PDF, and what they show of the filled lines: each line's key word once,
// every column of each line where its heading stands, the column of amounts adding up to
// the lines' total, and the totals shown beside their labels, which are the model's. With
// no columns given, the columns are where the headings stand.
void checkPrintedLayout(const QByteArray &pdf, const QString &reader, const QStringList &headings, QList<qreal> columns, const QString &alignments,
                        const QString &keyPattern, int lines, int amountColumn, const Decimal &linesTotal, const QList<std::pair<QString, Decimal>> &totals)
{
    QVERIFY2(pdf.startsWith("%PDF"), qPrintable(reader));
    QCOMPARE(PdfTools::qpdfCheck(pdf), 0);
    const QList<PdfTools::Word> words = PdfTools::words(pdf);

    // The headings stand where the template's tab stops put them, on the first line that
    // holds them all.
    QList<PdfTools::Word> headingLine;
    for (const PdfTools::Word &word : words) {
        if (word.text != headings.first())
            continue;
        const QList<PdfTools::Word> line = lineOf(words, word);
        const bool all = std::all_of(headings.cbegin(), headings.cend(), [&line](const QString &heading) {
            return std::any_of(line.cbegin(), line.cend(), [&heading](const PdfTools::Word &other) { return other.text == heading; });
        });
        if (all) {
            headingLine = line;
            break;
        }
    }
    QVERIFY2(!headingLine.isEmpty(), qPrintable(reader + u": no line of "_s + headings.join(u' ')));
    const bool given = !columns.isEmpty();
    for (qsizetype i = 0; i < headings.size(); ++i) {
        const auto heading = std::find_if(headingLine.cbegin(), headingLine.cend(), [&](const PdfTools::Word &word) { return word.text == headings[i]; });
        if (!given) {
            columns.append(edgeOf(*heading, alignments, i));
            continue;
        }
        QVERIFY2(std::abs(edgeOf(*heading, alignments, i) - columns[i]) <= 1,
                 qPrintable(u"%1: %2 at %3, not %4"_s.arg(reader, headings[i]).arg(edgeOf(*heading, alignments, i)).arg(columns[i])));
    }

    const QRegularExpression key(u"^%1$"_s.arg(keyPattern));
    QSet<QString> seen;
    Decimal sum = Decimal::fromInt(0);
    for (const PdfTools::Word &word : words) {
        if (!key.match(word.text).hasMatch())
            continue;
        QVERIFY2(!seen.contains(word.text), qPrintable(u"%1: %2 twice"_s.arg(reader, word.text)));
        seen.insert(word.text);
        const QList<PdfTools::Word> line = lineOf(words, word);
        for (qsizetype column = 0; column < columns.size(); ++column) {
            const auto at = std::find_if(line.cbegin(), line.cend(),
                                         [&](const PdfTools::Word &other) { return std::abs(edgeOf(other, alignments, column) - columns[column]) <= 1; });
            QVERIFY2(at != line.cend(),
                     qPrintable(u"%1: line of %2 has nothing under %3 at %4"_s.arg(reader, word.text, headings[column]).arg(columns[column])));
            if (column == amountColumn)
                sum = sum + amountOf(at->text);
        }
    }
    QCOMPARE(seen.size(), lines);

    QCOMPARE(sum, linesTotal);
    for (const std::pair<QString, Decimal> &total : totals) {
        const auto labelWord = std::find_if(words.cbegin(), words.cend(), [&](const PdfTools::Word &word) { return word.text == total.first; });
        QVERIFY2(labelWord != words.cend(), qPrintable(reader + u": no "_s + total.first));
        const QList<PdfTools::Word> line = lineOf(words, *labelWord);
        QVERIFY(!line.isEmpty());
        QCOMPARE(amountOf(line.last().text), total.second);
    }
}

// The RTF as a word processor lays it out, printed to PDF.
QByteArray officePdf(const QByteArray &rtf)
{
    QTemporaryDir dir;
    const QString source = PdfTools::write(dir, u"document.rtf"_s, rtf);
    const PdfTools::Result office = PdfTools::run(
        u"soffice"_s,
        {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.path(), source});
    if (office.exitCode != 0)
        return {};
    QFile file(dir.filePath(u"document.pdf"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The default rich-text documents, filled with lines for several pages: printed by the
// engine and laid out by a word processor from the engine's RTF, their columns stand
// under their headings, each line shows once, and their totals, which add up, are the
// model's.
class TestPrintedLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const QString &key : StatementGeneratorController::saveKeys())
            Defaults::standard().removeObjectForKey(key);
    }

    void columnsStandUnderTheirHeadings_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("headings");
        // Left margin and tab stops of the template, in points from the page's left edge;
        // none where the page's own layout places the columns under their headings.
        QTest::addColumn<QList<qreal>>("columns");
        // Each column's values line up on their left ('L') or right ('R') edge.
        QTest::addColumn<QString>("alignments");
        QTest::addColumn<QString>("keyPattern");
        QTest::addColumn<int>("amountColumn");
        const QStringList invoiceHeadings{u"DATE"_s, u"DESCRIPTION"_s, u"TIME"_s, u"RATE"_s, u"AMOUNT"_s};
        const QList<qreal> invoiceColumns{72, 72 + 85, 72 + 250, 72 + 310, 72 + 370};
        QTest::newRow("invoice") << u"Default_Invoice_Templates/Basic.juvtemplate"_s << invoiceHeadings << invoiceColumns << u"LLLLL"_s << u"Item\\d{3}"_s << 4;
        QTest::newRow("estimate") << u"Default_Invoice_Templates/Estimate.juvtemplate"_s << invoiceHeadings << invoiceColumns << u"LLLLL"_s << u"Item\\d{3}"_s
                                  << 4;
        QTest::newRow("statement") << u"statement"_s << QStringList{u"DATE"_s, u"ACTIVITY"_s, u"NUMBER"_s, u"AMOUNT"_s, u"DUE"_s, u"BALANCE"_s}
                                   << QList<qreal>{72, 72 + 70, 72 + 135, 72 + 200, 72 + 270, 72 + 335} << u"LLLLLL"_s << u"N\\d{4}"_s << 3;
        // Held by a client of the service in its own process: its style sheet, which makes
        // the headings capitals and sets the figures right, reaches the client only from
        // the service.
        QTest::newRow("HTML invoice from the service")
            << u"Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s << invoiceHeadings << QList<qreal>() << u"LLRRR"_s << u"Item\\d{3}"_s << 4;
    }

    void columnsStandUnderTheirHeadings()
    {
        QFETCH(QString, document);
        QFETCH(QStringList, headings);
        QFETCH(QList<qreal>, columns);
        QFETCH(QString, alignments);
        QFETCH(QString, keyPattern);
        QFETCH(int, amountColumn);
        const TestClock clock;
        const int lines = 75;
        std::optional<RemoteService> remote;
        JUVTemplatePtr invoiceTemplate;
        if (document.contains(u"HTML"_s)) {
            remote.emplace();
            QVERIFY(remote->start());
            const JUVTemplatePtr sent = defaultTemplate(document);
            QVERIFY(sent);
            invoiceTemplate = remote->sendAndReceive(*sent);
            QVERIFY(invoiceTemplate);
            QCOMPARE(invoiceTemplate->uniqueIdentifier(), sent->uniqueIdentifier());
            // The client's own data folder holds no copy of the template.
            QVERIFY(!QFileInfo::exists(invoiceTemplate->folderPath().value_or(QString())));
        } else if (document != u"statement"_s) {
            invoiceTemplate = defaultTemplate(document);
        }
        Filled filled = invoiceTemplate ? invoice(invoiceTemplate, lines, document.contains(u"Estimate"_s)) : statement(lines);
        QVERIFY(filled.layout);
        if (filled.committed) {
            // What the statement commits is the fee it shows, and the total it shows is
            // the activities' with the fee.
            QCOMPARE(filled.committed, filled.totals.at(1).second);
            QCOMPARE(filled.totals.at(0).second + filled.totals.at(1).second, filled.totals.at(2).second);
        } else {
            // The invoice's lines less its discount are its subtotal, which with the tax, and
            // an invoice's earlier balance, is its total.
            QVERIFY(filled.totals.at(0).second > Decimal::fromInt(0));
            QCOMPARE(filled.linesTotal - filled.totals.at(0).second, filled.totals.at(1).second);
            const Decimal earlier = filled.totals.size() > 4 ? filled.totals.at(3).second : Decimal::fromInt(0);
            QCOMPARE(filled.totals.at(1).second + filled.totals.at(2).second + earlier, filled.totals.constLast().second);
        }

        if (filled.layout->isHtml()) {
            QString error;
            QVERIFY2(filled.layout->loadHTMLForPagination(&error), qPrintable(error));
            const ZYRHTMLPaginator *paginator = filled.layout->htmlPaginator();
            QVERIFY(paginator->numberOfPages() > 1);
            QCOMPARE(PdfTools::pageCount(paginator->pdfData()), paginator->numberOfPages());
            checkPrintedLayout(paginator->pdfData(), u"engine"_s, headings, columns, alignments, keyPattern, lines, amountColumn, filled.linesTotal,
                               filled.totals);
            remote->connection.reset();
            remote->process.terminate();
            QVERIFY(remote->process.waitForFinished(10'000));
            QCOMPARE(remote->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(remote->process.exitCode(), 0);
            return;
        }
        const QByteArray engine = filled.layout->PDFData();
        QVERIFY(filled.layout->numberOfPages() > 1);
        QCOMPARE(PdfTools::pageCount(engine), filled.layout->numberOfPages());
        checkPrintedLayout(engine, u"engine"_s, headings, columns, alignments, keyPattern, lines, amountColumn, filled.linesTotal, filled.totals);
        if (QTest::currentTestFailed())
            return;
        const QByteArray office = officePdf(filled.layout->RTFData());
        PdfTools::keep(office, u"office"_s);
        checkPrintedLayout(office, u"word processor"_s, headings, columns, alignments, keyPattern, lines, amountColumn, filled.linesTotal, filled.totals);
    }
};

JUVO_WEB_TEST_MAIN(TestPrintedLayout)
#include "tst_printedlayout.moc"
