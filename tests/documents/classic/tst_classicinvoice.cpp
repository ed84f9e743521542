/*
 * Checks the invoice text that ClassicInvoiceText builds inside a QTextDocument. A body with tags
 * is set as plain text, build() fills it from copies of stored events, and the tests read back the
 * document, the invoice amount and the identifiers of what was billed. Where a build asks the data
 * service for retainers or a client's card, a small ConnectionHooks class answers, installed by a
 * ScopedHook that must live until the build is done. Each build runs under a TestClock, and the
 * locale, tax setting and invoice number are set beforehand, so that dates, money and numbers
 * print the same on each run.
 */
#include "documents/classic/ClassicInvoiceText.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "tests/documents/DocumentTestSupport.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QObject>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// The block marks where the event lines go; its own "x <NAME>" is not what gets printed, since the
// lines follow the template passed to ClassicInvoiceText. The company tag stands alone on its
// line, which lets a test see whether the line break goes with it.
const QString Body = u"Invoice <INVOICE NO.> due <INVOICE SHORT DUE DATE>\n<CLIENT COMPANY>\nItems:\n<$BEGIN JOB EVENT LINE>x <NAME><$END JOB EVENT "
                     "LINE>\nTime <TOTAL TIME>\nSubtotal <SUBTOTAL AMOUNT>\nTax <TAX 1 AMOUNT> and <TAX 2 AMOUNT>\nDiscount <DISCOUNT> "
                     "<DISCOUNT AMOUNT>\nTotal <TOTAL AMOUNT>"_s;

// The line template is RTF. Its three tags give lines such as "A 00:40:00 $40.00".
QVariantMap classicTemplate()
{
    return {{ClassicInvoiceText::JobEventLineKey, QByteArray("{\\rtf1\\ansi <NAME> <TIME> <FEE>}")}};
}

// The static cast holds because timed() makes a TimedJobEvent each time. Forty minutes at 60 an
// hour earn 40.00, though two thirds of an hour has no exact decimal form, so rounding the hours
// first would show in the sums. The taxes are percentages: 10 and 5 give 4.00 and 2.00 on those
// earnings.
JobEventPtr minutesEvent(const QString &name, uint minutes, double rate, bool taxable = false)
{
    const auto event = std::static_pointer_cast<TimedJobEvent>(DocumentFixtures::timed(name, 0, rate));
    event->setMinutes(minutes);
    if (taxable) {
        event->setTaxable(1);
        event->setTax1(10);
        event->setTax2(5);
    }
    return event;
}

// The connection as the data service answers it: the retainer list of the one stored
// project, archived as the service archives it. It counts what would be sent back.
class RetainerService : public ConnectionHooks
{
public:
    // The retainers are archived here, once. One added to the project afterwards is not answered,
    // so the project has to be complete before the service is made.
    explicit RetainerService(const Project &project)
        : m_retainers(JobEventSpecFactory::dataWithJobEvents(specsOf(project.retainerJobEvents())))
        , m_identifier(project.uniqueIdentifier())
    {
    }

    // Another identifier gets empty data, so a build that asks for the wrong project finds no
    // retainers.
    QByteArray retainerJobEventsForProjectWithId(const QString &identifier) const override { return identifier == m_identifier ? m_retainers : QByteArray(); }
    bool projectWithIdTakeValue(const QString &, const QString &, const QVariant &, const QString &key) const override
    {
        sentKeys.append(key);
        return true;
    }
    void jobEventWithIdTakeValue(const QString &, const QString &, const QString &, const QVariant &, const QString &key) const override
    {
        sentKeys.append(key);
    }

    // Mutable because the hooks that append to it are const. Both kinds of write land here, so an
    // empty list means that neither a project nor an event value was sent.
    mutable QStringList sentKeys;

private:
    // Static, since it is called from the initializer list, before the members are set.
    static QList<JobEventGroupSpecPtr> specsOf(const QList<JobEventPtr> &events)
    {
        QList<JobEventGroupSpecPtr> specs;
        for (const JobEventPtr &event : events)
            specs.append(jobEventSpec(*event));
        return specs;
    }

    QByteArray m_retainers;
    QString m_identifier;
};

// The client's card as the data service answers it.
class CardService : public ConnectionHooks
{
public:
    explicit CardService(const ContactCard &card)
        : m_card(card)
    {
    }

    // The identifier is ignored, so tests can pass one that belongs to no stored client.
    std::optional<ContactCard> addressBookClientForClientId(const QString &) const override { return m_card; }

private:
    ContactCard m_card;
};

} // namespace

// Qt Test runs each slot once for every row of the _data slot of the same name, and init() before
// each of those runs.
class TestClassicInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts hold amounts like $40.00 and dates like 3/15/09, which depend on the
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        // One row of builds() turns compound taxes on and does not turn them off again, so the
        // setting is cleared before each run.
        Defaults::standard().removeObjectForKey(u"compoundTaxes"_s);
        Defaults::standard().setValue(u"invoiceNumber"_s, u"77"_s);
    }

    // All rows use three events of 40 minutes at 60, of which A alone is taxed. In the discounted
    // row 20% takes 24 off 120, and 96 + 3.20 + 1.60 makes the total of 100.80, while the event
    // lines still show the $40.00 before the discount.
    void builds_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("discounted");
        QTest::addColumn<bool>("compoundTaxes");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<QString>("total");
        // Three times 40 is 120, and the taxes of A add 4 and 2, giving 126. The time is 3 x 40 =
        // 120 minutes, shown as 2:00.
        QTest::newRow("three of forty minutes") << Body << false << false
                                                << QStringList{u"Invoice 77 due 3/15/09"_s, u"Items:"_s,       u"A 00:40:00 $40.00"_s, u"B 00:40:00 $40.00"_s,
                                                               u"C 00:40:00 $40.00"_s,      u"Time 2:00"_s,    u"Subtotal $120.00"_s,  u"Tax $4.00 and $2.00"_s,
                                                               u"Discount 0.00% $0.00"_s,   u"Total $126.00"_s}
                                                << u"126"_s;
        // Without the block no event is listed, but time and total stay as in the row above.
        QTest::newRow("no job event block") << QString(Body).replace(u"<$BEGIN JOB EVENT LINE>x <NAME><$END JOB EVENT LINE>"_s, QString()) << false << false
                                            << QStringList{u"Items:"_s, u"Time 2:00"_s, u"Total $126.00"_s} << u"126"_s;
        // The second tax is taken on the first tax too: 5% of $44.
        QTest::newRow("compound taxes") << Body << false << true << QStringList{u"Tax $4.00 and $2.20"_s, u"Total $126.20"_s} << u"126.2"_s;
        // Each event earns $32 after the discount; the taxes follow the discounted earnings.
        QTest::newRow("discounted") << Body << true << false
                                    << QStringList{u"A 00:40:00 $40.00"_s, u"Subtotal $120.00"_s, u"Tax $3.20 and $1.60"_s, u"Discount 20.00% -$24.00"_s,
                                                   u"Total $100.80"_s}
                                    << u"100.8"_s;
    }

    void builds()
    {
        QFETCH(QString, body);
        QFETCH(bool, discounted);
        QFETCH(bool, compoundTaxes);
        QFETCH(QStringList, expectedLines);
        QFETCH(QString, total);
        // Must exist before the build, as the due date counts from it: 14 days after kNow is the
        // 3/15/09 of the expected lines.
        const TestClock clock;
        if (compoundTaxes)
            Defaults::standard().setValue(u"compoundTaxes"_s, 1);
        // The first event alone is taxable: its own taxes, not the rates applied to all.
        const ProjectSpecPtr project = DocumentFixtures::project(
            u"Website"_s, u"P-1"_s, {minutesEvent(u"A"_s, 40, 60, true), minutesEvent(u"B"_s, 40, 60), minutesEvent(u"C"_s, 40, 60)}, false,
            discounted ? 20 : 0);
        // Declared before the ClassicInvoiceText that fills it, so it outlives that object and can
        // be read afterwards.
        QTextDocument document;
        document.setPlainText(body);
        ClassicInvoiceText text(document, classicTemplate(), project);
        text.build(project->jobEvents(), QString());
        const QString result = document.toPlainText();
        for (const QString &line : expectedLines)
            QVERIFY2(result.contains(line), qPrintable(line + u" in\n"_s + result));
        // A card without a company removes the tag and its line break.
        QVERIFY2(result.contains(u"3/15/09\nItems:"_s), qPrintable(result));
        // A tag left unfilled or a block marker left behind would still hold this character, and
        // none of the values used here does.
        QVERIFY(!result.contains(u'<'));
        QCOMPARE(text.invoiceAmount(), Decimal::fromString(total));
        QCOMPARE(text.dueDate(), kNow.addDays(14));
        // Holds for the body without a job event block too: events are billed there even though no
        // line shows them.
        QCOMPARE(text.billedIdentifiers().size(), 3);
    }

    // An expanded group writes its own name line, then its children's lines, and only the
    // children count; a collapsed group is one line with its own earnings and time.
    void groups_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<int>("billed");
        // The group's name line carries neither time nor fee, and the two identifiers billed are
        // the children's.
        QTest::newRow("expanded") << true << QStringList{u"Sprint"_s, u"A 00:40:00 $40.00"_s, u"B 00:40:00 $40.00"_s} << 2;
        // One line stands for both children: 40 + 40 minutes is 01:20, at 40 + 40 dollars. A
        // group's time is written without seconds here, unlike that of an event.
        QTest::newRow("collapsed") << false << QStringList{u"Sprint 01:20 $80.00"_s} << 1;
    }

    void groups()
    {
        QFETCH(bool, expanded);
        QFETCH(QStringList, expectedLines);
        QFETCH(int, billed);
        const TestClock clock;
        auto group = std::make_shared<JobEventGroup>();
        group->setJobEventName(u"Sprint"_s);
        group->insertInChildren(minutesEvent(u"A"_s, 40, 60), 0);
        group->insertInChildren(minutesEvent(u"B"_s, 40, 60), 1);
        const JobEventGroupSpecPtr copy = jobEventSpec(*group);
        // Set on the copy, since that is what the build is given; the stored group is left as it
        // was.
        copy->setExpanded(expanded);
        QTextDocument document;
        document.setPlainText(Body);
        ClassicInvoiceText text(document, classicTemplate(), nullptr);
        text.build({copy}, QString());
        const QString result = document.toPlainText();
        const qsizetype items = result.indexOf(u"Items:"_s);
        // Takes the lines after "Items:" up to the time line. If "Time 1:20" is missing, indexOf
        // answers -1 and mid(0, -1) keeps all lines, so the comparison below fails and shows them.
        QStringList lines = result.mid(items).split(u'\n').mid(1);
        lines = lines.mid(0, lines.indexOf(u"Time 1:20"_s));
        for (QString &line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        QCOMPARE(lines, expectedLines);
        QVERIFY2(result.contains(u"Subtotal $80.00"_s), qPrintable(result));
        // The same in both rows. Counting the expanded group's own earnings beside those of its
        // children would give 160.
        QCOMPARE(text.invoiceAmount(), Decimal::fromInt(80));
        QCOMPARE(text.billedIdentifiers().size(), billed);
    }

    // Retainer lines come from the project's retainer list as the service keeps it: the
    // unbilled ones are listed before the job events and billed; the balance they leave is
    // added to the total, or what they show where the work has used the retainer up.
    void retainerLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("retainerPaid");
        QTest::addColumn<double>("paidWork");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addColumn<int>("billed");
        QTest::addColumn<QString>("total");
        // A payment has no time, so the time tag prints NA.
        const QString deposit = u"Deposit NA -$100.00"_s;
        const QString work = u"A 00:40:00 $40.00"_s;
        // $40 of work less the retainer's balance of $100.
        QTest::newRow("unbilled retainer") << Body << int(JobEventGroup::Unbilled) << 0.0 << QStringList{deposit, work} << 2 << u"-60"_s;
        // Paid, it is not listed, but its balance still counts.
        QTest::newRow("paid retainer") << Body << int(JobEventGroup::Paid) << 0.0 << QStringList{work} << 1 << u"-60"_s;
        // $150 of paid work leaves no balance: what the line shows counts instead.
        QTest::newRow("retainer used up") << Body << int(JobEventGroup::Unbilled) << 150.0 << QStringList{deposit, work} << 2 << u"-60"_s;
        // Without a job event block there is no retainer line to bill.
        QTest::newRow("no job event block") << QString(Body).replace(u"<$BEGIN JOB EVENT LINE>x <NAME><$END JOB EVENT LINE>"_s, QString())
                                            << int(JobEventGroup::Unbilled) << 0.0 << QStringList() << 1 << u"-60"_s;
    }

    void retainerLines()
    {
        QFETCH(QString, body);
        QFETCH(int, retainerPaid);
        QFETCH(double, paidWork);
        QFETCH(QStringList, expectedLines);
        QFETCH(int, billed);
        QFETCH(QString, total);
        const TestClock clock;
        Project stored;
        stored.setProjectName(u"Website"_s);
        QList<JobEventPtr> work{minutesEvent(u"A"_s, 40, 60)};
        // Work already paid uses up the retainer but is not billed again, which is why the row
        // with 150 still bills two: the deposit and A.
        if (paidWork != 0) {
            work.append(DocumentFixtures::flatRate(u"Earlier"_s, paidWork));
            work.last()->setJobEventPaid(JobEventGroup::Paid);
        }
        stored.addJobEvents(work);
        const JobEventPtr deposit = DocumentFixtures::payment(u"Deposit"_s, -100);
        deposit->setJobEventPaid(retainerPaid);
        // The deposit goes into the project's retainer list and not among its job events. It must
        // be there before RetainerService is made, which archives the list at once.
        stored.insertInRetainerJobEvents(deposit, 0);
        const ProjectSpecPtr project = ProjectSpec::initWithProjectForInvoice(stored);
        // The work alone is copied into the project copy. The deposit is left out, so a deposit
        // line on the invoice can only have come through the hook.
        for (const JobEventPtr &event : std::as_const(work))
            project->insertInJobEvents(jobEventSpec(*event), project->jobEvents().size());
        RetainerService service(stored);
        const ScopedHook<ConnectionHooks> installed(service);

        QTextDocument document;
        document.setPlainText(body);
        ClassicInvoiceText text(document, classicTemplate(), project);
        text.build(project->jobEvents(), QString());
        const QString result = document.toPlainText();
        // Cuts out what stands between "Items:" and the time line. Blank lines are dropped, so the
        // row without a block compares as an empty list.
        QStringList items = result.section(u"Items:\n"_s, 1).section(u"\nTime"_s, 0, 0).split(u'\n');
        for (QString &line : items)
            line = line.trimmed();
        items.removeAll(QString());
        QVERIFY2(items.size() == expectedLines.size(), qPrintable(result));
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items[i], expectedLines[i]);
        QCOMPARE(text.billedIdentifiers().size(), billed);
        // In the rows that bill two, the second is the deposit; in the others it must not be among
        // the billed.
        QCOMPARE(text.billedIdentifiers().contains(deposit->uniqueIdentifier()), billed == 2);
        QCOMPARE(text.invoiceAmount(), Decimal::fromString(total));
        // Nothing is written to the service to find the retainers.
        QCOMPARE(service.sentKeys, QStringList());
        QCOMPARE(project->projectDisplayCode(), 0);
    }

    // A value holding a tag or marker prints as typed: nothing is filled into it, no block
    // moves, and the totals are those of a plain value (an "<UNPAID BALANCE>" in a value
    // must not add the unpaid balance the template does not show).
    void valuesStayText_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("value");
        const QStringList values{u"<UNPAID BALANCE>"_s, u"<TOTAL AMOUNT>"_s, u"<$BEGIN JOB EVENT LINE>"_s, u"<$END JOB EVENT LINE>"_s, u"<NOTES>"_s,
                                 u"<NAME>"_s, u"<CLIENT COMPANY>"_s, u"<TOTAL TIME>"_s, u"a <TAX 1 AMOUNT> <FEE> b"_s,
                                 // The characters brackets are held as while the text is built.
                                 u"\uF8F0NAME\uF8F1 \uF8F2x\uF8F3"_s, u"\uF8F4\uF8F0TOTAL AMOUNT\uF8F1"_s};
        // Each of the 11 values is tried in each of the 6 places, which makes 66 rows named after
        // both.
        for (const char *place : {"client", "project name", "project number", "project notes", "event", "event notes"}) {
            for (const QString &value : values)
                QTest::addRow("%s %s", place, qPrintable(value)) << QString::fromLatin1(place) << value;
        }
    }

    void valuesStayText()
    {
        QFETCH(QString, place);
        QFETCH(QString, value);
        const TestClock clock;
        // The added lines print the client and project values, and the line template below adds
        // the notes, so each place under test appears in the text.
        const QString body = u"<CLIENT NAME> of <CLIENT COMPANY>\n<PROJECT NAME> <PROJECT NO.>\n<PROJECT NOTES>\n"_s + Body;
        const QVariantMap lineTemplate{{ClassicInvoiceText::JobEventLineKey, QByteArray("{\\rtf1\\ansi <NAME> <FEE> <NOTES>}")}};
        // Builds the whole invoice with the given text in the place under test. It runs twice per
        // row, first with PLAIN and then with the value, and everything else is equal, so a
        // difference can come from that text alone.
        const auto build = [&](const QString &typed, Decimal &amount, QStringList &billed) {
            // Places not under test get their own name in capitals, such as PROJECT NOTES, which
            // holds no bracket and does not contain PLAIN.
            const auto at = [&](const char *name) { return place == QLatin1StringView(name) ? typed : QString::fromLatin1(name).toUpper(); };
            ContactCard card;
            card.firstName = u"Ada"_s;
            card.organization = at("client");
            const CardService service(card);
            const ScopedHook<ConnectionHooks> installed(service);
            const JobEventPtr work = minutesEvent(at("event"), 40, 60, true);
            work->setJobEventNotes(at("event notes"));
            // Invoiced before and unpaid: shown only where the template asks for it.
            const JobEventPtr earlier = minutesEvent(u"Earlier"_s, 60, 60);
            // Worth 60 for one hour at 60. If a value were read as the unpaid balance tag, this is
            // the amount that would slip into the total.
            earlier->setJobEventPaid(JobEventGroup::Invoiced);
            Project stored;
            stored.setProjectName(at("project name"));
            stored.setProjectNumber(at("project number"));
            stored.setProjectNotes(at("project notes"));
            const QList<JobEventPtr> events{work, minutesEvent(u"B"_s, 40, 60), earlier};
            stored.addJobEvents(events);
            const ProjectSpecPtr project = ProjectSpec::initWithProjectForInvoice(stored);
            for (const JobEventPtr &event : events)
                project->insertInJobEvents(jobEventSpec(*event), project->jobEvents().size());
            QTextDocument document;
            document.setPlainText(body);
            ClassicInvoiceText text(document, lineTemplate, project);
            text.build(project->jobEvents(), u"client-1"_s);
            amount = text.invoiceAmount();
            billed = text.billedIdentifiers();
            return document.toPlainText();
        };
        Decimal plainAmount;
        QStringList plainBilled;
        const QString plain = build(u"PLAIN"_s, plainAmount, plainBilled);
        Decimal amount;
        QStringList billed;
        const QString result = build(value, amount, billed);
        // Once the value is swapped for PLAIN the two texts must be identical, which proves that
        // it printed as typed and moved nothing around it.
        QCOMPARE(QString(result).replace(value, u"PLAIN"_s), plain);
        QCOMPARE(result.count(value), plain.count(u"PLAIN"_s));
        QCOMPARE(amount, plainAmount);
        QCOMPARE(billed.size(), plainBilled.size());
        // Two events of 40 and the taxes of 4 and 2 on the first make 86; the earlier event is not
        // in it.
        QVERIFY2(plain.contains(u"Total $86.00"_s), qPrintable(plain));
    }

    // The rows expect the first match to go together with the character right after it, a line
    // break or the full stop in "<X>.<X>", while a blank there stays. At the end of the text
    // nothing follows, so the tag alone goes. Text in another case does not match and the document
    // stays as it was.
    void deleteLineWithString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("with its line break") << u"a\n<X>\nb"_s << u"a\nb"_s;
        QTest::newRow("blank stays") << u"<X> b"_s << u" b"_s;
        QTest::newRow("at the end") << u"a <X>"_s << u"a "_s;
        QTest::newRow("first only") << u"<X>.<X>"_s << u"<X>"_s;
        QTest::newRow("case counts") << u"<x>"_s << u"<x>"_s;
    }

    void deleteLineWithString()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QTextDocument document;
        document.setPlainText(text);
        // A static call that changes the document in place, so no template, project or build is
        // needed.
        ClassicInvoiceText::deleteLineWithString(u"<X>"_s, document);
        QCOMPARE(document.toPlainText(), result);
    }
};

QTEST_MAIN(TestClassicInvoice)
#include "tst_classicinvoice.moc"
