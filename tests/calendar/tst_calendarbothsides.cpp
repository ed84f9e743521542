#include "CalendarSyncSupport.h"
#include "IndependentCalendar.h"

#include "calendar/sync/CalendarSyncDriver.h"
#include "model/projects/ProjectToDoKeys.h"

#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString utc(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
}

QDateTime march(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2009, 3, day), QTime(hour, minute), QTimeZone::utc());
}

// A field the two sides keep of an event or a to-do, with its first value, the one the
// program gives it and the one the calendar gives it.
struct SyncedField
{
    QString name;
    bool toDo = false;
    QString modelKey;
    QString property;
    QVariant first;
    QVariant program;
    QVariant calendar;
    // The field the other side changes when both change different ones.
    QString other;
};

const QList<SyncedField> &syncedFields()
{
    static const QList<SyncedField> fields{
        {u"name"_s, false, JobEventKeys::JobEventName, u"SUMMARY"_s, u"Design"_s, u"Design review"_s, u"Site visit"_s, u"notes"_s},
        {u"notes"_s, false, JobEventKeys::JobEventNotes, u"DESCRIPTION"_s, u"Plan"_s, u"Plan and costs"_s, u"Bring drawings"_s, u"start"_s},
        {u"start"_s, false, JobEventKeys::JobEventStartDate, u"DTSTART"_s, march(10, 9), march(10, 9, 30), march(10, 8, 30), u"end"_s},
        {u"end"_s, false, JobEventKeys::JobEventEndDate, u"DTEND"_s, march(10, 10), march(10, 10, 30), march(10, 11), u"name"_s},
        {u"to-do name"_s, true, ProjectToDoKeys::Name, u"SUMMARY"_s, u"Order tiles"_s, u"Order blue tiles"_s, u"Order grey tiles"_s, u"to-do notes"_s},
        {u"to-do notes"_s, true, ProjectToDoKeys::Notes, u"DESCRIPTION"_s, u"Ask for samples"_s, u"Ask for two samples"_s, u"Samples came"_s, u"priority"_s},
        {u"priority"_s, true, ProjectToDoKeys::Priority, u"PRIORITY"_s, 5, 2, 7, u"due"_s},
        {u"completion"_s, true, ProjectToDoKeys::Completed, u"STATUS"_s, 0, 1, 1, u"to-do name"_s},
        {u"due"_s, true, ProjectToDoKeys::DueDate, u"DUE"_s, march(20, 16), march(22, 17), march(25, 12), u"completion"_s},
    };
    return fields;
}

const SyncedField &syncedField(const QString &name)
{
    const QList<SyncedField> &fields = syncedFields();
    return *std::find_if(fields.cbegin(), fields.cend(), [&](const SyncedField &field) { return field.name == name; });
}

// A value as python3-icalendar's reading of the calendar gives it.
QString calendarText(const SyncedField &field, const QVariant &value)
{
    if (field.modelKey == ProjectToDoKeys::Completed)
        return value.toInt() != 0 ? u"COMPLETED"_s : u"NEEDS-ACTION"_s;
    if (value.typeId() == QMetaType::QDateTime)
        return utc(value.toDateTime());
    return value.toString();
}

} // namespace

// Both sides of a synchronised project change the same event and to-do between two passes,
// the calendar's side through python3-icalendar.
class TestCalendarBothSides : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both sides change an event and a to-do between two passes, the calendar's side as
    // python3-icalendar writes it. Once the passes are quiet, each side's change of a field
    // the other left alone holds on both sides; where both changed one field, the
    // program's journalled change does.
    void changesOnBothSides_data()
    {
        QTest::addColumn<QString>("programField");
        QTest::addColumn<QString>("calendarField");
        for (const SyncedField &field : syncedFields()) {
            QTest::addRow("%s, in the program", qPrintable(field.name)) << field.name << QString();
            QTest::addRow("%s, in the calendar", qPrintable(field.name)) << QString() << field.name;
            QTest::addRow("%s in the program, %s in the calendar", qPrintable(field.name), qPrintable(field.other)) << field.name << field.other;
            QTest::addRow("%s, on both sides", qPrintable(field.name)) << field.name << field.name;
        }
    }

    void changesOnBothSides()
    {
        QFETCH(QString, programField);
        QFETCH(QString, calendarField);
        CalendarSyncSession session;
        const QString folder = QDir(session.calendars.path()).filePath(session.calendar);
        const QString project = session.site->uniqueIdentifier();
        const auto first = [](const QString &name) { return syncedField(name).first; };
        const QString event = session.addJobEvent(session.site, first(u"name"_s).toString(), first(u"start"_s).toDateTime(), 60);
        QVERIFY(!event.isEmpty());
        QVERIFY(session.editJobEvent(session.site, event, first(u"notes"_s), JobEventKeys::JobEventNotes));
        auto toDo = std::make_shared<ProjectToDo>();
        {
            const DataManager::ClosedToAdditions closed;
            toDo->setName(first(u"to-do name"_s).toString());
            toDo->setNotes(first(u"to-do notes"_s).toString());
            toDo->setHasDueDate(1);
            toDo->setDueDate(first(u"due"_s).toDateTime());
            toDo->setPriority(first(u"priority"_s).toInt());
        }
        QVERIFY(session.gateway().insertToDo(*toDo, -1, project));

        // What each side holds of every field, the calendar's as python3-icalendar reads it.
        const auto calendarSide = [&] {
            QMap<QString, QString> values;
            for (const QJsonValue &each : IndependentCalendar::independentRead(folder)) {
                const QJsonObject item = each.toObject();
                const bool itemIsToDo = item.value(u"kind"_s).toString() == u"VTODO"_s;
                for (const SyncedField &field : syncedFields()) {
                    if (field.toDo == itemIsToDo)
                        values.insert(field.name, item.value(field.property).toVariant().toString());
                }
            }
            return values;
        };
        const auto programSide = [&] {
            QMap<QString, QString> values;
            const JobEventGroup *jobEvent = session.site->jobEventForId(event);
            const ProjectToDoPtr stored = session.site->toDoForId(toDo->uniqueIdentifier());
            if (!jobEvent || !stored)
                return values;
            const QList<std::pair<QString, QVariant>> held{
                {u"name"_s, jobEvent->jobEventName()},   {u"notes"_s, jobEvent->jobEventNotes()}, {u"start"_s, jobEvent->jobEventStartDate()},
                {u"end"_s, jobEvent->jobEventEndDate()}, {u"to-do name"_s, stored->name()},       {u"to-do notes"_s, stored->notes()},
                {u"priority"_s, stored->priority()},     {u"completion"_s, stored->completed()},  {u"due"_s, stored->dueDate()}};
            for (const auto &[name, value] : held)
                values.insert(name, calendarText(syncedField(name), value));
            return values;
        };
        const auto files = [&] {
            QStringList contents;
            const QDir dir(folder);
            for (const QString &name : dir.entryList({u"*.ics"_s}, QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                contents.append(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
            }
            return contents;
        };
        CalendarSyncDriver driver([&session] { return session.gateway(); });
        // Passes until one finds nothing to carry and changes nothing on either side.
        const auto passUntilQuiet = [&] {
            for (int pass = 0; pass < 6; ++pass) {
                const auto before = std::pair{programSide(), files()};
                driver.sync();
                if (SyncJournal::shared().syncRecordsForSync().isEmpty() && std::pair{programSide(), files()} == before)
                    return true;
            }
            return false;
        };
        QVERIFY(passUntilQuiet());
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);

        // Between two passes, the program's change through the connection and the
        // calendar's in the item's file.
        if (!programField.isEmpty()) {
            const SyncedField &field = syncedField(programField);
            if (field.toDo)
                QVERIFY(session.gateway().toDoWithId(toDo->uniqueIdentifier(), field.program, field.modelKey, project));
            else
                QVERIFY(session.editJobEvent(session.site, event, field.program, field.modelKey));
        }
        if (!calendarField.isEmpty()) {
            const SyncedField &field = syncedField(calendarField);
            const QString uid = field.toDo ? session.site->toDoForId(toDo->uniqueIdentifier())->calEventID() : session.site->jobEventForId(event)->calEventID();
            // The store names an item's file after its UID.
            const QString file = QDir(folder).filePath(uid + CalendarStore::kItemExtension);
            QVERIFY(QFile::exists(file));
            QVERIFY(IndependentCalendar::otherProgramEdits(file, QJsonObject{{field.property, calendarText(field, field.calendar)}}));
        }
        QVERIFY(passUntilQuiet());

        QMap<QString, QString> expected;
        for (const SyncedField &field : syncedFields()) {
            // Both changed one field: the program's change was journalled and goes first.
            const QVariant value = field.name == programField ? field.program : field.name == calendarField ? field.calendar : field.first;
            expected.insert(field.name, calendarText(field, value));
        }
        QCOMPARE(programSide(), expected);
        QCOMPARE(calendarSide(), expected);
        QCOMPARE(session.items().size(), 1);
        QCOMPARE(session.items(CalendarItem::ToDo).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCalendarBothSides)
#include "tst_calendarbothsides.moc"
