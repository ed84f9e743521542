#pragma once

#include "foundation/objects/KeyPredicate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Which job events a report or an invoice takes, as the choices the interface offers: a
// range of start dates, kinds, paid states and identifiers. It travels as a plain keyed
// archive of a dictionary, so the service builds the filter itself and never decodes or
// evaluates a peer's expression. An empty choice does not narrow.
struct JobEventFilter
{
    static const QString StartDateKey; // "startDate"
    static const QString EndDateKey; // "endDate"
    static const QString JobEventTypesKey; // "jobEventTypes"
    static const QString PaidStatesKey; // "paidStates"
    static const QString JobEventIdsKey; // "jobEventIds"
    // Kinds and paid states are a handful each; identifiers are matched as a set, so a
    // filter costs one pass over the events whatever it holds. Repeats are dropped; a
    // list longer than MaxListed, or with more distinct values than its cap, is refused.
    static constexpr qsizetype MaxChoices = 32;
    static constexpr qsizetype MaxIdentifiers = 1000;
    static constexpr qsizetype MaxListed = 10'000;

    // Events that start at or after this moment, and at or before the end.
    QDateTime startDate;
    QDateTime endDate;
    QList<int> jobEventTypes;
    QList<int> paidStates;
    QStringList jobEventIds;

    bool operator==(const JobEventFilter &) const = default;

    QVariantMap dictionary() const;
    // Nothing for an unknown key, a value of the wrong type or too many values.
    static std::optional<JobEventFilter> fromDictionary(const QVariantMap &dictionary);
    QByteArray data() const;
    static std::optional<JobEventFilter> fromData(const QByteArray &data);

    // The same choice over the events' keys, for stored events and their copies alike.
    KeyPredicate predicate() const;
};
