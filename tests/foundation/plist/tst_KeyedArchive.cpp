/*
 * Checks that keyed archives written by KeyedArchiver come back the same through KeyedUnarchiver,
 * that Python's plistlib reads ours and we read its, and that malformed archives give errors.
 * Person and Entries are the archivable classes; initTestCase() registers both before any archive
 * is handled. Small helpers build archives object by object, including ones the archiver would not
 * write. bothReadings() reads one archive in its binary and its XML form and returns both outcomes
 * for comparison, and SHA-256 digests pin the exact bytes written.
 */
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/OrderedDictionary.h"
#include "foundation/plist/PropertyList.h"
#include "tests/foundation/PythonScript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Has a field for nearly every kind of value the coder handles. The two coder methods must use the
// same keys, or a field would be lost on the way back.
class Person : public Archivable
{
public:
    QString name;
    qint64 age = 0;
    double rate = 0;
    bool active = false;
    QDateTime born;
    QByteArray photo;
    Decimal balance;
    float weight = 0; // read only, as a float field of older archives
    // Shared ownership lets several people have the same manager, which must come back as one
    // object. Links forming a loop are refused on both writing and reading.
    std::shared_ptr<Person> manager;
    QList<ArchivablePtr> friends;
    QVariantMap info;

    QString archiveClassName() const override { return u"TestPerson"_s; }

    // Not every field reaches the archive: a null name, date or manager is left out, while an
    // empty list, map or photo is written. The text expected in pythonReadsWhatWeWrite() shows
    // which.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, u"name"_s);
        coder.encodeInt(age, u"age"_s);
        coder.encodeDouble(rate, u"rate"_s);
        coder.encodeBool(active, u"active"_s);
        coder.encodeDate(born, u"born"_s);
        coder.encodeData(photo, u"photo"_s);
        coder.encodeDecimal(balance, u"balance"_s);
        coder.encodeObject(manager.get(), u"manager"_s);
        coder.encodeObjectList(friends, u"friends"_s);
        coder.encodeValue(info, u"info"_s);
    }

    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(u"name"_s);
        age = coder.decodeInt(u"age"_s);
        rate = coder.decodeDouble(u"rate"_s);
        active = coder.decodeBool(u"active"_s);
        born = coder.decodeDate(u"born"_s);
        photo = coder.decodeData(u"photo"_s);
        balance = coder.decodeDecimal(u"balance"_s);
        weight = coder.decodeFloat(u"weight"_s);
        manager = coder.decodeObjectOfClass<Person>(u"manager"_s);
        friends = coder.decodeObjectList(u"friends"_s);
        info = coder.decodeValue(u"info"_s).toMap();
        // Returning false rejects the object and fails the whole read. A missing age is accepted
        // and a negative one is not; the "rejected by the class" row relies on this with -1.
        return !coder.containsValueForKey(u"age"_s) || age >= 0;
    }
};

// The classes an archive may create. A class not listed is accepted if one of its listed base
// classes is, as weReadWhatPythonWrites() shows.
const QStringList kAllowed{u"TestPerson"_s};

// Reads the dictionary under "values" entry by entry, then whole, then entry by entry again
// (the second time from what the whole reading kept).
class Entries : public Archivable
{
public:
    bool streamed = false;
    QVariantMap first;
    QVariant whole;
    bool streamedAgain = false;
    QVariantMap again;

    QString archiveClassName() const override { return u"TestEntries"_s; }
    // Left empty because Entries is only ever read, from archives put together by hand.
    void encodeWithCoder(KeyedArchiver &) const override { }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        // insert() overwrites, so a key handed over twice keeps its last value, as it does in the
        // map read as a whole.
        streamed = coder.decodeDictionary(u"values"_s, [this](const QString &key, const QVariant &value) { first.insert(key, value); });
        whole = coder.decodeValue(u"values"_s);
        streamedAgain = coder.decodeDictionary(u"values"_s, [this](const QString &key, const QVariant &value) { again.insert(key, value); });
        return true;
    }
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// Wraps a hand-made object list in the outer structure of a keyed archive. An object's position in
// the list is its number in references, and position 0 holds "$null". Nothing is checked, so
// broken archives can be built as easily as good ones.
QByteArray archive(const QVariantList &objects, const QVariantMap &top)
{
    return PropertyList::toBinary(
        QVariantMap{{u"$archiver"_s, u"NSKeyedArchiver"_s}, {u"$version"_s, qint64(100000)}, {u"$objects"_s, objects}, {u"$top"_s, top}});
}

// A reference to the object at this position in the list.
QVariant uid(quint64 value)
{
    return QVariant::fromValue(PlistUid{value});
}

// The class list runs from the class itself to its base.
QVariantMap classRecord(const QString &name)
{
    return {{u"$classname"_s, name}, {u"$classes"_s, QStringList{name, u"NSObject"_s}}};
}

// Reads a keyed archive generically and prints it the way the tests spell values.
const QString kPythonReader = uR"(
import plistlib, sys, datetime
a = plistlib.load(open(sys.argv[1], 'rb'))
assert a['$archiver'] == 'NSKeyedArchiver' and a['$version'] == 100000
objs = a['$objects']
assert objs[0] == '$null'
seen = {}
def scalar(v):
    if isinstance(v, bool): return 'bool:%s' % v
    if isinstance(v, int): return 'int:%d' % v
    if isinstance(v, float): return 'real:%r' % v
    if isinstance(v, str): return 'str:' + v
    if isinstance(v, bytes): return 'data:' + v.hex()
    raise Exception('unexpected %r' % v)
def r(v):
    if not isinstance(v, plistlib.UID): return scalar(v)
    if v.data == 0: return 'nil'
    o = objs[v.data]
    if not isinstance(o, dict): return scalar(o)
    c = objs[o['$class'].data]
    name = c['$classname']
    if name == 'NSArray': return '[' + ','.join(r(x) for x in o['NS.objects']) + ']'
    if name == 'NSDictionary':
        return '{' + ','.join(sorted(r(k) + '=' + r(x) for k, x in zip(o['NS.keys'], o['NS.objects']))) + '}'
    if name == 'NSDate':
        return 'date:' + (datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=o['NS.time'])).isoformat()
    if name == 'NSNull': return 'null'
    if name == 'NSDecimalNumber':
        m = int.from_bytes(o['NS.mantissa'][:2 * o['NS.length']], 'little')
        return 'dec:%s%de%d' % ('-' if o['NS.negative'] else '', m, o['NS.exponent'])
    if v.data in seen: return '@' + seen[v.data]
    seen[v.data] = name
    return name + '<' + '>'.join(c['$classes']) + '(' + ','.join(k + '=' + r(o[k]) for k in sorted(o) if k != '$class') + ')'
sys.stdout.buffer.write(r(a['$top'][sys.argv[2]]).encode())
)"_s;

// An archive as another tool writes it: mutable classes, a subclass this program does
// not know, shared references, and strings and data both inline and wrapped.
const QString kPythonWriter = uR"(
import plistlib, sys
U = plistlib.UID
def cls(*names): return {'$classname': names[0], '$classes': list(names)}
objs = ['$null',
  {'$class': U(2), 'name': U(3), 'age': 41, 'rate': 72.5, 'active': True, 'born': U(4),
   'photo': U(6), 'friends': U(7), 'info': U(10), 'balance': U(13)},
  cls('TestManager', 'TestPerson', 'NSObject'),
  'Ada',
  {'$class': U(5), 'NS.time': 730000000.25},
  cls('NSDate', 'NSObject'),
  b'\x00\x01',
  {'$class': U(8), 'NS.objects': [U(9), U(9)]},
  cls('NSMutableArray', 'NSArray', 'NSObject'),
  {'$class': U(16), 'name': U(14), 'manager': U(1 if len(sys.argv) > 2 else 0)},
  {'$class': U(11), 'NS.keys': [U(17), U(18)], 'NS.objects': [U(19), U(20)]},
  cls('NSMutableDictionary', 'NSDictionary', 'NSObject'),
  cls('NSDecimalNumber', 'NSNumber', 'NSValue', 'NSObject'),
  {'$class': U(12), 'NS.exponent': -2, 'NS.length': 1, 'NS.negative': True, 'NS.compact': True,
   'NS.mantissa': (12345).to_bytes(16, 'little'), 'NS.mantissa.bo': 1},
  {'$class': U(15), 'NS.string': 'Bob'},
  cls('NSMutableString', 'NSString', 'NSObject'),
  cls('TestPerson', 'NSObject'),
  'note', 'tags',
  {'$class': U(21), 'NS.data': b'xyz'},
  {'$class': U(22), 'NS.objects': [U(3), U(23)]},
  cls('NSMutableData', 'NSData', 'NSObject'),
  cls('NSSet', 'NSObject'),
  {'$class': U(24)},
  cls('NSNull', 'NSObject'),
]
a = {'$archiver': 'NSKeyedArchiver', '$version': 100000, '$objects': objs, '$top': {'root': U(1)}}
plistlib.dump(a, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)
)"_s;

struct BadArchive
{
    const char *name;
    // The complete archive, as handed to the reader.
    QByteArray data;
    // A part of the expected message, not the whole of it.
    QString error;
};

// Archives every reader must refuse, with a part of the error it must give.
QList<BadArchive> badArchives()
{
    QList<BadArchive> rows;

    // Points to object 1, so most rows put the object under test first after "$null", with its
    // class record at 2.
    const QVariantMap root{{u"root"_s, uid(1)}};
    const QVariantMap personClass = classRecord(u"TestPerson"_s);
    const QVariantMap arrayClass = classRecord(u"NSArray"_s);

    rows.append({"not a property list", QByteArray("garbage"), u"not a readable"_s});
    rows.append({"other archiver",
                 PropertyList::toBinary(
                     QVariantMap{{u"$archiver"_s, u"Other"_s}, {u"$version"_s, qint64(1)}, {u"$objects"_s, QVariantList{u"$null"_s}}, {u"$top"_s, root}}),
                 u"not a keyed archive"_s});
    // The list holds "$null" alone, so valid positions end at 0.
    rows.append({"reference out of range", archive({u"$null"_s}, root), u"refers to object 1 of 1"_s});
    // The array is object 1, and its single element refers to object 1 again.
    rows.append({"array holding itself", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"NS.objects"_s, QVariantList{uid(1)}}}, arrayClass}, root),
                 u"cycle"_s});
    // The same loop through a field of a class instead of an array, so that it is met while
    // initWithCoder() is running.
    rows.append({"person managing itself", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"manager"_s, uid(1)}}, personClass}, root), u"cycle"_s});
    rows.append({"class outside the allow-list", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}}, classRecord(u"Evil"_s)}, root),
                 u"Evil, which is not allowed"_s});
    rows.append({"object without class", archive({u"$null"_s, QVariantMap{{u"name"_s, u"x"_s}}}, root), u"has no class"_s});
    rows.append({"class record without name", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}}, QVariantMap{}}, root), u"malformed class record"_s});
    rows.append({"string field holding a number", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"name"_s, qint64(5)}}, personClass}, root),
                 u"\"name\" is not a string"_s});
    // Object 3 is a plain text, while the field asks for a Person.
    rows.append({"manager of the wrong class", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"manager"_s, uid(3)}}, personClass, u"text"_s}, root),
                 u"\"manager\" is not an object"_s});
    rows.append({"rejected by the class", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"age"_s, qint64(-1)}}, personClass}, root),
                 u"could not be read"_s});
    // The largest float is about 3.4e38, so 1e39 fits a double but not the field.
    rows.append({"float field beyond a float", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"weight"_s, 1e39}}, personClass}, root),
                 u"\"weight\" is not a single-precision number"_s});
    // The archive holds a 128-bit mantissa, at most about 3.4e38, and an exponent of at most 127,
    // so 2.6e262 is far out of reach.
    rows.append({"decimal beyond the archive", archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"balance"_s, 2.6e262}}, personClass}, root),
                 u"\"balance\" is not a decimal number the archive can hold"_s});
    // Key and value both refer to object 3, the number 4. It would be fine as a value but not as a
    // key.
    rows.append({"dictionary with a number key",
                 archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"NS.keys"_s, QVariantList{uid(3)}}, {u"NS.objects"_s, QVariantList{uid(3)}}},
                          classRecord(u"NSDictionary"_s), qint64(4)},
                         root),
                 u"key that is not a string"_s});
    // The length counts 16-bit units: 9 units are 18 bytes, while a 128-bit mantissa has 16. The
    // data is 18 bytes long as well, so the length itself is what must be refused.
    rows.append(
        {"decimal too long",
         archive({u"$null"_s,
                  QVariantMap{{u"$class"_s, uid(2)}, {u"NS.length"_s, qint64(9)}, {u"NS.exponent"_s, qint64(0)}, {u"NS.mantissa"_s, QByteArray(18, 'x')}},
                  classRecord(u"NSDecimalNumber"_s)},
                 root),
         u"decimal number is malformed"_s});
    // The time refers to object 3, a text, where a number is needed.
    rows.append({"date with text time",
                 archive({u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"NS.time"_s, uid(3)}}, classRecord(u"NSDate"_s), u"soon"_s}, root),
                 u"date has no valid time"_s});

    // Each array holds just the next object. The first is object 2 and refers to 3, the last is
    // object 151 and refers to the leaf at 152. There is no loop, so only a limit on depth can
    // stop the reading.
    QVariantList nested{u"$null"_s, arrayClass};
    for (int i = 0; i < 150; ++i)
        nested.append(QVariantMap{{u"$class"_s, uid(1)}, {u"NS.objects"_s, QVariantList{uid(quint64(i + 3))}}});
    nested.append(u"leaf"_s);
    rows.append({"nested too deeply", archive(nested, {{u"root"_s, uid(2)}}), u"nested too deeply"_s});
    return rows;
}

// What the three ways of reading make of an archive: the values written again, or the error.
QString readings(const QByteArray &data)
{
    QString error;
    QString out;
    const ArchivablePtr object = KeyedUnarchiver::unarchivedObject(data, kAllowed, &error);
    // Writing the result again and taking its hex digits makes any difference in the values
    // visible, down to single bytes. On failure the error of the call just made is used, so each
    // result must be turned into text before the next call.
    out += object ? QString::fromLatin1(KeyedArchiver::archivedData(*object).toHex()) : u"error: "_s + error;
    const auto value = KeyedUnarchiver::unarchivedValue(data, &error, kAllowed);
    out += u"\n"_s + (value ? QString::fromLatin1(KeyedArchiver::archivedValue(*value).toHex()) : u"error: "_s + error);
    const auto dictionary = KeyedUnarchiver::unarchivedDictionary(data, &error, kAllowed);
    out += u"\n"_s + (dictionary ? QString::fromLatin1(KeyedArchiver::archivedValue(*dictionary).toHex()) : u"error: "_s + error);
    return out;
}

// A binary archive is read in place and an XML one as a tree of values: both must answer
// alike. Nothing where the list holds what XML cannot hold.
std::optional<std::pair<QString, QString>> bothReadings(const QByteArray &binary)
{
    QString why;
    const auto tree = PropertyList::fromData(binary, &why, PropertyListLimits::untrusted());
    if (!tree) {
        const QString refused = u"error: archive is not a readable property list: "_s + why;
        // Bytes that do not parse have no XML form to compare with. The expected answer is put
        // together instead: the parser's reason behind a fixed beginning, once for each of the
        // three ways of reading.
        return std::pair{readings(binary), refused + u"\n"_s + refused + u"\n"_s + refused};
    }
    const QByteArray xml = PropertyList::toXml(*tree);
    // Reads the XML back to confirm that it still holds the same values. If it does not, a
    // difference between the two readings would say nothing about the unarchiver.
    const auto again = PropertyList::fromData(xml, nullptr, PropertyListLimits::untrusted());
    // XML holds no lone surrogate, for one.
    if (!again || PropertyList::toBinary(*again) != PropertyList::toBinary(*tree))
        return std::nullopt;
    return std::pair{readings(binary), readings(xml)};
}

// Every kind of field, a shared object and nested values.
std::shared_ptr<Person> samplePerson()
{
    // Used three times: as the person's manager, as friendOne's manager and as a friend.
    // objectGraphRoundTrip() expects one object back.
    auto boss = std::make_shared<Person>();
    boss->name = u"Boss"_s;
    auto person = std::make_shared<Person>();
    person->name = u"Zoë"_s;
    person->age = 37;
    person->rate = 85.25;
    person->active = true;
    person->born = utc(1987, 6, 5, 4, 3, 2, 500);
    // The explicit length keeps the final zero byte, which a plain C string would lose.
    person->photo = QByteArray("\x89PNG\x00", 5);
    person->balance = dec("-1234.50");
    person->manager = boss;
    auto friendOne = std::make_shared<Person>();
    friendOne->manager = boss;
    person->friends = {friendOne, boss};
    // Puts a null inside a list, and a date, a decimal and bytes inside maps, so that values
    // without a field of their own are covered too.
    person->info = {{u"list"_s, QVariantList{qint64(1), u"x"_s, QVariant(), 2.5}},
                    {u"when"_s, utc(2024, 2, 29, 12, 0, 0)},
                    {u"money"_s, QVariant::fromValue(dec("0.10"))},
                    {u"nested"_s, QVariantMap{{u"flag"_s, false}, {u"ünïcode"_s, QByteArray("xyz")}}}};
    return person;
}

// Valid archives of each kind, to be damaged at random.
QList<QByteArray> sampleArchives()
{
    const auto person = samplePerson();
    // Callers take these by position: bothFormsReadAlike_data() names its rows in this order.
    return {KeyedArchiver::archivedData(*person), KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(ArchivablePtr(person)), person->info}),
            KeyedArchiver::archivedDictionary(person->info)};
}

// Thousands of people and values of every kind: enough objects and bytes that the binary
// list numbers them and finds them with four bytes each.
QVariantList manyValues()
{
    QVariantList values;
    std::shared_ptr<Person> previous;
    // The remainders vary which fields are filled, so that neighbouring people differ in shape as
    // well as in content.
    for (int i = 0; i < 3500; ++i) {
        auto person = std::make_shared<Person>();
        // Every fifth name stays null and is left out. The others alternate between non-ASCII
        // texts and ones that repeat after 400 numbers.
        if (i % 5 != 0)
            person->name = i % 3 == 0 ? u"Zoë %1"_s.arg(i) : u"Person number %1 of many"_s.arg(i % 400);
        // Every fourth age but the first is negative, and the largest are beyond 32 bits: 3496
        // gives -3496010488. Person refuses negative ages when reading, so these values are good
        // for writing only.
        person->age = i % 4 == 0 ? -qint64(i) * 1000003 : i;
        // Negative zero equals zero but has different bits, so it tests that the sign is written.
        person->rate = i % 6 == 0 ? -0.0 : i * 0.25;
        person->active = i % 2 == 0;
        // The day stays between 1 and 28, which exists in every month. One person in four has no
        // date.
        if (i % 4 != 1)
            person->born = utc(1970 + i % 60, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 1000);
        if (i % 7 == 0)
            person->photo = QByteArray(i % 40, char(i));
        // For example, 7 gives -7.125 and 8 gives 8.125, while multiples of 3 get the default
        // Decimal.
        person->balance = i % 3 == 0 ? Decimal() : Decimal::fromString(u"%1%2.125"_s.arg(i % 2 ? u"-"_s : QString()).arg(i));
        person->manager = previous;
        // The first and third entries are the same pointer, with a null between them, so the list
        // holds a repeated reference and a gap.
        if (i % 9 == 0)
            person->friends = {previous, nullptr, person->manager};
        if (i % 11 == 0)
            person->info = {{u"seen"_s, i}, {u"größe"_s, 1.5 * i}, {u"list"_s, QVariantList{i, QVariant(), u"x"_s}}};
        values.append(QVariant::fromValue(ArchivablePtr(person)));
        // Every thirteenth person ends the chain of managers. The longest chain is 13 people, for
        // example 13 down to 1; without the break it would grow to thousands and nest just as
        // deep.
        previous = i % 13 == 0 ? nullptr : person;
    }
    OrderedDictionary ordered;
    // Unsorted keys with "z" given twice, neither of which a QVariantMap could hold.
    ordered.entries = {{u"z"_s, 1}, {u"a"_s, QVariant()}, {u"m"_s, u"😀 and more"_s}, {u"z"_s, 2}};
    // Values at the edges: the largest unsigned and the smallest signed 64-bit number, a null and
    // several empty values, and a decimal with 30 places.
    values << QVariant::fromValue(ordered) << QVariant() << std::numeric_limits<quint64>::max() << std::numeric_limits<qint64>::min() << 1e300 << QString()
           << u""_s << QStringList{u"a"_s, u"ä"_s} << QVariantList() << QVariantMap() << QByteArray() << true
           << QVariant::fromValue(dec("-0.000000000000000000000000000001"));
    return values;
}

} // namespace

class tst_KeyedArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void objectGraphRoundTrip();
    void decimalsRoundTrip_data();
    void decimalsRoundTrip();
    void decimalsBelowTheExponentBecomeZero_data();
    void decimalsBelowTheExponentBecomeZero();
    void decimalFields();
    void dictionaryUnderItsKey();
    void pythonReadsWhatWeWrite();
    void weReadWhatPythonWrites();
    void pythonCycleIsRefused();
    void selfContainingObjectIsNotWritten();
    void unsupportedValueFailsTheArchive();
    void badArchivesAreErrors_data();
    void badArchivesAreErrors();
    void bothFormsReadAlike_data();
    void bothFormsReadAlike();
    void damagedArchivesReadAlike_data();
    void damagedArchivesReadAlike();
    void archivesKeepTheirBytes_data();
    void archivesKeepTheirBytes();
    void dictionaryEntriesAsTheMap_data();
    void dictionaryEntriesAsTheMap();
};

void tst_KeyedArchive::initTestCase()
{
    // Must come before any archiving: writing an object of an unregistered class fails, as
    // unsupportedValueFailsTheArchive() shows. Qt Test runs this once, ahead of the other tests
    // and their data functions.
    Archivable::registerClass<Person>(u"TestPerson"_s);
    Archivable::registerClass<Entries>(u"TestEntries"_s);
}

void tst_KeyedArchive::objectGraphRoundTrip()
{
    const auto person = samplePerson();
    QString error;
    const QByteArray data = KeyedArchiver::archivedData(*person, &error);
    // Failure shows as empty data with the reason in error.
    QVERIFY2(!data.isEmpty(), qPrintable(error));
    // The unarchiver returns the base type, so a wrong class would show up here as null.
    const auto back = std::dynamic_pointer_cast<Person>(KeyedUnarchiver::unarchivedObject(data, kAllowed, &error));
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->name, person->name);
    QCOMPARE(back->age, 37);
    QCOMPARE(back->rate, 85.25);
    QCOMPARE(back->active, true);
    QCOMPARE(back->born, person->born);
    QCOMPARE(back->photo, person->photo);
    QCOMPARE(back->balance.toString(), u"-1234.50"_s);
    QCOMPARE(back->info, person->info);
    // One boss, referenced three times, comes back as one object.
    QVERIFY(back->manager);
    QCOMPARE(back->manager->name, u"Boss"_s);
    QCOMPARE(back->friends.size(), 2);
    // Compares pointers, not contents: a second Boss with equal fields would fail.
    QCOMPARE(back->friends.at(1), ArchivablePtr(back->manager));
    QCOMPARE(std::dynamic_pointer_cast<Person>(back->friends.at(0))->manager, back->manager);
    // A null text is left out and reads back null; the empty text stays empty.
    QVERIFY(std::dynamic_pointer_cast<Person>(back->friends.at(0))->name.isNull());
    Person unnamed;
    unnamed.name = u""_s;
    const auto empty = std::dynamic_pointer_cast<Person>(KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(unnamed), kAllowed, &error));
    QVERIFY2(empty, qPrintable(error));
    QVERIFY(!empty->name.isNull());
    QVERIFY(empty->name.isEmpty());
}

void tst_KeyedArchive::decimalsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // Covers zero, a kept trailing zero, a 34-digit mantissa, NaN, and exponents on both sides of
    // what one signed byte holds.
    for (const char *text : {"0", "12.50", "-0.01", "1234567890123456789012345678901234", "1E+150", "-7E-120", "NaN"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void tst_KeyedArchive::decimalsRoundTrip()
{
    QFETCH(QString, text);
    const Decimal value = Decimal::fromString(text);
    const auto back = KeyedUnarchiver::unarchivedValue(KeyedArchiver::archivedValue(QVariant::fromValue(value)));
    QVERIFY(back);
    QCOMPARE(back->typeId(), qMetaTypeId<Decimal>());
    const Decimal result = back->value<Decimal>();
    QCOMPARE(result.isNaN(), value.isNaN());
    // Compares by value, not by scale. 1E+150 is past the exponent limit of 127, so it has to be
    // stored with a longer mantissa, such as 10^23 with exponent 127.
    QCOMPARE(result, value);
    // Values within the archived exponent's reach keep their scale.
    if (value.exponent() >= -128 && value.exponent() <= 127)
        QCOMPARE(result.toString(), value.toString());
}

void tst_KeyedArchive::decimalsBelowTheExponentBecomeZero_data()
{
    QTest::addColumn<QString>("text");
    // -128 is the lowest exponent, so 1E-129 is the first power of ten to fall below it. The
    // negative row checks that the sign goes too.
    for (const char *text : {"5E-204", "-5E-204", "1E-129"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

// Too small for the archive's exponent, a value is archived as the zero it rounds to, so
// that what reads back archives to the same bytes.
void tst_KeyedArchive::decimalsBelowTheExponentBecomeZero()
{
    QFETCH(QString, text);
    const QByteArray archived = KeyedArchiver::archivedValue(QVariant::fromValue(Decimal::fromString(text)));
    const auto back = KeyedUnarchiver::unarchivedValue(archived);
    QVERIFY(back);
    QVERIFY(back->value<Decimal>().isZero());
    // Writing what was read must give the same bytes, so an archive does not change by being
    // loaded and saved.
    QCOMPARE(KeyedArchiver::archivedValue(*back), archived);
    // Equal to the archive of a plain zero, so not even -5E-204 leaves a negative sign behind.
    QCOMPARE(archived, KeyedArchiver::archivedValue(QVariant::fromValue(Decimal::fromString(u"0"_s))));
}

void tst_KeyedArchive::decimalFields()
{
    const QByteArray data = KeyedArchiver::archivedValue(QVariant::fromValue(dec("-123.40")));
    const QVariantMap root = PropertyList::fromData(data)->toMap();
    const QVariantList objects = root.value(u"$objects"_s).toList();
    // Follows the reference under "$top" to its place in the object list.
    const QVariantMap number = objects.at(qsizetype(root.value(u"$top"_s).toMap().value(u"root"_s).value<PlistUid>().value)).toMap();
    // -123.40 is stored as 12340 with exponent -2, keeping the trailing zero. 12340 is 0x3034, so
    // the low byte 0x34 comes first, then 0x30, and the other 14 bytes stay zero.
    QByteArray mantissa(16, '\0');
    mantissa[0] = char(12340 & 0xff);
    mantissa[1] = char(12340 >> 8);
    QCOMPARE(number.value(u"NS.exponent"_s), QVariant(qint64(-2)));
    // Counts 16-bit units, and 12340 fits in one.
    QCOMPARE(number.value(u"NS.length"_s), QVariant(qint64(1)));
    QCOMPARE(number.value(u"NS.negative"_s), QVariant(true));
    QCOMPARE(number.value(u"NS.compact"_s), QVariant(false));
    QCOMPARE(number.value(u"NS.mantissa.bo"_s), QVariant(qint64(1)));
    QCOMPARE(number.value(u"NS.mantissa"_s), QVariant(mantissa));
    const QVariantMap record = objects.at(qsizetype(number.value(u"$class"_s).value<PlistUid>().value)).toMap();
    // The order matters: the class itself first, then its bases up to the root.
    QCOMPARE(record.value(u"$classes"_s).toStringList(), (QStringList{u"NSDecimalNumber"_s, u"NSNumber"_s, u"NSValue"_s, u"NSObject"_s}));
}

void tst_KeyedArchive::dictionaryUnderItsKey()
{
    const QVariantMap dictionary{{u"uniqueIdentifier"_s, u"8F0C1E2A-0000-4000-8000-000000000001"_s},
                                 {u"amount"_s, 120.5},
                                 {u"lines"_s, QVariantList{u"a"_s, QVariantMap{{u"b"_s, true}}}},
                                 {u"skipped"_s, QVariant()}};
    const QByteArray data = KeyedArchiver::archivedDictionary(dictionary);
    const QVariantMap top = PropertyList::fromData(data)->toMap().value(u"$top"_s).toMap();
    // Stored under "dictionary", while archivedValue() stores under "root". The last check of this
    // test relies on the difference: a dictionary written as a value is not found by
    // unarchivedDictionary().
    QCOMPARE(top.keys(), QStringList{u"dictionary"_s});
    QString error;
    const auto back = KeyedUnarchiver::unarchivedDictionary(data, &error);
    QVERIFY2(back, qPrintable(error));
    QVariantMap expected = dictionary;
    // An entry with a null value is dropped when the dictionary is written, so it is missing from
    // what comes back.
    expected.remove(u"skipped"_s);
    QCOMPARE(*back, expected);
    QVERIFY(!KeyedUnarchiver::unarchivedDictionary(KeyedArchiver::archivedValue(dictionary), &error));
}

void tst_KeyedArchive::pythonReadsWhatWeWrite()
{
    if (PythonScript::executable().isEmpty())
        QSKIP("python3 is not installed");
    auto boss = std::make_shared<Person>();
    boss->name = u"Boss"_s;
    Person person;
    person.name = u"Zoë"_s;
    person.age = 37;
    // Archived dates count seconds from the start of 2001 in UTC, so this one is 30.25, which also
    // checks that fractions survive.
    person.born = utc(2001, 1, 1, 0, 0, 30, 250);
    person.balance = dec("-123.45");
    person.manager = boss;
    person.friends = {boss};
    person.info = {{u"k"_s, QVariantList{QVariant(), u"v"_s}}};
    QTemporaryDir dir;
    QFile file(dir.filePath(u"ours.archive"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(KeyedArchiver::archivedData(person));
    // Closing writes out what is still buffered, so that the script finds the whole archive.
    file.close();
    // The script prints an object as its class, its class list and its fields in alphabetical
    // order. There is no "born" or "manager" because null ones are not written.
    const QString boss_ = u"TestPerson<TestPerson>NSObject(active=bool:False,age=int:0,"
                          "balance=dec:0e0,friends=[],info={},name=str:Boss,photo=data:,rate=real:0.0)"_s;
    // "friends" sorts before "manager", so the boss is printed in full as a friend and the manager
    // is then just a mark for an object already seen. That mark proves that he was archived once.
    QCOMPARE(QString::fromUtf8(PythonScript::run(kPythonReader, {file.fileName(), u"root"_s})),
             u"TestPerson<TestPerson>NSObject(active=bool:False,age=int:37,balance=dec:-12345e-2,"
             "born=date:2001-01-01T00:00:30.250000,friends=[%1],info={str:k=[null,str:v]},"
             "manager=@TestPerson,name=str:Zoë,photo=data:,rate=real:0.0)"_s.arg(boss_));
}

void tst_KeyedArchive::weReadWhatPythonWrites()
{
    if (PythonScript::executable().isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"theirs.archive"_s);
    // Without a second argument the script gives Bob no manager, so the archive has no loop.
    PythonScript::run(kPythonWriter, {path});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    // TestManager is unknown here and reads as the TestPerson it derives from.
    const auto person = std::dynamic_pointer_cast<Person>(KeyedUnarchiver::unarchivedObject(file.readAll(), kAllowed, &error));
    QVERIFY2(person, qPrintable(error));
    QCOMPARE(person->name, u"Ada"_s);
    QCOMPARE(person->age, 41);
    QCOMPARE(person->rate, 72.5);
    QCOMPARE(person->active, true);
    // 978307200 is the Unix time of 1 January 2001 in UTC, the zero point of archived dates. The
    // archive adds 730000000.25 seconds, of which the quarter becomes 250 ms.
    QCOMPARE(person->born, QDateTime::fromMSecsSinceEpoch((978307200 + 730000000) * 1000LL + 250, QTimeZone::utc()));
    QCOMPARE(person->photo, QByteArray("\x00\x01", 2));
    // The script stores 12345 with exponent -2 and the negative flag set.
    QCOMPARE(person->balance.toString(), u"-123.45"_s);
    QCOMPARE(person->friends.size(), 2);
    // Both list entries refer to the same object, so the pointers are equal.
    QCOMPARE(person->friends.at(0), person->friends.at(1));
    QCOMPARE(std::dynamic_pointer_cast<Person>(person->friends.at(0))->name, u"Bob"_s);
    // Data wrapped in its own object arrives as plain bytes, and a set arrives as a list with its
    // null entry kept.
    QCOMPARE(person->info, (QVariantMap{{u"note"_s, QByteArray("xyz")}, {u"tags"_s, QVariantList{u"Ada"_s, QVariant()}}}));
}

void tst_KeyedArchive::pythonCycleIsRefused()
{
    if (PythonScript::executable().isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"cycle.archive"_s);
    // The same archive, but the friend's manager is the root: a cycle.
    PythonScript::run(kPythonWriter, {path, u"cycle"_s});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY(!KeyedUnarchiver::unarchivedObject(file.readAll(), kAllowed, &error));
    // The whole message is compared here, not a part as in the table of bad archives.
    QCOMPARE(error, u"archive contains a cycle"_s);
}

void tst_KeyedArchive::selfContainingObjectIsNotWritten()
{
    auto person = std::make_shared<Person>();
    // The person now holds a shared pointer to itself, a loop that the archiver must notice
    // instead of following it forever.
    person->friends = {person};
    QString error;
    QVERIFY(KeyedArchiver::archivedData(*person, &error).isEmpty());
    QVERIFY(error.contains(u"contains itself"_s));
    // Breaks the loop of shared pointers; otherwise the person would never be freed.
    person->friends.clear();
}

void tst_KeyedArchive::unsupportedValueFailsTheArchive()
{
    QString error;
    // One value of a type with no archive form fails the whole list, and the message names the
    // type.
    QVERIFY(KeyedArchiver::archivedValue(QVariantList{QVariant(QPointF(1, 2))}, &error).isEmpty());
    QVERIFY(error.contains(u"QPointF"_s));
    // Beyond a 128-bit mantissa with a one-byte exponent.
    QVERIFY(KeyedArchiver::archivedValue(QVariant::fromValue(dec("1E+200")), &error).isEmpty());
    // With the largest exponent, 127, the mantissa would have to be 10^73, while 128 bits end near
    // 3.4 × 10^38. 1E+150 in the round trip test still fits because it needs only 10^23.
    QVERIFY(error.contains(u"out of the archive's range"_s));
    // Inherits working coder methods from Person, so the missing registration is the sole reason
    // for the failure.
    struct Unregistered : Person
    {
        QString archiveClassName() const override { return u"Unregistered"_s; }
    } unregistered;
    QVERIFY(KeyedArchiver::archivedData(unregistered, &error).isEmpty());
    QVERIFY(error.contains(u"not registered"_s));
}

void tst_KeyedArchive::badArchivesAreErrors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    for (const BadArchive &row : badArchives())
        QTest::newRow(row.name) << row.data << row.error;
}

void tst_KeyedArchive::badArchivesAreErrors()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QString actual;
    QVERIFY(!KeyedUnarchiver::unarchivedObject(data, kAllowed, &actual));
    QVERIFY2(actual.contains(error), qPrintable(actual));
}

void tst_KeyedArchive::bothFormsReadAlike_data()
{
    QTest::addColumn<QByteArray>("binary");

    for (const BadArchive &row : badArchives()) {
        // Leaves out the row that is not a binary property list, because the comparison starts
        // from the binary form.
        if (row.data.startsWith("bplist00"))
            QTest::newRow(row.name) << row.data;
    }
    const QList<QByteArray> samples = sampleArchives();
    QTest::newRow("person") << samples.at(0);
    QTest::newRow("values") << samples.at(1);
    QTest::newRow("dictionary") << samples.at(2);

    // Keys compared in place: a repeated field answers with its last value, as a read
    // dictionary keeps it; "namf" is patched into a second "name".
    const QVariantMap personClass = classRecord(u"TestPerson"_s);
    QByteArray repeated = archive(
        {u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"name"_s, uid(3)}, {u"namf"_s, uid(4)}}, personClass, u"first"_s, u"last"_s}, {{u"root"_s, uid(1)}});
    // A map can't hold a key twice, so the second "name" is patched in afterwards. The key has the
    // same length, so the offsets in the file stay right. Finding it exactly once makes sure that
    // nothing else is overwritten.
    QVERIFY(repeated.count("namf") == 1);
    QTest::newRow("repeated field") << repeated.replace("namf", "name");
    // A key outside ASCII is stored as UTF-16 in a binary property list, so looking for "name" has
    // to cope with both encodings in one object.
    QTest::newRow("field keys in UTF-16") << archive(
        {u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}, {u"näme"_s, uid(3)}, {u"name"_s, uid(3)}}, personClass, u"Zoë"_s}, {{u"root"_s, uid(1)}});
    // 2 to the power of 63 is one more than a signed 64-bit number can hold.
    QTest::newRow("version beyond 64 bits") << PropertyList::toBinary(QVariantMap{
        {u"$archiver"_s, u"NSKeyedArchiver"_s}, {u"$version"_s, quint64(1) << 63}, {u"$objects"_s, QVariantList{u"$null"_s}}, {u"$top"_s, QVariantMap{}}});
    // The top entries are values themselves instead of references into the object list.
    QTest::newRow("inline values") << archive({u"$null"_s}, {{u"root"_s, qint64(3)}, {u"dictionary"_s, QVariantMap{}}});
    // "$classes" is a bare text here, and in the next row a list holding bytes. Both spell an
    // allowed class name in the wrong type, and both forms must treat that alike.
    QTest::newRow("classes not a list") << archive(
        {u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}}, QVariantMap{{u"$classname"_s, u"TestManager"_s}, {u"$classes"_s, u"TestPerson"_s}}},
        {{u"root"_s, uid(1)}});
    QTest::newRow("classes holding data") << archive(
        {u"$null"_s, QVariantMap{{u"$class"_s, uid(2)}},
         QVariantMap{{u"$classname"_s, u"TestManager"_s}, {u"$classes"_s, QVariantList{QByteArray("TestPerson")}}}},
        {{u"root"_s, uid(1)}});

    // JUVO_TEST_DATA must name the folder with the test data; if the file can't be opened, this
    // data function fails.
    QFile finding(QDir(qEnvironmentVariable("JUVO_TEST_DATA")).filePath(u"plist/clientgroupspec.keyedarchive"_s));
    QVERIFY(finding.open(QIODevice::ReadOnly));
    QTest::newRow("client group finding") << finding.readAll();
}

void tst_KeyedArchive::bothFormsReadAlike()
{
    QFETCH(QByteArray, binary);
    QVERIFY(binary.startsWith("bplist00"));
    const auto both = bothReadings(binary);
    // Each row here must survive the way through XML; one that did not would be compared with
    // nothing.
    QVERIFY(both);
    QCOMPARE(both->first, both->second);
}

void tst_KeyedArchive::damagedArchivesReadAlike_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds give the same damage on every run, so a failure can be repeated from the seed in
    // its row name.
    for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u})
        QTest::addRow("seed %u", seed) << seed;
}

// Bytes changed at random, in the objects, the references and the offsets alike.
void tst_KeyedArchive::damagedArchivesReadAlike()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QList<QByteArray> samples = sampleArchives();
    // Counts the rounds that really compared something, since bothReadings() may give nothing for
    // a damaged archive.
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        // Takes the three samples in turn, 20 rounds each.
        QByteArray damaged = samples.at(round % samples.size());
        const int changes = 1 + random.bounded(3);
        // One to three changes. The first 8 bytes, "bplist00", are spared so that the data is
        // still taken for a binary list; the offset reaches from 8 to the last byte.
        for (int i = 0; i < changes; ++i)
            damaged[8 + random.bounded(damaged.size() - 8)] = char(random.bounded(256));
        const auto both = bothReadings(damaged);
        if (!both)
            continue;
        ++compared;
        if (both->first != both->second) {
            // Finds the first differing character, so that the message can show the text from 40
            // characters before it in both readings.
            qsizetype at = 0;
            while (both->first.at(at) == both->second.at(at))
                ++at;
            QFAIL(qPrintable(u"round %1 of %2: at %3\n%4\n%5"_s.arg(round)
                                 .arg(QString::fromLatin1(damaged.toHex()))
                                 .arg(at)
                                 .arg(both->first.mid(at - 40, 200), both->second.mid(at - 40, 200))));
        }
    }
    // At least 41 of the 60 rounds must have been compared, or the test would pass while checking
    // little.
    QVERIFY(compared > 40);
}

void tst_KeyedArchive::archivesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest");
    // A digest covers the order and sharing of objects as well as their values, so a
    // harmless-looking change in how the archiver numbers objects fails here too.
    const auto person = samplePerson();
    QTest::newRow("person") << KeyedArchiver::archivedData(*person) << QByteArray("869fc9da102748413652668945979a419bb8b049c9aa7ab0c182c26805c4c9df");
    QTest::newRow("dictionary") << KeyedArchiver::archivedDictionary(person->info)
                                << QByteArray("2a9948337a30831a6a8bb7b2aca65068b9a7303c4eec4b7d6a23867403686f38");
    QTest::newRow("many values") << KeyedArchiver::archivedValue(manyValues())
                                 << QByteArray("6a8fdf5d9210898c3a28447029ec02c2ceec64ad16dfcf744d8d384dec62bbd7");
    // Top-level keys out of order and one given twice, which keeps its last value.
    KeyedArchiver top;
    // Uses the archiver directly, which puts the fields at the top level with no root object
    // around them.
    top.encodeInt(1, u"b"_s);
    top.encodeString(u"text"_s, u"a"_s);
    top.encodeDate(utc(2001, 1, 1, 0, 0, 0), u"c"_s);
    top.encodeInt(2, u"b"_s);
    QTest::newRow("top-level keys") << top.finishEncoding() << QByteArray("e20b8acbdb14e33be6cd3fc688f33d1821cfe7dfe5ae3c94059de0f92866f6a6");
}

// What is written stays byte for byte what it was: other programs and older versions of
// this one read these archives.
void tst_KeyedArchive::archivesKeepTheirBytes()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);
    // Tells an archive that could not be written from one whose bytes have changed.
    QVERIFY(!data.isEmpty());
    QCOMPARE(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(), digest);
}

void tst_KeyedArchive::dictionaryEntriesAsTheMap_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("isDictionary");
    QTest::addColumn<bool>("fails");
    // Positions in the object list: 1 is the Entries object, 2 its class, 3 the dictionary, 4 the
    // dictionary's class, 5 "b", 6 "a", 7 "two" and 8 the number 1.
    const QVariantMap root{{u"$class"_s, uid(2)}, {u"values"_s, uid(3)}};
    // Builds the archive around the given keys and values. A third argument replaces object 1, for
    // rows where "values" is missing or is something other than the dictionary.
    const auto entries = [&](const QVariantList &keys, const QVariantList &values, const QVariantMap &object = {}) {
        QVariantMap fields{{u"$class"_s, uid(4)}, {u"NS.keys"_s, keys}, {u"NS.objects"_s, values}};
        return archive({u"$null"_s, object.isEmpty() ? root : object, classRecord(u"TestEntries"_s), fields, classRecord(u"NSDictionary"_s), u"b"_s, u"a"_s,
                        u"two"_s, qint64(1)},
                       {{u"root"_s, uid(1)}});
    };
    QTest::newRow("dictionary") << entries({uid(5), uid(6)}, {uid(7), uid(8)}) << true << false;
    // "b" is first "two" and then 1, so the map ends with b = 1 and a = 1, and the entries handed
    // over one by one must end the same way.
    QTest::newRow("key given twice") << entries({uid(5), uid(6), uid(5)}, {uid(7), uid(8), uid(8)}) << true << false;
    QTest::newRow("empty") << entries({}, {}) << true << false;
    QTest::newRow("a string") << entries({}, {}, {{u"$class"_s, uid(2)}, {u"values"_s, uid(7)}}) << false << false;
    QTest::newRow("inline") << entries({}, {}, {{u"$class"_s, uid(2)}, {u"values"_s, qint64(3)}}) << false << false;
    QTest::newRow("absent") << entries({}, {}, {{u"$class"_s, uid(2)}}) << false << false;
    // The field refers to the object that is just being read, so this fails as a loop, not as a
    // value of the wrong type.
    QTest::newRow("the object reading it") << entries({}, {}, {{u"$class"_s, uid(2)}, {u"values"_s, uid(1)}}) << false << true;
    // Object 8 is a number, used here as a key.
    QTest::newRow("key not a string") << entries({uid(8)}, {uid(7)}) << true << true;
    // One key against two values: the lists must be equally long.
    QTest::newRow("mismatched") << entries({uid(5)}, {uid(7), uid(8)}) << true << true;
    // The dictionary itself is sound, but its value leads back to the Entries object that is still
    // being read.
    QTest::newRow("holding its reader") << entries({uid(5)}, {uid(1)}) << true << true;
}

// Entries handed one by one are those of the map the whole value makes, a key given twice
// keeping its last value, and the same values are refused.
void tst_KeyedArchive::dictionaryEntriesAsTheMap()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, isDictionary);
    QFETCH(bool, fails);
    QString error;
    const auto read = std::dynamic_pointer_cast<Entries>(KeyedUnarchiver::unarchivedObject(data, {u"TestEntries"_s}, &error));
    QCOMPARE(!read, fails);
    if (fails) {
        QVERIFY(!error.isEmpty());
        // A failed read returns no object, so there is nothing further to compare.
        return;
    }
    QCOMPARE(read->streamed, isDictionary);
    QCOMPARE(read->streamedAgain, isDictionary);
    // The streaming call must say yes exactly when the whole value turns out to be a map.
    QCOMPARE(read->whole.typeId() == QMetaType::QVariantMap, isDictionary);
    // Holds for the other rows as well: a value that is not a map converts to an empty one, and no
    // entries were handed over.
    QCOMPARE(read->first, read->whole.toMap());
    // The second pass comes after the whole value was read, and must hand over the same entries as
    // the first.
    QCOMPARE(read->again, read->whole.toMap());
}

QTEST_GUILESS_MAIN(tst_KeyedArchive)
#include "tst_KeyedArchive.moc"
