/*
 * Tests the preferences window, with its defaults, its service and its notifications. Tests that
 * need the service call startProgram() for a connected program in a folder of its own, open the
 * shared window, change controls found by their key, and read the defaults and the service back
 * after close(). Other controls apply at once and are checked while the window is still open. Some
 * tests use a local window or no window at all. init() and cleanup() surround each data row, since
 * the defaults, the locale and the window are shared by the whole process.
 */
#include "PeopleListSupport.h"
#include "ShellTestSupport.h"
#include "tests/controls/AlertKeys.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/ShownCurrency.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/main/AppController.h"
#include "shell/preferences/Preferences.h"
#include "shell/sheets/CardPickerSheet.h"
#include "shell/sheets/PeoplePicker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The next invoice number the service holds, or -1 for none.
qint64 serviceNumber()
{
    // There are two ways to have no number: the optional is empty, or it holds an invalid
    // QVariant. Both become -1.
    const std::optional<QVariant> number = NetClientController::sharedInstance().gateway().nextInvoiceNumber();
    return number && number->isValid() ? number->toLongLong() : -1;
}

} // namespace

// The preferences window: the first values, the fiscal year, loading and saving against
// the in-process service, the logo, and the panes, with PNG grabs.
class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstLaunchRegistrations();
    void fiscalYear_data();
    void fiscalYear();
    void invoiceNumberAtOpening_data();
    void invoiceNumberAtOpening();
    void invoiceNumberSentOnlyWhenChanged();
    void pingIntervalKeptAtClose_data();
    void pingIntervalKeptAtClose();
    void workdayEnd_data();
    void workdayEnd();
    void logo_data();
    void logo();
    void immediateControls();
    void slidersShowTheirValue_data();
    void slidersShowTheirValue();
    void userCard_data();
    void userCard();
    void panes();
    void currency_data();
    void currency();

private:
    void startProgram();

    // Optional, so that emplace() gives each row a new folder and reset() removes it at a chosen
    // point of the teardown.
    std::optional<QTemporaryDir> m_root;
    // Stays empty in tests that do not call startProgram(); resetting it is then harmless.
    std::unique_ptr<AppController> m_program;
    // Lives as long as the test object, not one row, so logo() clears the titles before it
    // compares them.
    RecordedAlerts m_alerts;
};

// Gives each row an empty folder and takes out stored values that would make it depend on the row
// before, such as an invoice number, a logo or a chosen currency. Keys that are not in this list
// are removed by the tests that set them.
void TestPreferences::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    for (const QString &key : {u"invoiceNumber"_s, u"firstRunTovak2"_s, u"pingConnectedUsersValue"_s, u"companyLogoData"_s, u"clientsSortedByName"_s,
                               u"IdleTimeValue"_s, u"daysUntilInvoiceIsDue"_s, u"ChosenCurrency"_s})
        defaults.removeObjectForKey(key);
    // Has to be stored before startProgram(), which passes no folder of its own in the options.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(u"SetupAssistantHasBeenDisplayedV4"_s, true);
}

// Takes things down in the reverse of their order of creation: the window before the program whose
// service it uses, and the program before the folder that holds its data. The default locale and
// the chosen currency belong to the process, so they are put back as well.
void TestPreferences::cleanup()
{
    QLocale::setDefault(QLocale::c());
    setChosenCurrency(QString());
    Preferences::resetSharedInstance();
    m_program.reset();
    resetProgramState();
    m_root.reset();
}

// Expects the connection to stand as soon as start() returns, without waiting for it.
void TestPreferences::startProgram()
{
    m_program = std::make_unique<AppController>(AppController::Options{});
    m_program->start();
    // On failure this leaves startProgram() alone: the test is marked as failed, but the lines
    // after the call still run.
    QVERIFY(m_program->isConnected());
}

// Four values are registered, not stored, until the due days are stored; four more are
// stored where absent, and a stored value stays.
void TestPreferences::firstLaunchRegistrations()
{
    // A defaults file of the test's own, so that it starts empty and can be opened a second time
    // like a second launch.
    const QString file = m_root->filePath(u"defaults.plist"_s);
    {
        // The block ends the first Defaults before the file is opened again, so the second object
        // knows only what was written to the file.
        Defaults defaults(file);
        defaults.setValue(u"TaxRateFieldName2"_s, u"VAT"_s);
        Preferences::registerDefaults(defaults);
        QCOMPARE(defaults.integerForKey(u"daysUntilInvoiceIsDue"_s), 14);
        QCOMPARE(defaults.integerForKey(u"autoRound"_s), 0);
        QCOMPARE(defaults.integerForKey(u"onlyAllowOneTimer"_s), 1);
        QCOMPARE(defaults.integerForKey(u"showStatusItem"_s), 1);
        // integerForKey() answers for registered and stored values alike; hasStoredValue() is what
        // tells them apart.
        for (const QString &key : {u"daysUntilInvoiceIsDue"_s, u"autoRound"_s, u"onlyAllowOneTimer"_s, u"showStatusItem"_s})
            QVERIFY(!defaults.hasStoredValue(key));
        // The absent name gets its first value, while the second one, stored before the call,
        // keeps VAT.
        QCOMPARE(defaults.stringForKey(u"TaxRateFieldName"_s), u"Tax 1"_s);
        QCOMPARE(defaults.stringForKey(u"TaxRateFieldName2"_s), u"VAT"_s);
        QVERIFY(defaults.boolForKey(u"notifySyncDeletes"_s));
        QVERIFY(defaults.boolForKey(u"docMonitorStatusItem"_s));
        // The user saved the preferences once.
        defaults.setValue(u"daysUntilInvoiceIsDue"_s, 30);
        defaults.setValue(u"autoRound"_s, 1);
        QVERIFY(defaults.synchronize());
    }
    Defaults again(file);
    Preferences::registerDefaults(again);
    QCOMPARE(again.integerForKey(u"daysUntilInvoiceIsDue"_s), 30);
    QCOMPARE(again.integerForKey(u"autoRound"_s), 1);
    // With the due days stored, these two keys are no longer registered. Neither was ever stored,
    // so both have no value now, although they read as 1 in the first run.
    QVERIFY(!again.registeredValue(u"showStatusItem"_s).isValid());
    QVERIFY(!again.objectForKey(u"onlyAllowOneTimer"_s).isValid());
}

// The start column is the latest beginning of a fiscal year that is not after today. An invalid
// QVariant means that the key is not stored.
void TestPreferences::fiscalYear_data()
{
    QTest::addColumn<QVariant>("month");
    QTest::addColumn<QVariant>("day");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << QDate(2009, 3, 15) << QDate(2009, 1, 1);
    // Month 13 and day 40 together give 1 January, the same as nothing stored.
    QTest::newRow("month 13, day 40") << QVariant(13) << QVariant(40) << QDate(2009, 3, 15) << QDate(2009, 1, 1);
    // 1 December 2009 is still ahead on 3 March 2009, so the year that holds this day began in
    // December 2008.
    QTest::newRow("1 December seen on 3 March") << QVariant(12) << QVariant(1) << QDate(2009, 3, 3) << QDate(2008, 12, 1);
    // The first day already belongs to the new year, so the start is today and not a year earlier.
    QTest::newRow("1 April seen on 1 April") << QVariant(4) << QVariant(1) << QDate(2009, 4, 1) << QDate(2009, 4, 1);
    // 2009 is no leap year, so day 31 of February becomes the 28th.
    QTest::newRow("31 February is its last day") << QVariant(2) << QVariant(31) << QDate(2009, 3, 15) << QDate(2009, 2, 28);
}

void TestPreferences::fiscalYear()
{
    QFETCH(QVariant, month);
    QFETCH(QVariant, day);
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    Defaults &defaults = Defaults::standard();
    for (const auto &[key, value] : {std::pair{u"begFiscalYearMonth"_s, month}, std::pair{u"begFiscalYearDay"_s, day}}) {
        if (value.isValid())
            defaults.setValue(key, value);
        else
            defaults.removeObjectForKey(key);
    }
    // The clock stands at 9:30, yet both ends of the year have to come out at midnight. It is
    // declared before the hook and so outlives it.
    FixedClock clock(QDateTime(today, QTime(9, 30)));
    const ScopedHook<Clock> installed(clock);
    QCOMPARE(Preferences::begFiscalYear(), QDateTime(start, QTime(0, 0)));
    // The end is the first moment of the following year, not the last one of this year: a start on
    // 1 December 2008 ends at midnight on 1 December 2009.
    QCOMPARE(Preferences::endFiscalYear(), QDateTime(start.addYears(1), QTime(0, 0)));
    // init() does not clear these two keys, so the test takes them out itself.
    defaults.removeObjectForKey(u"begFiscalYearMonth"_s);
    defaults.removeObjectForKey(u"begFiscalYearDay"_s);
}

// A service value of -1 means that the row sets no number there. In the last row both sides have
// one, 250 stored and 300 at the service, and the service's wins.
void TestPreferences::invoiceNumberAtOpening_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("service");
    QTest::addColumn<QString>("shown");

    QTest::newRow("first launch") << QString() << qint64(-1) << u"100"_s;
    QTest::newRow("a stored number") << u"250"_s << qint64(-1) << u"250"_s;
    QTest::newRow("the service's number") << u"250"_s << qint64(300) << u"300"_s;
}

// The service's number, else the stored one, else 100; the service then holds it.
void TestPreferences::invoiceNumberAtOpening()
{
    QFETCH(QString, stored);
    QFETCH(qint64, service);
    QFETCH(QString, shown);
    startProgram();
    // The program stores 100 at its first launch; the table says what is stored instead.
    if (stored.isEmpty())
        Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
    else
        Defaults::standard().setValue(u"invoiceNumber"_s, stored);
    if (service >= 0)
        NetClientController::sharedInstance().gateway().setNextInvoiceNumber(service);
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    // The cast checks nothing at run time, so the key has to belong to a line edit.
    QCOMPARE(static_cast<QLineEdit *>(preferences.control(u"invoiceNumber"_s))->text(), shown);
    // Read before close(): opening alone has to bring the service to the number shown, such as the
    // stored 250 in the second row.
    QCOMPARE(serviceNumber(), shown.toLongLong());
    preferences.close();
}

// Closing sends the number only when the user changed it, and the service refuses one
// below its own, which the user is told: no number is handed out twice.
void TestPreferences::invoiceNumberSentOnlyWhenChanged()
{
    startProgram();
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    // The pointer is used through three openings, so close() must not delete the window's
    // controls.
    auto *field = static_cast<QLineEdit *>(preferences.control(u"invoiceNumber"_s));
    QCOMPARE(field->text(), u"100"_s);
    // An invoice made meanwhile took 100.
    NetClientController::sharedInstance().gateway().setNextInvoiceNumber(101);
    // The field still reads 100 while the service is at 101. Sending it now would turn the service
    // back to a number already used; as the user did not touch the field, nothing is sent.
    preferences.close();
    QCOMPARE(serviceNumber(), 101);

    preferences.openPreferences();
    QCOMPARE(field->text(), u"101"_s);
    // Selecting first lets the typed digits replace 101 instead of joining it. The digits come as
    // key presses because QLineEdit emits textEdited() for them and not for setText().
    field->selectAll();
    QTest::keyClicks(field, u"400"_s);
    preferences.close();
    // A higher number is taken and ends up in both places, the service and the defaults.
    QCOMPARE(serviceNumber(), 400);
    QCOMPARE(Defaults::standard().stringForKey(u"invoiceNumber"_s), u"400"_s);

    preferences.openPreferences();
    field->selectAll();
    QTest::keyClicks(field, u"200"_s);
    // The refusal says why, in the program's own alert.
    AlertLeaver leaver(AlertExit::Return, u"preferences-invoice-number-refused"_s);
    // The alert comes up inside this call, so the leaver that answers it has to exist already.
    preferences.close();
    QVERIFY(leaver.left());
    QCOMPARE(leaver.title, u"Invoice Number Not Changed"_s);
    QCOMPARE(leaver.text,
             u"The next invoice number stays 400, as 200 is lower: invoices may already carry the numbers below 400, and no number is given out twice."_s);
    // The refused 200 leaves no trace: the service and the defaults stay at 400, and the field
    // goes back to it too.
    QCOMPARE(serviceNumber(), 400);
    QCOMPARE(field->text(), u"400"_s);
    QCOMPARE(Defaults::standard().stringForKey(u"invoiceNumber"_s), u"400"_s);
}

// A moveTo of -1 leaves the slider alone. An invalid kept value means that the key must still be
// absent after closing.
void TestPreferences::pingIntervalKeptAtClose_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("a stored fraction") << QVariant(2.5f) << -1 << QVariant(2.5f);
    QTest::newRow("nothing stored") << QVariant() << -1 << QVariant();
    QTest::newRow("moved by the user") << QVariant(2.5f) << 10 << QVariant(10.0f);
}

// The slider shows the stored interval, and closing stores only what the user moved.
void TestPreferences::pingIntervalKeptAtClose()
{
    QFETCH(QVariant, stored);
    QFETCH(int, moveTo);
    QFETCH(QVariant, kept);
    startProgram();
    Defaults &defaults = Defaults::standard();
    if (stored.isValid())
        defaults.setValue(u"pingConnectedUsersValue"_s, stored);
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    auto *slider = static_cast<QSlider *>(preferences.control(u"pingConnectedUsersValue"_s));
    // A QSlider holds whole numbers only, so a stored 2.5 shows as 3, because qRound() rounds
    // halves away from zero. Where nothing is stored it stands at 4. Neither number may be written
    // back on closing unless the user moved the slider.
    QCOMPARE(slider->value(), stored.isValid() ? qRound(stored.toFloat()) : 4);
    if (moveTo >= 0)
        slider->setValue(moveTo);
    preferences.close();
    // Presence is compared before the value, so the row with nothing stored fails if closing
    // stores the 4 that was only shown.
    QCOMPARE(defaults.objectForKey(u"pingConnectedUsersValue"_s).isValid(), kept.isValid());
    if (kept.isValid())
        QCOMPARE(defaults.floatForKey(u"pingConnectedUsersValue"_s), kept.toFloat());
}

// A chosenHour of -1 leaves the pop-up alone; kept is what the defaults hold after closing, in
// hours after noon.
void TestPreferences::workdayEnd_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shownHour");
    QTest::addColumn<int>("chosenHour");
    QTest::addColumn<int>("kept");

    // "EndHour" counts the hours after noon; the pop-up shows them as clock times.
    QTest::newRow("5 pm shown as 17:00, kept") << QVariant(5) << 17 << -1 << 5;
    // The stored 8 shows as 12 + 8 = 20 o'clock, and choosing 17 o'clock stores 17 - 12 = 5.
    QTest::newRow("17:00 chosen stores 5") << QVariant(8) << 20 << 17 << 5;
    QTest::newRow("noon") << QVariant(2) << 14 << 12 << 0;
    // 17 hours after noon would be 29 o'clock, beyond the last item, so the pop-up stands at 20
    // o'clock. Closing then stores 8, though the user chose nothing.
    QTest::newRow("a clock hour stored earlier shows the latest end") << QVariant(17) << 20 << -1 << 8;
}

// The Workday pane's end pop-up offers the afternoon hours the day timeline can show, four
// hours before midnight at the latest, and stores them as the timeline reads them.
void TestPreferences::workdayEnd()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shownHour);
    QFETCH(int, chosenHour);
    QFETCH(int, kept);
    startProgram();
    Defaults &defaults = Defaults::standard();
    defaults.setValue(u"EndHour"_s, stored);
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    auto *hours = static_cast<QComboBox *>(preferences.control(u"EndHour"_s));
    // Writes an hour as the default locale does, so the expected texts are not tied to 17:00 or 5
    // PM.
    const auto clock = [](int hour) { return QLocale().toString(QTime(hour, 0), QLocale::ShortFormat); };
    // Nine items are the hours from 12 to 20, both ends included.
    QCOMPARE(hours->count(), 9);
    QCOMPARE(hours->itemText(0), clock(12));
    QCOMPARE(hours->itemText(hours->count() - 1), clock(20));
    QCOMPARE(hours->currentText(), clock(shownHour));
    if (chosenHour >= 0)
        hours->setCurrentIndex(hours->findText(clock(chosenHour)));
    preferences.close();
    QCOMPARE(defaults.integerForKey(u"EndHour"_s), kept);
    // The key is not in init()'s list, so it is removed here.
    defaults.removeObjectForKey(u"EndHour"_s);
}

// The stored column is the size read back from the defaults; an invalid QSize means that the file
// is refused.
void TestPreferences::logo_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("stored");

    // The longer side becomes 150 and the other one follows in proportion: 300 * 150 / 600 = 75.
    QTest::newRow("600 by 300 is scaled") << u"png"_s << QSize(600, 300) << QSize(150, 75);
    // A height of 400 is still kept; the next row is one pixel higher and is scaled.
    QTest::newRow("500 by 400 is kept") << u"png"_s << QSize(500, 400) << QSize(500, 400);
    // 200 * 150 / 401 is about 74.8 and is stored as 74, so the fraction is dropped, not rounded.
    QTest::newRow("401 high is scaled") << u"jpg"_s << QSize(200, 401) << QSize(74, 150);
    QTest::newRow("a TIFF") << u"tiff"_s << QSize(120, 60) << QSize(120, 60);
    QTest::newRow("a GIF") << u"gif"_s << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("a PDF's first page") << u"pdf"_s << QSize(200, 100) << QSize(200, 100);
    QTest::newRow("EPS is not read") << u"eps"_s << QSize(100, 100) << QSize();
}

// One stored form, image file data, which document production reads back.
void TestPreferences::logo()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QSize, stored);
    const QString path = m_root->filePath(u"logo."_s + format);
    if (format == u"pdf"_s) {
        QPdfWriter writer(path);
        // At 72 dots per inch one point is one pixel. With no margins, the page, the painted
        // rectangle and the size expected back are then all 200 by 100.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::darkBlue);
        // Completes the PDF, so that chooseLogo() finds a whole file.
        painter.end();
    } else if (format == u"gif"_s) {
        // Qt writes no GIF: the smallest one, a single pixel.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
    } else if (format == u"eps"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A header and a bounding box with no drawing are enough, as the file is expected to be
        // refused.
        file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n");
    } else {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(path, format.toLatin1().constData()));
    }
    Preferences preferences;
    // QtTest also fails a row when an announced message does not come, so this makes the warning a
    // required part of the refusal.
    if (!stored.isValid())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not read the logo"_s));
    m_alerts.titles.clear();
    ScopedHook<UserInterfaceServices> alerts(m_alerts);
    QCOMPARE(preferences.chooseLogo(path), stored.isValid());
    // A refusal says why, and keeps the logo there was.
    QCOMPARE(m_alerts.titles, stored.isValid() ? QStringList() : QStringList{u"Logo"_s});
    const QImage logo = QImage::fromData(Defaults::standard().dataForKey(u"companyLogoData"_s));
    // init() removed the stored logo, so a null image in the refused row shows that nothing was
    // written.
    QCOMPARE(logo.isNull(), !stored.isValid());
    if (stored.isValid())
        QCOMPARE(logo.size(), stored);
}

// The client sort and the idle time apply at once and say so.
void TestPreferences::immediateControls()
{
    // Names are collected in the order they are posted. The compare at the end thus checks the
    // order, that each change is told once, and that AutosaveTimeChanged, which is observed too,
    // does not come.
    QStringList posted;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QObject owner;
    for (const QString &name : {u"clientSortChanged"_s, u"IdleTimeChanged"_s, u"AutosaveTimeChanged"_s})
        center.addObserver(&owner, name, nullptr, [&posted, name](const Notification &) { posted << name; });
    Preferences preferences;
    preferences.showPane(Preferences::Clients);
    QRadioButton *byName = nullptr;
    // The button is found by its label and the last match counts, so no other radio button in the
    // window may be called Name.
    for (QRadioButton *button : preferences.findChildren<QRadioButton *>()) {
        if (button->text() == u"Name"_s)
            byName = button;
    }
    QVERIFY(byName);
    byName->click();
    // Read straight after the click: these controls store their value without waiting for the
    // window to close.
    QCOMPARE(Defaults::standard().integerForKey(u"clientsSortedByName"_s), 1);
    static_cast<QSlider *>(preferences.control(u"IdleTimeValue"_s))->setValue(12);
    QCOMPARE(Defaults::standard().floatForKey(u"IdleTimeValue"_s), 12.0f);
    QCOMPARE(posted, (QStringList{u"clientSortChanged"_s, u"IdleTimeChanged"_s}));
    // The observers hold a reference to the local list, so they have to go before the function
    // ends.
    center.removeObserver(&owner);
}

// On the idle slider 0 is not a time but turns the watching off, so the label reads Off and not 0
// min. The rows go both out of that state and into it.
void TestPreferences::slidersShowTheirValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QString>("shownMoved");

    QTest::newRow("idle watching off") << u"IdleTimeValue"_s << QVariant(0.0f) << u"Off"_s << 15 << u"15 min"_s;
    QTest::newRow("idle time") << u"IdleTimeValue"_s << QVariant(20.0f) << u"20 min"_s << 0 << u"Off"_s;
    QTest::newRow("autosave") << u"AutosaveValue"_s << QVariant(5.0f) << u"5 min"_s << 1 << u"1 min"_s;
}

// Each slider shows the value it stands at, from the stored value on.
void TestPreferences::slidersShowTheirValue()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(int, moved);
    QFETCH(QString, shownMoved);
    // Stored before the window opens, so that the first text comes from the stored value and not
    // from a move of the slider.
    Defaults::standard().setValue(key, stored);
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    auto *slider = qobject_cast<QSlider *>(preferences.control(key));
    QVERIFY(slider);
    // The label's object name is the key with Value added, so the label of IdleTimeValue is called
    // IdleTimeValueValue.
    auto *value = preferences.findChild<QLabel *>(key + u"Value"_s);
    QVERIFY(value);
    QCOMPARE(value->text(), shown);
    slider->setValue(moved);
    QCOMPARE(value->text(), shownMoved);
    preferences.showPane(Preferences::General);
    // The row's name becomes part of the picture's name, with hyphens for blanks: idle time gives
    // preferences-slider-idle-time.
    grabLightAndDark(preferences, u"preferences-slider-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    preferences.close();
}

// The how column says what is done in the sheet: choose clicks its button, double-click goes for
// the row itself, accept calls accept() directly and so passes by the button, and cancel rejects.
// Only a person who is chosen or double-clicked is taken.
void TestPreferences::userCard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("taken");

    QTest::newRow("a person chosen") << u"Ann Lee"_s << u"choose"_s << true;
    QTest::newRow("a person double-clicked") << u"Ann Lee"_s << u"double-click"_s << true;
    QTest::newRow("a group chosen") << u"Team"_s << u"choose"_s << false;
    QTest::newRow("a group double-clicked") << u"Team"_s << u"double-click"_s << false;
    QTest::newRow("a group accepted anyway") << u"Team"_s << u"accept"_s << false;
    QTest::newRow("a person, then Cancel") << u"Ann Lee"_s << u"cancel"_s << false;
}

// The user's own card comes from the people picker's sheet: a person is taken, stored and
// shown, and "didChangeUsersABUniqueID" posted; a group or Cancel changes nothing.
void TestPreferences::userCard()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(bool, taken);
    Defaults &defaults = Defaults::standard();
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    // Reset after the directory is set, so that the next fetch makes a book in the test's folder
    // instead of giving back one opened earlier.
    AddressBook::resetSharedAddressBook();
    AddressBook &book = AddressBook::sharedAddressBook();
    ContactCard ann;
    ann.firstName = u"Ann"_s;
    ann.lastName = u"Lee"_s;
    ann.emails.append({u"work"_s, u"ann@example.org"_s});
    ContactCard studio;
    studio.organization = u"Lee Studio"_s;
    studio.showAsCompany = true;
    QVERIFY(book.addPerson(ann));
    QVERIFY(book.addPerson(studio));
    const ContactGroup team = book.addGroup(u"Team"_s);
    QVERIFY(book.addMember(team.uniqueId, ann.uniqueId));
    // The company card is the user's own at first, so a card that was kept can be told from one
    // that was taken.
    defaults.setValue(u"usersABUniqueID"_s, studio.uniqueId);
    int changes = 0;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(&owner, u"didChangeUsersABUniqueID"_s, nullptr, [&changes](const Notification &) { ++changes; });
    // Also runs when a failed check returns early. It is declared after owner and changes, so the
    // observer is removed while both still exist.
    auto cleanUp = qScopeGuard([&owner] {
        NotificationCenter::defaultCenter().removeObserver(&owner);
        Defaults::standard().removeObjectForKey(u"usersABUniqueID"_s);
        AddressBook::resetSharedAddressBook();
    });

    Preferences preferences;
    preferences.loadPrefs();
    preferences.showPane(Preferences::Clients);
    preferences.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preferences));
    auto *details = preferences.findChild<QLabel *>(u"usersABDetails"_s);
    QCOMPARE(details->text(), u"Lee Studio"_s);
    preferences.findChild<QPushButton *>(u"chooseNewABCard"_s)->click();
    // The sheet is up once click() has returned, so opening it must not block in an event loop of
    // its own; the test works it from here.
    CardPickerSheet &sheet = *preferences.cardSheet();
    QVERIFY(sheet.isVisible());
    QListView &view = *sheet.picker()->peopleView();
    // The stored card is the current row.
    QCOMPARE(view.currentIndex().data().toString(), u"Lee Studio"_s);
    if (how == u"double-click"_s) {
        // Straight onto the row, with nothing selected first.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QModelIndex row = rowNamed(view, name);
        QVERIFY(row.isValid());
        doubleClickRow(view, row);
    } else {
        selectNames(view, {name});
    }
    // A group can be selected in the list but not chosen. In the double-click rows this is read
    // after the double click was handled, and it has to hold there too.
    QCOMPARE(sheet.chooseButton()->isEnabled(), name != u"Team"_s);
    if (how == u"choose"_s) {
        sheet.chooseButton()->click();
    } else if (how == u"accept"_s) {
        sheet.accept();
    } else if (how == u"cancel"_s) {
        grabLightAndDark(sheet, u"preferences-card-sheet"_s);
        sheet.reject();
    }
    // The sheet stays open in two rows only, the group chosen and the group double-clicked:
    // click() does nothing on a disabled button. accept() on a group does close the sheet, but the
    // checks below show that nothing is stored.
    QCOMPARE(sheet.isVisible(), !taken && how != u"accept"_s && how != u"cancel"_s);
    QCOMPARE(defaults.stringForKey(u"usersABUniqueID"_s), taken ? ann.uniqueId : studio.uniqueId);
    QCOMPARE(changes, taken ? 1 : 0);
    // A person shows as name and e-mail address on two lines; the company card has no address and
    // shows its organization alone.
    QCOMPARE(details->text(), taken ? u"Ann Lee\nann@example.org"_s : u"Lee Studio"_s);
    if (taken)
        grabLightAndDark(preferences, u"preferences-card"_s);
}

// Each pane by its tag, the window keeping its top edge; choosing the shown pane does
// nothing; an unknown tag shows General.
void TestPreferences::panes()
{
    startProgram();
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    QVERIFY(QTest::qWaitForWindowExposed(&preferences));
    QCOMPARE(preferences.currentPane(), int(Preferences::General));
    QCOMPARE(preferences.windowTitle(), u"General Preferences"_s);
    const QRect frame(100, 200, 400, 300);
    // The corner stays at 100, 200 and the width is the pane's. With true the height is 78 more
    // than the pane's 120; with false it is the pane's own height.
    QCOMPARE(Preferences::frameForPane(frame, QSize(500, 120), true), QRect(100, 200, 500, 198));
    QCOMPARE(Preferences::frameForPane(frame, QSize(500, 120), false), QRect(100, 200, 500, 120));
    // The single-user edition has no network item.
    QStringList items;
    for (const QAction *item : preferences.paneToolbar()->actions())
        items << item->text();
    QCOMPARE(items, (QStringList{u"General"_s, u"Invoices"_s, u"Workday"_s, u"Clients"_s, u"Advanced"_s}));
    // Its tax options are in its Invoices pane, set on its own service.
    auto *compound = qobject_cast<QCheckBox *>(preferences.control(u"compoundTaxes"_s));
    QVERIFY(compound);
    preferences.showPane(Preferences::Invoices);
    // Polls instead of checking once, since the pane may come into view after showPane() has
    // returned.
    QTRY_VERIFY(compound->isVisible());
    // The box is taken as it is found and the service has to hold the opposite after the click, so
    // the test does not depend on the first state.
    const bool compounded = compound->isChecked();
    compound->click();
    QCOMPARE(NetClientController::sharedInstance().gateway().preferencesValueForKey(u"compoundTaxes"_s).toInt() != 0, !compounded);
    QRadioButton *eachEvent = nullptr;
    for (QRadioButton *button : preferences.findChildren<QRadioButton *>()) {
        if (button->text() == u"Of each job event"_s)
            eachEvent = button;
    }
    QVERIFY(eachEvent && eachEvent->isVisible());
    eachEvent->click();
    // This choice also reaches the service at the click, with the window still open.
    QCOMPARE(NetClientController::sharedInstance().gateway().preferencesValueForKey(u"sumEachEventTax"_s).toInt(), 1);
    // Network is shown by its tag, although the toolbar of this edition has no item for it.
    // Advanced has to stay last, as the check after the loop relies on it being the current pane.
    for (const auto &[tag, title] :
         {std::pair{Preferences::General, u"general"_s}, std::pair{Preferences::Invoices, u"invoices"_s}, std::pair{Preferences::Workday, u"workday"_s},
          std::pair{Preferences::Clients, u"clients"_s}, std::pair{Preferences::Network, u"network"_s}, std::pair{Preferences::Advanced, u"advanced"_s}}) {
        preferences.showPane(tag);
        QCOMPARE(preferences.currentPane(), int(tag));
        // Keeps events running for 200 ms, so that the window can take its new size and repaint
        // before the picture is taken.
        QTest::qWait(200);
        grabLightAndDark(preferences, u"preferences-"_s + title);
    }
    // A title set by the test shows whether showPane() did anything: Advanced is already current,
    // so the title must not be written again.
    preferences.setWindowTitle(u"unchanged"_s);
    preferences.showPane(Preferences::Advanced);
    QCOMPARE(preferences.windowTitle(), u"unchanged"_s);
    preferences.showPane(42);
    QCOMPARE(preferences.currentPane(), int(Preferences::General));
    QCOMPARE(preferences.windowTitle(), u"General Preferences"_s);
    preferences.close();
}

// An empty choose leaves the pop-up alone, and choosable says whether it is enabled.
void TestPreferences::currency_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("choosable");
    QTest::addColumn<QString>("shownAtOpening");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("amount");

    QTest::newRow("no currency, none chosen") << u"C"_s << QString() << true << QString() << u"EUR"_s << u"€\u00A01234567.89"_s;
    QTest::newRow("no currency, one stored") << u"C"_s << u"CHF"_s << true << u"CHF"_s << QString() << u"CHF\u00A01234567.89"_s;
    // The locale's own USD wins over the stored EUR, both in the pop-up and in the amount.
    QTest::newRow("the locale's currency") << u"en_US"_s << u"EUR"_s << false << u"USD"_s << QString() << u"$1,234,567.89"_s;
}

// Where the locale names no currency, the one chosen in the General pane shows at once and
// at the next start; a locale's own currency is shown, not offered.
void TestPreferences::currency()
{
    QFETCH(QString, locale);
    QFETCH(QString, stored);
    QFETCH(bool, choosable);
    QFETCH(QString, shownAtOpening);
    QFETCH(QString, choose);
    QFETCH(QString, amount);
    // The locale and the stored currency are in place before the program starts, so that the start
    // itself takes them up.
    QLocale::setDefault(QLocale(locale));
    if (!stored.isEmpty())
        Defaults::standard().setValue(u"ChosenCurrency"_s, stored);
    startProgram();
    Preferences &preferences = Preferences::sharedInstance();
    preferences.openPreferences();
    auto *currency = qobject_cast<QComboBox *>(preferences.control(u"ChosenCurrency"_s));
    QVERIFY(currency);
    QCOMPARE(currency->isEnabled(), choosable);
    QCOMPARE(currency->currentData().toString(), shownAtOpening);
    if (!choose.isEmpty()) {
        // Chosen as the user does: the list opened and an item clicked.
        currency->setFocus();
        // Home goes to row 0, so the number of Down presses equals the row wanted. Key presses
        // make QComboBox emit activated(), which setCurrentIndex() does not.
        QTest::keyClick(currency, Qt::Key_Home);
        const int row = currency->findData(choose);
        // findData() gives -1 for a missing code. That, like row 0, would press no key and test no
        // choice.
        QVERIFY(row > 0);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(currency, Qt::Key_Down);
        QCOMPARE(currency->currentData().toString(), choose);
        // The choice is stored when it is made, not at close().
        QCOMPARE(Defaults::standard().stringForKey(u"ChosenCurrency"_s), choose);
    }
    QCOMPARE(formattedCurrencyValue(1234567.89), amount);
    grabLightAndDark(preferences, u"preferences-currency-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    preferences.close();
    // The next start shows amounts as this one left them.
    Preferences::resetSharedInstance();
    m_program.reset();
    resetProgramState();
    // Clears the currency held by the process, so that the amount below can only come from what
    // was stored. The window is not opened again: the start alone has to bring the currency back.
    setChosenCurrency(QString());
    startProgram();
    QCOMPARE(formattedCurrencyValue(1234567.89), amount);
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
