// Writing and reading the stored form of a project-like list of 100,000 job events of
// every kind in groups, and summing its earnings and balance, beside the time python's
// plistlib takes to parse and write the same property-list file.
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/MileageJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/ProjectLoading.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Together with the ten events a group comes to, this sets the size of the stored file, and so the
// time of both benchmarks and of the python run.
constexpr int kGroups = 10'000;
// 10,000 x 10 = 100,000. The rates shown rest on this figure, so it has to change with the child
// loop in makeGroup.
constexpr int kEvents = kGroups * 10; // each group and its nine children

const QString kJobEvents = u"jobEvents"_s;

// Builds one group from its index alone, with nothing random, so each run stores the same data.
// The slot number picks the kind of child: two timed, two flat-rate, two quantity, one mileage and
// two payments.
JobEventPtr makeGroup(int index)
{
    auto group = std::make_shared<JobEventGroup>();
    group->setJobEventName(u"Phase %1"_s.arg(index));
    group->setExpanded(index % 2 == 0);
    for (int i = 0; i < 9; ++i) {
        JobEventPtr child;
        switch (i) {
        case 0:
        case 1: {
            auto timed = std::make_shared<TimedJobEvent>();
            timed->setJobEventRate(45 + i);
            // Hours run from 0 to 6 and minutes from 0 to 59. Group 10, child 1 gets 10 % 7 = 3
            // hours and (70 + 1) % 60 = 11 minutes.
            timed->setHours(uint(index % 7));
            timed->setMinutes(uint((index * 7 + i) % 60));
            timed->setMarkup(uint(i));
            timed->setMarkupRate(10);
            // Stopped straight after starting, so that no timed event goes into the list with its
            // timer running.
            timed->startTimer(nullptr, u"ann"_s, u"C1"_s);
            timed->stopTimer(nullptr, u"ann"_s, u"C1"_s);
            child = timed;
            break;
        }
        case 2:
        case 3:
            child = std::make_shared<FlatRateJobEvent>();
            child->setJobEventRate(100 + index % 50);
            break;
        case 4:
        case 5:
            child = std::make_shared<QuantityJobEvent>();
            child->setQuantity(float(1 + index % 5));
            child->setJobEventRate(19.99);
            break;
        case 6:
            child = std::make_shared<MileageJobEvent>();
            child->setQuantity(float(10 + index % 90));
            child->setJobEventRate(0.55);
            break;
        // Slots 7 and 8. A payment is given its earnings directly, 20 to 49, where the other kinds
        // get a rate.
        default:
            child = std::make_shared<PaymentJobEvent>();
            child->setJobEventEarnings(20 + index % 30);
            break;
        }
        child->setJobEventName(u"Item %1.%2"_s.arg(index).arg(i));
        child->setJobEventNotes(u"Notes for item %1"_s.arg(i));
        // Children 0, 3 and 6 are marked paid: one timed, one flat-rate and the mileage event.
        child->setJobEventPaid(i % 3 == 0 ? 1 : 0);
        // The index equals the number of children already inserted, so each insert appends.
        group->insertInChildren(child, i);
    }
    return group;
}

// The list is built on the first call and kept for the rest of the run; later calls return the
// same events.
const QList<JobEventPtr> &project()
{
    static const QList<JobEventPtr> groups = [] {
        QList<JobEventPtr> list;
        list.reserve(kGroups);
        for (int i = 0; i < kGroups; ++i)
            list.append(makeGroup(i));
        return list;
    }();
    return groups;
}

// Builds the map anew on each call. The save benchmark calls it inside its loop, so turning events
// into dictionaries counts towards the save time.
QVariantMap storedProject()
{
    QVariantList events;
    events.reserve(project().size());
    for (const JobEventPtr &group : project())
        events.append(group->dictionary());
    return {{kJobEvents, events}};
}

const QString &projectPath()
{
    // The folder lives until the program ends and is then removed with the file in it. It must be
    // declared before the path, which is made from it.
    static QTemporaryDir folder;
    static const QString path = folder.filePath(u"project.juvo"_s);
    return path;
}

void BM_JobEventsSave(benchmark::State &state)
{
    for (auto _ : state) {
        if (!PropertyList::writeFile(projectPath(), storedProject(), PropertyList::Format::Xml))
            state.SkipWithError("the project file could not be written");
    }
    // The count is multiplied by the iterations and divided by the time: an iteration of 0.5 s
    // shows as 200,000 events per second.
    state.counters["events"] = benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JobEventsSave)->Unit(benchmark::kMillisecond);

void BM_JobEventsLoadAndSum(benchmark::State &state)
{
    // Written before the loop, so the write is not timed. After an error here the loop body does
    // not run.
    if (!PropertyList::writeFile(projectPath(), storedProject(), PropertyList::Format::Xml))
        state.SkipWithError("the project file could not be written");
    for (auto _ : state) {
        // SkipWithError does not leave the loop by itself, hence the break when nothing could be
        // read.
        const std::optional<QVariant> stored = PropertyList::readFile(projectPath());
        if (!stored) {
            state.SkipWithError("the project file could not be read");
            break;
        }
        QList<JobEventPtr> events;
        {
            // The scope covers only the making of the events and ends before they are summed; the
            // list is declared outside it to outlive it.
            ProjectLoading::Scope loading;
            for (const QVariant &event : stored->toMap().value(kJobEvents).toList())
                events.append(JobEventFactory::jobEventWithDictionary(event.toMap()));
        }
        double earnings = 0;
        double balance = 0;
        for (const JobEventPtr &event : std::as_const(events)) {
            earnings += event->jobEventEarnings();
            balance += event->jobEventBalance();
        }
        // Without these the compiler could drop the sums, as nothing else uses them.
        benchmark::DoNotOptimize(earnings);
        benchmark::DoNotOptimize(balance);
    }
    state.counters["events"] = benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JobEventsLoadAndSum)->Unit(benchmark::kMillisecond);

// Python's plistlib on the same file, timed once, for comparison.
std::string plistlibTimes()
{
    // Without python3 the test below stops at its first half, and no file is written.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty() || !PropertyList::writeFile(projectPath(), storedProject(), PropertyList::Format::Xml))
        return "not measured (no python3 or no file)";
    // The file is read before the first clock starts and the written form stays in memory, so
    // python's figures hold no disk time. After -c, argv[1] is the path and argv[2] the event
    // count.
    const QString script = uR"(import plistlib, sys, time
data = open(sys.argv[1], 'rb').read()
n = int(sys.argv[2])
start = time.perf_counter(); value = plistlib.loads(data); parse = time.perf_counter() - start
start = time.perf_counter(); plistlib.dumps(value, fmt=plistlib.FMT_XML); write = time.perf_counter() - start
print(f'parse {parse * 1000:.0f} ms ({n / parse:.0f} events/s), write {write * 1000:.0f} ms ({n / write:.0f} events/s), {len(data)} bytes')
)"_s;
    QProcess process;
    process.start(python, {u"-c"_s, script, projectPath(), QString::number(kEvents)});
    // Waits up to ten minutes. A python that could not be started also ends up here, as the wait
    // then returns false.
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        return "not measured (python3 failed)";
    return process.readAllStandardOutput().trimmed().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Runs before the benchmarks, because the custom context has to be added before the report is
    // begun.
    const std::string python = plistlibTimes();
    std::printf("python3 plistlib on the same %d events: %s\n", kEvents, python.c_str());
    benchmark::AddCustomContext("python_plistlib", python);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
