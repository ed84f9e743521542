/*
 * Checks the packed binary form in which ReportAnswer carries projects with their work events and
 * retainers. Stored events are turned into copies, packed and unpacked, and the result is compared
 * with what the same copies give through their keyed archives. For damaged input, helpers write an
 * answer field by field with PackedWriter, and each row spoils one thing in it. The format is
 * positional, so these helpers must follow the field order and types of the real writers; the
 * control row shows when they no longer do.
 */
#include "SpecTestSupport.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/plist/PackedValues.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/reports/ReportAnswer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A group holding a timed event with a log, repeat rules and taxes, a flat fee and a
// quantity; beside it a payment, a mileage and a timed event of its own.
QList<JobEventPtr> storedEvents()
{
    // The values are chosen to be awkward to carry: characters outside ASCII, a line break in the
    // notes and a start time with milliseconds.
    auto call = std::make_shared<TimedJobEvent>();
    call->setJobEventName(u"Call ☎ Zoë"_s);
    call->setJobEventNotes(u"line one\nline two"_s);
    call->setJobEventStartDate(QDateTime(QDate(2009, 3, 2), QTime(9, 15, 30, 250)));
    call->setJobEventEndDate(QDateTime(QDate(2009, 3, 2), QTime(10, 0)));
    call->setHours(1);
    call->setMinutes(45);
    call->setJobEventRate(80.5);
    call->setTaxable(1);
    call->setTax1(7.5f);
    call->setCalEventID(u"cal-1"_s);
    call->setRecurrenceJobEventIds({u"r1"_s, u"r2"_s});
    call->insertInUserLog(std::make_shared<UserLog>(), 0);
    call->setOccurrenceDate(QDateTime(QDate(2009, 3, 9), QTime(9, 0)));
    auto rule = std::make_shared<RecurrenceEvent>();
    rule->setFrequency(u"weekly"_s);
    rule->setCount(4);
    call->setRecurrences({rule});
    auto fee = std::make_shared<FlatRateJobEvent>();
    fee->setJobEventName(u"Permit"_s);
    fee->setJobEventRate(75);
    fee->setJobEventPaid(JobEventGroup::Invoiced);
    JobEventPtr units = JobEventFactory::jobEventByType(JobEventGroup::QuantityType);
    // A null name here and an empty one on the last event, so both kinds of blank text go through
    // the packing.
    units->setJobEventName(QString());
    units->setQuantity(2.5f);
    units->setNonBillable(true);
    auto group = std::make_shared<JobEventGroup>();
    group->setJobEventName(u"Survey"_s);
    // Index -1 appends: the tests later find the timed event at child 0 and the flat fee at child
    // 1.
    group->insertInChildren(call, -1);
    group->insertInChildren(fee, -1);
    group->insertInChildren(units, -1);
    group->setExpanded(true);
    JobEventPtr payment = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    payment->setJobEventRate(220);
    JobEventPtr mileage = JobEventFactory::jobEventByType(JobEventGroup::MileageType);
    mileage->setQuantity(12);
    auto alone = std::make_shared<TimedJobEvent>();
    alone->setJobEventName(u""_s);
    alone->setMinutes(20);
    // The tests pick events by position: 0 is the group and 1 the payment, which also serves as
    // the retainer.
    return {group, payment, mileage, alone};
}

QList<JobEventGroupSpecPtr> specsOf(const QList<JobEventPtr> &events)
{
    return jobEventSpecsForJobEvents(events);
}

// A decoded repeat rule takes a new identifier, whichever way it came: one for all.
void settleRules(const JobEventGroupSpecPtr &event)
{
    for (const ArchivablePtr &rule : event->recurrences())
        std::dynamic_pointer_cast<RecurrenceEvent>(rule)->setUniqueIdentifier(u"rule"_s);
    for (const JobEventGroupSpecPtr &child : event->children())
        settleRules(child);
}

QList<QByteArray> archivesOf(const QList<JobEventGroupSpecPtr> &events)
{
    QList<QByteArray> archives;
    for (const JobEventGroupSpecPtr &event : events) {
        // Must come before data(), since the rule identifiers are part of what gets archived. It
        // alters the events passed in, so identifiers of their rules mean nothing afterwards.
        settleRules(event);
        archives.append(event->data());
    }
    return archives;
}

// A project's copy field by field, as ProjectSpec writes one, with the information and the
// rows carried apart given.
void writeProjectFields(PackedWriter &out, const QVariant &information, const std::function<void(PackedWriter &)> &rows = {})
{
    // Nothing in the bytes names a field, so one write left out, added or moved shifts all that
    // follows.
    out.text(u"Site"_s);
    out.text(QString());
    out.text(QString());
    out.date({});
    out.date({});
    for (int i = 0; i < 4; ++i)
        out.text(QString());
    for (int i = 0; i < 5; ++i)
        out.integer(0);
    out.text(QString());
    out.text(QString());
    out.real(0);
    out.real(0);
    out.integer(0);
    out.integer(0);
    for (int i = 0; i < 8; ++i)
        out.real(0);
    out.value(information);
    // Rows carried apart, when given.
    out.boolean(bool(rows));
    // The flag just written tells the reader whether rows follow; the callback then writes the row
    // list, its count included.
    if (rows)
        rows(out);
    for (int i = 0; i < 3; ++i)
        out.boolean(false);
    out.integer(0);
    out.count(1);
    out.boolean(false);
    out.integer(0);
}

// A leaf event field by field, as JobEventSpec writes one, with the repeat rules given.
void writeLeafFields(PackedWriter &out, const QByteArray &rules = {})
{
    // The class name comes first and tells the reader which kind of event to make; one row puts a
    // name there that is no event kind.
    out.text(u"JobEventSpec"_s);
    for (int i = 0; i < 4; ++i)
        out.text(u"x"_s);
    for (int i = 0; i < 3; ++i)
        out.date({});
    // The repeat rules are an archive within the answer, carried as raw bytes. Empty bytes stand
    // for no rules, as in the control row.
    out.bytes(rules);
    out.count(0);
    out.count(JobEventGroup::QuantityType);
    for (int i = 0; i < 3; ++i)
        out.real(0);
    out.count(0);
    out.integer(1);
    out.integer(0);
    out.text(QString());
    out.integer(0);
    out.real(0);
    for (int i = 0; i < 3; ++i)
        out.count(0);
    out.integer(0);
    out.real(0);
    for (int i = 0; i < 5; ++i)
        out.boolean(false);
    out.real(0);
    out.real(0);
    // The number of child events comes next and is left to the caller, so a well-formed leaf needs
    // count(0) after this call.
    out.count(0);
}

// One project's answer, its copy valid, what follows given.
QByteArray answerWith(const std::function<void(PackedWriter &)> &rest)
{
    // Writes the project count and one valid copy. The callback owes the rest: the work events, a
    // count followed by that many events, and then the retainers in the same form.
    PackedWriter out;
    out.count(1);
    writeProjectFields(out, QVariantMap{{u"invoiceTotalEarnings"_s, QVariant::fromValue(Decimal::fromInt(5))}});
    rest(out);
    return out.finish();
}

} // namespace

class TestReportAnswer : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. The fixed locale keeps text
    // formatted by locale the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // What the packed answer gives is what an archive of the same copies gives, to the byte
    // of the copies' own archives.
    void readsAsArchived()
    {
        Project project;
        project.setProjectName(u"Site"_s);
        project.setProjectNumber(u"P-7"_s);
        project.setProjectDueDate(QDateTime(QDate(2009, 4, 1), QTime(17, 0)));
        const QList<JobEventPtr> stored = storedEvents();
        for (qsizetype i = 0; i < stored.size(); ++i)
            project.insertInJobEvents(stored.at(i), i);
        // Taken after the events are inserted, because the report information is built from them.
        const ProjectSpecPtr spec = projectSpecForReport(project);
        // Guards against an empty comparison: with four top-level events there must be at least
        // four report rows to carry.
        QVERIFY(spec->invoiceInfo().value(u"jobEventReportDictionaries"_s).toList().size() >= 4);
        const QList<JobEventGroupSpecPtr> work = specsOf(stored);
        const QList<JobEventGroupSpecPtr> retainers = specsOf({stored.at(1)});

        QString error;
        // The second project has no events, which shows that one project's lists don't run into
        // the next. The empty second argument hides no figures.
        const QByteArray packed = ReportAnswer::packed({{spec, work, retainers}, {projectSpecForReport(project), {}, {}}}, {}, &error);
        QVERIFY2(!packed.isEmpty(), qPrintable(error));
        const auto answer = ReportAnswer::unpacked(packed, &error);
        QVERIFY2(answer, qPrintable(error));
        QCOMPARE(answer->size(), 2);

        // The archive side is decoded too, so that both sides have been through one decoding; the
        // original copies could differ from either, as in the identifiers of repeat rules.
        const ProjectSpecPtr archived = ProjectSpec::initWithData(spec->data());
        QCOMPARE(answer->at(0).spec->data(), archived->data());
        QCOMPARE(answer->at(0).spec->invoiceInfo(), archived->invoiceInfo());
        // archivesOf gives the rules on both sides one identifier first; without that, the fresh
        // identifiers would make equal events differ.
        QCOMPARE(archivesOf(answer->at(0).workEvents), archivesOf(JobEventSpecFactory::jobEventsWithData(JobEventSpecFactory::dataWithJobEvents(work))));
        QCOMPARE(archivesOf(answer->at(0).retainers), archivesOf(JobEventSpecFactory::jobEventsWithData(JobEventSpecFactory::dataWithJobEvents(retainers))));
        QVERIFY(answer->at(1).workEvents.isEmpty());

        // The tree as a decoded one: kinds, parents, the log and the rules.
        const JobEventGroupSpecPtr group = answer->at(0).workEvents.constFirst();
        QCOMPARE(group->children().size(), 3);
        // Parent links are compared by pointer, so each child must refer to this very group and
        // not to an equal one.
        for (const JobEventGroupSpecPtr &child : group->children())
            QCOMPARE(child->parent(), group);
        const JobEventGroupSpecPtr call = group->childAtIndex(0);
        QCOMPARE(call->archiveClassName(), u"TimedJobEventSpec"_s);
        QCOMPARE(call->userLog().size(), 1);
        QCOMPARE(call->recurrences().size(), 1);
        // Dates must come back as local times, not as UTC.
        QCOMPARE(call->jobEventStartDate().timeSpec(), Qt::LocalTime);
        QCOMPARE(group->childAtIndex(1)->jobEventEarnings(), 75.0);
    }

    // A figure the reader may not see reads back as none, as from an archive without it; a
    // flat fee's or a payment's rate goes with the earnings.
    void hiddenFiguresReadAsNone()
    {
        const QList<JobEventGroupSpecPtr> work = specsOf(storedEvents());
        // The second argument names the figures to withhold. The temporary project lives until the
        // end of the full expression, long enough for its copy to be made.
        const auto answer
            = ReportAnswer::unpacked(ReportAnswer::packed({{projectSpecForReport(*std::make_shared<Project>()), work, {}}}, {u"jobEventEarnings"_s}));
        QVERIFY(answer);
        const QList<JobEventGroupSpecPtr> &events = answer->at(0).workEvents;
        const JobEventGroupSpecPtr group = events.at(0);
        // An hourly rate doesn't give the earnings away without the hours, so it stays. The flat
        // fee's 75 and the payment's 220 are the earnings themselves, so both read as 0.
        QCOMPARE(group->childAtIndex(0)->fields().rate, 80.5);
        QCOMPARE(group->childAtIndex(1)->fields().rate, 0.0);
        QCOMPARE(group->childAtIndex(1)->jobEventEarnings(), 0.0);
        QCOMPARE(events.at(1)->fields().rate, 0.0);
        for (const JobEventGroupSpecPtr &event : events)
            QCOMPARE(event->fields().earnings, 0.0);
    }

    void damagedAnswers_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("another form") << QByteArray("bplist00");
        QTest::newRow("a table of more texts than bytes") << QByteArray("JPK1\xff\xff\xff\xff\x0f", 9);
        // The literal is split because a, b and c are hex digits: written together, they would be
        // taken into the \x7f escape. The nine bytes are four of tag, two numbers and three of
        // text.
        QTest::newRow("a text past the end") << QByteArray("JPK1\x01\x7f"
                                                           "abc",
                                                           9);
        // The length is given because the zero byte would otherwise end the literal. It adds up as
        // 4 for the tag, 1 for the zero and 11 for the number, 16 in all.
        QTest::newRow("a number of eleven bytes") << QByteArray("JPK1\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 16);
        QTest::newRow("more projects than bytes") << [] {
            PackedWriter out;
            // The shift needs a 64-bit operand, as 1 << 60 overflows an int. No project follows,
            // so the reader must refuse the count before making room for it.
            out.count(quint64(1) << 60);
            return out.finish();
        }();
        // The answer ends where the count of work events should be.
        QTest::newRow("no events after the copy") << answerWith([](PackedWriter &) {});
        QTest::newRow("more events than bytes") << answerWith([](PackedWriter &out) { out.count(1'000'000'000); });
        QTest::newRow("no job event kind") << answerWith([](PackedWriter &out) {
            out.count(1);
            out.text(u"ProjectSpec"_s);
        });
        QTest::newRow("a text number beyond the table") << answerWith([](PackedWriter &out) {
            out.count(1);
            // Texts are written as numbers into a table. A bare count in the place of the class
            // name therefore reads as text number 1000, which this small table doesn't have.
            out.count(1'000);
        });
        QTest::newRow("a leaf holding events") << answerWith([](PackedWriter &out) {
            out.count(1);
            writeLeafFields(out);
            // Says that the leaf has one child. The child itself is well formed, so the fault is a
            // kind that can't hold events having any.
            out.count(1);
            writeLeafFields(out);
            out.count(0);
            out.count(0);
        });
        QTest::newRow("events nested beyond the bound") << answerWith([](PackedWriter &out) {
            JobEventPtr top = std::make_shared<JobEventGroup>();
            JobEventPtr inner = top;
            // Hangs MaxDepth + 1 groups one below the other under the top one. The copy's own
            // writer packs them, so depth is the only fault.
            for (int i = 0; i < PackedReader::MaxDepth + 1; ++i) {
                auto next = std::make_shared<JobEventGroup>();
                inner->insertInChildren(next, -1);
                inner = next;
            }
            out.count(1);
            jobEventSpec(*top)->writePacked(out, {});
            out.count(0);
        });
        // Rows: one group in another beyond any project's nesting, and one whose entries
        // name more than a row holds.
        QTest::newRow("rows nested beyond the bound") << [] {
            PackedWriter out;
            out.count(1);
            writeProjectFields(out, QVariantMap(), [](PackedWriter &rows) {
                // Each of the 40 levels is a list of one row whose mask has the Children bit
                // cleared, and the next list follows at once. The empty list after the loop closes
                // the innermost row.
                for (int depth = 0; depth < 40; ++depth) {
                    rows.count(1);
                    rows.count(JobEventReportRow::AllFields & ~quint32(JobEventReportRow::Children));
                }
                rows.count(0);
            });
            // The two empty event lists complete the answer, leaving the rows as its only fault.
            out.count(0);
            out.count(0);
            return out.finish();
        }();
        QTest::newRow("a row of entries that are none") << [] {
            PackedWriter out;
            out.count(1);
            writeProjectFields(out, QVariantMap(), [](PackedWriter &rows) {
                rows.count(1);
                // One more than the full mask, widened before the addition so that the sum can't
                // wrap round to a valid value.
                rows.count(quint64(JobEventReportRow::AllFields) + 1);
            });
            out.count(0);
            out.count(0);
            return out.finish();
        }();
        // The first two counts are the empty work events and retainers, which already complete the
        // answer; the third is left over and must not be ignored.
        QTest::newRow("bytes after the answer") << answerWith([](PackedWriter &out) {
            out.count(0);
            out.count(0);
            out.count(0);
        });
        QTest::newRow("information that is no dictionary") << [] {
            PackedWriter out;
            out.count(1);
            // A list stands where the reader needs a map. The value itself is well formed, so the
            // refusal has to come from its type.
            writeProjectFields(out, QVariantList{1, 2});
            out.count(0);
            out.count(0);
            return out.finish();
        }();
        QTest::newRow("repeat rules that are no archive") << answerWith([](PackedWriter &out) {
            out.count(1);
            writeLeafFields(out, "not an archive");
            out.count(0);
            out.count(0);
        });
        // The well-formed answer these rows spoil, so that each fails for its own fault.
        QTest::newRow("(control) whole") << answerWith([](PackedWriter &out) {
            out.count(1);
            writeLeafFields(out);
            out.count(0);
            out.count(0);
        });
    }

    // Whatever a peer sends, the reader answers nothing and says why; never more than the
    // bytes can hold is made room for.
    void damagedAnswers()
    {
        QFETCH(QByteArray, data);
        QString error;
        const auto answer = ReportAnswer::unpacked(data, &error);
        // The control row takes the opposite path: it must be read, with the project name and the
        // single event intact. If it fails, the refusals in the other rows prove little.
        if (QString::fromLatin1(QTest::currentDataTag()).startsWith(u"(control)"_s)) {
            QVERIFY2(answer, qPrintable(error));
            QCOMPARE(answer->constFirst().spec->projectName(), u"Site"_s);
            QCOMPARE(answer->constFirst().workEvents.size(), 1);
            return;
        }
        QVERIFY(!answer);
        QVERIFY(!error.isEmpty());
    }

    // Every answer cut short, and every byte of it changed, is refused or read whole; never
    // does it crash or read past its end (the sanitizers watch).
    void cutAndChangedAnswers()
    {
        const QByteArray packed = ReportAnswer::packed({{projectSpecForReport(*std::make_shared<Project>()), specsOf(storedEvents()), {}}}, {});
        // The whole answer must be readable first, or the loop over shortened ones would pass for
        // the wrong reason.
        QVERIFY(ReportAnswer::unpacked(packed));
        // Covers each length from 0 to one byte short. Since even the last byte counts, no
        // shortened answer may be taken for a complete one.
        for (qsizetype size = 0; size < packed.size(); ++size)
            QVERIFY2(!ReportAnswer::unpacked(packed.left(size)), qPrintable(QString::number(size)));
        for (qsizetype at = 0; at < packed.size(); ++at) {
            QByteArray changed = packed;
            // Flips the lowest bit at even positions and the highest at odd ones, in a fresh copy
            // each time. The result isn't checked, because some changes still give a valid answer:
            // an S in a text, 0x53, becomes an R, 0x52.
            changed[at] = char(changed.at(at) ^ (at % 2 ? '\x80' : '\x01'));
            ReportAnswer::unpacked(changed);
        }
    }
};

// Needs no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestReportAnswer)
#include "tst_reportanswer.moc"
