#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <utility>

// A dictionary that a keyed archive writes with its keys in the order given, for forms
// whose readers expect that order. As in a map, a null QVariant value is left out.
struct OrderedDictionary
{
    QList<std::pair<QString, QVariant>> entries;
};

Q_DECLARE_METATYPE(OrderedDictionary)
