/*
 * Checks the recorded-time model below the monitor: nodes for applications and their windows, the
 * intervals they hold, the archive they are saved in, and the cleaning of window titles. Time
 * comes from a fixed clock that init() installs anew for each test, so open intervals have exact
 * lengths and tests move time by hand. The archive tests save nodes through StoredList and either
 * read them back, inspect the raw property list with libplist, or compare a digest of the bytes.
 * Malformed archives are built from a local class that writes arbitrary values under a real class
 * name, so that the real reading code meets them.
 */
#include "calendar/StoredList.h"
#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/OrderedDictionary.h"
#include "timing/monitor/AppMonitorKeys.h"
#include "timing/monitor/AppMonitorTitles.h"
#include "timing/monitor/ZYRAppMonitor.h"

#include <plist/plist.h>

#include <QCryptographicHash>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed in UTC, since noon in local time would be a different instant on machines in different
// time zones and would change the archived dates.
const QDateTime Noon(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// Makes an interval that starts startOffset seconds after Noon. Without a length it has no end
// date and counts as open. A null formatted text leaves the log's own text alone, while an empty
// one would be set, because the test is isNull().
ZYRAppUseLogPtr interval(qint64 startOffset, std::optional<qint64> length, const QString &formatted = {})
{
    auto log = std::make_shared<ZYRAppUseLog>();
    log->setStartDate(Noon.addSecs(startOffset));
    if (length)
        log->setEndDate(Noon.addSecs(startOffset + *length));
    if (!formatted.isNull())
        log->setFormattedTime(formatted);
    return log;
}

// The strings of the "keyedValues" dictionaries of the archive, in the order libplist
// reads their keys, for every dictionary that holds `probe`.
QList<QStringList> keyOrders(const QByteArray &data, const char *probe)
{
    QList<QStringList> orders;
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    // Data that libplist can't parse leaves root null and gives an empty list, so callers check
    // for that before looping over the result.
    if (!root)
        return orders;
    plist_t objects = plist_dict_get_item(root, "$objects");
    const auto stringAt = [objects](plist_t uidNode) {
        uint64_t uid = 0;
        plist_get_uid_val(uidNode, &uid);
        char *text = nullptr;
        // libplist allocates the text for the caller, who must free it. If the node is not a
        // string, text stays null and the key reads as an empty string.
        plist_get_string_val(plist_array_get_item(objects, uint32_t(uid)), &text);
        const QString value = text ? QString::fromUtf8(text) : QString();
        std::free(text);
        return value;
    };
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t item = plist_array_get_item(objects, i);
        // "$objects" also holds strings, numbers and class descriptions; what is no dictionary, or
        // has no "NS.keys", is passed over.
        plist_t keys = plist_get_node_type(item) == PLIST_DICT ? plist_dict_get_item(item, "NS.keys") : nullptr;
        if (!keys)
            continue;
        QStringList order;
        for (uint32_t k = 0; k < plist_array_get_size(keys); ++k)
            order << stringAt(plist_array_get_item(keys, k));
        if (order.contains(QString::fromLatin1(probe)))
            orders << order;
    }
    // The nodes fetched above belong to root and are freed with it, so only copied strings may
    // leave this function.
    plist_free(root);
    return orders;
}

} // namespace

class TestZYRAppMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void times_data();
    void times();
    void openInterval();
    void activation_data();
    void activation();
    void clockSetBack();
    void children();
    void registry();
    void archiveReadsBack();
    void iconsKeepTheirOwn_data();
    void iconsKeepTheirOwn();
    void archiveKeysInOrder();
    void archiveKeepsItsBytes();
    void hostileArchives_data();
    void hostileArchives();
    void cleanedTitles_data();
    void cleanedTitles();

private:
    std::unique_ptr<FixedClock> m_clock;
    // Declared after m_clock, which it refers to, so that it is destroyed first.
    std::unique_ptr<ScopedHook<Clock>> m_clockHook;
};

void TestZYRAppMonitor::initTestCase()
{
    // Registered once for the whole run, before any test reads an archive back into these classes.
    ZYRAppMonitor::registerArchiveClasses();
}

void TestZYRAppMonitor::init()
{
    // The old hook refers to the old clock, which the next line destroys, so the hook must go
    // first. Replacing it by the assignment below alone would leave it pointing at a freed clock
    // in between.
    m_clockHook.reset();
    m_clock = std::make_unique<FixedClock>(Noon);
    m_clockHook = std::make_unique<ScopedHook<Clock>>(*m_clock);
    ZYRAppMonitor::clearRegistry();
}

// With window nodes, the total is the sum of theirs and the application's own list doesn't count:
// 30 + 90 = 120, not 5120. Without them the own list is used: 3725 = 1 * 3600 + 2 * 60 + 5, shown
// as 01:02:05. Hours are padded to two digits but not limited to them, so 360000 seconds give
// 100:00:00.
void TestZYRAppMonitor::times_data()
{
    QTest::addColumn<QList<qint64>>("windows"); // seconds of each window node's one interval
    QTest::addColumn<qint64>("own"); // seconds of the application node's own interval
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("two windows, own list ignored") << QList<qint64>{30, 90} << qint64(5000) << qint64(120) << u"00:02:00"_s;
    QTest::newRow("own list alone") << QList<qint64>{} << qint64(3725) << qint64(3725) << u"01:02:05"_s;
    QTest::newRow("a hundred hours") << QList<qint64>{360000} << qint64(0) << qint64(360000) << u"100:00:00"_s;
    QTest::newRow("nothing") << QList<qint64>{} << qint64(0) << qint64(0) << u"00:00:00"_s;
}

void TestZYRAppMonitor::times()
{
    QFETCH(QList<qint64>, windows);
    QFETCH(qint64, own);
    QFETCH(qint64, total);
    QFETCH(QString, formatted);
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"gedit"_s, u"Text Editor"_s, {});
    application->setUseLogs({interval(0, own)});
    for (qsizetype i = 0; i < windows.size(); ++i)
        application->createChildForWindowWithTitle(u"doc %1"_s.arg(i))->setUseLogs({interval(0, windows.at(i))});
    QCOMPARE(application->totalSeconds(), total);
    QCOMPARE(application->formattedTime(), formatted);
}

void TestZYRAppMonitor::openInterval()
{
    const ZYRAppUseLogPtr log = std::make_shared<ZYRAppUseLog>();
    // Started 3725.4 seconds before the fixed clock's time and never ended, so its length runs to
    // now. The fraction is dropped, giving 3725. An interval's text has an unpadded hour,
    // "1:02:05", where a node's has "01:02:05".
    log->setStartDate(Noon.addMSecs(-3'725'400));
    log->updateFormattedTime();
    QCOMPARE(log->formattedTime(), u"1:02:05"_s);
    QCOMPARE(log->seconds(), qint64(3725));
}

// Covers repeated and unmatched changes: a second "on" must not open another interval, and an
// "off" without an open one must not create or close anything.
void TestZYRAppMonitor::activation_data()
{
    QTest::addColumn<QList<bool>>("steps");
    QTest::addColumn<int>("intervals");
    QTest::addColumn<int>("open");
    QTest::newRow("on twice opens one") << QList<bool>{true, true} << 1 << 1;
    QTest::newRow("off while inactive closes nothing") << QList<bool>{false} << 0 << 0;
    QTest::newRow("on, off") << QList<bool>{true, false} << 1 << 0;
    QTest::newRow("on, off, on") << QList<bool>{true, false, true} << 2 << 1;
}

void TestZYRAppMonitor::activation()
{
    QFETCH(QList<bool>, steps);
    QFETCH(int, intervals);
    QFETCH(int, open);
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"a"_s, u"A"_s, {});
    const ZYRAppMonitorPtr window = application->createChildForWindowWithTitle(u"w"_s);
    for (const bool step : steps) {
        window->setActive(step);
        // Moving the clock after each step gives the intervals different start times and a length
        // other than zero.
        m_clock->advanceSeconds(10);
    }
    QCOMPARE(window->countOfUseLogs(), intervals);
    const QList<ZYRAppUseLogPtr> logs = window->useLogs();
    // An interval is open as long as its end date is invalid; there can be one at most, whatever
    // the steps.
    QCOMPARE(std::count_if(logs.cbegin(), logs.cend(), [](const ZYRAppUseLogPtr &log) { return !log->endDate().isValid(); }), open);
    for (const ZYRAppUseLogPtr &log : logs)
        QCOMPARE(log->appMonitor(), window);
    QCOMPARE(window->active(), steps.last());
}

void TestZYRAppMonitor::clockSetBack()
{
    const ZYRAppMonitorPtr window = ZYRAppMonitor::forApplication(u"a"_s, u"A"_s, {})->createChildForWindowWithTitle(u"w"_s);
    window->setActive(true);
    // Puts now at 11:50, ten minutes before the interval's start. The open interval would be -600
    // seconds long, yet the total must be 0, and closing it must not store an end earlier than its
    // start.
    m_clock->advanceSeconds(-600);
    QCOMPARE(window->totalSeconds(), 0);
    window->setActive(false);
    const ZYRAppUseLogPtr log = window->useLogs().constFirst();
    QVERIFY(log->endDate() >= log->startDate());
    QCOMPARE(log->seconds(), 0);
    QCOMPARE(log->formattedTime(), u"0:00:00"_s);
}

void TestZYRAppMonitor::children()
{
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"a"_s, u"A"_s, {});
    const ZYRAppMonitorPtr notes = application->createChildForWindowWithTitle(u"Notes"_s);
    QCOMPARE(application->appMonitorForWindowTitle(u"Notes"_s), notes);
    // A null title finds nothing, even though a window created with one gets a placeholder title,
    // as the next lines show.
    QCOMPARE(application->appMonitorForWindowTitle(QString()), nullptr);
    QCOMPARE(notes->parent(), application);
    const ZYRAppMonitorPtr untitled = application->createChildForWindowWithTitle(QString());
    QCOMPARE(untitled->title(), u"no-title-give"_s);
    // Neither index exists: there are two children, and notes has no intervals. Both calls must
    // leave the lists as they are, which the size check below confirms for the children.
    application->removeChildAt(5);
    notes->removeUseLogAt(0);
    QCOMPARE(application->children().size(), 2);
    // On an application node this drops the window nodes as well as the intervals, so a later
    // lookup by title finds nothing.
    application->clearUseLogs();
    QVERIFY(application->children().isEmpty());
    QCOMPARE(application->appMonitorForWindowTitle(u"Notes"_s), nullptr);
}

// One node is registered under two keys, its title and its application name. Clearing the node has
// to remove both, or a lookup by the remaining key would return a node that was cleared.
void TestZYRAppMonitor::registry()
{
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"org.example.Writer"_s, u"Writer"_s, {});
    ZYRAppMonitor::addAppMonitor(application);
    QCOMPARE(ZYRAppMonitor::appMonitorForKey(u"Writer"_s), application);
    QCOMPARE(ZYRAppMonitor::appMonitorForKey(u"org.example.Writer"_s), application);
    QCOMPARE(ZYRAppMonitor::registeredKeys(), (QStringList{u"Writer"_s, u"org.example.Writer"_s}));
    application->clearSelfAndUseLogs();
    QCOMPARE(ZYRAppMonitor::appMonitorForKey(u"Writer"_s), nullptr);
    QVERIFY(ZYRAppMonitor::registeredKeys().isEmpty());
}

void TestZYRAppMonitor::archiveReadsBack()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"org.example.Writer"_s, u"Writer & Co"_s, icon);
    const ZYRAppMonitorPtr report = application->createChildForWindowWithTitle(u"Report"_s);
    // The second interval is open but carries the text "0:10:30". When it is read back, its end is
    // derived from that text: 10 * 60 + 30 = 630 seconds after its start.
    report->setUseLogs({interval(0, 30), interval(100, std::nullopt, u"0:10:30"_s)});
    report->setJobEventID(u"job-1"_s);
    // Opens a third interval after the two set above, since neither of those was opened by an
    // activation.
    report->setActive(true);
    application->createChildForWindowWithTitle(u"Notes"_s)->setUseLogs({interval(200, 90)});
    const QByteArray data = StoredList::toData({application});
    QVERIFY(!data.isEmpty());

    QString error;
    // The class names passed here limit what the archive may contain; an archive naming another
    // class is refused, as the hostile rows show.
    const auto objects = StoredList::fromData(data, ZYRAppMonitor::archiveClassNames(), &error);
    QVERIFY2(objects, qPrintable(error));
    const auto read = std::dynamic_pointer_cast<ZYRAppMonitor>(objects->constFirst());
    QVERIFY(read);
    QCOMPARE(read->title(), u"Writer & Co"_s);
    QCOMPARE(read->appName(), u"org.example.Writer"_s);
    // The 32 by 32 icon comes back scaled down to 16 by 16.
    QCOMPARE(read->scaledImage().size(), QSize(16, 16));
    QCOMPARE(read->children().size(), 2);
    const ZYRAppMonitorPtr readReport = read->appMonitorForWindowTitle(u"Report"_s);
    QVERIFY(readReport);
    // The active state, the job event's identifier and a window's application name don't come
    // back, so a restored window starts out idle and tied to no job event.
    QVERIFY(!readReport->active());
    QVERIFY(readReport->jobEventID().isNull());
    QVERIFY(readReport->appName().isNull());
    const QList<ZYRAppUseLogPtr> logs = readReport->useLogs();
    QCOMPARE(logs.size(), 3); // the two saved and the one opened by the activation
    QCOMPARE(logs.at(1)->endDate(), logs.at(1)->startDate().addSecs(630));
    // The application's own list holds the same intervals, which now refer to it.
    QCOMPARE(read->ownUseLogs().size(), 4);
    QCOMPARE(read->ownUseLogs().constFirst(), logs.constFirst());
    QCOMPARE(logs.constFirst()->appMonitor(), read);
}

// The second icon differs from the first in one respect per row. Resolution and text leave the
// pixels equal, so a writer that compared pixels alone and reused an earlier encoding would give
// the wrong icon back.
void TestZYRAppMonitor::iconsKeepTheirOwn_data()
{
    QTest::addColumn<QImage>("second");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    QImage pixels = icon.copy();
    pixels.setPixel(3, 3, qRgb(200, 0, 0));
    QTest::newRow("other pixels") << pixels;
    QImage resolution = icon.copy();
    resolution.setDotsPerMeterX(5000);
    resolution.setDotsPerMeterY(5000);
    QTest::newRow("other resolution") << resolution;
    QImage text = icon.copy();
    text.setText(u"Author"_s, u"Ann"_s);
    QTest::newRow("other text") << text;
    QTest::newRow("the same icon") << icon;
}

// Applications and their windows saved one after the other each keep the icon they had,
// whatever the icon before theirs.
void TestZYRAppMonitor::iconsKeepTheirOwn()
{
    QFETCH(QImage, second);
    QImage first(16, 16, QImage::Format_ARGB32);
    first.fill(Qt::darkCyan);
    QList<ZYRAppMonitorPtr> applications;
    // The third icon equals the first but not the one just before it, so this order covers both a
    // change of icon and a return to an earlier one.
    for (const QImage &icon : {first, second, first}) {
        // The size is read before the append, so the names run from App0 to App2.
        applications.append(ZYRAppMonitor::forApplication(u"org.example.App%1"_s.arg(applications.size()), u"App"_s, icon));
        applications.constLast()->createChildForWindowWithTitle(u"Document"_s)->setUseLogs({interval(0, 5)});
    }
    const QByteArray data = StoredList::toData(QList<ArchivablePtr>(applications.cbegin(), applications.cend()));
    QString error;
    const auto objects = StoredList::fromData(data, ZYRAppMonitor::archiveClassNames(), &error);
    QVERIFY2(objects, qPrintable(error));
    QCOMPARE(objects->size(), 3);
    for (qsizetype i = 0; i < objects->size(); ++i) {
        const QImage &given = i == 1 ? second : first;
        const auto read = std::dynamic_pointer_cast<ZYRAppMonitor>(objects->at(i));
        QVERIFY(read);
        // The window was given no icon of its own, yet it must show its application's.
        for (const ZYRAppMonitorPtr &node : {read, read->children().constFirst()}) {
            const QImage icon = node->scaledImage();
            // The icon may be decoded into another pixel format, so it is converted before
            // comparing. QImage's equality covers the pixels but not resolution or text, which are
            // therefore compared separately.
            QCOMPARE(icon.convertToFormat(given.format()), given);
            QCOMPARE(icon.dotsPerMeterX(), given.dotsPerMeterX());
            QCOMPARE(icon.text(u"Author"_s), given.text(u"Author"_s));
        }
    }
}

void TestZYRAppMonitor::archiveKeysInOrder()
{
    const ZYRAppMonitorPtr application = ZYRAppMonitor::forApplication(u"a"_s, u"A"_s, {});
    application->createChildForWindowWithTitle(u"w"_s)->setUseLogs({interval(0, 5)});
    const QByteArray data = StoredList::toData({application});
    // "children" occurs in the dictionaries of application and window nodes alike, so both kinds
    // are checked for the same key order.
    const QList<QStringList> nodes = keyOrders(data, "children");
    QVERIFY(!nodes.isEmpty());
    // Null values stand as the null object: the order and the keys stay whole.
    for (const QStringList &order : nodes)
        QCOMPARE(order, (QStringList{u"appName"_s, u"scaledImage"_s, u"useLogs"_s, u"children"_s, u"title"_s}));
    const QList<QStringList> intervals = keyOrders(data, "startDate");
    // The window's list and the application's own list share this interval; the archive holds it
    // as one object, not as two copies.
    QCOMPARE(intervals.size(), 1);
    QCOMPARE(intervals.constFirst(), (QStringList{u"startDate"_s, u"endDate"_s, u"formattedTime"_s}));
}

// The log is written byte for byte as it always was, for its readers elsewhere: closed
// and open intervals, untitled and iconless nodes, a window with none, a title beyond ASCII.
void TestZYRAppMonitor::archiveKeepsItsBytes()
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::darkCyan);
    QList<ArchivablePtr> applications;
    for (int a = 0; a < 3; ++a) {
        const ZYRAppMonitorPtr application
            = ZYRAppMonitor::forApplication(u"org.example.App%1"_s.arg(a), a == 1 ? QString() : u"Äpp %1"_s.arg(a), a == 0 ? icon : QImage());
        for (int w = 0; w < 4; ++w) {
            const ZYRAppMonitorPtr window = application->createChildForWindowWithTitle(u"Document %1 – draft"_s.arg(w));
            QList<ZYRAppUseLogPtr> logs;
            // The windows get 0, 3, 6 and 9 intervals, so the first has none and the last two
            // reach i == 4, the open one. A closed one such as a = 1, i = 2 starts 10122 seconds
            // after Noon and lasts 15.
            for (int i = 0; i < w * 3; ++i)
                logs.append(i == 4 ? interval(a * 10000 + i * 61, std::nullopt, u"0:10:30"_s) : interval(a * 10000 + i * 61, i * 7 + 1));
            window->setUseLogs(logs);
        }
        applications.append(application);
    }
    const QByteArray data = StoredList::toData(applications);
    QCOMPARE(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(),
             QByteArray("c628ff3b1962da1c5b5945e0f1667000140791df9c6eaf1fddbbb07b2978e84e"));
}

void TestZYRAppMonitor::hostileArchives_data()
{
    QTest::addColumn<QByteArray>("data");
    // QVariantMap iterates in key order, so these dictionaries are sorted by key rather than
    // written in the order of real nodes.
    const auto node = [](const QVariantMap &values) {
        OrderedDictionary ordered;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ordered.entries.append({it.key(), it.value()});
        return ordered;
    };
    // Writes any values under any class name. On reading, the name in the archive selects the
    // registered class, so initWithCoder() here isn't what reads the data back.
    struct Node : Archivable
    {
        QString name = ZYRAppMonitor::ArchiveClassName;
        OrderedDictionary values;
        QString archiveClassName() const override { return name; }
        void encodeWithCoder(KeyedArchiver &coder) const override { coder.encodeValue(QVariant::fromValue(values), u"keyedValues"_s); }
        bool initWithCoder(KeyedUnarchiver &) override { return false; }
    };
    const auto archive = [](const QList<std::shared_ptr<Node>> &nodes) { return KeyedArchiver::archivedObjects(nodes); };
    const auto make = [&node](const QVariantMap &values, const QString &name = ZYRAppMonitor::ArchiveClassName) {
        auto made = std::make_shared<Node>();
        made->name = name;
        made->values = node(values);
        return made;
    };
    // One character over the limit, the shortest title that has to be refused.
    QTest::newRow("title beyond bound") << archive({make({{u"title"_s, QString(AppMonitorKeys::MaxTitleLength + 1, u'x')}})});
    QTest::newRow("title of another type") << archive({make({{u"title"_s, 5}})});
    QTest::newRow("children not a list") << archive({make({{u"children"_s, u"x"_s}})});
    // Three levels deep: a node, its child and a grandchild. The model has applications with
    // windows and nothing below them.
    QTest::newRow("grandchildren") << archive(
        {make({{u"children"_s,
                QVariantList{QVariant::fromValue<ArchivablePtr>(
                    make({{u"children"_s, QVariantList{QVariant::fromValue<ArchivablePtr>(make({{u"title"_s, u"g"_s}}))}}}))}}})});
    QTest::newRow("interval without start") << archive(
        {make({{u"useLogs"_s, QVariantList{QVariant::fromValue<ArchivablePtr>(make({{u"formattedTime"_s, u"0:01:00"_s}}, ZYRAppUseLog::ArchiveClassName))}}})});
    // The values would suit a node; it is the class name, absent from archiveClassNames(), that
    // makes this row fail.
    QTest::newRow("another class") << archive({make({{u"title"_s, u"x"_s}}, u"QuickTimerEvent"_s)});
    QTest::newRow("not an archive") << QByteArray("bplist00garbage");
}

void TestZYRAppMonitor::hostileArchives()
{
    QFETCH(QByteArray, data);
    QString error;
    // A refusal has two parts, no objects and a message for the caller. One bad object makes the
    // whole archive fail instead of being left out.
    QVERIFY(!StoredList::fromData(data, ZYRAppMonitor::archiveClassNames(), &error));
    QVERIFY(!error.isEmpty());
}

// Names are the ones the program goes by. A part after a dash is cut only if it names the program:
// "Writer" does for these names, while "Q3" doesn't and stays.
void TestZYRAppMonitor::cleanedTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("cleaned");
    const QStringList writer{u"LibreOffice Writer"_s, u"libreoffice-writer"_s};
    QTest::newRow("edit mark and name") << u"*Report.odt - Writer"_s << writer << u"Report"_s;
    QTest::newRow("at sign") << u"Report.txt @ 100% (RGB)"_s << QStringList{} << u"Report"_s;
    QTest::newRow("em dash") << u"Notes.rtf \u2014 LibreOffice Writer"_s << writer << u"Notes"_s;
    QTest::newRow("en dash") << u"Plan \u2013 libreoffice-writer"_s << writer << u"Plan"_s;
    QTest::newRow("dash not naming the program") << u"Budget - Q3"_s << writer << u"Budget - Q3"_s;
    QTest::newRow("only symbols") << u"\u2605 + \u00a9"_s << QStringList{} << QString();
    QTest::newRow("symbols trimmed") << u"\u2605 Notes.rtf \u2605"_s << QStringList{} << u"Notes"_s;
    QTest::newRow("no extension") << u"Notes"_s << QStringList{} << u"Notes"_s;
    // What follows the dot contains spaces and so is not taken for a file extension.
    QTest::newRow("dot and spaces") << u"Version 1. final draft"_s << QStringList{} << u"Version 1. final draft"_s;
    // An overlong title is cut to the limit here, whereas the archive reader refuses one beyond
    // it.
    QTest::newRow("bounded") << QString(5000, u'a') << QStringList{} << QString(AppMonitorKeys::MaxTitleLength, u'a');
}

void TestZYRAppMonitor::cleanedTitles()
{
    QFETCH(QString, title);
    QFETCH(QStringList, names);
    QFETCH(QString, cleaned);
    QCOMPARE(AppMonitorTitles::cleanedTitle(title, names), cleaned);
}

// Runs without a GUI application. QImage works that way; QPixmap or widgets would not.
QTEST_GUILESS_MAIN(TestZYRAppMonitor)
#include "tst_zyrappmonitor.moc"
