// Decoding and re-encoding a keyed archive of 100,000 small objects, beside the time
// python's plistlib takes to read the same file, and 10,000 of them each archived alone;
// packing 200,000 local dates, beside the C library's conversion of them.
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "foundation/plist/PropertyList.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

constexpr int kObjects = 100'000;

// One small object with a field of each plain kind. The keys and kinds in encodeWithCoder and
// initWithCoder must stay in step, and the class name must match both the list of allowed names
// and the registration in main().
class Item : public Archivable
{
public:
    QString name;
    qint64 count = 0;
    double rate = 0;
    bool done = false;
    QDateTime when;

    QString archiveClassName() const override { return u"BenchItem"_s; }

    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, u"name"_s);
        coder.encodeInt(count, u"count"_s);
        coder.encodeDouble(rate, u"rate"_s);
        coder.encodeBool(done, u"done"_s);
        coder.encodeDate(when, u"when"_s);
    }

    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(u"name"_s);
        count = coder.decodeInt(u"count"_s);
        rate = coder.decodeDouble(u"rate"_s);
        done = coder.decodeBool(u"done"_s);
        when = coder.decodeDate(u"when"_s);
        return true;
    }
};

// The root of the large archive: its one list reaches every item, so a single archive call writes
// them all.
class Holder : public Archivable
{
public:
    QList<ArchivablePtr> items;

    QString archiveClassName() const override { return u"BenchHolder"_s; }
    void encodeWithCoder(KeyedArchiver &coder) const override { coder.encodeObjectList(items, u"items"_s); }
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        items = coder.decodeObjectList(u"items"_s);
        return true;
    }
};

// The class names handed to every decode here; a class added to the archive needs its name in this
// list as well as a registration in main().
const QStringList kAllowed{u"BenchItem"_s, u"BenchHolder"_s};

// Built on the first call and kept for the process, so every benchmark and the python comparison
// work on the same bytes. The benchmarks that use it directly fetch it ahead of their timed loop.
const QByteArray &archive()
{
    static const QByteArray data = [] {
        Holder holder;
        const QDateTime start(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc());
        // The fields vary with i so that names, counts, rates and dates all differ between items:
        // item 5 is "Item 5" with count 5, rate 1.25, not done, at 09:05 UTC. The quarter steps of
        // the rate are exact in binary.
        for (int i = 0; i < kObjects; ++i) {
            auto item = std::make_shared<Item>();
            item->name = u"Item %1"_s.arg(i);
            item->count = i;
            item->rate = i * 0.25;
            item->done = i % 2 == 0;
            item->when = start.addSecs(i * 60);
            holder.items.append(item);
        }
        return KeyedArchiver::archivedData(holder);
    }();
    return data;
}

void decode(benchmark::State &state)
{
    const QByteArray &data = archive();
    for (auto _ : state) {
        // The cast is unchecked and rests on archive() having a Holder as its root. The holder
        // dies at the end of each pass, so freeing its objects is timed too.
        const auto holder = std::static_pointer_cast<Holder>(KeyedUnarchiver::unarchivedObject(data, kAllowed));
        benchmark::DoNotOptimize(holder->items.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(decode)->Unit(benchmark::kMillisecond);

void encode(benchmark::State &state)
{
    // Decoded once before the loop, so that only the encoding is timed.
    const auto holder = KeyedUnarchiver::unarchivedObject(archive(), kAllowed);
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyedArchiver::archivedData(*holder).size());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(encode)->Unit(benchmark::kMillisecond);

void decodeAndWrite(benchmark::State &state)
{
    const QByteArray &data = archive();
    for (auto _ : state) {
        // Each pass encodes the objects it has just decoded, so the time covers the whole round
        // trip and not a repeated encoding of one holder.
        const auto holder = KeyedUnarchiver::unarchivedObject(data, kAllowed);
        const QByteArray again = KeyedArchiver::archivedData(*holder);
        benchmark::DoNotOptimize(again.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(decodeAndWrite)->Unit(benchmark::kMillisecond);

// Each object archived alone and read back alone, as a request or a push carries one
// event: what an archive costs beside its objects.
QList<QByteArray> eachAlone()
{
    const auto holder = std::static_pointer_cast<Holder>(KeyedUnarchiver::unarchivedObject(archive(), kAllowed));
    QList<QByteArray> archives;
    // Each of the first 10,000 items becomes the root of an archive of its own, with no Holder
    // around it.
    for (qsizetype i = 0; i < 10'000; ++i)
        archives.append(KeyedArchiver::archivedData(*holder->items.at(i)));
    return archives;
}

void encodeEachAlone(benchmark::State &state)
{
    const auto holder = std::static_pointer_cast<Holder>(KeyedUnarchiver::unarchivedObject(archive(), kAllowed));
    for (auto _ : state) {
        // Must cover the same 10,000 items as eachAlone(), so that the encoding and decoding rates
        // can be set side by side.
        for (qsizetype i = 0; i < 10'000; ++i)
            benchmark::DoNotOptimize(KeyedArchiver::archivedData(*holder->items.at(i)).size());
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(encodeEachAlone)->Unit(benchmark::kMillisecond);

void decodeEachAlone(benchmark::State &state)
{
    // The separate archives are prepared outside the loop; their encoding does not count towards
    // the decoding time.
    const QList<QByteArray> archives = eachAlone();
    for (auto _ : state) {
        for (const QByteArray &data : archives)
            benchmark::DoNotOptimize(KeyedUnarchiver::unarchivedObject(data, kAllowed).get());
    }
    state.SetItemsProcessed(state.iterations() * archives.size());
}
BENCHMARK(decodeEachAlone)->Unit(benchmark::kMillisecond);

// The archive's property list alone, in each form.
const QVariant &plist()
{
    // Parsed once and shared by the writing benchmarks. It is the archive's raw property list,
    // with no Item or Holder made from it.
    static const QVariant value = *PropertyList::fromData(archive());
    return value;
}

void plistWriteBinary(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::toBinary(plist()).size());
}
BENCHMARK(plistWriteBinary)->Unit(benchmark::kMillisecond);

void plistWriteXml(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::toXml(plist()).size());
}
BENCHMARK(plistWriteXml)->Unit(benchmark::kMillisecond);

void plistReadXml(benchmark::State &state)
{
    // The XML text is made before timing starts, so the loop measures reading alone.
    const QByteArray xml = PropertyList::toXml(plist());
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::fromData(xml)->isValid());
}
BENCHMARK(plistReadXml)->Unit(benchmark::kMillisecond);

// A report's answer writes each event's dates: 200,000 local times a quarter hour and a
// minute apart, none the same, in a zone with daylight saving time, written on one thread
// and on eight at once, and as many drawn from twenty; beside it the C library's
// conversion that Qt makes of each, which serves one thread at a time.
const QList<QDateTime> &localDates()
{
    static const QList<QDateTime> dates = [] {
        // The zone is set and reread before the first local date is made, because the dates take
        // their meaning from it. It stays set for the rest of the process. With eight threads, the
        // first to arrive builds the list while the others wait for the static.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        QList<QDateTime> made;
        const QDateTime first(QDate(2020, 1, 1), QTime(8, 0), Qt::LocalTime);
        // Steps of 16 minutes carry 200,000 dates over about 2,222 days, from January 2020 into
        // January 2026, and so across twelve clock changes.
        for (int i = 0; i < 200'000; ++i)
            made.append(first.addSecs(qint64(i) * 16 * 60));
        return made;
    }();
    return dates;
}

// Packs the whole list with a new writer in each pass, so nothing a writer holds carries over to
// the next. Threads share the list but only read it.
void packDates(benchmark::State &state, const QList<QDateTime> &dates)
{
    for (auto _ : state) {
        PackedWriter out;
        for (const QDateTime &date : dates)
            out.date(date);
        benchmark::DoNotOptimize(out.finish().size());
    }
    state.SetItemsProcessed(state.iterations() * dates.size());
}

void packedLocalDates(benchmark::State &state)
{
    packDates(state, localDates());
}
// Registers two runs, on one thread and on eight. Rates use wall time, which shows whether the
// threads really work side by side or wait for one another.
BENCHMARK(packedLocalDates)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();

// The same count of dates drawn from twenty, as events that share their times.
void packedRepeatedLocalDates(benchmark::State &state)
{
    QList<QDateTime> dates;
    // Entry 20 is the first date again, entry 21 the second, and so on. The twenty dates run from
    // 08:00 to 13:04 on one day, and the list stays as long as the distinct one so that the two
    // compare directly.
    for (qsizetype i = 0; i < localDates().size(); ++i)
        dates.append(localDates().at(i % 20));
    packDates(state, dates);
}
BENCHMARK(packedRepeatedLocalDates)->Unit(benchmark::kMillisecond);

void localDatesThroughTheCLibrary(benchmark::State &state)
{
    const QList<QDateTime> &dates = localDates();
    for (auto _ : state) {
        qint64 sum = 0;
        // Adding up the results gives every conversion a use, so none can be optimized away.
        for (const QDateTime &date : dates)
            sum += date.toMSecsSinceEpoch();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * dates.size());
}
BENCHMARK(localDatesThroughTheCLibrary)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();

// plistlib reads the property list; resolving each object's fields follows, as the
// unarchiver does.
const char *kPython = R"(
import plistlib, sys, time
data = open(sys.argv[1], 'rb').read()
t0 = time.perf_counter()
a = plistlib.loads(data)
t1 = time.perf_counter()
objs = a['$objects']
def field(v):
    return objs[v.data] if isinstance(v, plistlib.UID) else v
holder = objs[a['$top']['root'].data]
items = [{k: field(v) for k, v in objs[u.data].items()} for u in objs[holder['items'].data]['NS.objects']]
t2 = time.perf_counter()
print('%.3f %.3f %d' % (t1 - t0, t2 - t0, len(items)))
)";

// Has python time itself on the same archive and prints its rates. Without python3 it says so and
// returns, leaving the benchmarks to run all the same.
void comparePython()
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty()) {
        std::printf("python3 not found: no comparison\n");
        return;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(u"bench.archive"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(archive()) != archive().size())
        return;
    // Closing flushes what is still buffered, so that python reads the complete file.
    file.close();
    QProcess process;
    process.start(python, {u"-c"_s, QString::fromLatin1(kPython), file.fileName()});
    process.waitForFinished(300000);
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    // The script prints three words when it succeeds. A python that fails or is still running
    // after five minutes leaves fewer, and ends up here.
    if (parts.size() != 3) {
        std::printf("python3 comparison failed\n");
        return;
    }
    const double parse = parts.at(0).toDouble();
    // Counted from the same start as the parse time, so it includes it. An output of "0.500 0.800
    // 100000" gives 200,000 objects a second for parsing and 125,000 for parsing with resolving.
    const double resolve = parts.at(1).toDouble();
    std::printf("archive: %lld bytes, %d objects\n", static_cast<long long>(archive().size()), kObjects);
    std::printf("python plistlib: parse %.3f s (%.0f objects/s), parse and resolve fields %.3f s "
                "(%.0f objects/s)\n",
                parse, kObjects / parse, resolve, kObjects / resolve);
}

} // namespace

int main(int argc, char **argv)
{
    // Registration under the names the classes archive themselves by comes before any benchmark
    // decodes.
    Archivable::registerClass<Item>(u"BenchItem"_s);
    Archivable::registerClass<Holder>(u"BenchHolder"_s);
    benchmark::Initialize(&argc, argv);
    // Runs whichever benchmarks the command line selects, and finishes before the first of them
    // starts, so python does not compete with them for the processor.
    comparePython();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
