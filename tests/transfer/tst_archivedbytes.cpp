#include "foundation/Hook.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/Project.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

// The exact bytes the archiver writes for varied inputs, held as SHA-256 digests of what the
// binary writer wrote for each archive's whole value tree: writing the objects as they are
// encoded must give the same bytes.

namespace {

class Item : public Archivable
{
public:
    QString archiveClassName() const override { return u"BytesItem"_s; }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, u"name"_s);
        coder.encodeString(note, u"note"_s);
        coder.encodeInt(count, u"count"_s);
        coder.encodeDouble(rate, u"rate"_s);
        coder.encodeBool(done, u"done"_s);
        coder.encodeDate(when, u"when"_s);
        coder.encodeData(data, u"data"_s);
        coder.encodeDecimal(amount, u"amount"_s);
        coder.encodeObject(owner.get(), u"owner"_s);
        coder.encodeObjectList(parts, u"parts"_s);
        coder.encodeValue(info, u"info"_s);
        // Written twice: the later value is the one kept.
        if (count == 7)
            coder.encodeInt(-count, u"count"_s);
    }
    bool initWithCoder(KeyedUnarchiver &) override { return false; }

    QString name;
    QString note;
    qint64 count = 0;
    double rate = 0;
    bool done = false;
    QDateTime when;
    QByteArray data;
    Decimal amount;
    std::shared_ptr<Item> owner;
    QList<ArchivablePtr> parts;
    QVariantMap info;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

std::shared_ptr<Item> item(const QString &name, qint64 count)
{
    auto made = std::make_shared<Item>();
    made->name = name;
    made->count = count;
    return made;
}

// Shared objects, every kind of field, unicode and empty texts, nested lists and maps
// with null items and left-out values.
QByteArray objectGraph()
{
    auto owner = item(u"Ada Lovelace"_s, 36);
    owner->rate = 72.5;
    owner->done = true;
    owner->when = utc(1999, 12, 31, 23, 59, 59, 250);
    owner->amount = dec("-12.34");
    auto root = item(u"Grüße, 東京 🚀"_s, 7);
    root->note = u""_s;
    root->rate = -0.0;
    root->when = utc(2026, 2, 3, 4, 5, 6);
    root->data = QByteArray("\x00\x01\xff", 3);
    root->amount = dec("100000.01");
    root->owner = owner;
    auto part = item(u"part"_s, 36);
    part->owner = owner;
    part->amount = dec("0");
    root->parts = {owner, nullptr, part, owner};
    root->info = QVariantMap{
        {u"list"_s, QVariantList{1, qint64(-1), 2.5, true, u"Ada Lovelace"_s, QVariant(), QVariantList{}, QVariantMap{}}},
        {u"map"_s, QVariantMap{{u"deep"_s, QVariantMap{{u"deeper"_s, QStringList{u"a"_s, u""_s, u"é"_s}}}}, {u"gone"_s, QVariant()}}},
        {u"when"_s, utc(2001, 1, 1, 0, 0, 0)},
        {u"before"_s, utc(1970, 1, 1, 0, 0, 0, 1)},
        {u"invalid date"_s, QDateTime()},
        {u"big"_s, std::numeric_limits<quint64>::max()},
        {u"small"_s, std::numeric_limits<qint64>::min()},
        {u"decimal"_s, QVariant::fromValue(dec("1e-130"))},
        {u"objects"_s, KeyedArchiver::objectList(QList<std::shared_ptr<Item>>{part, owner})},
        {u"bytes"_s, QByteArray()},
    };
    return KeyedArchiver::archivedData(*root);
}

QVariantList decimals()
{
    QVariantList list;
    for (const char *text : {"0", "-0", "1", "-1", "0.1", "123456789012345678901234567890", "1e127", "1e140", "-9.99e-128", "1e-200"})
        list.append(QVariant::fromValue(dec(text)));
    list.append(QVariant::fromValue(Decimal()));
    return list;
}

// More than 256 objects, so that references take two bytes, with scalars repeated.
QVariantList manyValues()
{
    QVariantList list;
    for (int i = 0; i < 700; ++i)
        list.append(i % 3 == 0 ? QVariant(u"text %1"_s.arg(i % 50)) : i % 3 == 1 ? QVariant(qint64(i % 40)) : QVariant(double(i % 30) / 4));
    return list;
}

// A project like the benchmarks' one, with fixed identifiers and dates: groups of children
// and top-level flat-rate and timed events.
std::unique_ptr<Project> benchProject(int groups, int children, int topLevel)
{
    const QDateTime modified = utc(2020, 5, 6, 7, 8, 9);
    int number = 0;
    auto made = [&](int type) {
        JobEventPtr event = JobEventFactory::jobEventByType(type);
        event->setJobEventName(u"Job event %1"_s.arg((number * 7919) % 10007));
        event->setJobEventRate(40.0 + number % 60);
        const QDateTime start = QDateTime(QDate(2009, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(qint64(number % 4000) * 3600);
        event->setJobEventStartDate(start);
        event->setJobEventEndDate(start.addSecs(1800));
        event->setUniqueIdentifier(u"event-%1"_s.arg(number));
        ++number;
        return event;
    };
    auto project = std::make_unique<Project>();
    project->setUniqueIdentifier(u"bench-project"_s);
    project->setProjectName(u"Website"_s);
    project->setProjectStartDate(utc(2009, 1, 1, 0, 0, 0));
    project->setProjectDueDate(utc(2009, 2, 1, 0, 0, 0));
    for (int each = 0; each < groups; ++each) {
        JobEventPtr parent = made(JobEventGroup::GroupType);
        for (int child = 0; child < children; ++child)
            parent->insertInChildren(made(JobEventGroup::TimedType), child);
        project->insertInJobEvents(parent, each);
    }
    for (int each = 0; each < topLevel; ++each)
        project->insertInJobEvents(made(each % 3 == 0 ? JobEventGroup::FlatRateType : JobEventGroup::TimedType), groups + each);
    for (const JobEventPtr &event : project->jobEvents()) {
        event->setLastModifiedDate(modified);
        for (const JobEventPtr &child : event->children())
            child->setLastModifiedDate(modified);
    }
    return project;
}

// A path under tests/.
QByteArray fixture(const QString &path)
{
    QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/../../"_s + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The archive a copy read from a fixture writes; nothing when it was not read.
template<typename Copy>
QByteArray rewritten(const std::shared_ptr<Copy> &copy)
{
    return copy ? copy->data() : QByteArray();
}

// A report's answer: the copy of a project of 1,000 events with its report rows.
QByteArray reportProject()
{
    const std::unique_ptr<Project> project = benchProject(10, 20, 800);
    return KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue<ArchivablePtr>(ProjectSpec::initWithProjectForReport(*project))});
}

} // namespace

class tst_archivedbytes : public QObject
{
    Q_OBJECT

    // Events take the time of day of "now" where a start has none: a fixed one keeps the
    // bytes from changing with the hour the test runs.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 15), QTime(7, 30), QTimeZone::utc())};
    ScopedHook<Clock> m_clockScope{m_clock};

private Q_SLOTS:
    void initTestCase();
    void archivesKeepTheirBytes_data();
    void archivesKeepTheirBytes();
};

void tst_archivedbytes::initTestCase()
{
    // Job events keep their dates as calendar dates of the local zone.
    qputenv("TZ", "America/New_York");
    tzset();
    Archivable::registerClass<Item>(u"BytesItem"_s);
    JobEventSpecFactory::registerArchiveClasses();
}

void tst_archivedbytes::archivesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("digest");
    const QByteArray failed = QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();

    QTest::newRow("object graph") << objectGraph() << QByteArray("e93e427b70cfdcdbd786717186ed4cdd9d173985ba15446697b61b48357cdc83");
    QTest::newRow("decimals") << KeyedArchiver::archivedValue(decimals()) << QByteArray("1515aed72fec6fae31c81388ed03485b3cc6ac015873371b6b2792a1d72bc501");
    QTest::newRow("many values") << KeyedArchiver::archivedValue(manyValues())
                                 << QByteArray("9e5ba7c7b6c75be63fc02eb5fd203d9022e39745502a295f78a9be82ebabf26f");
    QTest::newRow("dictionary") << KeyedArchiver::archivedDictionary({{u"z"_s, 1}, {u"a"_s, QVariantList{u"z"_s, u"a"_s}}, {u"$null"_s, u"$null"_s}})
                                << QByteArray("4bbe69593df1e9ad2be04b3a060a54070b3562e95d2b76034d23d03ac7b98758");
    QTest::newRow("empty text") << KeyedArchiver::archivedValue(u""_s) << QByteArray("dc10e1f6e0c749ba45532704e0bbbfc719e790aa3bd8f8b54b9d629969c4f4f8");
    QTest::newRow("empty list") << KeyedArchiver::archivedValue(QVariantList{})
                                << QByteArray("20265a04149b2e192015aa306076cb35a41ad4a77e6605d19927e447ac6b8c10");
    QTest::newRow("empty map") << KeyedArchiver::archivedValue(QVariantMap{}) << QByteArray("a5bf89ac4a7b68dc2ef9c466ce3b7dbcbbee25cf40f2581e5153120aefa2e401");
    QTest::newRow("nothing") << KeyedArchiver::archivedValue(QVariant()) << QByteArray("b04a9147faeeb98a70b6c2729d78800bfd20e5471ce9069ff805c79c3e0c448c");
    QTest::newRow("null object") << KeyedArchiver::archivedValue(QVariant::fromValue(ArchivablePtr()))
                                 << QByteArray("bcf110c31ebdb01b03020bae430bb886dd95079d6a22ab178e367333af6fcc23");

    auto cycle = item(u"loop"_s, 1);
    cycle->parts = {cycle};
    QTest::newRow("cycle") << KeyedArchiver::archivedData(*cycle) << failed;
    cycle->parts.clear();
    QTest::newRow("text with NUL") << KeyedArchiver::archivedValue(QVariantList{u"a"_s, QString(QChar(0))}) << failed;
    QTest::newRow("decimal out of range") << KeyedArchiver::archivedValue(QVariant::fromValue(dec("1e200"))) << failed;
    QTest::newRow("unsupported value") << KeyedArchiver::archivedValue(QVariantList{QVariant::fromValue(QPointF(1, 2))}) << failed;

    // The copies read from the stored fixtures, written again.
    using Rewrite = QByteArray (*)(const QByteArray &);
    const QList<std::tuple<const char *, Rewrite, QByteArray>> fixtures{
        {"client", [](const QByteArray &stored) { return rewritten(ClientSpec::initWithData(stored)); },
         "02134d56af9eef1721e854386b23ec970c23f45e92fbe4e7f2fdf1cc0d7a3b36"},
        {"group", [](const QByteArray &stored) { return rewritten(ClientGroupSpec::initWithData(stored)); },
         "60df26183a4926582830cf9918b270c715ccc4d683b5b4c4723e255cdb025870"},
        {"jobevent", [](const QByteArray &stored) { return rewritten(JobEventSpecFactory::initWithData(stored)); },
         "e0d6397e387ba57592613b9575240ee4bd4ff8397cb03fdc414772623e4713e0"},
        {"jobevents", [](const QByteArray &stored) { return JobEventSpecFactory::dataWithJobEvents(JobEventSpecFactory::jobEventsWithData(stored)); },
         "d79d87e9f69129d9f399c8cd1b2a104f4614e184e44262d0d197d786507a50e6"},
        {"project", [](const QByteArray &stored) { return rewritten(ProjectSpec::initWithData(stored)); },
         "2770157a13d321d0bd84188c62064d7a93ce09a206f9dd4b4e0ef9bd02b397fb"},
        {"todo", [](const QByteArray &stored) { return rewritten(ProjectToDoSpec::initWithData(stored)); },
         "4bfd1078cf51bb17bde83adce9dc41d01612bc705c006c1b7f1de6a20d5d66e2"},
        {"userlog", [](const QByteArray &stored) { return rewritten(UserLogSpec::initWithData(stored)); },
         "54acba5ba0aad1e29f9b8d94d3b062f1c1d31ea9ce2b57625bd7eebdb39b2cde"},
    };
    for (const auto &[name, rewrite, digest] : fixtures)
        QTest::addRow("fixture %s", name) << rewrite(fixture(u"fuzz/corpus/valuecopies/%1.archive"_s.arg(QLatin1StringView(name)))) << digest;
    QTest::newRow("peer's client group") << rewritten(ClientGroupSpec::initWithData(fixture(u"transfer/data/clientgroup-peer.keyedarchive"_s)))
                                         << QByteArray("32e154273471dad018ba9aed803410b2c2c913b32527b8665cd96575f8ecd761");
    QTest::newRow("report") << reportProject() << QByteArray("3947021239098009a4bb2088f6fae4618daae045e2966fd2350d0a2374a10840");
    QTest::newRow("project's events") << JobEventSpecFactory::dataWithJobEvents(jobEventSpecs(*benchProject(100, 20, 8000)))
                                      << QByteArray("85c59ff254f4da96fe2bb0053f221db3c0d8c0195a119890b0044600bcd44bfc");
}

void tst_archivedbytes::archivesKeepTheirBytes()
{
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, digest);
    QCOMPARE(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex(), digest);
}

QTEST_GUILESS_MAIN(tst_archivedbytes)
#include "tst_archivedbytes.moc"
