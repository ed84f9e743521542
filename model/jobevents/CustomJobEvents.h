#pragma once

#include "model/jobevents/JobEventGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The job event presets of the whole application: one class-wide list of model job events
// read from the presets file (or the user's defaults), or the presets a workgroup server
// provides. The server's presets are kept apart from the user's own: they never reach the
// presets file nor "customJobEvents", so the user's own come back when the server stops
// providing presets. The presets window edits the same list.
class CustomJobEvents
{
public:
    // Where the list comes from, the first that applies.
    enum class Source {
        Server, // the server provides the presets
        CheckedOutCopy, // checked out, with the server's presets kept at the check-out
        File, // the presets file
        SavedDefaults, // the user default "customJobEvents"
        None,
    };

    static const QString SavedPresetsDefault; // "customJobEvents"
    static const QString ServerPresetsDefault; // "customJobEventsFromServer"
    static const QString DefaultRateInfoDefault; // "defaultRateInfo"
    // The keys of the default rate settings.
    static const QString UseDefaultRateKey; // "useDefaultRate"
    static const QString DefaultRateKey; // "defaultRate"
    static const QString UseDefaultTaxRatesKey; // "useDefaultTaxRates"
    static const QString DefaultTaxRate1Key; // "defaultTaxRate1"
    static const QString DefaultTaxRate2Key; // "defaultTaxRate2"

    // The presets in their order; empty until the first reload.
    static const QList<JobEventPtr> &customJobEvents();
    // Replaces the list; saved only by saveCustomJobEvents().
    static void setCustomJobEvents(const QList<JobEventPtr> &presets);
    // Appends the preset.
    static void insertInCustomJobEvents(const JobEventPtr &preset);
    // Rebuilds the list from its source. With no source at all the presets file is
    // written empty, so that it exists from then on.
    static void reloadJobEvents();
    static Source source();
    // The preset dictionaries of the current source; nothing for none.
    static std::optional<QVariantList> checkedOutOrSavedCustomJobEvents();
    // The "globalEvents" array of the presets file; nothing when the file cannot be read.
    static std::optional<QVariantList> jobEventDictionariesFromDisk();
    // The presets file, at a fixed place whatever the data folder is.
    static QString savePath();
    // Writes the presets file from the list (and the default rate settings); false
    // (logged) when the write failed. The file is replaced whole or not at all.
    static bool writeToDisk();
    // Saves the list where its source keeps it: the server's presets under
    // "customJobEventsFromServer" alone, the user's own under "customJobEvents" and in
    // the presets file; the default rate settings under "defaultRateInfo".
    static void saveCustomJobEvents();
    // At a check-out: the server's presets in use are kept for the checked-out copy;
    // otherwise none are, so that the copy uses the user's own.
    static void prepareForCheckout();

    // Whether the server provides the presets (read-only while it does).
    static bool usesServerJobEvents();
    static void setUsesServerJobEvents(bool uses);
    // The server's presets: in use (and kept under "customJobEventsFromServer") while the
    // server provides presets; otherwise the list is reloaded from the user's own source.
    static void setServerCustomJobEvents(const QList<JobEventPtr> &presets);
    // Whether the list holds the server's presets, from the server or kept at a check-out.
    static bool listIsServers();

    // The presets the server shares, in order: reloaded first when the list is empty.
    static QList<JobEventPtr> sharedCustomJobEvents();
    // The names of the presets that have one, in preset order.
    static QStringList comboBoxNames();
    // The names of the timed presets, an empty text for one without name.
    static QStringList timedJobEventNames();
    static QList<JobEventPtr> timedTypeEvents();
    // The last preset of that name; none for an empty name.
    static JobEventPtr customJobEventMatchingName(const QString &name);

    // The default rate settings applied to new job events, as stored.
    static QVariantMap defaultRateInfo();
    static void setDefaultRateInfo(const QVariantMap &info);
    static bool useDefaultRate();
    static bool useDefaultTaxRates();

    // Tests: drops the list and the server's presets; the next reload reads the source anew.
    static void reset();
};
