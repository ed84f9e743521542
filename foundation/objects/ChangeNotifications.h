#pragma once

#include <QString>
#include <QVariant>

// Names and user-info keys of the model's change notifications.
namespace ChangeNotifications {
inline const QString PropertyValueChanged = QStringLiteral("kANObjectUtilsNotifyKeyedPropertyValueChanged");
inline const QString RelationshipValueAdded = QStringLiteral("kANObjectUtilsNotifyKeyedRelationshipValueAdded");
inline const QString RelationshipValueRemoved = QStringLiteral("kANObjectUtilsNotifyKeyedRelationshipValueRemoved");
inline const QString KeyPathUserInfoKey = QStringLiteral("kANObjectUtilsKeyPathUserInfoKey");
inline const QString IndexUserInfoKey = QStringLiteral("kANObjectUtilsIndexUserInfoKey");
inline const QString ValueUserInfoKey = QStringLiteral("kANObjectUtilsValueUserInfoKey");
} // namespace ChangeNotifications

// Posts "kANObjectUtilsNotifyKeyedPropertyValueChanged" from the sender with the key.
void notifyKeyedPropertyValueChanged(const void *sender, const QString &key);

// Posts a relationship change named by `relationship` (one of the two relationship
// constants, or the relationship's own key such as "projects") from the sender, with the
// name, the index (an unsigned 32-bit number) and, unless it is invalid, the object.
void notifyKeyedRelationshipValueAdded(const void *sender, const QString &relationship, const QVariant &object, quint32 index);
void notifyKeyedRelationshipValueRemoved(const void *sender, const QString &relationship, const QVariant &object, quint32 index);
