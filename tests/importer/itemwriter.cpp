// Writes search item files with the program's own writer, as the data service does when
// a project changes: `itemwriter` saves the test projects into the search item folder
// (under XDG_CACHE_HOME); `itemwriter rename <identifier> <name>` saves one again under
// a new name.

#include "model/jobevents/JobEventFactory.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
struct TestProject
{
    QString identifier;
    QString name;
    QString notes;
    QStringList events;
};

// The importer's tests know these identifiers and names.
const QList<TestProject> Projects{
    {u"5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A01"_s, u"Website Redesign"_s, QString(), {u"Design"_s, u"Meeting"_s, u"Design"_s}},
    {u"5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A02"_s, u"Garden Café"_s, u"Pergola and irrigation quote"_s, {u"Site visit"_s}},
};

bool save(const TestProject &saved)
{
    Project project;
    project.setUniqueIdentifier(saved.identifier);
    project.setProjectName(saved.name);
    project.setProjectNotes(saved.notes);
    // Not today's date: the files are the same in every run.
    project.setProjectDueDate(QDateTime(QDate(2009, 4, 1), QTime(9, 0), Qt::UTC));
    for (const QString &name : saved.events) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventName(name);
        project.insertInJobEvents(event, project.jobEvents().size());
    }
    return JUVMDItem::writeToDiskWithInfo(project.metadataInfo());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        for (const TestProject &project : Projects) {
            if (!save(project))
                return 1;
        }
        return 0;
    }
    if (arguments.size() == 3 && arguments.first() == u"rename"_s) {
        for (TestProject project : Projects) {
            if (project.identifier == arguments.at(1)) {
                project.name = arguments.at(2);
                return save(project) ? 0 : 1;
            }
        }
    }
    std::fputs("usage: itemwriter [rename <identifier> <name>]\n", stderr);
    return 2;
}
