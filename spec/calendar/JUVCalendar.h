#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The link between one calendar of the user's calendar store and the projects whose
// events it holds. Calendar synchronisation keeps the records and saves them; value
// copies only read them and list or unlist their project.
class JUVCalendar
{
public:
    JUVCalendar(const QString &calendarIdentifier, const QString &calendarName);

    QString calendarIdentifier() const { return m_calendarIdentifier; }
    QString calendarName() const { return m_calendarName; }
    // The identifiers of the linked projects, in the order they were linked.
    QStringList projectIds() const { return m_projectIds; }

    // Unlists every entry of the identifier.
    void removeInProjectIdsIdMatching(const QString &projectIdentifier);
    // An index outside the list appends.
    void insertObjectInProjectIdsAtIndex(const QString &projectIdentifier, qsizetype index);

private:
    QString m_calendarIdentifier;
    QString m_calendarName;
    QStringList m_projectIds;
};

using JUVCalendarPtr = std::shared_ptr<JUVCalendar>;
