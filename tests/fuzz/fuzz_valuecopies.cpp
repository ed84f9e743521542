#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include "FuzzSupport.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// A copy read from a peer's archive writes an archive that reads back as the same copy.
template<class Read>
void checkCopy(const QByteArray &bytes, Read read)
{
    const auto copy = read(bytes);
    if (!copy)
        return;
    const QByteArray written = copy->data();
    const auto again = read(written);
    if (!again || again->data() != written)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    return 0;
}

// Any bytes a peer sends as the keyed archive of a value copy (job events and lists of
// them, projects, clients, groups, to-dos, timer log entries) are read or refused
// without crashing, and a copy that was read writes an archive that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkCopy(bytes, JobEventSpecFactory::initWithData);
    checkCopy(bytes, ProjectSpec::initWithData);
    checkCopy(bytes, ClientSpec::initWithData);
    checkCopy(bytes, ClientGroupSpec::initWithData);
    checkCopy(bytes, ProjectToDoSpec::initWithData);
    checkCopy(bytes, UserLogSpec::initWithData);

    const QList<JobEventGroupSpecPtr> events = JobEventSpecFactory::jobEventsWithData(bytes);
    if (!events.isEmpty()) {
        const QByteArray written = JobEventSpecFactory::dataWithJobEvents(events);
        if (JobEventSpecFactory::dataWithJobEvents(JobEventSpecFactory::jobEventsWithData(written)) != written)
            __builtin_trap();
    }
    return 0;
}
