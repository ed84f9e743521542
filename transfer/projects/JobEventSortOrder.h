#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The order of job events that the job event list stores and documents read
// (ProjectSpec::JobEventsSortDescriptorsKey): a list of dictionaries, each naming a "key" of
// the job event copies and whether the order by it is "ascending".
namespace JobEventSortOrder {

// One key of the order and its direction.
struct Step
{
    QString key;
    bool ascending = true;
    bool operator==(const Step &) const = default;
};

// The steps of a stored value; nothing when it has another form.
std::optional<QList<Step>> read(const QVariant &stored);
// The stored form of the steps.
QVariantList stored(const QList<Step> &steps);

} // namespace JobEventSortOrder
