/*
 * Stores a category's values by key and adds up "value" over its sub-tree on each read, so a later
 * change to a child shows without any refresh. For a parent, reading "value" therefore gives more
 * than was set.
 */
#include "reports/charts/CategoryObject.h"

#include "foundation/numbers/Decimal.h"

#include <QColor>

CategoryObject::CategoryObject()
{
    m_dict.insert(QStringLiteral("fillColor"), QColor(Qt::magenta).darker(150));
    m_dict.insert(QStringLiteral("label"), QStringLiteral("label"));
}

QVariant CategoryObject::valueForKey(const QString &key) const
{
    if (key != QStringLiteral("value"))
        return m_dict.value(key);
    return QVariant::fromValue(Decimal::fromInt(wholeValue()));
}

qint64 CategoryObject::wholeValue() const
{
    // The fraction is dropped per category before adding: 1.6 and 1.6 make 2. A missing value
    // counts as 0.
    qint64 total = qint64(m_dict.value(QStringLiteral("value")).toDouble());
    for (const auto &child : m_children)
        total += child->wholeValue();
    return total;
}

void CategoryObject::setValue(const QVariant &value, const QString &key)
{
    m_dict.insert(key, value);
}

CategoryObject *CategoryObject::childAt(int index) const
{
    return index >= 0 && index < childCount() ? m_children[std::size_t(index)].get() : nullptr;
}

CategoryObject *CategoryObject::addChild()
{
    // Children are held by pointer, so those returned earlier stay valid when the vector grows.
    m_children.push_back(std::make_unique<CategoryObject>());
    return m_children.back().get();
}
