/*
 * Writes a list of projects as one run of bytes and reads it back. Lists carry their count in
 * front and there are no field markers, so packed and unpacked must handle the same parts in the
 * same order. One project with two work events and no retainers is written as 1, its spec, 2, the
 * two events, 0.
 */
#include "transfer/reports/ReportAnswer.h"

#include "foundation/plist/PackedValues.h"

using namespace Qt::StringLiterals;

namespace ReportAnswer {

namespace {

    // The event pointers must not be null, as each is dereferenced here.
    void writeEvents(PackedWriter &out, const QList<JobEventGroupSpecPtr> &events, const QSet<QString> &hidden)
    {
        out.count(quint64(events.size()));
        for (const JobEventGroupSpecPtr &event : events)
            event->writePacked(out, hidden);
    }

    QList<JobEventGroupSpecPtr> readEvents(PackedReader &in)
    {
        QList<JobEventGroupSpecPtr> events;
        // An event takes a byte at least.
        const quint64 count = in.count();
        events.reserve(qsizetype(count));
        for (quint64 i = 0; i < count && !in.hasError(); ++i) {
            // An event that comes back null is left out, so the list can be shorter than its
            // count.
            if (JobEventGroupSpecPtr event = JobEventGroupSpec::readPacked(in))
                events.append(std::move(event));
        }
        return events;
    }

} // namespace

QByteArray packed(const QList<Project> &projects, const QSet<QString> &hidden, QString *error)
{
    PackedWriter out;
    out.count(quint64(projects.size()));
    for (const Project &project : projects) {
        // A missing copy fails the whole answer, and the projects already written do not go out
        // alone.
        if (!project.spec) {
            out.fail(u"a project without its copy"_s);
            break;
        }
        project.spec->writePacked(out, hidden);
        writeEvents(out, project.workEvents, hidden);
        writeEvents(out, project.retainers, hidden);
    }
    return out.finish(error);
}

std::optional<QList<Project>> unpacked(const QByteArray &data, QString *error)
{
    PackedReader in(data);
    QList<Project> projects;
    // A project takes dozens of bytes; a byte at least is all that is counted on.
    const quint64 count = in.count();
    projects.reserve(qsizetype(count));
    for (quint64 i = 0; i < count && !in.hasError(); ++i) {
        Project project;
        project.spec = ProjectSpec::readPacked(in);
        project.workEvents = readEvents(in);
        project.retainers = readEvents(in);
        projects.append(std::move(project));
    }
    // Left-over bytes count as a failure too. The check is skipped after an earlier error, so the
    // first reason is the one reported.
    if (!in.hasError() && !in.atEnd())
        in.fail(u"bytes follow the answer"_s);
    if (in.hasError()) {
        if (error)
            *error = in.error();
        return std::nullopt;
    }
    return projects;
}

} // namespace ReportAnswer
