/*
 * Checks a set of small, unrelated helpers: generated identifiers and lookups by them, change
 * notifications, text comparison, menu item states, rotated text and the building of file paths.
 * Most tests call free functions directly and compare results, several from tables of rows in a
 * matching _data function. The notification test listens on the shared default center, which
 * init() resets before each test. The rotated text test draws into an image and counts dark
 * pixels.
 */
#include "foundation/io/PathSafety.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/text/StringCompare.h"
#include "foundation/widgets/MenuItemState.h"
#include "foundation/widgets/RotatedText.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The least a type needs for the lookups by identifier: a uniqueIdentifier() method.
struct Item
{
    QString id;
    QString uniqueIdentifier() const { return id; }
};
} // namespace

class TestObjectUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Also drops the observer that changeNotificationsCarryTheirUserInfo leaves behind, whose
    // callback refers to that test's local list.
    void init() { NotificationCenter::resetDefaultCenter(); }

    void generatedIdentifiersHaveTheStandardForm()
    {
        const QString a = generateUniqueId();
        const QString b = zyrfGenerateUniqueId();
        QVERIFY(a != b);
        // 32 hex digits and 4 hyphens. The positions below count from one, so the hyphens sit at
        // indexes 8, 13, 18 and 23.
        QCOMPARE(a.size(), 36);
        for (int position : {9, 14, 19, 24})
            QCOMPARE(a.at(position - 1), u'-');
        QCOMPARE(a, a.toUpper());
        QVERIFY(PathSafety::isUniqueIdentifierForm(a));
    }

    void lookupsByIdentifier_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<qsizetype>("index");
        QTest::newRow("empty list") << QStringList() << u"A"_s << qsizetype(-1);
        // A null identifier finds nothing, even in a list that has entries.
        QTest::newRow("nil") << QStringList{u"A"_s} << QString() << qsizetype(-1);
        QTest::newRow("missing") << QStringList{u"A"_s, u"B"_s} << u"C"_s << qsizetype(-1);
        QTest::newRow("exact case only") << QStringList{u"abc"_s} << u"ABC"_s << qsizetype(-1);
        // "A" stands at indexes 1 and 2; the first one wins.
        QTest::newRow("first of two") << QStringList{u"X"_s, u"A"_s, u"A"_s} << u"A"_s << qsizetype(1);
    }

    void lookupsByIdentifier()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, wanted);
        QFETCH(qsizetype, index);
        // The same identifiers go into a vector of shared pointers and a list of plain values,
        // since the lookup has to accept both kinds of container and element.
        std::vector<std::shared_ptr<Item>> shared;
        QList<Item> values;
        for (const QString &id : std::as_const(ids)) {
            shared.push_back(std::make_shared<Item>(Item{id}));
            values.append(Item{id});
        }
        QCOMPARE(indexOfObjectWithIdentifier(shared, wanted), index);
        QCOMPARE(indexOfObjectWithIdentifier(values, wanted), index);
        const std::shared_ptr<Item> found = objectWithIdentifier(shared, wanted);
        // A failed lookup gives a null pointer. The index is tested first, so -1 is never cast to
        // size_t and used as a subscript.
        QCOMPARE(found.get(), index < 0 ? nullptr : shared[size_t(index)].get());
    }

    void lookupsByEquality()
    {
        const QList<int> numbers{4, 8, 8};
        // 8 is at indexes 1 and 2, and the first is returned.
        QCOMPARE(indexOfObjectMatchingIdentifier(numbers, 8), 1);
        QCOMPARE(indexOfObjectMatchingIdentifier(numbers, 5), -1);
        QCOMPARE(objectMatchingIdentifier(numbers, 4), 4);
    }

    void changeNotificationsCarryTheirUserInfo()
    {
        int sender = 0;
        QList<Notification> received;
        auto &center = NotificationCenter::defaultCenter();
        // With a null name and a given sender, this hears whatever that sender posts, under any
        // name.
        center.addObserver(QString(), &sender, [&](const Notification &n) { received << n; });

        // A property change is posted under a fixed name with the property in the user info. The
        // two relationship calls are posted under the name they are given, which is repeated as
        // the key path.
        notifyKeyedPropertyValueChanged(&sender, u"jobEventName"_s);
        notifyKeyedRelationshipValueAdded(&sender, u"projects"_s, QVariant(u"object"_s), 0);
        notifyKeyedRelationshipValueRemoved(&sender, ChangeNotifications::RelationshipValueRemoved, QVariant(), 3);

        QCOMPARE(received.size(), 3);
        QCOMPARE(received[0].name, u"kANObjectUtilsNotifyKeyedPropertyValueChanged"_s);
        QCOMPARE(received[0].userInfo.value(u"kANObjectUtilsKeyPathUserInfoKey"_s).toString(), u"jobEventName"_s);
        QCOMPARE(received[0].object, &sender);

        QCOMPARE(received[1].name, u"projects"_s);
        QCOMPARE(received[1].userInfo.value(u"kANObjectUtilsKeyPathUserInfoKey"_s).toString(), u"projects"_s);
        const QVariant index = received[1].userInfo.value(u"kANObjectUtilsIndexUserInfoKey"_s);
        // The type is checked as well, because toUInt() gives 0 for a missing entry too and could
        // not show that index 0 was really sent.
        QCOMPARE(index.typeId(), QMetaType::UInt);
        QCOMPARE(index.toUInt(), 0u);
        QCOMPARE(received[1].userInfo.value(u"kANObjectUtilsValueUserInfoKey"_s).toString(), u"object"_s);

        QCOMPARE(received[2].name, u"kANObjectUtilsNotifyKeyedRelationshipValueRemoved"_s);
        QCOMPARE(received[2].userInfo.size(), 2); // a nil object leaves only name and index
        QCOMPARE(received[2].userInfo.value(u"kANObjectUtilsIndexUserInfoKey"_s).toUInt(), 3u);
    }

    void stringTests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("contains");
        QTest::addColumn<bool>("textMatchesBeginningOfOther");
        // The two expectations run in opposite directions: whether text contains other, and
        // whether text is the beginning of other. "Invoice 12" contains "INVOICE" when case is
        // ignored, but is too long to begin it.
        QTest::newRow("case ignored") << u"Invoice 12"_s << u"INVOICE"_s << true << false;
        // An empty part counts as not contained, unlike in QString::contains(), which answers
        // true.
        QTest::newRow("empty part") << u"Invoice"_s << QString() << false << false;
        QTest::newRow("prefix") << u"inv"_s << u"Invoice"_s << false << true;
        QTest::newRow("longer than text") << u"Invoices"_s << u"Invoice"_s << true << false;
        // An empty text does count as the beginning of another, the reverse of the rule for
        // containment.
        QTest::newRow("empty prefix") << QString() << u"Invoice"_s << false << true;
    }

    void stringTests()
    {
        QFETCH(QString, text);
        QFETCH(QString, other);
        QFETCH(bool, contains);
        QFETCH(bool, textMatchesBeginningOfOther);
        QCOMPARE(containsString(text, other), contains);
        QCOMPARE(zyrfContainsString(text, other), contains);
        QCOMPARE(matchesBegginingOfString(text, other), textMatchesBeginningOfOther);
    }

    void optionalStringEquality()
    {
        // Two absent texts are equal, while an absent one differs from any present one tested
        // here. Case matters, unlike in the containment helpers.
        QVERIFY(zyrfStringEqualToString(std::nullopt, std::nullopt));
        QVERIFY(!zyrfStringEqualToString(u"a"_s, std::nullopt));
        QVERIFY(!zyrfStringEqualToString(std::nullopt, u"a"_s));
        QVERIFY(zyrfStringEqualToString(u"a"_s, u"a"_s));
        QVERIFY(!zyrfStringEqualToString(u"a"_s, u"A"_s));
    }

    void richTextsOrderByPlainText()
    {
        QTextDocument bold, plain;
        bold.setHtml(u"<b>apple</b>"_s);
        plain.setPlainText(u"Banana"_s);
        // By character code "B" (66) sorts before "a" (97), which would give 1, so -1 means that
        // case doesn't decide the order. The comparison with "APPLE" further down gives 0 for the
        // same reason.
        QCOMPARE(attributedCompare(bold, plain), -1);
        QCOMPARE(attributedCaseInsensitiveCompare(plain, bold), 1);
        plain.setPlainText(u"APPLE"_s);
        QCOMPARE(attributedCompare(bold, plain), 0);
    }

    void menuStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("opposite");
        QTest::addColumn<int>("next");
        // The next states run 0, -1, 1 and back to 0. The opposite of on and of mixed is off, and
        // that of off is on. A number outside the three, such as 5, gives -1 both ways.
        QTest::newRow("off") << 0 << 1 << -1;
        QTest::newRow("on") << 1 << 0 << 0;
        QTest::newRow("mixed") << -1 << 0 << 1;
        QTest::newRow("other") << 5 << -1 << -1;
    }

    void menuStates()
    {
        QFETCH(int, state);
        QFETCH(int, opposite);
        QFETCH(int, next);
        QCOMPARE(MenuItemState::oppositeState(state), opposite);
        QCOMPARE(MenuItemState::nextState(state), next);
    }

    void nextStateCyclesInThree()
    {
        int state = MenuItemState::Off;
        // From Off the steps are -1, 1 and 0.
        for (int i = 0; i < 3; ++i)
            state = MenuItemState::nextState(state);
        QCOMPARE(state, MenuItemState::Off);
    }

    void copiedMenuItemActsLikeTheOriginal()
    {
        QAction original(u"Start Timer"_s);
        original.setShortcut(QKeySequence(u"Ctrl+T"_s));
        original.setCheckable(true);
        QSignalSpy triggered(&original, &QAction::triggered);
        QObject owner;
        QAction *copy = MenuItemState::copyMenuItem(original, &owner);
        QCOMPARE(copy->text(), u"Start Timer"_s);
        QCOMPARE(copy->shortcut(), original.shortcut());
        QVERIFY(!copy->isCheckable()); // nothing but title, icon, key and action is copied
        // The spy watches the original, so a count of 1 shows that triggering the copy sets off
        // the original's action.
        copy->trigger();
        QCOMPARE(triggered.count(), 1);
    }

    // Text turned by 90 degrees counter-clockwise runs upwards from the point.
    void rotatedTextRunsAlongTheAngle()
    {
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The block destroys the painter, which ends the painting before the pixels are read.
            QPainter painter(&image);
            QTextCharFormat format;
            format.setFont(QFont(u"DejaVu Sans"_s, 20));
            format.setForeground(Qt::black);
            drawString(painter, u"MMMMMM"_s, format, 90, QPointF(100, 190));
        }
        // Counts pixels darker than mid-grey, each comparison adding 0 or 1. QRect's bottom() and
        // right() are the last row and column inside the area, hence <= in the loops.
        auto inkIn = [&](const QRect &area) {
            int dark = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            return dark;
        };
        // The point is (100, 190), and at 90 degrees the baseline runs straight up along x = 100
        // with the letters rising to its left. This area spans x 70 to 99 and y 60 to 179.
        QVERIFY(inkIn(QRect(70, 60, 30, 120)) > 100); // left of the point, above it
        // Starts at x = 110, which leaves ten pixels beside the baseline for soft edges and small
        // overhangs.
        QCOMPARE(inkIn(QRect(110, 0, 90, 200)), 0); // nothing right of the baseline
        QCOMPARE(inkIn(QRect(0, 192, 200, 8)), 0); // nothing below the point
    }

    void pathSafety_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("uuid") << u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s << true;
        // Lower case is accepted here, although generated identifiers are upper case.
        QTest::newRow("lower-case uuid") << u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s << true;
        QTest::newRow("client prefix") << u"com.razavozizir.Juvo.client-6F9619FF-8B86-D011-B42D-00C04FC964FF"_s << true;
        QTest::newRow("traversal") << u"../../etc/passwd"_s << false;
        // Has the full 36 characters, so a check of the length alone would let the slash through.
        QTest::newRow("slash inside") << u"6F9619FF-8B86-D011-B42D/0C04FC964FF0"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("prefix alone") << u"com.razavozizir.Juvo.client-"_s << false;
        // One digit more than a UUID: 37 characters.
        QTest::newRow("too long") << u"6F9619FF-8B86-D011-B42D-00C04FC964FFA"_s << false;
    }

    void pathSafety()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, accepted);
        // A refused identifier yields an empty optional. An accepted one is joined as folder,
        // slash, identifier, dot and extension, with its case unchanged.
        const std::optional<QString> path = PathSafety::identifierPath(u"/data/Projects"_s, identifier, u"juvo"_s);
        QCOMPARE(path.has_value(), accepted);
        if (path) {
            QCOMPARE(*path, u"/data/Projects/"_s + identifier + u".juvo"_s);
            QVERIFY(PathSafety::isInside(u"/data/Projects"_s, *path));
        }
    }

    void bareNamesAndContainment()
    {
        // childPath() takes a bare name only: the parent folder, a name with a separator and a
        // name with a NUL character are refused. C file functions end a path at a NUL, so they
        // would open another name than the one checked.
        QVERIFY(!PathSafety::childPath(u"/d"_s, u".."_s));
        QVERIFY(!PathSafety::childPath(u"/d"_s, u"a/b"_s));
        QVERIFY(!PathSafety::childPath(u"/d"_s, QString(u"a"_s) + QChar(0)));
        QCOMPARE(PathSafety::childPath(u"/d"_s, u"logo.png"_s).value(), u"/d/logo.png"_s);
        // The ".." resolves to /d/y, outside the folder, although the text starts with /d/x/.
        QVERIFY(!PathSafety::isInside(u"/d/x"_s, u"/d/x/../y"_s));
        // Shares the leading characters but is a sibling, so the comparison has to stop at a path
        // separator.
        QVERIFY(!PathSafety::isInside(u"/d/x"_s, u"/d/xy"_s));
        const QString temporary = PathSafety::privateTemporaryFolder();
        QCOMPARE(temporary, PathSafety::privateTemporaryFolder());
        // Masks out the group and others bits named here and expects none to be set. The line
        // before shows that repeated calls return the same folder.
        QCOMPARE(QFileInfo(temporary).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    }
};

// Unlike the guiless mains, this creates an application object with GUI support, which the font
// and painting test needs.
QTEST_MAIN(TestObjectUtils)
#include "tst_objectutils.moc"
