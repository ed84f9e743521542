/*
 * Keeps a journal entry as a map of values under journal keys, beside its change type, pending
 * flag and entity name. A model change comes in through changedValue(), which translates the key,
 * converts the value, notes the result among the changes and stores it through setValue(). Two
 * counters are shared by all entries: one numbers every change made through the setters, the other
 * moves only when the calendar item key is written. Reading an archive checks the values before
 * the entry accepts its type and flags.
 */
#include "transfer/calendar/SyncRecord.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QHash>

namespace SRK = SyncRecordKeys;

namespace {

const QString DictionaryKey = QStringLiteral("dictionary");
const QString ChangeTypeKey = QStringLiteral("syncRecordChangeType");
const QString ChangedKey = QStringLiteral("changed");
const QString EntityNameKey = QStringLiteral("entityName");

quint64 s_calendarItemRevision = 0;
quint64 s_revision = 0;

} // namespace

void SyncRecord::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<SyncRecord>(ArchiveClassName);
}

SyncRecord::SyncRecord()
{
    touch();
}

SyncRecord::SyncRecord(const QString &identifier, ChangeType changeType)
    : m_changeType(changeType)
    , m_entityName(SRK::EventEntity)
{
    m_dictionary.insert(SRK::Identifier, identifier);
    m_dictionary.insert(SRK::RecordEntityName, SRK::EventEntity);
    touch();
}

void SyncRecord::touch()
{
    // Incremented before it is taken, so the first number given out is 1. An entry whose number is
    // above a remembered lastRevision() has changed since then.
    m_revision = ++s_revision;
}

quint64 SyncRecord::lastRevision()
{
    return s_revision;
}

void SyncRecord::setChangeType(ChangeType changeType)
{
    m_changeType = changeType;
    touch();
}

void SyncRecord::setEntityName(const QString &name)
{
    m_entityName = name;
    touch();
}

void SyncRecord::setChanged(bool changed)
{
    m_changed = changed;
    touch();
}

QString SyncRecord::identifier() const
{
    return m_dictionary.value(SRK::Identifier).toString();
}

QString SyncRecord::syncKeyForModelKey(const QString &modelKey)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("dueDate"), SRK::DueDate},
        {QStringLiteral("hasDueDate"), SRK::HasDueDate},
        {QStringLiteral("name"), SRK::Summary},
        {QStringLiteral("jobEventStartDate"), SRK::StartDate},
        {QStringLiteral("occurrenceDate"), SRK::Occurrence},
        {QStringLiteral("jobEventEndDate"), SRK::EndDate},
        {QStringLiteral("jobEventName"), SRK::Summary},
        {QStringLiteral("jobEventNotes"), SRK::Description},
    };
    // Unlisted keys pass through, so "calendar" stays "calendar", while "name" and "jobEventName"
    // both end up under "summary".
    return keys.value(modelKey, modelKey);
}

QVariant SyncRecord::convertedValue(const QVariant &value, const QString &modelKey)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (modelKey == SRK::Calendar)
        return QVariantList{value};
    return value;
}

void SyncRecord::changedValue(const QVariant &value, const QString &modelKey)
{
    m_changed = true;
    const QString key = syncKeyForModelKey(modelKey);
    const QVariant converted = convertedValue(value, modelKey);
    // A cleared value stays here as an invalid QVariant although setValue() drops its key from the
    // dictionary, so changedValues() can still tell that "due date", say, was removed.
    m_changes.insert(key, converted);
    setValue(converted, key);
}

void SyncRecord::setValue(const QVariant &value, const QString &journalKey)
{
    touch();
    // Counted before the value is looked at, so removing the item moves the counter as well.
    if (journalKey == SRK::CalEventID)
        ++s_calendarItemRevision;
    if (!value.isValid() || value.isNull())
        m_dictionary.remove(journalKey);
    else
        m_dictionary.insert(journalKey, value);
}

quint64 SyncRecord::calendarItemRevision()
{
    return s_calendarItemRevision;
}

QString SyncRecord::calendarIdentifier() const
{
    const QVariant calendar = m_dictionary.value(SRK::Calendar);
    if (calendar.typeId() == QMetaType::QVariantList || calendar.typeId() == QMetaType::QStringList) {
        // For a list of "A" and "B" the result is "B"; an empty list gives a null string.
        const QVariantList list = calendar.toList();
        return list.isEmpty() ? QString() : list.last().toString();
    }
    return calendar.toString();
}

void SyncRecord::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(m_dictionary, DictionaryKey);
    coder.encodeInt(m_changeType, ChangeTypeKey);
    coder.encodeBool(m_changed, ChangedKey);
    coder.encodeString(m_entityName, EntityNameKey);
}

bool SyncRecord::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant dictionary = coder.decodeValue(DictionaryKey);
    const qint64 type = coder.decodeInt(ChangeTypeKey);
    if (dictionary.typeId() != QMetaType::QVariantMap || type < JobEventAdd || type > ToDoModify) {
        coder.fail(QStringLiteral("a journal entry without its values or with an unknown change type"));
        return false;
    }
    // Has to be assigned before the next check, because identifier() reads from m_dictionary.
    m_dictionary = dictionary.toMap();
    if (identifier().isEmpty()) {
        coder.fail(QStringLiteral("a journal entry without an identifier"));
        return false;
    }
    m_changeType = ChangeType(type);
    m_changed = coder.decodeBool(ChangedKey);
    m_entityName = coder.decodeString(EntityNameKey);
    touch();
    return true;
}
