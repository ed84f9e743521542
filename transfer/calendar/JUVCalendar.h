#pragma once

#include "foundation/plist/Archivable.h"

#include <QString>
#include <QStringList>

#include <memory>

// The link between one calendar of the user's calendar store and the projects whose
// events it holds. Calendar synchronisation keeps the links and saves them; value copies
// only read them and list or unlist their project.
class JUVCalendar : public Archivable
{
public:
    static inline const QString ArchiveClassName = QStringLiteral("JUVCalendar");
    static void registerArchiveClass();

    // A link of its own new identifier, to no calendar yet.
    JUVCalendar();
    JUVCalendar(const QString &calendarIdentifier, const QString &calendarName);

    // The link's own identifier.
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    // The store calendar's identifier and title.
    QString calendarIdentifier() const { return m_calendarIdentifier; }
    void setCalendarIdentifier(const QString &identifier) { m_calendarIdentifier = identifier; }
    QString calendarName() const { return m_calendarName; }
    void setCalendarName(const QString &name) { m_calendarName = name; }
    // The identifiers of the linked projects, in the order they were linked.
    QStringList projectIds() const { return m_projectIds; }
    void setProjectIds(const QStringList &projectIds);

    // Unlists every entry of the identifier.
    void removeInProjectIdsIdMatching(const QString &projectIdentifier);
    // Lists a project once: an identifier already listed is refused. An index outside the
    // list appends.
    void insertObjectInProjectIdsAtIndex(const QString &projectIdentifier, qsizetype index);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QString m_uniqueIdentifier;
    QString m_calendarIdentifier;
    QString m_calendarName;
    QStringList m_projectIds;
};

using JUVCalendarPtr = std::shared_ptr<JUVCalendar>;
