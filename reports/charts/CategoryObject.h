#pragma once

#include <QVariantMap>

#include <memory>
#include <vector>

// A sample category of the chart gallery: its values by key ("label", "value", "fillColor",
// "fillImage", "transactions") and its sub-categories, which it owns.
class CategoryObject
{
public:
    CategoryObject();

    // For "value", its own whole value and its children's; any other key as stored.
    QVariant valueForKey(const QString &key) const;
    void setValue(const QVariant &value, const QString &key);

    int childCount() const { return int(m_children.size()); }
    CategoryObject *childAt(int index) const;
    CategoryObject *addChild();

private:
    qint64 wholeValue() const;

    QVariantMap m_dict;
    std::vector<std::unique_ptr<CategoryObject>> m_children;
};

Q_DECLARE_METATYPE(CategoryObject *)
