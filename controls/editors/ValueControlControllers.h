#pragma once

#include "controls/editors/ValueCellRules.h"

#include <optional>

// What the value controls need of the job event list: the selection and the one edit
// operation. The list implements it; `takeValue` answers false when it did not handle
// the change (nothing written).
class JobEventEditingController
{
public:
    virtual ~JobEventEditingController() = default;
    virtual std::optional<ValueCellRules::Event> selectedJobEvent() const = 0;
    virtual QList<ValueCellRules::Event> selectedJobEvents() const = 0;
    virtual bool takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key) = 0;
};

// What the discount control needs of the project list.
class ProjectEditingController
{
public:
    struct Project
    {
        QString identifier;
        QString clientIdentifier;
        float discountRate = 0;
    };
    virtual ~ProjectEditingController() = default;
    virtual std::optional<Project> selectedProject() const = 0;
    virtual bool takeValue(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key) = 0;
};
