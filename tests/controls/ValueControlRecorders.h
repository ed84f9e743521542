#pragma once

#include "controls/editors/ValueControlControllers.h"

// The lists as the value controls see them, for the tests of the controls.
namespace ValueControlRecorders {

using Event = ValueCellRules::Event;
using Write = ValueCellRules::Write;

// The job event list as the controls see it: a fixed selection, every write recorded.
class RecordingEvents : public JobEventEditingController
{
public:
    std::optional<Event> selectedJobEvent() const override { return selection.isEmpty() ? std::nullopt : std::optional(selection.first()); }
    QList<Event> selectedJobEvents() const override { return selection; }
    bool takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key) override
    {
        writes.append({eventId, parentId, key, value});
        return true;
    }
    QList<Event> selection;
    QList<Write> writes;
};

class RecordingProjects : public ProjectEditingController
{
public:
    std::optional<Project> selectedProject() const override { return project; }
    bool takeValue(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key) override
    {
        writes.append({projectId, clientId, key, value});
        return true;
    }
    std::optional<Project> project = Project{QStringLiteral("P1"), QStringLiteral("C1"), 5};
    QList<Write> writes;
};

} // namespace ValueControlRecorders
