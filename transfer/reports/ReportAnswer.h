#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The data service's answer to the report builder in one packed piece: each project's
// report copy beside the copies of the work events and the retainers its rows are chosen
// from. A keyed archive of the same copies takes some twenty objects a row, far too many
// for a report of many thousand events.
namespace ReportAnswer {

struct Project
{
    ProjectSpecPtr spec;
    QList<JobEventGroupSpecPtr> workEvents;
    QList<JobEventGroupSpecPtr> retainers;
};

// Empty (with the reason) when a value cannot be packed. The figures named in `hidden`
// are left out of the copies, as withheld figures are of an archive; the service screens
// each copy's information itself.
QByteArray packed(const QList<Project> &projects, const QSet<QString> &hidden, QString *error = nullptr);
// Nothing (with the reason) for anything but a whole answer.
std::optional<QList<Project>> unpacked(const QByteArray &data, QString *error = nullptr);

} // namespace ReportAnswer
