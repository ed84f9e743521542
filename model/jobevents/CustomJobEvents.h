#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// The job event presets of the whole application: one class-wide list of model job events
// read from the presets file (or the user's defaults) and the subset a server shares with
// its connected users. The presets window edits the same list.
class CustomJobEvents
{
public:
    // The presets in their order; empty until the first reload.
    static const QList<JobEventPtr> &customJobEvents();
    // Rebuilds the list from its source. With no source at all the presets file is
    // written empty, so that it exists from then on.
    static void reloadJobEvents();
    // The preset dictionaries of the current source: while checked out, the server's
    // presets kept at the check-out; then the presets file; then the user's defaults.
    static std::optional<QVariantList> checkedOutOrSavedCustomJobEvents();
    // The "globalEvents" array of the presets file; nothing when the file cannot be read.
    static std::optional<QVariantList> jobEventDictionariesFromDisk();
    // The presets file, at a fixed place whatever the data folder is.
    static QString savePath();
    // Writes the presets file from the list; false (logged) when the write failed.
    static bool writeToDisk();

    // The presets the server shares, in order: reloaded first when the list is empty.
    static QList<JobEventPtr> sharedCustomJobEvents();

    // Tests: drops the list; the next reload reads the source anew.
    static void reset();
};
