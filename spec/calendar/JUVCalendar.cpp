#include "spec/calendar/JUVCalendar.h"

JUVCalendar::JUVCalendar(const QString &calendarIdentifier, const QString &calendarName)
    : m_calendarIdentifier(calendarIdentifier)
    , m_calendarName(calendarName)
{
}

void JUVCalendar::removeInProjectIdsIdMatching(const QString &projectIdentifier)
{
    m_projectIds.removeAll(projectIdentifier);
}

void JUVCalendar::insertObjectInProjectIdsAtIndex(const QString &projectIdentifier, qsizetype index)
{
    if (index < 0 || index > m_projectIds.size())
        index = m_projectIds.size();
    m_projectIds.insert(index, projectIdentifier);
}
