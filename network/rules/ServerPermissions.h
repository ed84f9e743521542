#pragma once

#include "model/clients/ClientListEntry.h"
#include "model/jobevents/JobEventReportRow.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class JobEventGroup;
class Project;

// What the user of one connection may do: the permission rules of the user it logged in
// as (YES under a rule key forbids) and the restricted flag the administrator set for it.
struct UserPermissions
{
    QVariantMap rules;
    bool restricted = false;

    bool forbids(const QString &rule) const { return rules.value(rule).toBool(); }
};

// The service's side of the permission rules: which rules each request needs, the
// restricted flag on checked-out job events, the figures a rule hides from the copies a
// user is sent, and the screening of a check-in. The client checks the same rules for its
// user's sake; these are the ones that hold.
class ServerPermissions
{
public:
    // The answer to a refused request.
    static const QString RefusalText; // "Restricted Permission"

    // The rule keys that forbid the request, by its name on the wire and its arguments; a
    // request that no rule guards gives none.
    static QStringList rulesForRequest(const QString &selector, const QCborArray &arguments);
    // The refusal of the request for the user, or nothing when the user may send it. The
    // job event a request changes is looked up among the loaded projects; handlers that
    // load it themselves ask mayChangeJobEvent().
    static std::optional<QString> refusal(const UserPermissions &user, const QString &selector, const QCborArray &arguments);
    // A restricted user may change only "expanded" of an event that is checked out.
    static bool mayChangeJobEvent(const UserPermissions &user, const JobEventGroup &event, const QString &key);
    // Whether the user may set `key` of the event: the restricted flag, and the earnings
    // rule over the rate of a flat fee or a payment, which is its amount.
    static bool mayChangeJobEventValue(const UserPermissions &user, const JobEventGroup &event, const QString &key);
    // Whether the user may put `replacement` in the place of the stored event, key by key
    // through its whole tree: no rate or earnings the rules guard changes (the earnings of
    // a leaf beside its rate and time: its markup, and a flat fee's or a payment's amount),
    // no child the user may not delete goes, and nothing of a checked-out event changes
    // for a restricted user.
    static bool mayReplaceJobEvent(const UserPermissions &user, const JobEventGroup &stored, const JobEventGroup &replacement);
    // Gives the events of a replacement that the stored tree holds the rates the user's
    // copies leave out, as the server has them, without stamping them: an answer sent back
    // from such a copy changes only what the user saw.
    static void keepHiddenRates(const UserPermissions &user, const JobEventGroup &stored, JobEventGroup &replacement);
    // Whether the user may move the event from where it stands into `into` (none: the top of
    // its list). A group that is not billed keeps its events out of the earnings, so with the
    // earnings kept from the user a move may not take events into or out of one.
    static bool mayMoveJobEvent(const UserPermissions &user, const JobEventGroup &event, const JobEventGroup *into);
    // Gives each event of a new tree whose rate or earnings the rules keep from the user the
    // rate the user cannot choose: `given` (from the rate groups or the project) where the
    // event bills by the hour or unit, none otherwise; with the earnings kept from the
    // user, no markup either.
    static void applyRateRules(const UserPermissions &user, JobEventGroup &fresh, std::optional<double> given);

    // The keys of the copies that the rules hide.
    static QSet<QString> hiddenKeys(const QVariantMap &rules);
    // The payload without the hidden keys in any copy it holds: a keyed archive, or one
    // encrypted with a payload password, is rewritten; anything else is left as it is.
    static QByteArray withoutHiddenFigures(const QByteArray &payload, const QSet<QString> &keys);
    // The same for every byte string inside a reply's result or a push's arguments.
    static QCborValue withoutHiddenFigures(const QCborValue &value, const QSet<QString> &keys);
    // The same for a copy's dictionary and the dictionaries and lists it holds, for an answer
    // that is not an archive.
    static QVariantMap withoutHiddenFigures(const QVariantMap &dictionary, const QSet<QString> &keys);
    // Report rows lose what their dictionaries would.
    static void withholdHiddenFigures(QList<JobEventReportRow> &rows, const QSet<QString> &keys);

    // The rate the user's new event takes in a project, if any (the rate groups').
    using GivenRate = std::function<std::optional<double>(Project &)>;
    // Takes out of the clients coming back from a check-out what the user may not have
    // changed offline, against the stored clients and projects, before they are merged:
    // new clients and projects the rules forbid, removals of projects and job events,
    // changes of hidden figures, of what is billed and of kinds, and (restricted) of
    // checked-out job events. Projects made offline keep no rate of their own when rates or
    // earnings are kept from the user, and events made offline get the rate and earnings
    // applyRateRules() gives, with `givenRate`'s rate for their project and client.
    // Answers a line for each refused change.
    static QStringList screenCheckIn(const UserPermissions &user, QList<ClientPtr> &returned, const GivenRate &givenRate = {});
};
