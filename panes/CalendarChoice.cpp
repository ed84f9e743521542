#include "panes/CalendarChoice.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "spec/projects/ProjectSpec.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

std::optional<CalendarStore::Calendar> CalendarChoice::selectedCalendar(Defaults &defaults)
{
    const QList<CalendarStore::Calendar> calendars = CalendarStore::sharedCalendarStore().calendars();
    if (calendars.isEmpty())
        return std::nullopt;
    const QString chosen = defaults.stringForKey(SelectedCalendarKey);
    for (const CalendarStore::Calendar &each : calendars) {
        if (each.identifier == chosen)
            return each;
    }
    for (const CalendarStore::Calendar &each : calendars) {
        if (each.title == chosen) {
            defaults.setValue(SelectedCalendarKey, each.identifier);
            return each;
        }
    }
    return calendars.constFirst();
}

std::optional<CalendarStore::Calendar> CalendarChoice::calendarForProject(const ProjectSpec *project, Defaults &defaults)
{
    if (const JUVCalendarPtr linked = project ? project->calendar() : nullptr) {
        if (auto calendar = CalendarStore::sharedCalendarStore().calendar(linked->calendarIdentifier()))
            return calendar;
    }
    return selectedCalendar(defaults);
}

bool CalendarChoice::addItem(const std::optional<CalendarStore::Calendar> &calendar, CalendarItem &item)
{
    QString error = QCoreApplication::translate("CalendarChoice", "The calendar could not be found.");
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
    const std::optional<CalendarStore::Calendar> chosen = selectedCalendar(defaults);
    for (const CalendarStore::Calendar &each : CalendarStore::sharedCalendarStore().calendars()) {
        QAction *item = menu->addAction(each.title);
        item->setCheckable(true);
        item->setChecked(chosen && each.identifier == chosen->identifier);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, menu, [&defaults, identifier = each.identifier] { defaults.setValue(SelectedCalendarKey, identifier); });
    }
    if (menu->isEmpty())
        menu->addAction(QCoreApplication::translate("CalendarChoice", "No Calendars"))->setEnabled(false);
    return menu;
}
