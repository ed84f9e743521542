#include "panes/CalendarChoice.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

QString CalendarChoice::selectedCalendarTitle(Defaults &defaults)
{
    const QList<CalendarStore::Calendar> calendars = CalendarStore::sharedCalendarStore().calendars();
    const QString chosen = defaults.stringForKey(SelectedCalendarKey);
    for (const CalendarStore::Calendar &each : calendars) {
        if (each.title == chosen)
            return chosen;
    }
    return calendars.isEmpty() ? QString() : calendars.constFirst().title;
}

std::optional<CalendarStore::Calendar> CalendarChoice::calendarNamed(const QString &title)
{
    for (const CalendarStore::Calendar &each : CalendarStore::sharedCalendarStore().calendars()) {
        if (each.title == title)
            return each;
    }
    return std::nullopt;
}

bool CalendarChoice::addItem(const QString &calendarTitle, CalendarItem &item)
{
    const std::optional<CalendarStore::Calendar> calendar = calendarNamed(calendarTitle);
    QString error = QCoreApplication::translate("CalendarChoice", "There is no calendar named \"%1\".").arg(calendarTitle);
    // Names and notes are values of the item, whatever characters they hold.
    if (calendar && CalendarStore::sharedCalendarStore().addItem(calendar->identifier, item, &error))
        return true;
    reportError(error);
    return false;
}

void CalendarChoice::reportError(const QString &message)
{
    UserInterfaceServices &ui = UserInterfaceServices::current();
    ui.beep();
    ui.runAlert(UserInterfaceServices::AlertStyle::Critical, QCoreApplication::translate("CalendarChoice", "Error"), message);
}

QMenu *CalendarChoice::calendarMenu(Defaults &defaults, QWidget *parent)
{
    auto *menu = new QMenu(QCoreApplication::translate("CalendarChoice", "Calendar"), parent);
    menu->setObjectName(QStringLiteral("calendarChoiceMenu"));
    auto *group = new QActionGroup(menu);
    const QString chosen = selectedCalendarTitle(defaults);
    for (const CalendarStore::Calendar &each : CalendarStore::sharedCalendarStore().calendars()) {
        QAction *item = menu->addAction(each.title);
        item->setCheckable(true);
        item->setChecked(each.title == chosen);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, menu, [&defaults, title = each.title] { defaults.setValue(SelectedCalendarKey, title); });
    }
    if (menu->isEmpty())
        menu->addAction(QCoreApplication::translate("CalendarChoice", "No Calendars"))->setEnabled(false);
    return menu;
}
