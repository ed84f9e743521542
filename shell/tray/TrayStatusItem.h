#pragma once

#include "foundation/SharedInstances.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;
class QObject;

// An icon of its own beside the clock with a menu: a picture and a short title, which a
// tray shows drawn under the picture and as the tool tip. Without a tray host it keeps
// what it would show and draws nothing.
class TrayStatusItem
{
public:
    explicit TrayStatusItem(QObject *owner);
    ~TrayStatusItem();

    // Makes the icon with the named image; nothing when it is there already.
    void create(const QString &imageName);
    void remove();
    bool exists() const { return !m_item.isNull(); }
    QSystemTrayIcon *icon() const { return m_item; }

    // Shows the picture, or the named image when the picture is null, with the title and a
    // new menu, which the item then owns.
    void show(const QString &imageName, const QPixmap &picture, const QString &title, const QString &toolTip, QMenu *menu);
    // The same keeping the menu shown: what a running timer's tick changes.
    void showTitle(const QString &imageName, const QPixmap &picture, const QString &title, const QString &toolTip);
    // The named image shown; empty while a picture of the caller's own is.
    QString imageName() const { return m_imageName; }
    QString title() const { return m_title; }

private:
    QObject *m_owner;
    QPointer<QSystemTrayIcon> m_item;
    std::unique_ptr<QMenu> m_menu;
    QString m_imageName;
    QString m_title;
};

// The one item of a kind, made on first use: Item, a friend, has a private constructor and
// a static refreshMenu() that fills the item.
template<typename Item>
class SharedTrayStatusItem
{
public:
    static Item &sharedInstance()
    {
        auto &item = slot();
        if (!item)
            item.reset(new Item);
        return *item;
    }
    // Tests: removes the item and drops the instance.
    static void resetSharedInstance() { slot().reset(); }

    static void setUpStatusItem(bool shown)
    {
        TrayStatusItem &item = sharedInstance().m_item;
        if (!shown) {
            item.remove();
            return;
        }
        if (item.exists())
            return;
        item.create(QStringLiteral("status_item_dimmed"));
        Item::refreshMenu();
    }
    static QSystemTrayIcon *statusItem() { return sharedInstance().m_item.icon(); }
    static QString imageName() { return sharedInstance().m_item.imageName(); }
    static QString title() { return sharedInstance().m_item.title(); }

protected:
    explicit SharedTrayStatusItem(QObject *owner)
        : m_item(owner)
    {
    }

    TrayStatusItem m_item;

private:
    static SharedInstance<Item> &slot()
    {
        static constinit SharedInstance<Item> item(SharedInstances::Stage::Interface);
        return item;
    }
};
