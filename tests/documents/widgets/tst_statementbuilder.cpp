/*
 * Drives the statement sheet and its preview end to end against a billing service running in this
 * process. A test stores invoices for one client through the gateway and opens the sheet from the
 * billing pane, which reaches it through a function registered for statements. It then works the
 * sheet's own widgets and reads the outcome from the generator, the saved defaults, the PDF or the
 * pane's activity list. What the service sends arrives later through the event loop, so the tests
 * wait for rows before touching them. Saved choices and shared stores outlive a sheet, and are
 * therefore cleared around each test.
 */
#include "BillingServiceTest.h"

#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/StatementBuilder.h"
#include "documents/widgets/StatementPreviewController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/templates/JUVTemplate.h"
#include "shell/registry/SubsystemEntries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;

namespace {

// Goes through the decimal type, so balances and fees are compared as exact two-place texts such
// as "60.00" and not as floating-point numbers.
QString decimalText(const QVariant &value)
{
    return stringRepresentation(makeDecimalFromNumber(value));
}

// The words pdftotext places on the pages of the PDF, with their boxes; empty when it failed.
QString wordsWithBoxes(const QByteArray &pdf, const QString &name)
{
    const QString folder = qEnvironmentVariable("JUVO_DOCUMENTS_OUTPUT", QDir::tempPath()) + u"/statementbuilder"_s;
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + u".pdf"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    // Closing flushes what is still buffered; pdftotext opens the file by its name and would
    // otherwise read a shortened PDF.
    file.close();
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-bbox"_s, file.fileName(), u"-"_s});
    // The wait is also false when the program could not be started, so a machine without pdftotext
    // gets an empty text here and the caller's check fails.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitStatus() != QProcess::NormalExit || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

// The statement sheet from the billing pane over the service in this process: the offered
// activities and their balances, the date window, the late fee, and the statement stored
// from its preview as the preview shows it.
class TestStatementBuilder : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the default locale, so that code using it reads "1.5" and writes "1,000.00" alike on
    // every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup();

    void runningBalances();
    void dateWindow();
    void lateFeeFields_data();
    void lateFeeFields();
    void storedStatement();

private:
    std::shared_ptr<ArchivedInvoice> stored(const QString &name, const QString &amount, int status, const QDateTime &date);
    // The sheet the pane opened.
    StatementBuilder *openSheet();
};

void TestStatementBuilder::init()
{
    startService();
    // The calendar folder is pointed into the test's own directory before the shared store is
    // reset, so that the store made next starts from that folder.
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_root->filePath(u"Calendars"_s));
    CalendarStore::resetSharedCalendarStore();
    // Closing a sheet saves its choices, as dateWindow() and storedStatement() check, so a choice
    // left by an earlier run would otherwise preset the next sheet.
    for (const QString &key : StatementGeneratorController::saveKeys())
        Defaults::standard().removeObjectForKey(key);
    for (const QString &key : CalAlarmController::saveKeys())
        Defaults::standard().removeObjectForKey(key);
    SubsystemEntries::DocumentServices services;
    // Stands in for the shell's wiring: openSheet() finds the sheet below the pane's window
    // because this function opens it for the window it is given.
    services.statement = [](const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate, QWidget *window) {
        StatementBuilder::openForWindow(client, activities, startDate, window);
    };
    SubsystemEntries::shared().registerDocumentServices(services);
    m_pane->paneView()->resize(900, 520);
    m_pane->paneView()->show();
}

void TestStatementBuilder::cleanup()
{
    // The windows are collected as guarded pointers first. Should deleting one take another with
    // it, that pointer turns null and deleting it does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<StatementPreviewController *>(widget))
            windows.append(widget);
    }
    for (const QPointer<QWidget> &window : std::as_const(windows))
        delete window.data();
    SubsystemEntries::resetShared();
    stopService();
    for (const QString &key : StatementGeneratorController::saveKeys())
        Defaults::standard().removeObjectForKey(key);
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    CalendarStore::resetSharedCalendarStore();
}

// Stores an open, canceled or other invoice for the test client and returns it. The name doubles
// as the invoice number, which is how the tests recognise rows later.
std::shared_ptr<ArchivedInvoice> TestStatementBuilder::stored(const QString &name, const QString &amount, int status, const QDateTime &date)
{
    auto invoice = document(name, amount, status, date);
    invoice->setInvoiceNumberText(name);
    invoice->setClientIdentifier(m_smith);
    // QVERIFY leaves its function with a bare return, which does not compile where a value is
    // returned. Inside the lambda it marks the test as failed, and the invoice is returned all the
    // same.
    [&] { QVERIFY(NetClientController::sharedInstance().gateway().setArchivedInvoice(invoice, m_smith)); }();
    return invoice;
}

// Selects the client, waits for its activities and asks the pane for a statement. The result is
// null when nothing arrives within ten seconds, when the pane refuses or when no sheet is found,
// so callers verify it before use.
StatementBuilder *TestStatementBuilder::openSheet()
{
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // This waits for the first activity only. A test with several invoices still has to wait for
    // the full row count before it reaches for an item.
    if (!QTest::qWaitFor([this] { return !m_pane->activities().isEmpty(); }, 10000))
        return nullptr;
    if (!m_pane->makeStatement())
        return nullptr;
    return m_pane->paneView()->window()->findChild<StatementBuilder *>();
}

// Ticked activities get a running balance; a canceled one loses its balance and leaves the
// total alone. The sheet offers them by date and starts at the first activity.
void TestStatementBuilder::runningBalances()
{
    // Stored out of date order on purpose: 104 goes in first but is the newest, so the row order
    // checked below can only come from sorting by date.
    stored(u"104"_s, u"25"_s, AccountActivity::Open, day(-5));
    stored(u"101"_s, u"100"_s, AccountActivity::Open, day(-30));
    stored(u"102"_s, u"70"_s, AccountActivity::Canceled, day(-25));
    stored(u"103"_s, u"-40"_s, AccountActivity::Open, day(-20));
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    QTRY_COMPARE(m_pane->activities().size(), 4);
    // The service's statement templates named "Default".
    const auto defaults = [] {
        // A missing template list counts as -1, which keeps it apart from a list without a
        // matching template; the check on the count before the sheet opens relies on that.
        const auto templates = NetClientController::sharedInstance().gateway().templates();
        return templates ? std::count_if(templates->cbegin(), templates->cend(),
                                         [](const auto &each) { return each->templateType() == JUVTemplate::StatementType && each->name() == u"Default"_s; })
                         : -1;
    };
    const qsizetype before = defaults();
    QVERIFY(before >= 0);
    StatementBuilder *sheet = openSheet();
    QVERIFY(sheet);
    // The library holds no statement template: the service is asked for one, and the
    // unsent default serves meanwhile.
    QTRY_COMPARE(defaults(), before + 1);
    QCOMPARE(sheet->templateMenu()->currentText(), u"Default"_s);
    QVERIFY(!sheet->generator().selectedTemplate());
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    // The activity's moment is turned into local time before its date is taken, since the two
    // dates can differ near midnight.
    QCOMPARE(sheet->startDateField()->date(), day(-30).toLocalTime().date());
    QTableWidget *table = sheet->activityTable();
    QCOMPARE(table->rowCount(), 4);
    QStringList numbers;
    for (int row = 0; row < 4; ++row)
        numbers.append(table->item(row, 3)->text());
    QCOMPARE(numbers, (QStringList{u"101"_s, u"102"_s, u"103"_s, u"104"_s}));
    QVERIFY(!sheet->okButton()->isEnabled());
    QVERIFY(!sheet->reason().isEmpty());
    const auto grabs = grabLightAndDark(*sheet, u"statementbuilder"_s);
    QVERIFY(!grabs.light.isNull() && grabs.light != grabs.dark);

    // Column 0 carries the tick and column 3 the invoice number. The canceled 102 is ticked as
    // well, to show what it does to the balances.
    for (int row = 0; row < 4; ++row)
        table->item(row, 0)->setCheckState(Qt::Checked);
    QVERIFY(sheet->okButton()->isEnabled());
    const QList<QVariantMap> rows = sheet->generator().activitiesToInclude();
    QCOMPARE(rows.size(), 4);
    // The total runs in date order: 100 for 101, nothing for the canceled 102, 100 - 40 = 60 after
    // 103, and 60 + 25 = 85 after 104.
    QCOMPARE(decimalText(rows.at(0).value(u"balance"_s)), u"100.00"_s);
    QVERIFY(!rows.at(1).contains(u"balance"_s));
    QCOMPARE(decimalText(rows.at(2).value(u"balance"_s)), u"60.00"_s);
    QCOMPARE(decimalText(rows.at(3).value(u"balance"_s)), u"85.00"_s);
}

// The date window lists what lies within it, the end day included; turning it off leaves OK
// disabled until an activity is ticked; a start after the end keeps OK disabled with why.
void TestStatementBuilder::dateWindow()
{
    stored(u"201"_s, u"100"_s, AccountActivity::Open, day(-30));
    stored(u"202"_s, u"50"_s, AccountActivity::Open, day(-10));
    StatementBuilder *sheet = openSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->activityTable()->rowCount(), 2);
    // This tick on the older invoice has to disappear once the window applies, because 30 days ago
    // lies before the window's start.
    sheet->activityTable()->item(0, 0)->setCheckState(Qt::Checked);
    sheet->startDateField()->setDate(day(-20).toLocalTime().date());
    sheet->endDateField()->setDate(day(-10).toLocalTime().date());
    sheet->restrictToDatesBox()->setChecked(true);
    // No row is ticked now, yet OK is enabled: within a window the dates choose the activities.
    // Invoice 202 lies exactly on the end day and still counts.
    QVERIFY(sheet->okButton()->isEnabled());
    QCOMPARE(sheet->activityTable()->item(0, 0)->checkState(), Qt::Unchecked);
    const QList<QVariantMap> rows = sheet->generator().activitiesToInclude();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"invoiceNumber"_s).toString(), u"202"_s);

    // The end stays at ten days ago, so a start of five days ago turns the window round.
    sheet->startDateField()->setDate(day(-5).toLocalTime().date());
    QVERIFY(!sheet->okButton()->isEnabled());
    QCOMPARE(sheet->reason(), u"The date window starts after it ends."_s);

    sheet->restrictToDatesBox()->setChecked(false);
    QVERIFY(!sheet->okButton()->isEnabled());
    // Ticks given before the window do not come back, so the sheet needs a new one. The row at
    // index 1 is 202 again, as both invoices are listed once more.
    sheet->activityTable()->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(sheet->okButton()->isEnabled());

    // Cancelled by Escape, the fee choices are kept all the same.
    sheet->feeTypeMenu()->setCurrentIndex(1);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(Defaults::standard().objectForKey(StatementGeneratorController::FeeTypeKey).toInt(), 1);
}

void TestStatementBuilder::lateFeeFields_data()
{
    QTest::addColumn<int>("feeType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("fee");
    // The fee is worked out on the 1,000.00 invoice that the test stores. Refused rows leave the
    // expected fee empty, since the test returns before it compares one.
    QTest::newRow("percentage 1.5") << 0 << u"1.5"_s << true << u"15.00"_s;
    QTest::newRow("percentage not a number") << 0 << u"much"_s << false << QString();
    QTest::newRow("percentage negative") << 0 << u"-2"_s << false << QString();
    QTest::newRow("amount 25") << 1 << u"25"_s << true << u"25.00"_s;
    QTest::newRow("amount not a number") << 1 << u"12x"_s << false << QString();
    QTest::newRow("amount negative") << 1 << u"-5"_s << false << QString();
    QTest::newRow("amount zero") << 1 << u"0"_s << true << u"0.00"_s;
}

// A fee that is no number of 0 or more keeps OK disabled; 1.5 % of 1,000.00 is 15.00.
void TestStatementBuilder::lateFeeFields()
{
    QFETCH(int, feeType);
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QFETCH(QString, fee);
    stored(u"301"_s, u"1000"_s, AccountActivity::Open, day(-30));
    StatementBuilder *sheet = openSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->activityTable()->rowCount(), 1);
    sheet->activityTable()->item(0, 0)->setCheckState(Qt::Checked);
    sheet->addLateFeeBox()->setChecked(true);
    sheet->feeTypeMenu()->setCurrentIndex(feeType);
    (feeType == 0 ? sheet->feePercentageField() : sheet->feeAmountField())->setText(typed);
    QCOMPARE(sheet->okButton()->isEnabled(), enabled);
    QCOMPARE(sheet->reason().isEmpty(), enabled);
    if (!enabled)
        return;
    // The included activities are put on the client first, because the statement's figures are
    // asked for with that client as the argument.
    sheet->generator().client()->setStatementActivities(sheet->generator().activitiesToInclude());
    const QVariantMap info = sheet->generator().statementInfoForAccountActivities(*sheet->generator().client());
    QCOMPARE(decimalText(info.value(u"lateFee"_s)), fee);
    // 1,000.00 plus the fee of 15.00 gives 1,015.00. The total is compared for the percentage type
    // only.
    if (feeType == 0)
        QCOMPARE(decimalText(info.value(u"totalAndFee"_s)), u"1015.00"_s);
}

// OK opens the preview; Done stores a statement whose amount is the fee, as the service
// sends it back, and whose PDF shows it; no invoice number is taken.
void TestStatementBuilder::storedStatement()
{
    stored(u"401"_s, u"1000"_s, AccountActivity::Open, day(-30));
    const QString numberBefore = InvoiceFill::nextInvoiceNumber();
    StatementBuilder *sheet = openSheet();
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->activityTable()->rowCount(), 1);
    sheet->activityTable()->item(0, 0)->setCheckState(Qt::Checked);
    sheet->addLateFeeBox()->setChecked(true);
    sheet->feeTypeMenu()->setCurrentIndex(0);
    sheet->feePercentageField()->setText(u"1.5"_s);
    QList<QPointer<StatementPreviewController>> opened;
    // Connected before the click, since the signal comes while OK is being handled. The guarded
    // pointer shows if the preview has been deleted by the time it is used.
    connect(sheet, &StatementBuilder::previewOpened, this, [&opened](StatementPreviewController *made) { opened.append(made); });
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QVERIFY(!sheet->isVisible());
    // The fee choices are kept for the next sheet.
    QCOMPARE(Defaults::standard().objectForKey(StatementGeneratorController::AddLateFeeKey).toBool(), true);
    QPointer<StatementPreviewController> preview = opened.first();
    QVERIFY(preview);
    QVERIFY(!preview->PDFData().isEmpty());
    const QString words = wordsWithBoxes(preview->PDFData(), u"statement"_s);
    // With boxes asked for, each word stands between its own tags, so the brackets match the whole
    // word: 15.00 is found, while a total of 1,015.00 would not pass for it.
    QVERIFY2(words.contains(u">15.00<"_s), qPrintable(words.left(2000)));
    const auto grabs = grabLightAndDark(*preview, u"statementpreview"_s);
    QVERIFY(!grabs.light.isNull() && grabs.light != grabs.dark);
    // A statement has no projects' totals to show beside its fields.
    QVERIFY(preview->hideTotalsInfo());
    QVERIFY(!preview->totalsView()->isVisible());

    QVERIFY(preview->done());
    // The pane lists the invoice and the statement side by side, so the statement is picked out by
    // its type. Null means that the service has not sent it back yet.
    const auto statementOf = [this]() -> std::shared_ptr<ArchivedStatement> {
        for (const AccountActivityPtr &activity : m_pane->activities()) {
            if (auto statement = std::dynamic_pointer_cast<ArchivedStatement>(activity))
                return statement;
        }
        return nullptr;
    };
    QTRY_VERIFY(statementOf());
    // The statement's amount is the 15.00 fee alone. The 1,000.00 belongs to the invoice it lists
    // and would be counted twice if it were included.
    QCOMPARE(statementOf()->invoiceAmount(), 15.0);
    QCOMPARE(InvoiceFill::nextInvoiceNumber(), numberBefore);
}

QTEST_MAIN(TestStatementBuilder)
#include "tst_statementbuilder.moc"
