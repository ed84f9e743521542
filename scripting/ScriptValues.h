#pragma once

#include "foundation/numbers/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

// The forms values take on the bus: dates as ISO 8601 with their offset from UTC, amounts
// and rates as decimal text, read back as `Decimal` so that no amount goes through a
// binary fraction.
class ScriptValues
{
public:
    // Empty for no date.
    static QString dateText(const QDateTime &date);
    // Nothing unless the text is a date and time with its offset ("Z" or "+01:00").
    static std::optional<QDateTime> date(const QString &text);
    static QString decimalText(const Decimal &value);
    // A double of the copies, made decimal at the digits it was stored with.
    static QString decimalText(double value);
    // Nothing unless the whole text is a finite decimal number.
    static std::optional<Decimal> decimal(const QString &text);

    // A value a script may give a new object: its name on the bus and the key it is
    // stored under; each is text, a date among them.
    struct Field
    {
        QString name;
        QString key;
        bool isDate;
    };
    static const QList<Field> &newProjectFields();
    static const QList<Field> &newJobEventFields();
    // The keys and values to store, every value checked first; nothing, with the reason,
    // when one is unknown or of the wrong form.
    static std::optional<QList<std::pair<QString, QVariant>>> fields(const QVariantMap &values, const QList<Field> &known, QString *error);
    // Whether it is a kind of job event the service makes.
    static bool isJobEventType(uint type);
};
