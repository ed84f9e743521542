/*
 * Keeps the link between a calendar and its projects, and reads and writes it as a keyed archive.
 * The values are stored as one map under a single key. The project list holds each identifier
 * once, and both setProjectIds() and reading an archive go through
 * insertObjectInProjectIdsAtIndex() to keep it so.
 */
#include "transfer/calendar/JUVCalendar.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "transfer/Logging.h"

namespace {

const QString DataKey = QStringLiteral("data");
const QString NameKey = QStringLiteral("name");
const QString ProjectIdsKey = QStringLiteral("projectIds");
const QString CalendarIdentifierKey = QStringLiteral("calendarIdentifier");
const QString UniqueIdentifierKey = QStringLiteral("uniqueIdentifier");

} // namespace

// The test lets this be called repeatedly without registering the class twice.
void JUVCalendar::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<JUVCalendar>(ArchiveClassName);
}

JUVCalendar::JUVCalendar()
    : m_uniqueIdentifier(generateUniqueId())
{
}

JUVCalendar::JUVCalendar(const QString &calendarIdentifier, const QString &calendarName)
    : m_uniqueIdentifier(generateUniqueId())
    , m_calendarIdentifier(calendarIdentifier)
    , m_calendarName(calendarName)
{
}

// Adds one by one so that duplicates drop out at their first place: "a", "b", "a" gives "a", "b".
void JUVCalendar::setProjectIds(const QStringList &projectIds)
{
    m_projectIds.clear();
    for (const QString &identifier : projectIds)
        insertObjectInProjectIdsAtIndex(identifier, m_projectIds.size());
}

void JUVCalendar::removeInProjectIdsIdMatching(const QString &projectIdentifier)
{
    m_projectIds.removeAll(projectIdentifier);
}

void JUVCalendar::insertObjectInProjectIdsAtIndex(const QString &projectIdentifier, qsizetype index)
{
    if (m_projectIds.contains(projectIdentifier)) {
        qCInfo(lcSpec) << "project ID exists already, not going to add to synced calendar";
        return;
    }
    // With two projects listed, an index of -1 or 5 becomes 2, the end of the list;
    // QList::insert() needs an index within range.
    if (index < 0 || index > m_projectIds.size())
        index = m_projectIds.size();
    m_projectIds.insert(index, projectIdentifier);
}

void JUVCalendar::encodeWithCoder(KeyedArchiver &coder) const
{
    QVariantMap data;
    // A null name or calendar identifier is left out of the map instead of being stored, so a new
    // link reading it keeps its null.
    if (!m_calendarName.isNull())
        data.insert(NameKey, m_calendarName);
    data.insert(ProjectIdsKey, QVariantList(m_projectIds.cbegin(), m_projectIds.cend()));
    if (!m_calendarIdentifier.isNull())
        data.insert(CalendarIdentifierKey, m_calendarIdentifier);
    data.insert(UniqueIdentifierKey, m_uniqueIdentifier);
    coder.encodeValue(data, DataKey);
}

// Fails only when the map itself is missing, and then leaves the link unchanged.
bool JUVCalendar::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant data = coder.decodeValue(DataKey);
    if (data.typeId() != QMetaType::QVariantMap) {
        coder.fail(QStringLiteral("a calendar link without its values"));
        return false;
    }
    const QVariantMap values = data.toMap();
    // Takes over a value only if it is a string. A missing or mistyped one leaves the member
    // alone, so a link stored without its own identifier keeps the one its constructor generated.
    auto text = [&values](const QString &key, QString &into) {
        const QVariant value = values.value(key);
        if (value.typeId() == QMetaType::QString)
            into = value.toString();
    };
    text(NameKey, m_calendarName);
    text(CalendarIdentifierKey, m_calendarIdentifier);
    text(UniqueIdentifierKey, m_uniqueIdentifier);
    QStringList projects;
    for (const QVariant &project : values.value(ProjectIdsKey).toList()) {
        // Entries that are not strings are skipped, and the others keep their order.
        if (project.typeId() == QMetaType::QString)
            projects += project.toString();
    }
    setProjectIds(projects);
    return true;
}
