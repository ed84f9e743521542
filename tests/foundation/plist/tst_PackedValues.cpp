/*
 * Checks that PackedWriter and PackedReader carry values through bytes unchanged, with the keyed
 * archiver as the measure of what a value should read back as. A writer collects fields and
 * finish() gives a magic, a table of distinct texts and then the fields; a reader takes them back
 * in the order they were written. Bare fields are not named in the bytes, so both sides must make
 * matching calls in step. Other tests pin the exact bytes, dates under several time zones, and the
 * refusal of malformed bytes. The zone tests change TZ for the whole process until a guard is
 * destroyed.
 */
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QVariant decimal(const char *text)
{
    return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text)));
}

// If bytes are left over or the reader failed, a text with the reason comes back in place of the
// value, and the caller's comparison shows it. One question is enough because damaged() expects
// atEnd() to stay false after a failure.
QVariant packedAndRead(const QVariant &value)
{
    PackedWriter out;
    out.value(value);
    PackedReader in(out.finish());
    const QVariant read = in.value();
    return in.atEnd() ? read : QVariant(u"(failed: %1)"_s.arg(in.error()));
}

QByteArray packedValue(const QVariant &value)
{
    PackedWriter out;
    out.value(value);
    return out.finish();
}

// The zone of the C library and of Qt until the answer goes.
[[nodiscard]] auto inZone(const QByteArray &zone)
{
    const QByteArray former = qgetenv("TZ");
    qputenv("TZ", zone);
    ::tzset();
    // The guard holds its own copy of former because it outlives this call; a null one means TZ
    // was not set at all. A caller must keep the guard in a named variable, or the zone is put
    // back at once.
    return qScopeGuard([former] {
        if (former.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", former);
        ::tzset();
    });
}

} // namespace

class TestPackedValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readBackAsFromAnArchive_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int") << QVariant(-42);
        QTest::newRow("uint") << QVariant(42u);
        QTest::newRow("qint64 extremes") << QVariant(QVariantList{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()});
        QTest::newRow("quint64 beyond qint64") << QVariant(std::numeric_limits<quint64>::max());
        QTest::newRow("float") << QVariant(2.5f);
        QTest::newRow("double") << QVariant(0.1);
        QTest::newRow("bool") << QVariant(QVariantList{true, false});
        // The first text needs UTF-8 sequences of two, three and four bytes. The empty and the
        // null text are both here because they are different values that QString compares as
        // equal.
        QTest::newRow("texts") << QVariant(QVariantList{u"Zoë ☎ 𝄞"_s, u""_s, QString()});
        QTest::newRow("string list") << QVariant(QStringList{u"a"_s, u"b"_s, u"a"_s});
        QTest::newRow("bytes") << QVariant(QByteArray("\0\x01\xff", 3));
        QTest::newRow("dates") << QVariant(QVariantList{QDateTime(QDate(2009, 3, 2), QTime(9, 15, 30, 250)),
                                                        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()), QDateTime()});
        // 1.50 and 0.00 have trailing zeros to keep, and the 34-digit number needs more than 64
        // bits.
        QTest::newRow("decimals") << QVariant(QVariantList{decimal("1.50"), decimal("-0.001"), decimal("0"), decimal("0.00"),
                                                           decimal("1234567890123456789012345678901234"), decimal("1E+130"), decimal("1E-140"),
                                                           QVariant::fromValue(Decimal::notANumber())});
        QTest::newRow("nested") << QVariant(
            QVariantMap{{u"list"_s, QVariantList{QVariantMap{{u"a"_s, 1}}, QVariant()}}, {u"hash"_s, QVariantHash{{u"h"_s, 2.0}}}, {u""_s, u"empty key"_s}});
    }

    // Each value reads back as a keyed archive gives it back: the same types and values.
    void readBackAsFromAnArchive()
    {
        QFETCH(QVariant, value);
        const std::optional<QVariant> archived = KeyedUnarchiver::unarchivedValue(KeyedArchiver::archivedValue(value));
        QVERIFY(archived);
        const QVariant packed = packedAndRead(value);
        // Types are compared on their own because QVariant finds values of different numeric types
        // equal, such as qint64(2) and 2.0.
        QCOMPARE(packed.typeId(), archived->typeId());
        QCOMPARE(packed, *archived);
        // The same again, byte for byte, when archived.
        QCOMPARE(KeyedArchiver::archivedValue(packed), KeyedArchiver::archivedValue(*archived));
    }

    void fieldsRoundTrip()
    {
        PackedWriter out;
        out.count(std::numeric_limits<quint64>::max());
        out.integer(std::numeric_limits<qint64>::min());
        out.real(-0.0);
        out.boolean(true);
        out.text(QString());
        out.text(u""_s);
        out.text(u"twice"_s);
        out.text(u"twice"_s);
        out.date(QDateTime());
        out.decimal(Decimal::fromString(u"-12.340"));
        out.bytes(QByteArray());
        const QByteArray data = out.finish();
        // A text written twice is in the table once.
        QCOMPARE(data.count("twice"), 1);
        PackedReader in(data);
        QCOMPARE(in.count(0), std::numeric_limits<quint64>::max());
        QCOMPARE(in.integer(), std::numeric_limits<qint64>::min());
        // -0.0 equals 0.0, so only the sign bit shows that it survived.
        QVERIFY(std::signbit(in.real()));
        QVERIFY(in.boolean());
        QVERIFY(in.text().isNull());
        const QString empty = in.text();
        QVERIFY(!empty.isNull() && empty.isEmpty());
        QCOMPARE(in.text(), u"twice"_s);
        QCOMPARE(in.text(), u"twice"_s);
        QVERIFY(!in.date().isValid());
        QCOMPARE(in.decimal().toString(), u"-12.340"_s);
        QVERIFY(in.bytes().isEmpty());
        QVERIFY(in.atEnd());
    }

    // The form two builds exchange: the bytes of a fixed answer stay as they were.
    void writtenBytesStay()
    {
        PackedWriter out;
        // 300 is written with the low seven bits first: 44 with the continuation bit gives ac,
        // then 2 gives 02.
        out.count(300);
        // Signed numbers fold the sign into the lowest bit, so -2 becomes 03, and the 7 in the map
        // below becomes 14, or 0e.
        out.integer(-2);
        out.real(1.5);
        out.boolean(false);
        // Texts are numbered from 1 in the table, so both uses of this one are 01 and the null
        // text between them is 00.
        out.text(u"Zoë"_s);
        out.text(QString());
        out.text(u"Zoë"_s);
        // A 01 says that there is a date, then its milliseconds since 1970, 1235985330250, follow
        // folded like other signed numbers to 2471970660500.
        out.date(QDateTime(QDate(2009, 3, 2), QTime(9, 15, 30, 250), QTimeZone::utc()));
        out.decimal(Decimal::fromString(u"-12.340"));
        out.bytes(QByteArray("\0\xff", 2));
        // QVariantMap is ordered by key, so a, b and c enter the table as numbers 2, 3 and 4
        // although b is listed first here. Inside value() a tag byte precedes each value, such as
        // 0b for the map and 0a for the list.
        out.value(QVariantMap{{u"b"_s, QVariantList{true, 7, u"Zoë"_s}}, {u"a"_s, QVariant()}, {u"c"_s, decimal("0.5")}});
        QCOMPARE(
            out.finish().toHex(),
            QByteArray("4a504b3104045a6fc3ab016101620163ac0203000000000000f83f000100010194c1bbe7f8470305b460000200ff0b030200030a0302030e0601040902010500"));
    }

    // A wall clock met again is the instant it was only in its own zone and daylight state:
    // both passes of an hour the clock goes through twice, and the same clock elsewhere.
    void datesWrittenAgain()
    {
        const auto restore = inZone("Europe/Berlin");
        // 02:30 of the night summer time ends, first in summer time and then in winter time.
        const QDateTime firstPass
            = QDateTime::fromMSecsSinceEpoch(QDateTime(QDate(2024, 10, 27), QTime(0, 30), QTimeZone::utc()).toMSecsSinceEpoch(), Qt::LocalTime);
        const QDateTime secondPass = firstPass.addSecs(3600);
        QCOMPARE(firstPass.time(), secondPass.time());
        const QDateTime utc(firstPass.date(), firstPass.time(), QTimeZone::utc());
        // The same clock reading three hours ahead of UTC is 23:30 UTC on the day before. The four
        // dates share one wall clock and are four instants: the two passes are 00:30 and 01:30
        // UTC.
        const QDateTime ahead(firstPass.date(), firstPass.time(), QTimeZone(3 * 3600));
        // The second half repeats the dates in another order, so an instant wrongly kept from an
        // earlier date with the same clock reading would show.
        const QList<QDateTime> dates{firstPass, secondPass, utc, ahead, secondPass, firstPass, ahead, utc};
        PackedWriter out;
        for (const QDateTime &date : dates)
            out.date(date);
        for (const QDateTime &date : dates)
            out.value(date);
        PackedReader in(out.finish());
        for (const QDateTime &date : dates)
            QCOMPARE(in.date().toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
        for (const QDateTime &date : dates)
            QCOMPARE(in.value().toDateTime().toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
        QVERIFY(in.atEnd());
    }

    // A local time reads back as the instant the C library gives it, in whichever zone is
    // set when it is written: on both clock-change days, around and in the hours a change
    // skips or repeats, with a half-hour change, and outside the years a zone lists its
    // changes for.
    void localTimesAsTheirInstants_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        const QByteArray berlin("Europe/Berlin");
        const QByteArray newYork("America/New_York");
        QTest::newRow("Berlin, a summer afternoon") << berlin << QDate(2024, 6, 15) << QTime(13, 45, 30, 250);
        QTest::newRow("Berlin, before spring's change") << berlin << QDate(2024, 3, 31) << QTime(1, 59, 59, 999);
        QTest::newRow("Berlin, the hour spring skips") << berlin << QDate(2024, 3, 31) << QTime(2, 30);
        QTest::newRow("Berlin, after spring's change") << berlin << QDate(2024, 3, 31) << QTime(3, 0);
        QTest::newRow("Berlin, the hour autumn repeats") << berlin << QDate(2024, 10, 27) << QTime(2, 30);
        QTest::newRow("Berlin, after autumn's change") << berlin << QDate(2024, 10, 27) << QTime(3, 0, 0, 1);
        QTest::newRow("New York, the hour spring skips") << newYork << QDate(2024, 3, 10) << QTime(2, 30);
        QTest::newRow("New York, the hour autumn repeats") << newYork << QDate(2024, 11, 3) << QTime(1, 30);
        // Lord Howe moves its clock by 30 minutes: 02:00 goes back to 01:30, so 01:45 comes twice.
        QTest::newRow("Lord Howe, the half hour repeated") << QByteArray("Australia/Lord_Howe") << QDate(2024, 4, 7) << QTime(1, 45);
        QTest::newRow("Berlin, 1960") << berlin << QDate(1960, 6, 1) << QTime(12, 0);
        QTest::newRow("New York, 2040") << newYork << QDate(2040, 7, 1) << QTime(12, 0);
        QTest::newRow("a zone given as a rule") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QDate(2024, 7, 1) << QTime(8, 0);
    }

    void localTimesAsTheirInstants()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        const auto restore = inZone(zone);
        // Made after the zone is set, so that Qt works out its instant in that zone. In a repeated
        // hour, the pass Qt picks is the one both reads must match.
        const QDateTime local(day, time, Qt::LocalTime);
        PackedWriter out;
        out.date(local);
        out.value(local);
        PackedReader in(out.finish());
        // Qt holds a wall clock the zone skips as no date, and so does the answer.
        const QDateTime date = in.date();
        const QDateTime value = in.value().toDateTime();
        QVERIFY(in.atEnd());
        QCOMPARE(date.isValid(), local.isValid());
        QCOMPARE(value.isValid(), local.isValid());
        if (local.isValid()) {
            QCOMPARE(date.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
            QCOMPARE(value.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
        }
    }

    // A peer's map keys in any order, one of them twice, read as a map of the last of each.
    void mapKeysInAnyOrder()
    {
        // The table holds b as 1 and a as 2. The entries then say b = 1, a = 2, b = 3, with the
        // numbers folded to 02, 04 and 06. The literal is split because a letter a or b straight
        // after a hex escape would be read as part of it.
        PackedReader in(QByteArray("JPK1\x02\x01"
                                   "b\x01"
                                   "a\x0b\x03\x01\x03\x02\x02\x03\x04\x01\x03\x06",
                                   20));
        QCOMPARE(in.value(), QVariant(QVariantMap{{u"a"_s, qint64(2)}, {u"b"_s, qint64(3)}}));
        QVERIFY(in.atEnd());
    }

    // One unsupported value marks the whole writer as failed: finish() then gives no bytes at all,
    // and its error names the type.
    void unpackable()
    {
        PackedWriter out;
        out.value(QVariant::fromValue(QPoint(1, 2)));
        QVERIFY(out.hasError());
        QString error;
        QVERIFY(out.finish(&error).isEmpty());
        QVERIFY(error.contains(u"QPoint"_s));
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray list = packedValue(QVariantList{1, u"a"_s});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another magic") << QByteArray("JPK2\x00\x00", 6);
        QTest::newRow("no value") << QByteArray("JPK1\x00", 5);
        QTest::newRow("unknown tag") << QByteArray("JPK1\x00\x7f", 6);
        // The five count bytes say 4294967295 items and nothing follows them, so a reader that
        // reserved room by the count would ask for far too much.
        QTest::newRow("a list longer than the bytes") << QByteArray("JPK1\x00\x0a\xff\xff\xff\xff\x0f", 11);
        QTest::newRow("a map longer than the bytes") << QByteArray("JPK1\x00\x0b\x03\x00", 8);
        QTest::newRow("a map key that is null") << QByteArray("JPK1\x00\x0b\x01\x00\x00", 9);
        QTest::newRow("a text value without its text") << QByteArray("JPK1\x00\x06\x00", 7);
        QTest::newRow("a text number beyond the table") << QByteArray("JPK1\x01\x01x\x06\x02", 9);
        QTest::newRow("a real cut short") << QByteArray("JPK1\x00\x05\x00\x00\x00", 8);
        // Tag 04 is for numbers above the qint64 range. A 5 under it is refused, since 5 has its
        // form under tag 03.
        QTest::newRow("an unsigned number within the signed range") << QByteArray("JPK1\x00\x04\x05", 7);
        QTest::newRow("a date beyond the archive's") << QByteArray("JPK1\x00\x08\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 14);
        QTest::newRow("a decimal of no digits") << QByteArray("JPK1\x00\x09\x02\x00\x00\x00", 10);
        // The bytes ff 03 are 511, which unfolds to an exponent of -256.
        QTest::newRow("a decimal beyond the archive's exponent") << QByteArray("JPK1\x00\x09\x02\xff\x03\x01\x00", 11);
        QTest::newRow("a decimal of an unknown kind") << QByteArray("JPK1\x00\x09\x07", 7);
        QTest::newRow("lists nested too deeply") << QByteArray("JPK1\x00", 5) + QByteArray(PackedReader::MaxDepth + 1, '\x0a').replace("\x0a", "\x0a\x01")
                + '\x00';
        QTest::newRow("a list cut short") << list.left(list.size() - 1);
    }

    // A peer's bytes that are no whole value are refused with a reason, and nothing beyond
    // what the bytes can hold is made room for.
    void damaged()
    {
        QFETCH(QByteArray, data);
        PackedReader in(data);
        const QVariant value = in.value();
        // The row without a value has no bytes left over, and atEnd() must still say no because
        // the read failed.
        QVERIFY(!in.atEnd());
        QVERIFY(in.hasError());
        QVERIFY(!value.isValid());
        // Failed, it stays failed.
        QCOMPARE(in.integer(), qint64(0));
        QVERIFY(in.text().isNull());
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included after the definition.
QTEST_GUILESS_MAIN(TestPackedValues)
#include "tst_PackedValues.moc"
