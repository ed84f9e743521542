/*
 * Converts a sort order between typed steps and the list of dictionaries kept in settings,
 * refusing the whole list as soon as one step is malformed.
 */
#include "transfer/projects/JobEventSortOrder.h"

using namespace Qt::StringLiterals;

namespace {

const QString KeyKey = u"key"_s;
const QString AscendingKey = u"ascending"_s;

} // namespace

std::optional<QList<JobEventSortOrder::Step>> JobEventSortOrder::read(const QVariant &stored)
{
    // An empty list is a valid order without steps, which differs from nullopt. A step without
    // "ascending" counts as ascending.
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<Step> steps;
    for (const QVariant &item : stored.toList()) {
        const QVariantMap step = item.toMap();
        const QVariant key = step.value(KeyKey);
        if (item.typeId() != QMetaType::QVariantMap || key.typeId() != QMetaType::QString || key.toString().isEmpty())
            return std::nullopt;
        steps.append({key.toString(), step.value(AscendingKey, true).toBool()});
    }
    return steps;
}

QVariantList JobEventSortOrder::stored(const QList<Step> &steps)
{
    QVariantList list;
    for (const Step &step : steps)
        list.append(QVariantMap{{KeyKey, step.key}, {AscendingKey, step.ascending}});
    return list;
}
