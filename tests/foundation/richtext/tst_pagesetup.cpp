/*
 * Stores a page setup as a dictionary and as bytes, reads both back, and checks that damaged input
 * is refused. The damaged cases start from one valid dictionary and change a single key, so a
 * refusal can only come from that key. The shared setup keeps its state between calls, so the test
 * that changes it also resets it.
 */
#include "foundation/plist/PropertyList.h"
#include "foundation/richtext/PageSetup.h"

#include <QPageSize>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPageSetup : public QObject
{
    Q_OBJECT

private:
    // The paper sides are given upright, 595 by 842 points, although orientation 1 means
    // landscape, so the sheet is 842 across. The keys for vertical centring and for header and
    // footer are absent, which puts their defaults under test.
    static QVariantMap a4Landscape()
    {
        return {
            {u"paperName"_s, u"A4"_s},    {u"paperWidth"_s, 595.0},          {u"paperHeight"_s, 842.0},
            {u"orientation"_s, 1},        {u"leftMargin"_s, 36.0},           {u"rightMargin"_s, 36.0},
            {u"topMargin"_s, 20.0},       {u"bottomMargin"_s, 20.0},         {u"horizontalPagination"_s, 1},
            {u"verticalPagination"_s, 0}, {u"horizontallyCentered"_s, true},
        };
    }

private Q_SLOTS:
    void keepsLayoutAndFlagsThroughItsStoredForms()
    {
        // The four margins differ, so swapped sides would show up in the comparison. The minimum
        // margins are zero and leave all four values as given.
        PageSetup setup(QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40), QPageLayout::Point, QMarginsF()));
        setup.setHorizontalPagination(PageSetup::Pagination::FitToPage);
        setup.setVerticalPagination(PageSetup::Pagination::Clip);
        setup.setVerticallyCentered(true);
        setup.setPrintsHeaderAndFooter(true);

        const std::optional<PageSetup> fromDictionary = PageSetup::fromDictionary(setup.dictionary());
        QVERIFY(fromDictionary);
        QCOMPARE(*fromDictionary, setup);
        QCOMPARE(fromDictionary->pageLayout().pageSize().id(), QPageSize::Legal);

        const std::optional<PageSetup> fromData = PageSetup::fromData(setup.data());
        QVERIFY(fromData);
        QCOMPARE(*fromData, setup);
        QCOMPARE(fromData->pageLayout().margins(QPageLayout::Point), QMarginsF(10, 20, 30, 40));
    }

    void readsAStoredDictionary()
    {
        const std::optional<PageSetup> setup = PageSetup::fromDictionary(a4Landscape());
        QVERIFY(setup);
        QCOMPARE(setup->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(setup->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(setup->horizontalPagination(), PageSetup::Pagination::FitToPage);
        QVERIFY(setup->isHorizontallyCentered());
        QVERIFY(!setup->isVerticallyCentered()); // absent flags take their defaults
        QVERIFY(!setup->printsHeaderAndFooter());
    }

    // An invalid QVariant as the value means that the key is removed; any other value replaces the
    // entry.
    void refusesDamagedDictionaries_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no paper width") << u"paperWidth"_s << QVariant();
        QTest::newRow("paper as text") << u"paperHeight"_s << QVariant(u"842"_s);
        QTest::newRow("negative margin") << u"leftMargin"_s << QVariant(-1.0);
        QTest::newRow("infinite paper") << u"paperWidth"_s << QVariant(qInf());
        QTest::newRow("oversized paper") << u"paperHeight"_s << QVariant(1e9);
        // Left 36 plus right 900 exceeds 842, though each margin is a valid number by itself.
        QTest::newRow("margins wider than paper") << u"rightMargin"_s << QVariant(900.0); // landscape: 842 across
        QTest::newRow("pagination out of range") << u"horizontalPagination"_s << QVariant(3);
        QTest::newRow("orientation out of range") << u"orientation"_s << QVariant(2);
        QTest::newRow("flag as text") << u"verticallyCentered"_s << QVariant(u"yes"_s);
    }

    void refusesDamagedDictionaries()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap dictionary = a4Landscape();
        if (value.isValid())
            dictionary.insert(key, value);
        else
            dictionary.remove(key);
        QString error;
        QVERIFY(!PageSetup::fromDictionary(dictionary, &error));
        QVERIFY(!error.isEmpty());
    }

    void refusesDataThatIsNoPageSetup()
    {
        QVERIFY(!PageSetup::fromData(QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@", 20)));
        // This is a well-formed property list, but its top level is a list and not a dictionary.
        QVERIFY(!PageSetup::fromData(PropertyList::toBinary(QVariantList{1, 2})));
        QVERIFY(!PageSetup::fromData(QByteArray()));
    }

    void sharedSetUpCanBeChangedAndReset()
    {
        PageSetup::shared().setPrintsHeaderAndFooter(true);
        QVERIFY(PageSetup::shared().printsHeaderAndFooter());
        PageSetup::resetShared();
        // The reset must give a value equal to a default-constructed one, whose margins are pinned
        // below: 72 points left and right, 90 top and bottom.
        QCOMPARE(PageSetup::shared(), PageSetup());
        QCOMPARE(PageSetup().pageLayout().margins(QPageLayout::Point), QMarginsF(72, 90, 72, 90));
    }
};

QTEST_GUILESS_MAIN(TestPageSetup)
#include "tst_pagesetup.moc"
