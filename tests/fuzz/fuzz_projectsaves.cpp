/*
 * Drives one project through a run of edits, with a save, a read of the file and a reload between
 * them, and traps on the first mismatch. The input splits at its first zero byte: the front may
 * supply the starting project, the rest feeds Edits, which edit() turns into changes. One fixed
 * identifier ties the project, its file and the reload together. Stored object tables and the
 * project file outlive a single input, so each completed run clears them before returning.
 */
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"

#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The bytes after the project, read as edits; past the end every read gives zero.
class Edits
{
public:
    Edits(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool done() const { return m_at >= m_size; }
    // Reading past the end yields zero without moving m_at, so an edit cut short by the end of the
    // input still completes with zeros.
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double real()
    {
        // Four bytes, highest first, form the bit pattern of a float: 3F 80 00 00 gives 1.0. A NaN
        // or infinity becomes 0.
        quint32 bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | byte();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Amounts and seconds as the program takes them: finite, within a year of seconds.
        return std::isfinite(value) ? std::clamp(double(value), -3.2e7, 3.2e7) : 0.0;
    }
    QString text()
    {
        // The length is 0 to 11 units; a length byte of 25 gives 25 % 12 = 1.
        const size_t length = byte() % 12;
        QString text;
        for (size_t i = 0; i < length; ++i) {
            const auto unit = char16_t(std::max(1, byte() | byte() << 8));
            // Whole characters only, as no NUL: half a surrogate pair is repaired with an alert.
            if (QChar::isSurrogate(unit)) {
                // Either half of a pair is turned into a high surrogate by keeping its low ten
                // bits, so 0xDC05 becomes 0xD805. One more byte picks the low half, between 0xDC00
                // and 0xDCFF.
                text.append(QChar(char16_t(0xD800 | (unit & 0x3FF))));
                text.append(QChar(char16_t(0xDC00 | (byte() & 0x3FF))));
            } else {
                text.append(QChar(unit));
            }
        }
        return text;
    }

private:
    // Borrowed from the caller, so the input buffer must outlive this object.
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Lists events in a fixed order, each before its children, down to three levels; anything deeper
// is not offered for editing. The pointers are not owning, so the list must be built anew after a
// removal.
QList<JobEventGroup *> allEvents(const Project &project)
{
    QList<JobEventGroup *> all;
    for (const QList<JobEventPtr> *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()}) {
        for (const JobEventPtr &event : *list) {
            all.append(event.get());
            for (const JobEventPtr &child : event->children()) {
                all.append(child.get());
                for (const JobEventPtr &below : child->children())
                    all.append(below.get());
            }
        }
    }
    return all;
}

const QString Identifier = QStringLiteral("11111111-2222-3333-4444-555555555555");

QString projectPath()
{
    return QDir(Project::projectSavePath()).filePath(Identifier + QStringLiteral(".juvo"));
}

// A project the bytes hold, loaded from them as its file; else a small one.
ProjectPtr startingProject(const QByteArray &stored)
{
    const std::optional<QVariant> value = PropertyList::fromData(stored);
    // Anything that is not an acceptable project dictionary falls through to the small project, so
    // such input still exercises the edits.
    if (value && value->typeId() == QMetaType::QVariantMap && Project::storedFormError(value->toMap()).isEmpty() && PropertyList::toXml(*value).size() > 0) {
        QDir().mkpath(Project::projectSavePath());
        QFile file(projectPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(stored) != stored.size())
            __builtin_trap();
        // Closing flushes the buffered bytes, which the load below must find on disk.
        file.close();
        if (ProjectPtr project = Project::loadProjectWithId(Identifier)) {
            // The stored dictionary may carry another identifier; saves must go to the path that
            // the checks read.
            project->setUniqueIdentifier(Identifier);
            return project;
        }
        __builtin_trap();
    }
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(Identifier);
    const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->insertInChildren(JobEventFactory::jobEventByType(JobEventGroup::FlatRateType), 0);
    project->insertInJobEvents(group, 0);
    project->insertInJobEvents(JobEventFactory::jobEventByType(JobEventGroup::TimedType), 1);
    return project;
}

void edit(Project &project, Edits &edits)
{
    const QList<JobEventGroup *> events = allEvents(project);
    // The byte wraps to an index: with three events, 7 picks index 1. With no events no byte is
    // used here, and the cases below must cope with null.
    JobEventGroup *event = events.isEmpty() ? nullptr : events.at(edits.byte() % events.size());
    static const int kinds[] = {JobEventGroup::TimedType,   JobEventGroup::FlatRateType, JobEventGroup::QuantityType,
                                JobEventGroup::PaymentType, JobEventGroup::GroupType,    JobEventGroup::MileageType};
    switch (edits.byte() % 12) {
    case 0:
        if (event)
            event->setJobEventRate(edits.real());
        break;
    case 1:
        if (event)
            event->setJobEventName(edits.text());
        break;
    case 2: {
        const JobEventPtr fresh = JobEventFactory::jobEventByType(kinds[edits.byte() % 6]);
        // A picked event that can hold children takes the new one. Otherwise one byte in three
        // values sends it to the estimates, the rest to the job events. The position is a raw
        // byte, 0 to 255, and may lie past the end of the list.
        if (event && event->expandable())
            event->insertInChildren(fresh, edits.byte());
        else if (edits.byte() % 3 == 0)
            project.insertInEstimateJobEvents(fresh, edits.byte());
        else
            project.insertInJobEvents(fresh, edits.byte());
        break;
    }
    case 3:
        // An event with a parent is taken out of that parent. For a top-level pick, or none, the
        // project's first job event goes instead, whichever event was picked.
        if (event && event->parent()) {
            const QList<JobEventPtr> &siblings = event->parent()->children();
            const auto held = std::find_if(siblings.cbegin(), siblings.cend(), [event](const JobEventPtr &child) { return child.get() == event; });
            event->parent()->removeInChildren(*held, held - siblings.cbegin());
        } else if (!project.jobEvents().isEmpty())
            project.removeInJobEvents(project.jobEvents().first(), 0);
        break;
    case 4:
        project.startTimer(nullptr, QStringLiteral("ann"), QStringLiteral("A1"));
        break;
    case 5:
        if (event)
            event->setJobEventNotes(edits.text());
        break;
    case 6:
        project.setProjectDiscountRate(float(edits.real()));
        project.setProjectDiscounted(edits.byte() % 2);
        break;
    case 7: {
        auto toDo = std::make_shared<ProjectToDo>();
        toDo->setName(edits.text());
        project.insertInToDos(toDo, edits.byte());
        break;
    }
    case 8:
        // Gives -1, 0 or 1: a byte of 5 leaves 2, which becomes 1.
        if (event)
            event->setJobEventPaid(int(edits.byte() % 3) - 1);
        break;
    case 9:
        if (event) {
            // Both take the whole byte range, so minutes above 59 are tried too.
            event->setHours(edits.byte());
            event->setMinutes(edits.byte());
        }
        break;
    case 10:
        if (event)
            event->setJobEventStartDate(event->jobEventStartDate().addSecs(qint64(edits.real())));
        break;
    default:
        project.setProjectName(edits.text());
        break;
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QCoreApplication>(argc, argv);
    JobEventFactory::registerArchiveClasses();
    static AlertsEndTheRun alerts;
    // Declared after alerts, so it is destroyed first and the hook does not outlast the object it
    // refers to.
    static const ScopedHook<UserInterfaceServices> installed(alerts);
    return 0;
}

// A project (loaded from the bytes before the first NUL, else a small one) takes the edits the
// rest of the bytes spell, saving after each: every save, however little it writes
// again and whether in place or whole, holds the values a fresh full encode gives, never
// fails or repairs, and loads back as the same project; its search item file reads back too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *end = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    // Without a zero byte the split is 0 and the whole input is edits. For the bytes 61 62 00 05
    // the split is 2 and one edit byte remains.
    const size_t split = end ? size_t(end - data) : 0;
    const ProjectPtr project = startingProject(QByteArray(reinterpret_cast<const char *>(data), qsizetype(split)));
    Project::addProject(project);
    Edits edits(data + split + (end ? 1 : 0), size - split - (end ? 1 : 0));
    const QString path = projectPath();
    for (int step = 0; step < 64; ++step) {
        if (!project->writeProjectToDisk())
            __builtin_trap();
        const QByteArray saved = readFile(path);
        // The blanks a save leaves for later saves in place are read past.
        const std::optional<QVariant> read = PropertyList::fromData(saved);
        // Both sides pass through the same XML writer, so the comparison is of values and not of
        // the file's own layout.
        if (!read || PropertyList::toXml(*read) != PropertyList::toXml(project->dictionary()))
            __builtin_trap();
        {
            // The block ends this guard before the next edit creates new objects.
            const DataManager::ClosedToAdditions closed;
            const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
            if (!back || back->dictionary() != PropertyList::fromData(saved)->toMap())
                __builtin_trap();
        }
        // Tested after the save, so the starting project is checked even when there are no edits.
        if (edits.done())
            break;
        edit(*project, edits);
    }
    const QVariantMap info = project->metadataInfo();
    if (JUVMDItem::writeToDiskWithInfo(info)) {
        const std::optional<QVariant> read = PropertyList::readFile(JUVMDItem::itemPath(project->uniqueIdentifier()));
        // The expected value takes the same trip through XML, so that whatever the format changes
        // in types or precision does not count as a difference.
        if (!read || *read != PropertyList::fromData(PropertyList::toXml(info)).value_or(QVariant()))
            __builtin_trap();
    }
    // The next input uses the same identifier, so nothing registered or saved here may remain.
    Project::removeAllProjects();
    JobEventGroup::removeAllJobEvents();
    QFile::remove(path);
    return 0;
}
