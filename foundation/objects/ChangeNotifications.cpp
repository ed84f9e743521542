/*
 * Turns changes of a model object into posts on the default NotificationCenter, with the details
 * in a user-info map. Every post is preceded by a check that someone observes that name from that
 * sender, so an unobserved change costs no map. Added and removed relationship values take the
 * same route, and only the name passed as the relationship can tell an observer which of the two
 * happened.
 */
#include "foundation/objects/ChangeNotifications.h"

#include "foundation/objects/NotificationCenter.h"

namespace {
void notifyRelationship(const void *sender, const QString &relationship, const QVariant &object, quint32 index)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A load inserts every event it reads; mostly no one listens yet.
    if (!center.isObserved(relationship, sender))
        return;
    QVariantMap info{
        {ChangeNotifications::KeyPathUserInfoKey, relationship},
        {ChangeNotifications::IndexUserInfoKey, QVariant::fromValue(index)},
    };
    // An invalid object leaves its key out of the map, so an observer must allow for the key being
    // absent.
    if (object.isValid())
        info.insert(ChangeNotifications::ValueUserInfoKey, object);
    center.post(relationship, sender, info);
}
} // namespace

void notifyKeyedPropertyValueChanged(const void *sender, const QString &key)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (center.isObserved(ChangeNotifications::PropertyValueChanged, sender))
        center.post(ChangeNotifications::PropertyValueChanged, sender, {{ChangeNotifications::KeyPathUserInfoKey, key}});
}

void notifyKeyedRelationshipValueAdded(const void *sender, const QString &relationship, const QVariant &object, quint32 index)
{
    notifyRelationship(sender, relationship, object, index);
}

void notifyKeyedRelationshipValueRemoved(const void *sender, const QString &relationship, const QVariant &object, quint32 index)
{
    notifyRelationship(sender, relationship, object, index);
}
