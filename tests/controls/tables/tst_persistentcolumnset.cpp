/*
 * Checks how a table's column layout is stored, read back and changed, using plain lists of
 * identifiers and widths and no table view. Each function ending in _data fills a table of rows,
 * and Qt Test runs the function of the same name once for each row. The tests share one constant
 * list of defined columns and change no common state, so they can run in any order. An empty
 * optional means that nothing usable was stored, while an empty list is a valid layout with no
 * column shown.
 */
#include "controls/tables/PersistentColumnSet.h"
#include "foundation/plist/KeyedArchiver.h"

#include <QTest>

using namespace Qt::StringLiterals;

// addColumn and QFETCH carry values by metatype, so the optional is declared as one. The macro has
// to stand at global scope, ahead of its first use in read_data.
Q_DECLARE_METATYPE(std::optional<PersistentColumns>)

namespace {

// The project table's columns as its interface file defines them.
const PersistentColumns defined
    = {{u"clientIdentifier"_s, 80}, {u"projectName"_s, 120}, {u"projectDueDate"_s, 90}, {u"projectBalance"_s, 70}, {u"projectTotal"_s, 70}};

// The width is a QVariant so that rows can pass an int, a double or, for a failing case, a text.
QVariantMap entry(const QString &identifier, const QVariant &width)
{
    return {{u"identifier"_s, identifier}, {u"width"_s, width}};
}

} // namespace

class TestPersistentColumnSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The literals pin the whole key, spaces included, since a layout stored under one text is not
    // found under another. A null name gets a fixed wording, so tables without a name share a
    // single key.
    void key()
    {
        QCOMPARE(PersistentColumnSet::defaultsKey(u"SavedProjectsTableView"_s), u"ZYRTableView Persistent Columns SavedProjectsTableView"_s);
        QCOMPARE(PersistentColumnSet::defaultsKey(QString()), u"ZYRTableView Persistent Columns no autosave name provided"_s);
    }

    void read_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<PersistentColumns>>("columns");
        const QVariantList list = {entry(u"projectName"_s, 150), entry(u"projectTotal"_s, 60.5)};
        const PersistentColumns columns = {{u"projectName"_s, 150}, {u"projectTotal"_s, 60.5}};
        QTest::newRow("array") << QVariant(list) << std::optional(columns);
        QTest::newRow("keyed archive") << QVariant(KeyedArchiver::archivedValue(list)) << std::optional(columns);
        // This optional does hold a value, the empty list. The next row, an invalid QVariant,
        // gives no value at all, and callers can tell the two apart.
        QTest::newRow("empty array hides every column") << QVariant(QVariantList()) << std::optional(PersistentColumns());
        QTest::newRow("absent") << QVariant() << std::optional<PersistentColumns>();
        QTest::newRow("a text") << QVariant(u"projectName"_s) << std::optional<PersistentColumns>();
        QTest::newRow("a dictionary") << QVariant(entry(u"projectName"_s, 150)) << std::optional<PersistentColumns>();
        QTest::newRow("data that is no archive") << QVariant(QByteArray("garbage")) << std::optional<PersistentColumns>();
        // One bad entry voids the whole list: projectName at 150 is valid by itself, yet it is not
        // returned.
        QTest::newRow("entry of the wrong kind") << QVariant(QVariantList{entry(u"projectName"_s, 150), u"x"_s}) << std::optional<PersistentColumns>();
        QTest::newRow("width that is no number") << QVariant(QVariantList{entry(u"projectName"_s, u"wide"_s)}) << std::optional<PersistentColumns>();
        QTest::newRow("no identifier") << QVariant(QVariantList{entry(QString(), 150)}) << std::optional<PersistentColumns>();
    }
    void read()
    {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<PersistentColumns>, columns);
        QCOMPARE(PersistentColumnSet::read(stored), columns);
    }

    void roundTrip()
    {
        // The order runs against the defined one and 210.5 has a fraction, so a write that sorted
        // or rounded would fail here.
        const PersistentColumns shown = {{u"projectTotal"_s, 64}, {u"projectName"_s, 210.5}};
        QCOMPARE(PersistentColumnSet::read(PersistentColumnSet::write(shown)), std::optional(shown));
    }

    // Stored order and widths win over the defined ones: projectTotal is defined last at 70, yet
    // comes first at 55. Defined columns that are not stored stay out of the result.
    void applyStored_data()
    {
        QTest::addColumn<PersistentColumns>("stored");
        QTest::addColumn<PersistentColumns>("shown");
        QTest::newRow("stored order and widths") << PersistentColumns{{u"projectTotal"_s, 55}, {u"projectName"_s, 200}}
                                                 << PersistentColumns{{u"projectTotal"_s, 55}, {u"projectName"_s, 200}};
        QTest::newRow("a column no longer defined is skipped")
            << PersistentColumns{{u"gone"_s, 40}, {u"projectDueDate"_s, 99}} << PersistentColumns{{u"projectDueDate"_s, 99}};
        // The first of two equal identifiers counts, so the later width of 130 is dropped.
        QTest::newRow("a column stored twice shows once")
            << PersistentColumns{{u"projectName"_s, 100}, {u"projectName"_s, 130}} << PersistentColumns{{u"projectName"_s, 100}};
        QTest::newRow("nothing stored shows nothing") << PersistentColumns{} << PersistentColumns{};
    }
    void applyStored()
    {
        QFETCH(PersistentColumns, stored);
        QFETCH(PersistentColumns, shown);
        QCOMPARE(PersistentColumnSet::applyStored(defined, stored), shown);
    }

    void firstLaunch_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<PersistentColumns>("shown");
        QTest::newRow("project table") << QStringList{u"clientIdentifier"_s, u"projectBalance"_s}
                                       << PersistentColumns{{u"projectName"_s, 120}, {u"projectDueDate"_s, 90}, {u"projectTotal"_s, 70}};
        QTest::newRow("nothing hidden") << QStringList{} << defined;
        QTest::newRow("everything hidden") << QStringList{u"clientIdentifier"_s, u"projectName"_s, u"projectDueDate"_s, u"projectBalance"_s, u"projectTotal"_s}
                                           << PersistentColumns{};
    }
    void firstLaunch()
    {
        QFETCH(QStringList, hidden);
        QFETCH(PersistentColumns, shown);
        QCOMPARE(PersistentColumnSet::firstLaunch(defined, hidden), shown);
    }

    // The starting widths add up to 300. A wider view changes them only when widen is true: 600
    // doubles them, while 500 without widen keeps them. A narrower view shrinks them whatever the
    // flag says.
    void fittedToWidth_data()
    {
        QTest::addColumn<double>("viewWidth");
        QTest::addColumn<bool>("widen");
        QTest::addColumn<PersistentColumns>("fitted");
        QTest::addColumn<QList<double>>("least");
        const PersistentColumns three = {{u"projectName"_s, 120}, {u"projectDueDate"_s, 90}, {u"projectTotal"_s, 90}};
        const QList<double> twenty{20, 20, 20};
        QTest::newRow("room to spare, the last stretches") << 500.0 << false << three << twenty;
        QTest::newRow("room to spare: in proportion") << 600.0 << true
                                                      << PersistentColumns{{u"projectName"_s, 240}, {u"projectDueDate"_s, 180}, {u"projectTotal"_s, 180}}
                                                      << twenty;
        QTest::newRow("exactly") << 300.0 << true << three << twenty;
        QTest::newRow("narrower: in proportion") << 150.0 << false
                                                 << PersistentColumns{{u"projectName"_s, 60}, {u"projectDueDate"_s, 45}, {u"projectTotal"_s, 45}} << twenty;
        // A tenth of the widths would be 12, 9 and 9, so each is raised to 20, and their sum of 60
        // exceeds the view's 30.
        QTest::newRow("never below the minimum") << 30.0 << true
                                                 << PersistentColumns{{u"projectName"_s, 20}, {u"projectDueDate"_s, 20}, {u"projectTotal"_s, 20}} << twenty;
        QTest::newRow("a view of no width keeps them") << 0.0 << true << three << twenty;
        // The due date's title needs 80: it keeps them, the others share the rest.
        QTest::newRow("never below what a title needs")
            << 150.0 << false << PersistentColumns{{u"projectName"_s, 40}, {u"projectDueDate"_s, 80}, {u"projectTotal"_s, 30}} << QList<double>{20, 80, 20};
        QTest::newRow("titles wider than the view: each at its least")
            << 100.0 << false << PersistentColumns{{u"projectName"_s, 60}, {u"projectDueDate"_s, 80}, {u"projectTotal"_s, 50}} << QList<double>{60, 80, 50};
    }
    // When the due date needs 80 of 150, plain halving would give 60, 45 and 45. It takes its 80
    // instead, and the remaining 70 are split 120 to 90 between the others, giving 40 and 30.
    void fittedToWidth()
    {
        QFETCH(double, viewWidth);
        QFETCH(bool, widen);
        QFETCH(PersistentColumns, fitted);
        QFETCH(QList<double>, least);
        const PersistentColumns three = {{u"projectName"_s, 120}, {u"projectDueDate"_s, 90}, {u"projectTotal"_s, 90}};
        QCOMPARE(PersistentColumnSet::fittedToWidth(three, viewWidth, least, widen), fitted);
    }

    // Name (title 40, values 200), due date (40, 80), notes (40, 240, free text).
    void leastWidths_data()
    {
        // The values need 200 + 80 + 240 = 520, so 600 leaves them whole. Below that, free text
        // gives way first: at 400 the notes get 400 - 280 = 120, and at 320 they are down to 40,
        // their title.
        QTest::addColumn<double>("viewWidth");
        QTest::addColumn<QList<bool>>("freeText");
        QTest::addColumn<QList<double>>("least");
        const QList<bool> notes{false, false, true};
        const QList<bool> none{false, false, false};
        QTest::newRow("room for every value") << 600.0 << notes << QList<double>{200, 80, 240};
        QTest::newRow("notes shortened first") << 400.0 << notes << QList<double>{200, 80, 120};
        QTest::newRow("notes at their title") << 320.0 << notes << QList<double>{200, 80, 40};
        // Even with the notes at 40 the columns would need 320, so all three share the width: a
        // third is 80, which is just what the due date needs, and the other two get 80 each.
        QTest::newRow("then the shortest values first") << 240.0 << notes << QList<double>{80, 80, 80};
        // A third of 400 is about 133. The due date needs only 80, which leaves 320, or 160 for
        // each of the others.
        QTest::newRow("no free text: the shortest values first") << 400.0 << none << QList<double>{160, 80, 160};
        QTest::newRow("titles wider than the view") << 100.0 << notes << QList<double>{40, 40, 40};
    }
    void leastWidths()
    {
        QFETCH(double, viewWidth);
        QFETCH(QList<bool>, freeText);
        QFETCH(QList<double>, least);
        QCOMPARE(PersistentColumnSet::leastWidths({40, 40, 40}, {200, 80, 240}, freeText, viewWidth), least);
    }

    void toggle_data()
    {
        QTest::addColumn<PersistentColumns>("visible");
        QTest::addColumn<QString>("column");
        QTest::addColumn<PersistentColumns>("result");
        const PersistentColumns two = {{u"projectName"_s, 150}, {u"projectTotal"_s, 60}};
        QTest::newRow("showing puts it first") << two << u"projectBalance"_s
                                               << PersistentColumns{{u"projectBalance"_s, 70}, {u"projectName"_s, 150}, {u"projectTotal"_s, 60}};
        // The column passed in has its defined width of 120 while the visible one has 150, so the
        // match goes by identifier.
        QTest::newRow("hiding") << two << u"projectName"_s << PersistentColumns{{u"projectTotal"_s, 60}};
        QTest::newRow("hiding the last column") << PersistentColumns{{u"projectName"_s, 150}} << u"projectName"_s << PersistentColumns{};
    }
    void toggle()
    {
        QFETCH(PersistentColumns, visible);
        QFETCH(QString, column);
        QFETCH(PersistentColumns, result);
        // toggle gets the defined column because the visible list has no width for a hidden one. A
        // row's column must be in the defined list, as the iterator is dereferenced directly.
        const auto it = std::find_if(defined.begin(), defined.end(), [&](const PersistentColumn &c) { return c.identifier == column; });
        QCOMPARE(PersistentColumnSet::toggle(visible, *it), result);
    }
};

// A QCoreApplication is enough for lists and variants; a test here that made a widget or pixmap
// would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestPersistentColumnSet)
#include "tst_persistentcolumnset.moc"
