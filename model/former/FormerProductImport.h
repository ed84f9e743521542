#pragma once

#include "foundation/Hook.h"
#include "model/former/FormerProductData.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/projects/Project.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class Defaults;

// What the import of former data asks of the client list and the job event presets.
// The defaults file projects under the shared client list and keep no presets; the
// presets controller installs its own hooks.
class FormerImportHooks : public Hook<FormerImportHooks>
{
public:
    virtual ~FormerImportHooks() = default;

    // Adds the project to the client with the identifier (its projects loaded first)
    // and writes the project file; false when there is no such client.
    virtual bool insertProjectInClient(const ProjectPtr &project, const QString &clientIdentifier) const;
    virtual void writeClientsFile() const;
    // Adds a job event preset; true once a presets store keeps it. The default keeps
    // none and answers false.
    virtual bool insertInCustomJobEvents(const JobEventPtr &preset) const;
};

// Makes the system's projects and job events from the former product's data.
class FormerProductImport
{
public:
    static const QString ImportedCustomJobEventsCompleteKey;
    // The marks of the former presets a store kept, each imported once.
    static const QString ImportedCustomJobEventsKey;

    // A project from a former project: its name without "tovak", dates, notes, discount,
    // sync flag, states, number ("%.0f" of the invoice number), its job events in order and,
    // as first estimate event, a flat-rate event earning the quoted amount.
    static ProjectPtr projectFromOldProject(AWProject &old);
    // A job event of the former event's kind (a timed one for a kind the system lacks).
    static JobEventPtr jobEventFromOldJobEvent(AWJobEvent &old);
    // A project from a dropped former project file: named after the file; dates and sync
    // flag from the former data file's project of the same path, when there is one.
    static ProjectPtr projectFromDictionaryOfOldTovakFile(const FormerProductData::ProjectFile &file, const QString &path,
                                                          const QList<AWProjectPtr> &formerProjects);
    // A job event from a former preset: flat-rate or quantity when "JobEventType" says so,
    // else timed.
    static JobEventPtr jobEventFromOldDictionary(const QVariantMap &preset);

    // Reads the former data file and files each project under the client its former
    // client identifier names, then writes the clients file. Answers the number of
    // projects filed, or nothing (with the reason) when the data cannot be read; a
    // damaged file imports nothing.
    static std::optional<int> updateProjects(const QByteArray &data, QString *error = nullptr);
    // Turns the presets of "CustomJobEvents" into job event presets and answers how
    // many a presets store took; marks each preset it took, and the import done only when
    // it took them all, so that presets no store kept are offered again and no other.
    static int updateCustomJobEvents(Defaults &defaults);
};
