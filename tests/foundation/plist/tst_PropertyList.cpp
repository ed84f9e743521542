/*
 * Tests reading and writing property lists as XML and as binary, against the code's own reader,
 * Python's plistlib and libplist. Many tests turn a QVariant into bytes or a file with
 * PropertyList and read it back; others feed it malformed input or make a save fail and look at
 * the file left behind. A further group drives PropertyListXml::Writer piece by piece, where
 * stretches of an earlier list are noted by place and length and joined in by the test. An fsync
 * defined here records synced folders in a global list, which a test clears before the save it
 * watches.
 */
#include "foundation/plist/PropertyList.h"
#include "foundation/plist/PropertyListXml.h"
#include "tests/foundation/PythonScript.h"
#include "tests/foundation/UnlistableFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <plist/plist.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The inodes of the folders synced since the list was last cleared.
QList<ino_t> g_syncedFolders;
} // namespace

// The system's own, noting each folder it syncs.
extern "C" int fsync(int fd)
{
    // Defined in the test program, this function takes the place of the C library's for code that
    // looks the name up at load time, so a folder sync made during a save comes through here. The
    // braces zero the struct before fstat fills it.
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        g_syncedFolders.append(info.st_ino);
    // Goes to the kernel by number, because calling fsync() here would call this function again
    // without end.
    return int(::syscall(SYS_fsync, fd));
}

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// A dictionary holding every kind of value, including the awkward ranges.
QVariantMap sample()
{
    // Integers are qint64, or quint64 beyond its range, the types the reader hands back. The dates
    // lie on both sides of 1970 and past what 32-bit seconds reach. The data begins with a zero
    // byte, so its length has to be given.
    return {
        {u"string"_s, u"héllo wörld ✓"_s},
        {u"empty"_s, QString()},
        {u"int"_s, qint64(-42)},
        {u"int64min"_s, std::numeric_limits<qint64>::min()},
        {u"uint64max"_s, std::numeric_limits<quint64>::max()},
        {u"real"_s, 0.1},
        {u"yes"_s, true},
        {u"no"_s, false},
        {u"zero"_s, qint64(0)},
        {u"data"_s, QByteArray("\x00\x01\xfe\xff", 4)},
        {u"date"_s, utc(2024, 2, 29, 13, 45, 30)},
        {u"old"_s, utc(1900, 1, 1, 0, 0, 0)},
        {u"far"_s, utc(2150, 6, 1, 12, 0, 0)},
        {u"list"_s, QVariantList{qint64(1), u"two"_s, QVariantList{}, QVariantMap{}}},
        {u"nested"_s, QVariantMap{{u"a"_s, QVariantMap{{u"b"_s, true}}}}},
    };
}

// Prints a plist the way the tests spell values, so both sides compare as text.
const QString kDescribe = uR"(
import plistlib, sys, datetime
def d(v):
    if isinstance(v, bool): return 'bool:%s' % v
    if isinstance(v, int): return 'int:%d' % v
    if isinstance(v, float): return 'real:%r' % v
    if isinstance(v, str): return 'str:' + v
    if isinstance(v, bytes): return 'data:' + v.hex()
    if isinstance(v, datetime.datetime): return 'date:' + v.isoformat()
    if isinstance(v, plistlib.UID): return 'uid:%d' % v.data
    if isinstance(v, list): return '[' + ','.join(d(x) for x in v) + ']'
    if isinstance(v, dict): return '{' + ','.join(k + '=' + d(v[k]) for k in sorted(v)) + '}'
    return '?'
sys.stdout.buffer.write(d(plistlib.load(open(sys.argv[1], 'rb'))).encode())
)"_s;

using WriteSteps = std::function<void(PropertyListXml::Writer &)>;

// An earlier list, an array of two items, and where each item's bytes lie in it: stretches
// a later writer takes.
struct EarlierList
{
    QByteArray bytes;
    // Offset and length of each item in bytes, the two numbers appendStretch() takes.
    std::pair<qsizetype, qsizetype> items[2];
};

const EarlierList &earlierList()
{
    static const EarlierList earlier = [] {
        EarlierList made;
        PropertyListXml::Writer writer;
        writer.beginArray();
        made.items[0].first = writer.itemStart();
        writer.value(sample());
        // The start of the second item is also the end of the first. With starts at 100 and 250
        // and a size of 280 after the second, the pairs would be (100, 150) and (250, 30).
        made.items[1].first = writer.itemStart();
        made.items[0].second = made.items[1].first - made.items[0].first;
        writer.string(u"second"_s);
        // Measured before endArray(), so that the closing tag is not part of the stretch.
        made.items[1].second = writer.size() - made.items[1].first;
        writer.endArray();
        made.bytes = writer.finish().value_or(QByteArray());
        return made;
    }();
    return earlier;
}

// The writer is given numbers and no bytes; whoever takes its output has to put the real bytes in,
// as joined() does.
void appendEarlierItem(PropertyListXml::Writer &writer, int item)
{
    writer.appendStretch(earlierList().items[item].first, earlierList().items[item].second);
}

// The writer's own bytes with the earlier list's stretches put in their places.
QByteArray joined(const QByteArray &own, const std::vector<PropertyListXml::Writer::Stretch> &stretches)
{
    // A stretch's at counts in the writer's own bytes, not in the joined result, and the loop
    // needs the stretches in rising order. Own bytes ABCD with the stretch xy at 2 give ABxyCD; a
    // second stretch also at 2 adds an empty piece of own bytes and then itself.
    QByteArray whole;
    qsizetype from = 0;
    for (const PropertyListXml::Writer::Stretch &stretch : stretches) {
        whole += own.mid(from, stretch.at - from) + earlierList().bytes.mid(stretch.offset, stretch.length);
        from = stretch.at;
    }
    return whole + own.mid(from);
}

} // namespace

// QTest stores column values by meta type. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace and before the first use as a column.
Q_DECLARE_METATYPE(WriteSteps)

class tst_PropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void typesStayApart();
    void binaryStoresEqualValuesOnce_data();
    void binaryStoresEqualValuesOnce();
    void subsecondDatesSurviveBinary();
    void pythonReadsWhatWeWrite_data();
    void pythonReadsWhatWeWrite();
    void weReadWhatPythonWrites_data();
    void weReadWhatPythonWrites();
    void damagedInputIsAnError_data();
    void damagedInputIsAnError();
    void everyTruncationIsAnError();
    void unsupportedValuesAreRefused_data();
    void unsupportedValuesAreRefused();
    void failedWriteKeepsTheOldFile();
    void aWriteTheDiskCutsShortKeepsTheOldFile();
    void writesIntoAFolderItCannotList();
    void syncsTheFolderAtTheEndOfALinkChain();
    void xmlReadsEveryForm_data();
    void xmlReadsEveryForm();
    void malformedXmlIsAnError_data();
    void malformedXmlIsAnError();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
    void writersRefuseWhatReadersRefuse_data();
    void writersRefuseWhatReadersRefuse();
    void ownFilesHaveNoSizeLimit();
    void libplistAgrees_data();
    void libplistAgrees();
    void settingsFormatKeepsTypes();
    void writerInPiecesWritesTheWhole_data();
    void writerInPiecesWritesTheWhole();
    void writerInPiecesRefusesMisuse_data();
    void writerInPiecesRefusesMisuse();
};

void tst_PropertyList::roundTrip_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("xml") << false;
    QTest::newRow("binary") << true;
}

void tst_PropertyList::roundTrip()
{
    QFETCH(bool, binary);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sample.plist"_s);
    QString error;
    QVERIFY2(PropertyList::writeFile(path, sample(), binary ? PropertyList::Format::Binary : PropertyList::Format::Xml, &error), qPrintable(error));
    // The format was told to the writer only; readFile() has to find it from the bytes.
    const auto back = PropertyList::readFile(path, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->toMap(), sample());
}

void tst_PropertyList::typesStayApart()
{
    // In the binary form equal values share one object, so true, 1 and 1.0 must not be taken for
    // one another there.
    const QVariantList values{true, qint64(1), 1.0, std::numeric_limits<quint64>::max(), qint64(-1)};
    const QList<int> types{QMetaType::Bool, QMetaType::LongLong, QMetaType::Double, QMetaType::ULongLong, QMetaType::LongLong};
    for (const QByteArray &bytes : {PropertyList::toXml(values), PropertyList::toBinary(values)}) {
        const auto back = PropertyList::fromData(bytes);
        QVERIFY(back);
        const QVariantList list = back->toList();
        QCOMPARE(list.size(), types.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The type is asked for on its own because QVariant finds qint64(1) and 1.0 equal.
            QCOMPARE(list.at(i).typeId(), types.at(i));
            QCOMPARE(list.at(i), values.at(i));
        }
    }
}

// Thousands of values, each written three times: each distinct one is one object, however
// large the table of written values has grown, and every item reads back as itself.
void tst_PropertyList::binaryStoresEqualValuesOnce_data()
{
    constexpr int Distinct = 2500;
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("distinct");
    QVariantList texts;
    QVariantList references;
    for (int i = 0; i < 3 * Distinct; ++i) {
        // Items 0, 2500 and 5000 are the same value, so the repeats are far apart and the table
        // has grown in between.
        const int n = i % Distinct;
        // Odd numbers get an é, so the texts are split between the ASCII and the UTF-16 string
        // objects of the binary form.
        texts.append(n % 2 ? QVariant(u"v\u00e9%1"_s.arg(n)) : QVariant(u"v%1"_s.arg(n)));
        // Small references are found by number, large ones by their bytes.
        references.append(QVariant::fromValue(PlistUid{n % 5 ? quint64(n) : (quint64(1) << 40) + quint64(n)}));
    }
    QTest::newRow("texts") << texts << Distinct;
    QTest::newRow("references") << references << Distinct;
}

void tst_PropertyList::binaryStoresEqualValuesOnce()
{
    QFETCH(QVariantList, values);
    QFETCH(int, distinct);
    const QByteArray bytes = PropertyList::toBinary(values);
    // The binary form ends in a 32-byte trailer. Its last 24 bytes are three big-endian 64-bit
    // numbers, and the first of them is the object count.
    const quint64 objects = qFromBigEndian<quint64>(bytes.constData() + bytes.size() - 24);
    // The array itself is one object too, which makes 2501 for 7500 items.
    QCOMPARE(objects, quint64(1 + distinct));
    const auto back = PropertyList::fromData(bytes);
    QVERIFY(back);
    QCOMPARE(back->toList(), values);
}

void tst_PropertyList::subsecondDatesSurviveBinary()
{
    // Binary dates are doubles counting seconds from the start of 2001, where .001 or .999 has no
    // exact form. The reader has to round to the millisecond, as cutting off could give one less.
    const QVariantList dates{utc(2024, 2, 29, 13, 45, 30, 250), utc(1969, 12, 31, 23, 59, 59, 1), utc(2150, 6, 1, 12, 0, 0, 999)};
    const auto back = PropertyList::fromData(PropertyList::toBinary(dates));
    QVERIFY(back);
    QCOMPARE(back->toList(), dates);
}

void tst_PropertyList::pythonReadsWhatWeWrite_data()
{
    roundTrip_data();
}

void tst_PropertyList::pythonReadsWhatWeWrite()
{
    QFETCH(bool, binary);
    if (PythonScript::executable().isEmpty())
        QSKIP("python3 is not installed");
    QVariantMap value{
        {u"s"_s, u"héllo"_s},
        {u"i"_s, qint64(-42)},
        {u"big"_s, std::numeric_limits<quint64>::max()},
        {u"r"_s, 0.1},
        {u"t"_s, true},
        {u"b"_s, QByteArray("\x00\xff", 2)},
        {u"d"_s, utc(2024, 2, 29, 13, 45, 30, binary ? 250 : 0)},
        {u"old"_s, utc(1900, 1, 1, 0, 0, 0)},
        {u"a"_s, QVariantList{qint64(1), u"x"_s}},
    };
    // Keys stand in sorted order because the script sorts them. %2 closes the text since u, the
    // key it may add, sorts last.
    QString expected = u"{a=[int:1,str:x],b=data:00ff,big=int:18446744073709551615,"
                       "d=date:2024-02-29T13:45:30%1,i=int:-42,old=date:1900-01-01T00:00:00,"
                       "r=real:0.1,s=str:héllo,t=bool:True%2}"_s;
    // Two things are tested in binary alone: plistlib has no UID in its XML form, and its XML
    // dates hold whole seconds. isoformat() prints six digits, so 250 milliseconds are .250000.
    if (binary) {
        value.insert(u"u"_s, QVariant::fromValue(PlistUid{7}));
        expected = expected.arg(u".250000"_s, u",u=uid:7"_s);
    } else {
        expected = expected.arg(QString(), QString());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ours.plist"_s);
    QVERIFY(PropertyList::writeFile(path, value, binary ? PropertyList::Format::Binary : PropertyList::Format::Xml));
    QCOMPARE(QString::fromUtf8(PythonScript::run(kDescribe, {path})), expected);
}

void tst_PropertyList::weReadWhatPythonWrites_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xml") << u"FMT_XML"_s;
    QTest::newRow("binary") << u"FMT_BINARY"_s;
}

void tst_PropertyList::weReadWhatPythonWrites()
{
    QFETCH(QString, format);
    if (PythonScript::executable().isEmpty())
        QSKIP("python3 is not installed");
    const bool binary = format == u"FMT_BINARY"_s;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"theirs.plist"_s);
    // %1 stands for the microseconds of the date, so 250000 in Python is 250 milliseconds in the
    // expected map below. The UID is 300, which takes more than one byte.
    const QString script = uR"(
import plistlib, sys, datetime
v = {'s': 'héllo', 'i': -42, 'big': 2**64 - 1, 'r': 0.1, 't': True, 'f': False,
     'b': b'\x00\xff', 'd': datetime.datetime(2024, 2, 29, 13, 45, 30, %1),
     'old': datetime.datetime(1900, 1, 1), 'a': [1, 'x', []], 'e': {}}
if sys.argv[2] == 'FMT_BINARY': v['u'] = plistlib.UID(300)
plistlib.dump(v, open(sys.argv[1], 'wb'), fmt=getattr(plistlib, sys.argv[2]))
)"_s.arg(binary ? u"250000"_s : u"0"_s);
    PythonScript::run(script, {path, format});
    QString error;
    const auto back = PropertyList::readFile(path, &error);
    QVERIFY2(back, qPrintable(error));
    QVariantMap expected{
        {u"s"_s, u"héllo"_s},
        {u"i"_s, qint64(-42)},
        {u"big"_s, std::numeric_limits<quint64>::max()},
        {u"r"_s, 0.1},
        {u"t"_s, true},
        {u"f"_s, false},
        {u"b"_s, QByteArray("\x00\xff", 2)},
        {u"d"_s, utc(2024, 2, 29, 13, 45, 30, binary ? 250 : 0)},
        {u"old"_s, utc(1900, 1, 1, 0, 0, 0)},
        {u"a"_s, QVariantList{qint64(1), u"x"_s, QVariantList{}}},
        {u"e"_s, QVariantMap{}},
    };
    if (binary)
        expected.insert(u"u"_s, QVariant::fromValue(PlistUid{300}));
    QCOMPARE(back->toMap(), expected);
}

void tst_PropertyList::damagedInputIsAnError_data()
{
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a property list at all");
    QTest::newRow("unclosed xml") << QByteArray("<plist><dict><key>a</key><string>b</string>");
    // The length is given because the literal would otherwise end at its zero byte: 15 bytes of
    // opening tags, 3 of text and 17 of closing tags.
    QTest::newRow("xml string with nul") << QByteArray("<plist><string>a\0b</string></plist>", 35);
    QTest::newRow("bad magic tail") << QByteArray("bplist00");

    QByteArray deep;
    // 300 levels are more than the 256 that xmlReadsEveryForm_data() has read.
    for (int i = 0; i < 300; ++i)
        deep += "<array>";
    QTest::newRow("xml nested too deeply") << (QByteArray("<plist>") + deep);

    // Binary lists are made by hand: objects, offset table, trailer.
    const auto binary = [](const QByteArray &objects, const QByteArray &offsets, int count, int root) -> QByteArray {
        // The trailer's numbers are big-endian, so the small values used here go in the last byte
        // of each: object count at 15, root object at 23, offset table start at 31. Bytes 6 and 7
        // give offsets and references one byte each. Objects begin at 8, right after the magic,
        // which is why the first offset in most rows is 08.
        QByteArray trailer(32, 0);
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = char(count);
        trailer[23] = char(root);
        trailer[31] = char(8 + objects.size());
        return QByteArray("bplist00") + objects + offsets + trailer;
    };
    // An array holding itself.
    QTest::newRow("binary cycle") << binary(QByteArray("\xa1\x00", 2), QByteArray("\x08", 1), 1, 0);
    // An array referring to object 5 of 1.
    QTest::newRow("binary missing ref") << binary(QByteArray("\xa1\x05", 2), QByteArray("\x08", 1), 1, 0);
    // An offset pointing into the trailer.
    QTest::newRow("binary bad offset") << binary(QByteArray("\x09", 1), QByteArray("\x30", 1), 1, 0);
    // A string claiming more bytes than the file holds.
    QTest::newRow("binary long string") << binary(QByteArray("\x5f\x10\x7f"
                                                             "abc",
                                                             6),
                                                  QByteArray("\x08", 1), 1, 0);

    // Strings with a NUL character, which no property list can be written with.
    QTest::newRow("binary ascii string with nul") << binary(QByteArray("\x53"
                                                                       "a\0b",
                                                                       4),
                                                            QByteArray("\x08", 1), 1, 0);
    // Marker 62 is a UTF-16 string of two units, here 0061 and 0000. The literal is split so that
    // the letter a is not read as part of the hex escape.
    QTest::newRow("binary utf-16 string with nul") << binary(QByteArray("\x62\x00"
                                                                        "a\x00\x00",
                                                                        5),
                                                             QByteArray("\x08", 1), 1, 0);

    // A dictionary whose key is the number 5.
    QTest::newRow("binary number key") << binary(QByteArray("\xd1\x01\x02\x10\x05\x10\x06", 7), QByteArray("\x08\x0b\x0d", 3), 3, 0);
    // No kind of object has a marker in the e0 range.
    QTest::newRow("binary unknown marker") << binary(QByteArray("\xe0", 1), QByteArray("\x08", 1), 1, 0);
    // An integer wider than 64 bits.
    QTest::newRow("binary 128-bit integer") << binary(QByteArray("\x14\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17),
                                                      QByteArray("\x08", 1), 1, 0);

    // Forty arrays each holding the next one twice: tiny on disk, 2^40 nodes expanded.
    QByteArray objects;
    QByteArray offsets;
    // Array i takes three bytes at offset 8 + 3 * i and names object i + 1 twice. The last offset,
    // for object 40, is 128, which still fits the one byte an offset has.
    for (int i = 0; i < 40; ++i) {
        offsets += char(8 + objects.size());
        objects += '\xa2';
        objects += char(i + 1);
        objects += char(i + 1);
    }
    offsets += char(8 + objects.size());
    objects += '\x09';
    QByteArray bomb = QByteArray("bplist00") + objects + offsets;
    QByteArray trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = 1;
    // Forty arrays and the true that ends the chain. The root stays 0, the outermost array, and
    // the offset table starts at 8 + 121 = 129.
    trailer[15] = 41;
    trailer[31] = char(8 + objects.size());
    QTest::newRow("binary shared-reference bomb") << (bomb + trailer);
}

void tst_PropertyList::damagedInputIsAnError()
{
    QFETCH(QByteArray, data);
    QString error;
    PropertyList::Limits limits;
    // The bomb lists 41 objects, far below this cap, so the cap stops it only if a value counts
    // each time it is referred to and not once per object.
    limits.maxObjects = 1'000'000;
    QVERIFY(!PropertyList::fromData(data, &error, limits));
    QVERIFY(!error.isEmpty());
}

void tst_PropertyList::everyTruncationIsAnError()
{
    for (const QByteArray &whole : {PropertyList::toBinary(sample()), PropertyList::toXml(sample())}) {
        QVERIFY(PropertyList::fromData(whole));
        // Cutting at any point must fail whole, never yield a partial dictionary.
        for (qsizetype cut = 0; cut < whole.size(); cut += 7) {
            const auto back = PropertyList::fromData(whole.left(cut));
            // A cut that loses nothing of the value, such as the line end after </plist>, may
            // still read; the result then has to be the whole dictionary.
            if (back)
                QCOMPARE(back->toMap(), sample());
        }
    }
}

void tst_PropertyList::unsupportedValuesAreRefused_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("point") << QVariant(QPoint(1, 2));
    QTest::newRow("nested null") << QVariant(QVariantMap{{u"a"_s, QVariantList{QVariant()}}});
    QTest::newRow("invalid date") << QVariant(QDateTime());
    // The _s literal takes its length from the compiler, so the zero character stays in the
    // string.
    QTest::newRow("nul in string") << QVariant(QString(u"a\0b"_s));
}

void tst_PropertyList::unsupportedValuesAreRefused()
{
    QFETCH(QVariant, value);
    QString error;
    QVERIFY(PropertyList::toXml(value, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // Cleared so that the message from the XML writer cannot pass for one from the binary writer.
    error.clear();
    QVERIFY(PropertyList::toBinary(value, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

// A disk that takes only part of the bytes (full, or over a size limit, as here) fails the
// write and leaves the old file whole.
void tst_PropertyList::aWriteTheDiskCutsShortKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kept.plist"_s);
    QVERIFY(PropertyList::writeFile(path, sample(), PropertyList::Format::Xml));
    const auto bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, as an ordinary process could not raise the hard one again.
    // 1024 bytes are too few for the 8192 characters written below.
    small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // The result is kept and checked after the limit and the signal are back: QVERIFY leaves the
    // function on failure and would skip both.
    const bool written = PropertyList::writeFile(path, QVariantMap{{u"text"_s, QString(8192, u'x')}}, PropertyList::Format::Xml, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    QVERIFY(!written);
    // The cause, which Qt leaves as "Unknown error" for a write cut short.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
    QCOMPARE(bytes(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"kept.plist"_s});
}

void tst_PropertyList::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kept.plist"_s);
    QVERIFY(PropertyList::writeFile(path, sample(), PropertyList::Format::Xml));
    QString error;
    QVERIFY(!PropertyList::writeFile(path, QVariantList{QPoint()}, PropertyList::Format::Xml, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(PropertyList::readFile(path)->toMap(), sample());
    QVERIFY(!PropertyList::writeFile(dir.filePath(u"missing/x.plist"_s), sample(), PropertyList::Format::Xml, &error));
}

// The folder's sync needs the folder opened: one the writer may enter but not list still
// takes the file.
void tst_PropertyList::writesIntoAFolderItCannotList()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"drop"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/kept.plist"_s;
    {
        const UnlistableFolder unlistable(folder);
        // A process that lists the folder all the same cannot show the case, so the test is
        // skipped rather than passed.
        if (!unlistable.holds())
            QSKIP("this process lists every folder");
        QString error;
        QVERIFY2(PropertyList::writeFile(path, sample(), PropertyList::Format::Binary, &error), qPrintable(error));
    }
    QCOMPARE(PropertyList::readFile(path)->toMap(), sample());
}

// The save renames into the folder of the chain's last target: that folder is synced,
// not the one a single step of the chain leads to.
void tst_PropertyList::syncsTheFolderAtTheEndOfALinkChain()
{
    QTemporaryDir dir;
    for (const char *folder : {"real", "hop", "top"})
        QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    // top/first.plist leads to hop/next.plist and that to real/kept.plist, which does not exist
    // yet: the links dangle until the save makes the file.
    QVERIFY(QFile::link(dir.filePath(u"real/kept.plist"_s), dir.filePath(u"hop/next.plist"_s)));
    QVERIFY(QFile::link(dir.filePath(u"hop/next.plist"_s), dir.filePath(u"top/first.plist"_s)));
    struct stat real
    {
    };
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"real"_s)).constData(), &real), 0);

    g_syncedFolders.clear();
    QString error;
    QVERIFY2(PropertyList::writeFile(dir.filePath(u"top/first.plist"_s), sample(), PropertyList::Format::Binary, &error), qPrintable(error));
    // One entry means one sync: neither hop nor top may be in the list, and real only once. The
    // list was cleared just before the save because earlier tests in this process sync folders of
    // their own.
    QCOMPARE(g_syncedFolders, QList<ino_t>{real.st_ino});
    QCOMPARE(PropertyList::readFile(dir.filePath(u"real/kept.plist"_s))->toMap(), sample());
}

void tst_PropertyList::xmlReadsEveryForm_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("entities") << "<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</string>"_ba << QVariant(u"<a> & \"b\" 'c'"_s);
    // &#13; has to survive as a carriage return, and &#x1F600; becomes two UTF-16 units.
    QTest::newRow("character references") << "<string>&#233;&#x2713;&#x1F600;&#13;</string>"_ba << QVariant(u"é✓\U0001F600\r"_s);
    // Inside CDATA the markup and &amp; are plain characters, the comment vanishes, and the pieces
    // on both sides join into one string.
    QTest::newRow("CDATA and comment") << "<string>a<![CDATA[<b>&amp;]]><!-- gone -->c</string>"_ba << QVariant(u"a<b>&amp;c"_s);
    QTest::newRow("whitespace kept") << "<string>  two\n lines\t</string>"_ba << QVariant(u"  two\n lines\t"_s);
    QTest::newRow("empty string") << "<string/>"_ba << QVariant(u""_s);
    QTest::newRow("largest negative") << "<integer>-9223372036854775808</integer>"_ba << QVariant(std::numeric_limits<qint64>::min());
    // 2^63 is the first integer that comes back as quint64.
    QTest::newRow("beyond signed") << "<integer>9223372036854775808</integer>"_ba << QVariant(quint64(1) << 63);
    // Integers too large or too small give the nearest end of the range and no error, unlike an
    // integer with letters after it, which malformedXmlIsAnError_data() has refused.
    QTest::newRow("beyond 64 bits saturates") << "<integer>85111111111111111111111</integer>"_ba << QVariant(std::numeric_limits<quint64>::max());
    QTest::newRow("below 64 bits saturates") << "<integer>-9223372036854775809</integer>"_ba << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("hex and spaces") << "<integer> 0x1F </integer>"_ba << QVariant(qint64(31));
    QTest::newRow("real exponent") << "<real>-1.5e+300</real>"_ba << QVariant(-1.5e300);
    QTest::newRow("real subnormal") << "<real>5e-324</real>"_ba << QVariant(5e-324);
    QTest::newRow("real overflow") << "<real>1e400</real>"_ba << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("real integer") << "<real>+10</real>"_ba << QVariant(10.0);
    QTest::newRow("date") << "<date>2024-02-29T13:45:30Z</date>"_ba << QVariant(utc(2024, 2, 29, 13, 45, 30));
    QTest::newRow("date before 1970") << "<date>1601-01-01T00:00:01Z</date>"_ba << QVariant(utc(1601, 1, 1, 0, 0, 1));
    // The digits are a fraction: .25 is 250 milliseconds and not 25.
    QTest::newRow("date with fraction") << "<date>2024-02-29T13:45:30.25Z</date>"_ba << QVariant(utc(2024, 2, 29, 13, 45, 30, 250));
    QTest::newRow("date day only") << "<date>2024-02-29Z</date>"_ba << QVariant(utc(2024, 2, 29, 0, 0, 0));
    // AAH+ holds 00 01 fe and /w== holds ff; the line ends and tabs around them do not count.
    QTest::newRow("data over lines") << "<data>\n\tAAH+\n\t/w==\n</data>"_ba << QVariant(QByteArray("\x00\x01\xfe\xff", 4));
    QTest::newRow("empty data") << "<data></data>"_ba << QVariant(QByteArray());
    QTest::newRow("booleans") << "<array><true/><false></false></array>"_ba << QVariant(QVariantList{true, false});
    QTest::newRow("empty containers") << "<array><dict/><array/><dict></dict></array>"_ba
                                      << QVariant(QVariantList{QVariantMap(), QVariantList(), QVariantMap()});
    QTest::newRow("keys out of order") << "<dict><key>b</key><integer>1</integer><key>a&amp;</key><string>x</string></dict>"_ba
                                       << QVariant(QVariantMap{{u"b"_s, qint64(1)}, {u"a&"_s, u"x"_s}});
    QTest::newRow("repeated key keeps the last") << "<dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer>2</integer></dict>"_ba
                                                 << QVariant(QVariantMap{{u"a"_s, qint64(2)}, {u"b"_s, true}});
    // In XML a reference is a dictionary with the single key CF$UID, and reading turns it back
    // into a PlistUid.
    QTest::newRow("reference") << "<dict><key>CF$UID</key><integer>7</integer></dict>"_ba << QVariant::fromValue(PlistUid{7});

    // 256 arrays around a true, each closed again, so that depth is the one thing tested. The
    // expected value is wrapped from the inside out to match.
    QByteArray deep;
    for (int i = 0; i < 256; ++i)
        deep += "<array>";
    deep += "<true/>";
    for (int i = 0; i < 256; ++i)
        deep += "</array>";
    QVariant nested = true;
    for (int i = 0; i < 256; ++i)
        nested = QVariantList{nested};
    QTest::newRow("nested to the limit") << deep << nested;
}

void tst_PropertyList::xmlReadsEveryForm()
{
    QFETCH(QByteArray, xml);
    QFETCH(QVariant, expected);
    const QByteArray document = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
                                "<!DOCTYPE plist SYSTEM \"plist.dtd\">\n<plist version=\"1.0\">"_ba
        + xml + "</plist>\n"_ba;
    QString error;
    const auto value = PropertyList::fromData(document, &error);
    QVERIFY2(value, qPrintable(error));
    // Catches a value equal in number but not in type, such as 10 read as an integer where 10.0 is
    // due.
    QCOMPARE(value->typeId(), expected.typeId());
    QCOMPARE(*value, expected);
    // A bare value without the <plist> element reads the same.
    QCOMPARE(PropertyList::fromData(xml).value_or(QVariant()), expected);
}

void tst_PropertyList::malformedXmlIsAnError_data()
{
    QTest::addColumn<QByteArray>("xml");

    QTest::newRow("unknown entity") << "<plist><string>&nbsp;</string></plist>"_ba;
    // An entity the document declares for itself is refused just like an unknown one.
    QTest::newRow("entity declaration") << "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>"_ba;
    // D800 is half of a surrogate pair and no character by itself.
    QTest::newRow("bad character reference") << "<plist><string>&#xD800;</string></plist>"_ba;
    QTest::newRow("nul reference") << "<plist><string>&#0;</string></plist>"_ba;
    QTest::newRow("unterminated CDATA") << "<plist><string><![CDATA[abc</string></plist>"_ba;
    QTest::newRow("integer with text") << "<plist><integer>12abc</integer></plist>"_ba;
    QTest::newRow("empty integer") << "<plist><integer/></plist>"_ba;
    QTest::newRow("real with text") << "<plist><real>1.5.2</real></plist>"_ba;
    QTest::newRow("date without zone") << "<plist><date>2024-02-29T13:45:30</date></plist>"_ba;
    // 2024 is a leap year, so 29 February passes in xmlReadsEveryForm_data(), while the 30th here
    // and 29 February 2023 fail.
    QTest::newRow("date 30 February") << "<plist><date>2024-02-30T00:00:00Z</date></plist>"_ba;
    QTest::newRow("date 29 February 2023") << "<plist><date>2023-02-29T00:00:00Z</date></plist>"_ba;
    QTest::newRow("date hour 24") << "<plist><date>2024-02-01T24:00:00Z</date></plist>"_ba;
    // This year would still fit in 64-bit milliseconds, at about 3.2 * 10^18, and is refused all
    // the same, while year 12000 is read in writtenTextReadsBack(). The two rows below, at about
    // 3.2 * 10^20 either way, are past what 64 bits hold.
    QTest::newRow("date far away") << "<plist><date>99999999-01-01T00:00:00Z</date></plist>"_ba;
    QTest::newRow("date beyond milliseconds") << "<plist><date>9999999999-01-01T00:00:00Z</date></plist>"_ba;
    QTest::newRow("date before milliseconds") << "<plist><date>-9999999999-01-01T00:00:00Z</date></plist>"_ba;
    QTest::newRow("data bad character") << "<plist><data>AA*A</data></plist>"_ba;
    QTest::newRow("data after padding") << "<plist><data>AA==AA</data></plist>"_ba;
    QTest::newRow("key in array") << "<plist><array><key>a</key></array></plist>"_ba;
    QTest::newRow("value without key") << "<plist><dict><string>a</string></dict></plist>"_ba;
    QTest::newRow("key without value") << "<plist><dict><key>a</key></dict></plist>"_ba;
    QTest::newRow("two keys") << "<plist><dict><key>a</key><key>b</key><true/></dict></plist>"_ba;
    QTest::newRow("mismatched close") << "<plist><array></dict></plist>"_ba;
    QTest::newRow("element in string") << "<plist><string>a<b/></string></plist>"_ba;
    QTest::newRow("unknown element") << "<plist><float>1</float></plist>"_ba;
    // Same length and same first and last letter as dict, so a reader that looks at less than the
    // whole name could take it.
    QTest::newRow("element named like dict") << "<plist><dirt/></plist>"_ba;
    QTest::newRow("element names are case-sensitive") << "<plist><Dict/></plist>"_ba;
    QTest::newRow("text in array") << "<plist><array>loose</array></plist>"_ba;
    QTest::newRow("two values") << "<plist><true/><false/></plist>"_ba;
    QTest::newRow("empty plist") << "<plist></plist>"_ba;
    QTest::newRow("unclosed plist") << "<plist><true/>"_ba;
    QTest::newRow("unterminated tag") << "<plist><true"_ba;
    QTest::newRow("unterminated comment") << "<plist><!-- <true/></plist>"_ba;
}

void tst_PropertyList::malformedXmlIsAnError()
{
    QFETCH(QByteArray, xml);
    QString error;
    QVERIFY(!PropertyList::fromData(xml, &error));
    // Each message has to say where in the text it went wrong.
    QVERIFY(error.contains(u"line"_s));
}

void tst_PropertyList::writtenTextReadsBack_data()
{
    QTest::addColumn<QVariant>("value");
    // The characters ]]> may not stand in XML text as they are, so the writer has to escape the >
    // as well as < and &.
    QTest::newRow("markup") << QVariant(u"<a href=\"x\">&amp;</a> ]]> '"_s);
    // An XML reader turns a bare carriage return into a line feed, so the writer has to give it as
    // a character reference.
    QTest::newRow("line ends") << QVariant(u"one\r\ntwo\rthree\n"_s);
    QTest::newRow("outside the BMP") << QVariant(u"\U0001F600 ✓ é"_s);
    QTest::newRow("key with markup") << QVariant(QVariantMap{{u"<&>"_s, u"v"_s}});
    // Some of these need 17 digits or an exponent: the written text has to be exact enough to give
    // the same double back.
    QTest::newRow("reals") << QVariant(QVariantList{0.1, -0.0, 5e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity(), 1e21, 123456789.125});
    QTest::newRow("integer edges") << QVariant(
        QVariantList{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), std::numeric_limits<quint64>::max()});
    QTest::newRow("dates") << QVariant(
        QVariantList{utc(1, 1, 1, 0, 0, 0), utc(1969, 12, 31, 23, 59, 59), utc(9999, 12, 31, 23, 59, 59), utc(12000, 3, 1, 0, 0, 0)});
    QTest::newRow("large data") << QVariant(QByteArray(100'000, '\xa5'));
    QTest::newRow("reference") << QVariant(QVariantList{QVariant::fromValue(PlistUid{0}), QVariant::fromValue(PlistUid{std::numeric_limits<quint64>::max()})});
}

void tst_PropertyList::writtenTextReadsBack()
{
    QFETCH(QVariant, value);
    for (const QByteArray &bytes : {PropertyList::toXml(value), PropertyList::toBinary(value)}) {
        QString error;
        const auto back = PropertyList::fromData(bytes, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, value);
    }
}

void tst_PropertyList::writersRefuseWhatReadersRefuse_data()
{
    QTest::addColumn<QVariant>("value");
    QVariant deep = true;
    for (int i = 0; i < PropertyList::Limits().maxDepth + 1; ++i)
        deep = QVariantList{deep};
    QTest::newRow("nested too deeply") << deep;
    // A valid QDateTime some 146 million years after 1970, which neither format takes.
    QTest::newRow("date out of range") << QVariant(QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2, QTimeZone::utc()));
}

void tst_PropertyList::writersRefuseWhatReadersRefuse()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kept.plist"_s);
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        QVERIFY(PropertyList::writeFile(path, sample(), format));
        QString error;
        QVERIFY(!PropertyList::writeFile(path, value, format, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(PropertyList::readFile(path)->toMap(), sample());
    }
}

void tst_PropertyList::ownFilesHaveNoSizeLimit()
{
    // A list above the limit for outside input still reads with the defaults.
    PropertyList::Limits outside = PropertyList::Limits::untrusted();
    outside.maxBytes = 4096;
    QVariantList rows;
    for (int i = 0; i < 500; ++i)
        rows.append(QVariantMap{{u"n"_s, qint64(i)}, {u"s"_s, u"row"_s}});
    for (const QByteArray &bytes : {PropertyList::toXml(rows), PropertyList::toBinary(rows)}) {
        // Shows that the list really is above the cap, so the refusal below is due to its size.
        QVERIFY(bytes.size() > outside.maxBytes);
        QVERIFY(!PropertyList::fromData(bytes, nullptr, outside));
        QCOMPARE(PropertyList::fromData(bytes).value_or(QVariant()).toList(), rows);
    }
}

void tst_PropertyList::libplistAgrees_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("xml") << false;
    QTest::newRow("binary") << true;
}

// libplist, an independent reader and writer: it reads what we write, and we read what it
// writes back from that, in the other form.
void tst_PropertyList::libplistAgrees()
{
    QFETCH(bool, binary);
    QVariantMap value = sample();
    value.insert(u"markup"_s, u"<a> & \"b\" ]]>"_s);
    const QByteArray ours = binary ? PropertyList::toBinary(value) : PropertyList::toXml(value);
    // Stays null when libplist cannot read the bytes, which is how a failure shows.
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(ours.constData(), uint32_t(ours.size()), &root);
    else
        plist_from_xml(ours.constData(), uint32_t(ours.size()), &root);
    QVERIFY(root);
    char *theirs = nullptr;
    uint32_t length = 0;
    // The other form than the one read, so each row tests our writer in one form and our reader in
    // the other.
    if (binary)
        plist_to_xml(root, &theirs, &length);
    else
        plist_to_bin(root, &theirs, &length);
    // theirs is a buffer of its own and outlives the tree; it is copied into back before
    // libplist's matching function frees it.
    plist_free(root);
    const QByteArray back(theirs, qsizetype(length));
    if (binary)
        plist_to_xml_free(theirs);
    else
        plist_to_bin_free(theirs);
    QString error;
    const auto read = PropertyList::fromData(back, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->toMap(), value);
}

void tst_PropertyList::settingsFormatKeepsTypes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.plist"_s);
    // Group/Inner has to stay one flat key with the slash in it, as the readFile() check below
    // shows.
    const QVariantMap values{
        {u"Count"_s, qint64(3)},
        {u"Flag"_s, true},
        {u"Ratio"_s, 2.5},
        {u"Name"_s, u"Juvo"_s},
        {u"When"_s, utc(2024, 1, 2, 3, 4, 5)},
        {u"Group/Inner"_s, u"x"_s},
        {u"List"_s, QVariantList{qint64(1), u"a"_s}},
    };
    {
        QSettings settings(path, PropertyList::settingsFormat());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QSettings settings(path, PropertyList::settingsFormat());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QCOMPARE(settings.value(it.key()).typeId(), it.value().typeId());
        QCOMPARE(settings.value(it.key()), it.value());
    }
    // The file itself is a plain property-list dictionary.
    QCOMPARE(PropertyList::readFile(path)->toMap(), values);

    QFile damaged(dir.filePath(u"damaged.plist"_s));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The dictionary is never closed and its key has no value, so reading must end in FormatError
    // rather than in empty settings.
    damaged.write("<plist><dict><key>a</key>");
    damaged.close();
    QSettings broken(damaged.fileName(), PropertyList::settingsFormat());
    QCOMPARE(broken.status(), QSettings::FormatError);
}

void tst_PropertyList::writerInPiecesWritesTheWhole_data()
{
    // The steps are calls made on a writer, and whole is the value that PropertyList::toXml()
    // writes in one go; both must come to the same bytes.
    QTest::addColumn<WriteSteps>("steps");
    QTest::addColumn<QVariant>("whole");
    QTest::newRow("empty dictionary") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginDictionary();
        w.endDictionary();
    }) << QVariant(QVariantMap());
    QTest::newRow("empty array in a dictionary") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginDictionary();
        w.key(u"list"_s);
        w.beginArray();
        w.endArray();
        w.endDictionary();
    }) << QVariant(QVariantMap{{u"list"_s, QVariantList()}});
    QTest::newRow("typed leaves") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        w.string(u"a & <b>\r"_s);
        w.integer(-7);
        w.real(-0.0);
        w.real(0.1);
        w.boolean(true);
        w.date(utc(1900, 1, 1, 0, 0, 0, 999));
        w.endArray();
    }) << QVariant(QVariantList{u"a & <b>\r"_s, qint64(-7), -0.0, 0.1, true, utc(1900, 1, 1, 0, 0, 0, 999)});
    // value() writes a whole tree at the depth the pieces have reached. In the expected list the
    // inner QVariant makes the inner list one item of the outer one.
    QTest::newRow("whole values among pieces") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginDictionary();
        w.key(u"sample"_s);
        w.value(sample());
        w.key(u"tail"_s);
        w.beginArray();
        w.value(QVariantList{1, u"x"_s});
        w.endArray();
        w.endDictionary();
    }) << QVariant(QVariantMap{{u"sample"_s, sample()}, {u"tail"_s, QVariantList{QVariant(QVariantList{1, u"x"_s})}}});
    // The stretch goes in as raw bytes, so it is put at the depth it had before: an item of the
    // outermost array.
    QTest::newRow("stretch of an earlier list") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        appendEarlierItem(w, 0);
        w.string(u"after"_s);
        w.endArray();
    }) << QVariant(QVariantList{sample(), u"after"_s});
    // Item 1 follows item 0 in the earlier list too, so the first two calls become one stretch.
    // Items 1 and 0 after the own string are neighbours in the output but not in that order in the
    // earlier list, so they stay two: three stretches in all.
    QTest::newRow("adjacent stretches, then apart") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        appendEarlierItem(w, 0);
        appendEarlierItem(w, 1);
        w.string(u"own"_s);
        appendEarlierItem(w, 1);
        appendEarlierItem(w, 0);
        w.endArray();
    }) << QVariant(QVariantList{sample(), u"second"_s, u"own"_s, u"second"_s, sample()});
}

void tst_PropertyList::writerInPiecesWritesTheWhole()
{
    QFETCH(WriteSteps, steps);
    QFETCH(QVariant, whole);
    PropertyListXml::Writer writer;
    steps(writer);
    // Taken before finish(), which adds the closing </plist> and its line end, nine bytes.
    const qsizetype size = writer.size();
    const std::optional<QByteArray> written = writer.finish();
    QVERIFY(written);
    const QByteArray expected = PropertyList::toXml(whole);
    // finish() gives the writer's own bytes without the stretches, so they are joined before the
    // comparison.
    QCOMPARE(joined(*written, writer.stretches()), expected);
    // Counted in the size, though not held.
    QCOMPARE(size + qsizetype(strlen("</plist>\n")), expected.size());
    // Adjacent stretches of the earlier list are one.
    for (size_t i = 1; i < writer.stretches().size(); ++i) {
        const PropertyListXml::Writer::Stretch &last = writer.stretches()[i - 1];
        // Two neighbours may share a place in the own bytes only if the second does not continue
        // the first in the earlier list. After one at 40 with offset 100 and length 150, a stretch
        // at 40 with offset 250 should have been merged.
        QVERIFY(last.at != writer.stretches()[i].at || last.offset + last.length != writer.stretches()[i].offset);
    }
}

void tst_PropertyList::writerInPiecesRefusesMisuse_data()
{
    QTest::addColumn<WriteSteps>("steps");
    QTest::newRow("container left open") << WriteSteps([](PropertyListXml::Writer &w) { w.beginDictionary(); });
    QTest::newRow("key outside a dictionary") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        // QVERIFY in these steps returns from the lambda alone; the failure is still recorded
        // against the test.
        QVERIFY(!w.key(u"k"_s));
        w.endArray();
    });
    QTest::newRow("closing what is not open") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        QVERIFY(!w.endDictionary());
    });
    // A failure sticks: a good string after the bad one is refused too, which keeps a list with a
    // gap from looking whole.
    QTest::newRow("unstorable string, then more") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        QVERIFY(!w.string(u"nul\u0000"_s));
        QVERIFY(!w.string(u"fine"_s));
        w.endArray();
    });
    QTest::newRow("unstorable value") << WriteSteps([](PropertyListXml::Writer &w) {
        w.beginArray();
        QVERIFY(!w.value(QPoint(1, 2)));
        w.endArray();
    });
    // The single calls are not checked, so the writer may refuse at the level that is too deep or
    // at the end, as long as finish() fails.
    QTest::newRow("nested deeper than the reader reads") << WriteSteps([](PropertyListXml::Writer &w) {
        const int depth = PropertyListLimits().maxDepth + 1;
        for (int i = 0; i < depth; ++i)
            w.beginArray();
        for (int i = 0; i < depth; ++i)
            w.endArray();
    });
}

void tst_PropertyList::writerInPiecesRefusesMisuse()
{
    QFETCH(WriteSteps, steps);
    QString error;
    PropertyListXml::Writer writer(&error);
    steps(writer);
    // No bytes are handed out after a misuse, even when the containers were closed in order
    // afterwards.
    QVERIFY(!writer.finish());
}

QTEST_GUILESS_MAIN(tst_PropertyList)
#include "tst_PropertyList.moc"
