/*
 * Finds the calendar that calendar actions work on, adds items to it and offers the menu to choose
 * it. The choice lives in the defaults under SelectedCalendarKey: calendarMenu() writes it and
 * selectedCalendar() reads it, asking the store for its calendars afresh each time.
 * calendarForProject() puts a project's own calendar before that choice, and its result is meant
 * for addItem(), which takes an empty one and reports the problem.
 */
#include "panes/CalendarChoice.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "transfer/projects/ProjectSpec.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace {

// What the user is told when the store's calendars cannot be listed.
QString unreadCalendarsMessage()
{
    return QCoreApplication::translate("CalendarChoice", "The calendars could not be read.");
}

} // namespace

std::optional<CalendarStore::Calendar> CalendarChoice::selectedCalendar(Defaults &defaults)
{
    const QList<CalendarStore::Calendar> calendars = CalendarStore::sharedCalendarStore().calendars();
    if (calendars.isEmpty())
        return std::nullopt;
    const QString chosen = defaults.stringForKey(SelectedCalendarKey);
    // Identifiers are tried over the whole list before any title, so a calendar whose title
    // happens to equal the kept identifier cannot win over the right one.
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
    // The fallback is not stored, so the user's choice holds again once its calendar is back in
    // the list.
    return calendars.constFirst();
}

std::optional<CalendarStore::Calendar> CalendarChoice::calendarForProject(const ProjectSpec *project, Defaults &defaults)
{
    // A null project, one without a calendar and one whose calendar the store no longer has all
    // end at the chosen calendar.
    if (const JUVCalendarPtr linked = project ? project->calendar() : nullptr) {
        if (auto calendar = CalendarStore::sharedCalendarStore().calendar(linked->calendarIdentifier()))
            return calendar;
    }
    return selectedCalendar(defaults);
}

bool CalendarChoice::addItem(const std::optional<CalendarStore::Calendar> &calendar, CalendarItem &item)
{
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    // This message stands when no calendar was given and the listing reports no trouble, and when
    // the store refuses the item without giving a reason.
    QString error = QCoreApplication::translate("CalendarChoice", "The calendar could not be found.");
    if (!calendar) {
        // No calendar chosen: the store holds none, or none could be listed.
        QString unread;
        // Listed again just for the error text, which tells a store without calendars from one
        // that could not be read.
        store.calendars(&unread);
        if (!unread.isEmpty())
            error = unreadCalendarsMessage();
    } else if (store.addItem(calendar->identifier, item, &error)) {
        // Names and notes are values of the item, whatever characters they hold.
        return true;
    }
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
    // Taken before the items are made, as it may replace a kept title by its identifier, and the
    // check marks compare identifiers.
    const std::optional<CalendarStore::Calendar> chosen = selectedCalendar(defaults);
    QString unread;
    for (const CalendarStore::Calendar &each : CalendarStore::sharedCalendarStore().calendars(&unread)) {
        QAction *item = menu->addAction(each.title);
        item->setCheckable(true);
        item->setChecked(chosen && each.identifier == chosen->identifier);
        group->addAction(item);
        // The identifier is copied because `each` ends with the loop, but the defaults are held by
        // reference and must outlive the menu.
        QObject::connect(item, &QAction::triggered, menu, [&defaults, identifier = each.identifier] { defaults.setValue(SelectedCalendarKey, identifier); });
    }
    // A disabled line tells why there is nothing to pick, instead of a menu that opens empty.
    if (menu->isEmpty())
        menu->addAction(unread.isEmpty() ? QCoreApplication::translate("CalendarChoice", "No Calendars") : unreadCalendarsMessage())->setEnabled(false);
    return menu;
}
