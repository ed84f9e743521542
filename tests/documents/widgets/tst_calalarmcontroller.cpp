/*
 * Drives the alarm controls of a due date through their setters and child widgets and checks the
 * calendar item they make. Before each test and each data row, init builds a new temporary folder
 * with an address book, a user's own card and a store of two calendars, and clears the choices
 * kept in the user defaults, which a new view reads as it is built. The longest path runs from the
 * setters through calEventWithAlarm and the store's addItem to files on disk, which a Python
 * script and khal then read independently. The owner's part, setting title and notes and adding
 * the item, is played by the test itself.
 */
#include "documents/widgets/CalAlarmController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactCard.h"
#include "foundation/settings/Defaults.h"
#include "tests/foundation/PythonScript.h"
#include "tests/shell/ShellTestSupport.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// On this day New York is four hours behind UTC, so 9:00 local time becomes the 13:00Z that the
// rows with a moment expect; they need a local zone with that offset. The date must also stay
// within April 2027, the range khalList asks for.
const QDate kDueDate(2027, 4, 15);
// The semicolon and the comma have to be escaped in iCalendar text, and the quotes must come back
// unchanged.
const QString kTitle = u"Invoice \"1007\" due; pay, please"_s;
// The line break has to be written as an escape in the file and read back as a real break.
const QString kNotes = u"Client is O'Brien & Sons\nSecond line"_s;

// What python3-icalendar reads of the alarms of the files.
QJsonArray independentAlarms(const QStringList &paths)
{
    // The script is read here and handed over as text. If it cannot be opened the result is an
    // empty array, which the caller's check for one entry turns into a failure.
    QFile script(QStringLiteral(JUVO_FOUNDATION_TEST_DATA) + u"/calendar/alarms.py"_s);
    if (!script.open(QIODevice::ReadOnly))
        return {};
    // Output that is not JSON gives a null document, whose array is empty, so a script that failed
    // also shows as a wrong size.
    return QJsonDocument::fromJson(PythonScript::run(QString::fromUtf8(script.readAll()), paths, PythonScript::systemExecutable())).array();
}

// The default exit code of -1 stands for a run that never came to a normal end, so a default-made
// result cannot pass a comparison with 0.
struct KhalRun
{
    int exitCode = -1;
    QString output;
};

// khal's list of the calendar folder's events in April 2027, with a configuration and
// database of its own: one line an event, "date|title|alarm".
KhalRun khalList(const QString &calendarFolder, const QString &workFolder)
{
    const QString config = QDir(workFolder).filePath(u"khal.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Fixed date formats make the output and the range arguments independent of the machine's
    // locale. Without unicode symbols the alarm mark is the plain "(A)" the rows expect. Only %1
    // and %2 are place markers for arg; %H, %Y and the like have no digit after the percent sign
    // and pass through.
    file.write(QStringLiteral("[calendars]\n[[juvo]]\npath = %1\ntype = calendar\n"
                              "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                              "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                              "local_timezone = America/New_York\ndefault_timezone = America/New_York\nunicode_symbols = False\n"
                              "[sqlite]\npath = %2\n")
                   .arg(calendarFolder, QDir(workFolder).filePath(u"khal.db"_s))
                   .toUtf8());
    // Closing writes out what is still buffered; khal would otherwise read an incomplete
    // configuration.
    file.close();
    QProcess khal;
    // The empty day format drops the heading khal puts before each day, so that a folder with one
    // event gives a single line. The last two arguments are the first and last day listed.
    khal.start(
        u"khal"_s,
        {u"-c"_s, config, u"list"_s, u"--format"_s, u"{start-date}|{title}|{alarm-symbol}"_s, u"--day-format"_s, QString(), u"2027-04-01"_s, u"2027-04-30"_s});
    // This is also false when khal cannot be started, and the caller then sees -1.
    if (!khal.waitForFinished(60000))
        return {};
    // A crash is reported as -1 as well, since exitCode means nothing then. Trimming takes off the
    // final line break but not the space in " (A)", which stands behind a bar.
    return {khal.exitStatus() == QProcess::NormalExit ? khal.exitCode() : -1, QString::fromUtf8(khal.readAllStandardOutput()).trimmed()};
}

// Looks only in the folder itself, not below it, and in no particular order, which is enough for a
// caller that expects one file.
QStringList itemFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {u"*.ics"_s}, QDir::Files);
    while (it.hasNext())
        files += it.next();
    return files;
}

} // namespace

class TestCalAlarmController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters: the stored choices go first and the contacts folder is set before the
    // shared address book is reset, because the card added next has to land in this test's folder.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Defaults &defaults = Defaults::standard();
        // calEventWithAlarm stores choices, so without this a view would start with what an
        // earlier test chose.
        for (const QString &key : CalAlarmController::saveKeys())
            defaults.removeObjectForKey(key);
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        AddressBook::resetSharedAddressBook();
        ContactCard me;
        me.firstName = u"Robin"_s;
        me.emails = {{u"work"_s, u"robin@example.org"_s}};
        QVERIFY(AddressBook::sharedAddressBook().addPerson(me));
        QVERIFY(AddressBook::sharedAddressBook().setMe(me.uniqueId));

        m_store = std::make_unique<CalendarStore>(m_root->filePath(u"Calendars"_s));
        QVERIFY(QDir().mkpath(m_store->directory()));
        // The quotes in the name are deliberate. The returned identifier is also the name of the
        // calendar's folder under the store's directory, which the tests use to find or remove it.
        m_work = m_store->addCalendar(u"Work \"Main\""_s)->identifier;
        m_home = m_store->addCalendar(u"Home"_s)->identifier;
    }

    // The temporary folder goes last, because destroying it deletes the files of the address book
    // and the store from disk.
    void cleanup()
    {
        AddressBook::resetSharedAddressBook();
        m_store.reset();
        m_root.reset();
    }

    void firstUseProposesAMailAtAMoment()
    {
        // Nothing is stored at this point, so these are the built-in first values, with the
        // address taken from the user's own card.
        CalAlarmController view(*m_store);
        QCOMPARE(view.alarmEmail(), u"robin@example.org"_s);
        QCOMPARE(view.alarmType(), int(CalAlarmController::EmailAlarm));
        QCOMPARE(view.alarmTriggerType(), int(CalAlarmController::AtMoment));
        QVERIFY(view.canEditAlarmDate());
        QVERIFY(view.canEditAlarmEmail());
        QVERIFY(view.datePickerOnTop());
        QVERIFY(!view.addToiCal());
        QVERIFY(view.findChild<QDateTimeEdit *>(u"alarmTriggerDate"_s)->isEnabled());
        QVERIFY(view.findChild<QLineEdit *>(u"alarmEmail"_s)->isEnabled());
        QVERIFY(!view.date().isValid());
        // The editable calendars in the store's order, the first chosen.
        QCOMPARE(view.calendars().size(), 2);
        QCOMPARE(view.findChild<QComboBox *>(u"calendars"_s)->count(), 2);
        QCOMPARE(view.selectedCalendar(), view.calendars().first().identifier);
        // No event is wanted yet: nothing is missing and nothing is made.
        QVERIFY(!view.missingAlarmValues());
        // With the event not wanted the call returns nothing and also stores nothing, which the
        // next line checks.
        QVERIFY(!view.calEventWithAlarm());
        QVERIFY(!Defaults::standard().hasStoredValue(u"alarmType"_s));

        // A stored address wins over the card's; without either it starts empty.
        Defaults::standard().setValue(u"alarmEmail"_s, u"billing@example.org"_s);
        // A new view is made for each case, since the address is looked up while the view is being
        // built.
        QCOMPARE(CalAlarmController(*m_store).alarmEmail(), u"billing@example.org"_s);
        Defaults::standard().removeObjectForKey(u"alarmEmail"_s);
        // An empty identifier leaves the address book without an own card, the last place an
        // address could come from.
        QVERIFY(AddressBook::sharedAddressBook().setMe(QString()));
        QCOMPARE(CalAlarmController(*m_store).alarmEmail(), QString());
    }

    void storedChoicesLoad_data()
    {
        // The numbers are those kept in the defaults. Types: 0 none, 1 mail, 2 message, 3 sound.
        // Triggers: 0 to 2 minutes, hours and days before, 3 to 5 the same after, 6 a given
        // moment.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("trigger");
        QTest::addColumn<bool>("canEditDate");
        QTest::addColumn<bool>("canEditEmail");
        QTest::addColumn<bool>("add");

        QTest::newRow("every choice stored") << QVariantMap{{u"alarmType"_s, 2},
                                                            {u"alarmTriggerType"_s, 0},
                                                            {u"canEditAlarmDate"_s, false},
                                                            {u"canEditAlarmEmail"_s, false},
                                                            {u"addToiCal"_s, true}}
                                             << 2 << 0 << false << false << true;
        // No edit flags are stored here and both load as true, although choosing this type and
        // trigger through the setters would turn them off: loading takes the flags as stored and
        // does not derive them.
        QTest::newRow("sound days after") << QVariantMap{{u"alarmType"_s, 3}, {u"alarmTriggerType"_s, 5}, {u"addToiCal"_s, false}} << 3 << 5 << true << true
                                          << false;
        // A type out of range and a trigger that is no number fall back to the first values, 1 and
        // 6, and a text that is no truth value counts as false.
        QTest::newRow("damaged choices") << QVariantMap{{u"alarmType"_s, 9}, {u"alarmTriggerType"_s, u"soon"_s}, {u"addToiCal"_s, u"yes please"_s}} << 1 << 6
                                         << true << true << false;
        QTest::newRow("negative choices") << QVariantMap{{u"alarmType"_s, -1}, {u"alarmTriggerType"_s, -6}} << 1 << 6 << true << true << false;
    }

    void storedChoicesLoad()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, type);
        QFETCH(int, trigger);
        QFETCH(bool, canEditDate);
        QFETCH(bool, canEditEmail);
        QFETCH(bool, add);
        // The values have to be in the defaults before the view exists, because its constructor
        // reads them.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            Defaults::standard().setValue(it.key(), it.value());
        CalAlarmController view(*m_store);
        QCOMPARE(view.alarmType(), type);
        QCOMPARE(view.alarmTriggerType(), trigger);
        QCOMPARE(view.canEditAlarmDate(), canEditDate);
        QCOMPARE(view.canEditAlarmEmail(), canEditEmail);
        QCOMPARE(view.addToiCal(), add);
        // True for every row: either the type is not mail, so the address field is hidden, or the
        // trigger is a moment.
        QVERIFY(view.datePickerOnTop());
        QCOMPARE(view.findChild<QDateTimeEdit *>(u"alarmTriggerDate"_s)->isEnabled(), canEditDate);
        QCOMPARE(view.findChild<QLineEdit *>(u"alarmEmail"_s)->isEnabled(), canEditEmail);
        // isVisibleTo tells whether the field would show if the view did, so the view need not be
        // opened.
        QCOMPARE(view.findChild<QLineEdit *>(u"alarmEmail"_s)->isVisibleTo(&view), type == CalAlarmController::EmailAlarm);
    }

    // The two controls that share a place: enabled, shown and ordered by the pop-ups.
    void controlsFollowThePopUps()
    {
        // Starts from mail at a moment and changes one pop-up at a time. The picker is enabled by
        // the trigger alone and the address field by the type alone, but which one is on top
        // depends on both.
        CalAlarmController view(*m_store);
        auto *picker = view.findChild<QDateTimeEdit *>(u"alarmTriggerDate"_s);
        auto *email = view.findChild<QLineEdit *>(u"alarmEmail"_s);
        view.setAlarmTriggerType(CalAlarmController::DaysBefore);
        QVERIFY(!view.canEditAlarmDate());
        QVERIFY(!picker->isEnabled());
        QVERIFY(!view.datePickerOnTop());
        view.setAlarmType(CalAlarmController::MessageAlarm);
        QVERIFY(!view.canEditAlarmEmail());
        QVERIFY(!email->isVisibleTo(&view));
        // With the address field hidden the picker is back on top, though the trigger still keeps
        // it disabled.
        QVERIFY(view.datePickerOnTop());
        view.setAlarmType(CalAlarmController::EmailAlarm);
        QVERIFY(view.canEditAlarmEmail());
        QVERIFY(email->isVisibleTo(&view) && email->isEnabled());
        // The trigger is still days before, so returning to mail puts the address on top again.
        QVERIFY(!view.datePickerOnTop());
        view.setAlarmTriggerType(CalAlarmController::AtMoment);
        QVERIFY(view.canEditAlarmDate() && picker->isEnabled());
        QVERIFY(view.datePickerOnTop());
        // Choosing the type already chosen must leave the order as it is.
        view.setAlarmType(CalAlarmController::EmailAlarm);
        QVERIFY(view.datePickerOnTop());
    }

    void eventsAsCalendarProgramsReadThem_data()
    {
        // -1: as the view starts.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("trigger");
        QTest::addColumn<int>("count");
        QTest::addColumn<QJsonArray>("alarms");
        QTest::addColumn<QString>("khalAlarm");

        // A mail alarm carries a summary, a description and the recipients; a message has only the
        // description and a sound neither, as the two helpers below show.
        const QJsonObject mailTexts{{u"SUMMARY"_s, kTitle}, {u"DESCRIPTION"_s, kNotes}, {u"ATTENDEE"_s, QJsonArray{u"mailto:billing@example.org"_s}}};
        // The trigger is a JSON value because it is a number of seconds in most rows and a text
        // for a fixed moment.
        auto mail = [&mailTexts](const QJsonValue &trigger) {
            QJsonObject alarm = mailTexts;
            alarm.insert(u"ACTION"_s, u"EMAIL"_s);
            alarm.insert(u"TRIGGER"_s, trigger);
            return alarm;
        };
        auto message = [](int seconds) { return QJsonObject{{u"ACTION"_s, u"DISPLAY"_s}, {u"TRIGGER"_s, seconds}, {u"DESCRIPTION"_s, kNotes}}; };
        auto sound = [](int seconds) { return QJsonObject{{u"ACTION"_s, u"AUDIO"_s}, {u"TRIGGER"_s, seconds}}; };

        // Three days are 3 x 86400 = 259200 seconds, negative because the alarm comes before the
        // start. khal's mark is expected for messages only.
        QTest::newRow("mail 3 days before") << 1 << 2 << 3 << QJsonArray{mail(-259200)} << QString();
        QTest::newRow("message 15 minutes before") << 2 << 0 << 15 << QJsonArray{message(-900)} << u" (A)"_s;
        QTest::newRow("message 2 hours before") << 2 << 1 << 2 << QJsonArray{message(-7200)} << u" (A)"_s;
        QTest::newRow("sound 10 minutes after") << 3 << 3 << 10 << QJsonArray{sound(600)} << QString();
        QTest::newRow("message 2 hours after") << 2 << 4 << 2 << QJsonArray{message(7200)} << u" (A)"_s;
        QTest::newRow("sound a day after") << 3 << 5 << 1 << QJsonArray{sound(86400)} << QString();
        // A count of 0 gives an offset of 0, whichever unit is chosen.
        QTest::newRow("sound at the start") << 3 << 0 << 0 << QJsonArray{sound(0)} << QString();
        // 9999 x 86400 = 863913600 seconds, which still fits a 32-bit integer.
        QTest::newRow("message 9999 days before") << 2 << 2 << 9999 << QJsonArray{message(-863913600)} << u" (A)"_s;
        // A trigger is a duration unless its VALUE says otherwise, so a fixed moment needs the
        // DATE-TIME parameter added on the next line.
        QJsonObject moment = mail(u"2027-04-15T13:00:00Z"_s);
        moment.insert(u"VALUE"_s, u"DATE-TIME"_s);
        QTest::newRow("mail at a moment") << 1 << 6 << 0 << QJsonArray{moment} << QString();
        // The trigger and count are set here too, and must have no effect without an alarm type.
        QTest::newRow("no alarm") << 0 << 2 << 3 << QJsonArray{} << QString();
        // The first values: a mail to the user's own address at the proposed moment.
        QJsonObject firstUse = moment;
        firstUse.insert(u"ATTENDEE"_s, QJsonArray{u"mailto:robin@example.org"_s});
        QTest::newRow("first use") << -1 << -1 << -1 << QJsonArray{firstUse} << QString();
    }

    // The event the owner saves, as python3-icalendar and khal read it from the calendar's
    // folder.
    void eventsAsCalendarProgramsReadThem()
    {
        QFETCH(int, type);
        QFETCH(int, trigger);
        QFETCH(int, count);
        QFETCH(QJsonArray, alarms);
        QFETCH(QString, khalAlarm);
        CalAlarmController view(*m_store);
        view.setAddToiCal(true);
        view.setSelectedCalendar(m_home);
        view.setDate(kDueDate);
        view.setAlarmTriggerDate(QDateTime(kDueDate, QTime(9, 0)));
        // A row with -1 leaves the address, type, trigger and count as the view proposes them; the
        // due date and the moment are set in every row.
        if (type >= 0) {
            view.setAlarmEmail(u"billing@example.org"_s);
            view.setAlarmType(type);
            view.setAlarmTriggerType(trigger);
            view.setAlarmRelativeTrigger(count);
        }
        // An empty list, not an empty optional: an event is wanted and nothing is missing for it.
        QCOMPARE(view.missingAlarmValues(), QStringList());

        std::optional<CalendarItem> event = view.calEventWithAlarm();
        QVERIFY(event);
        QVERIFY(event->allDay);
        QCOMPARE(event->startDate, kDueDate);
        // An all-day item of one day has the same start and end date; the end is the last day
        // itself.
        QCOMPARE(event->endDate, kDueDate);
        // Title and notes are set only after the alarm has been made, yet the alarms read back
        // contain them, so the texts have to be taken from the event when it is written.
        event->summary = kTitle;
        event->notes = kNotes;
        QString error;
        QVERIFY2(m_store->addItem(view.selectedCalendar(), *event, &error), qPrintable(error));

        const QStringList files = itemFiles(QDir(m_store->directory()).filePath(m_home));
        QCOMPARE(files.size(), 1);
        const QJsonArray read = independentAlarms(files);
        QCOMPARE(read.size(), 1);
        const QJsonObject item = read.first().toObject();
        QCOMPARE(item.value(u"SUMMARY"_s).toString(), kTitle);
        QCOMPARE(item.value(u"DTSTART"_s).toString(), u"2027-04-15"_s);
        QCOMPARE(item.value(u"alarms"_s).toArray(), alarms);

        // khal's configuration and database go in the root folder, outside the calendar folder it
        // lists.
        const KhalRun khal = khalList(QDir(m_store->directory()).filePath(m_home), m_root->path());
        QCOMPARE(khal.exitCode, 0);
        QCOMPARE(khal.output, u"2027-04-15|"_s + kTitle + u'|' + khalAlarm);
    }

    void missingValues_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("deleteCalendar");
        // Three answers are told apart: no value when no event is wanted, an empty list when
        // nothing is missing, and otherwise the names of what is missing.
        QTest::addColumn<std::optional<QStringList>>("missing");

        // Address, date and calendar are all missing here, and none is reported because no event
        // is wanted.
        QTest::newRow("no event wanted") << false << 1 << QString() << QDate() << true << std::optional<QStringList>();
        QTest::newRow("all given") << true << 1 << u"billing@example.org"_s << kDueDate << false << std::optional<QStringList>(QStringList());
        QTest::newRow("mail without address") << true << 1 << QString() << kDueDate << false << std::optional<QStringList>(QStringList{u"Email"_s});
        // One plain address is accepted. A second address, a line break that could start another
        // mail header, and a quoted name are each reported in the same way as an empty field.
        QTest::newRow("two addresses") << true << 1 << u"a@example.org, b@example.org"_s << kDueDate << false
                                       << std::optional<QStringList>(QStringList{u"Email"_s});
        QTest::newRow("address with a header") << true << 1 << u"a@example.org\nBcc: b@example.org"_s << kDueDate << false
                                               << std::optional<QStringList>(QStringList{u"Email"_s});
        QTest::newRow("quoted address") << true << 1 << u"\"a\"@example.org"_s << kDueDate << false << std::optional<QStringList>(QStringList{u"Email"_s});
        QTest::newRow("message needs no address") << true << 2 << QString() << kDueDate << false << std::optional<QStringList>(QStringList());
        QTest::newRow("no date") << true << 2 << QString() << QDate() << false << std::optional<QStringList>(QStringList{u"Date"_s});
        // With two things missing, the calendar is named before the address.
        QTest::newRow("calendar deleted") << true << 1 << QString() << kDueDate << true << std::optional<QStringList>(QStringList{u"Calendar"_s, u"Email"_s});
    }

    void missingValues()
    {
        QFETCH(bool, add);
        QFETCH(int, type);
        QFETCH(QString, email);
        QFETCH(QDate, date);
        QFETCH(bool, deleteCalendar);
        QFETCH(std::optional<QStringList>, missing);
        CalAlarmController view(*m_store);
        view.setAddToiCal(add);
        view.setSelectedCalendar(m_work);
        view.setAlarmType(type);
        view.setAlarmEmail(email);
        view.setDate(date);
        // The folder is removed from disk behind the view's back, after the calendar was chosen,
        // so the view still holds its identifier and has to ask the store whether it exists.
        if (deleteCalendar)
            QVERIFY(QDir(QDir(m_store->directory()).filePath(m_work)).removeRecursively());
        QCOMPARE(view.missingAlarmValues(), missing);
        if (!deleteCalendar || !add)
            return;
        // An owner that saved all the same would be told why it failed.
        std::optional<CalendarItem> event = view.calEventWithAlarm();
        // An event is made even though values are missing; the check is left to
        // missingAlarmValues, and the store is what refuses.
        QVERIFY(event);
        QString error;
        QVERIFY(!m_store->addItem(view.selectedCalendar(), *event, &error));
        QVERIFY(!error.isEmpty());
    }

    void noCalendarToChoose()
    {
        QVERIFY(QDir(QDir(m_store->directory()).filePath(m_work)).removeRecursively());
        QVERIFY(QDir(QDir(m_store->directory()).filePath(m_home)).removeRecursively());
        CalAlarmController view(*m_store);
        view.setAddToiCal(true);
        view.setDate(kDueDate);
        // Without an alarm no address is asked for, which leaves the calendar as the one missing
        // value.
        view.setAlarmType(CalAlarmController::NoAlarm);
        QVERIFY(view.selectedCalendar().isEmpty());
        QCOMPARE(view.missingAlarmValues(), QStringList{u"Calendar"_s});
        // A calendar made meanwhile is offered once the view asks the store again.
        const QString made = m_store->addCalendar(u"New"_s)->identifier;
        view.reloadCalendars();
        // Nothing was chosen before, so reloading selects the new calendar by itself.
        QCOMPARE(view.selectedCalendar(), made);
        QCOMPARE(view.missingAlarmValues(), QStringList());
    }

    void noDateNoEvent()
    {
        CalAlarmController view(*m_store);
        view.setAddToiCal(true);
        // Has to be announced before the call. Qt Test also fails the test if the warning does not
        // come, so this checks the message as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, "ack, we have a nil due date, can't add to iCal");
        QVERIFY(!view.calEventWithAlarm());
    }

    // The choices persist through the user defaults, once an event is made.
    void choicesSavedWithTheEvent()
    {
        {
            // The block ends this view before the next one is built, so the second can know the
            // choices only through the defaults.
            CalAlarmController view(*m_store);
            view.setAddToiCal(true);
            view.setDate(kDueDate);
            view.setAlarmType(CalAlarmController::SoundAlarm);
            view.setAlarmTriggerType(CalAlarmController::HoursAfter);
            view.setAlarmRelativeTrigger(5);
            view.setAlarmEmail(u"other@example.org"_s);
            // The setters alone store nothing.
            QVERIFY(!Defaults::standard().hasStoredValue(u"alarmType"_s));
            const std::optional<CalendarItem> event = view.calEventWithAlarm();
            QVERIFY(event && event->alarms);
            QCOMPARE(event->alarms->size(), 1);
            // Five hours after the start are 5 x 3600 = 18000 seconds.
            QCOMPARE(event->alarms->first().triggerOffset, 5 * 3600);
            QCOMPARE(event->alarms->first().action, CalendarAlarm::Action::Audio);
        }
        const Defaults &defaults = Defaults::standard();
        QCOMPARE(defaults.objectForKey(u"alarmEmail"_s).toString(), u"other@example.org"_s);
        QCOMPARE(defaults.objectForKey(u"alarmType"_s).toInt(), 3);
        QCOMPARE(defaults.objectForKey(u"alarmTriggerType"_s).toInt(), 4);
        // Both edit flags are stored as false: hours after needs no moment, and a sound needs no
        // address.
        QCOMPARE(defaults.objectForKey(u"canEditAlarmDate"_s).toBool(), false);
        QCOMPARE(defaults.objectForKey(u"canEditAlarmEmail"_s).toBool(), false);
        QCOMPARE(defaults.objectForKey(u"addToiCal"_s).toBool(), true);
        // The count is left out of the stored choices, which is why the next view starts at 0
        // below.
        QVERIFY(!defaults.hasStoredValue(u"alarmRelativeTrigger"_s));

        CalAlarmController next(*m_store);
        QCOMPARE(next.alarmType(), 3);
        QCOMPARE(next.alarmTriggerType(), 4);
        QVERIFY(next.addToiCal());
        QCOMPARE(next.alarmEmail(), u"other@example.org"_s);
        QCOMPARE(next.alarmRelativeTrigger(), 0);
    }

    void grabsOfEachAlarmType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("trigger");
        QTest::newRow("none") << 0 << 2;
        QTest::newRow("email") << 1 << 6;
        QTest::newRow("message") << 2 << 1;
        QTest::newRow("sound") << 3 << 6;
    }

    void grabsOfEachAlarmType()
    {
        QFETCH(int, type);
        QFETCH(int, trigger);
        CalAlarmController view(*m_store);
        view.setAddToiCal(true);
        view.setDate(kDueDate);
        view.setAlarmTriggerDate(QDateTime(kDueDate, QTime(9, 0)));
        view.setAlarmType(type);
        view.setAlarmTriggerType(trigger);
        view.setAlarmRelativeTrigger(3);
        view.show();
        // The view must be on screen first, because the checks below use real visibility and
        // laid-out positions.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The control of the trigger stands above the other in their shared place.
        auto *picker = view.findChild<QDateTimeEdit *>(u"alarmTriggerDate"_s);
        auto *email = view.findChild<QLineEdit *>(u"alarmEmail"_s);
        // Positions are compared only for a mail alarm, since the address field is hidden for the
        // other types. A smaller y is higher up.
        if (email->isVisible())
            QCOMPARE(picker->y() < email->y(), view.datePickerOnTop());
        // The row's name is part of the image's name, so the rows need different names.
        grabLightAndDark(view, u"calalarm-"_s + QString::fromLatin1(QTest::currentDataTag()));
    }

private:
    // Declared before the store, so that if both are still set at the end the store is destroyed
    // first and the folder after it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<CalendarStore> m_store;
    QString m_work;
    QString m_home;
};

// Makes the QApplication the widgets need and runs the private slots as tests. The moc file
// follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCalAlarmController)
#include "tst_calalarmcontroller.moc"
