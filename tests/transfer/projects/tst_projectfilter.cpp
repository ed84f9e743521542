/*
 * Checks which projects a ProjectFilter accepts and when the fiscal year behind it starts and
 * ends. A row of accepts_data() becomes a flag map and a project decoded from archived values, and
 * the filter judges that project against a fixed current date. The fiscal year rows skip the
 * filter object and call its static functions with a date of their own. Both tests read the year's
 * month and day from m_defaults, which init() refills with 1 April before each row, so a row may
 * change or remove them freely.
 */
#include "SpecTestSupport.h"

#include "foundation/settings/Defaults.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ProjectSpecPtr project(int status, const QDateTime &start)
{
    QVariantMap values{{u"uniqueIdentifier"_s, u"p"_s}, {u"projectStatus"_s, status}};
    // An invalid date is left out of the archive altogether, so the decoded project is one without
    // a start date.
    if (start.isValid())
        values.insert(u"projectStartDate"_s, start);
    return ProjectSpec::initWithData(FakeArchive(ProjectSpec::ArchiveClassName, values).data());
}

QVariantMap flags(const QList<int> &on)
{
    QVariantMap options;
    // Each tag gets an explicit 0 or 1, so an empty list yields a map of zeros and not an empty
    // map.
    for (int tag = 0; tag < ProjectFilter::TagCount; ++tag)
        options.insert(ProjectFilter::flagKey(tag), on.contains(tag) ? 1 : 0);
    return options;
}

// Noon by default, which keeps a date clear of midnight, where the fiscal year begins; the
// boundary rows pass 0 or 1 instead.
QDateTime local(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

} // namespace

// The project filter the project table and the document builders share: which states and
// start dates pass which flags, and the fiscal year the "this year" flag means.
class TestProjectFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void accepts_data();
    void accepts();
    void fiscalYear_data();
    void fiscalYear();

private:
    // Declared before m_defaults and so destroyed after it: the directory outlives the object that
    // was given a path inside it.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<Defaults> m_defaults;
};

void TestProjectFilter::init()
{
    m_dir.emplace();
    m_defaults = std::make_unique<Defaults>(m_dir->filePath(u"defaults.plist"_s));
    // The fiscal year starts on 1 April.
    m_defaults->setValue(ProjectFilter::FiscalYearMonthKey, 4);
    m_defaults->setValue(ProjectFilter::FiscalYearDayKey, 1);
}

void TestProjectFilter::accepts_data()
{
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<int>("status");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("accepted");

    using F = ProjectFilter;
    const QDateTime inYear = local(2008, 6, 1);
    // One day before 1 April 2008, the first day of the fiscal year that accepts() works in.
    const QDateTime lastYear = local(2008, 3, 31);
    QTest::newRow("all: a closed project of long ago") << QList<int>{F::ShowAll} << int(ProjectSpec::Closed) << local(1999, 1, 1) << true;
    QTest::newRow("every flag off shows all") << QList<int>{} << int(ProjectSpec::Cancelled) << QDateTime() << true;
    // The old start date does no harm here, because the year flag is off.
    QTest::newRow("open: open") << QList<int>{F::ShowOpen} << int(ProjectSpec::Open) << lastYear << true;
    QTest::newRow("open: on hold") << QList<int>{F::ShowOpen} << int(ProjectSpec::OnHold) << inYear << false;
    QTest::newRow("open or closed: closed") << QList<int>{F::ShowOpen, F::ShowClosed} << int(ProjectSpec::Closed) << inYear << true;
    QTest::newRow("cancelled: cancelled") << QList<int>{F::ShowCancelled} << int(ProjectSpec::Cancelled) << inYear << true;
    // The year flag alone does not restrict the state: a closed project passes here and an open
    // one passes at the year's end.
    QTest::newRow("this year: first day, midnight") << QList<int>{F::ShowThisYear} << int(ProjectSpec::Closed) << local(2008, 4, 1, 0) << true;
    QTest::newRow("this year: the day before") << QList<int>{F::ShowThisYear} << int(ProjectSpec::Open) << lastYear << false;
    // The end is inclusive: midnight on 1 April 2009 still passes, one hour later does not.
    QTest::newRow("this year: the year's end, midnight") << QList<int>{F::ShowThisYear} << int(ProjectSpec::Open) << local(2009, 4, 1, 0) << true;
    QTest::newRow("this year: after its end") << QList<int>{F::ShowThisYear} << int(ProjectSpec::Open) << local(2009, 4, 1, 1) << false;
    QTest::newRow("this year: no start date") << QList<int>{F::ShowThisYear} << int(ProjectSpec::Open) << QDateTime() << false;
    // The year narrows every state chosen, not only the last of them.
    QTest::newRow("open, on hold, this year: open of last year")
        << QList<int>{F::ShowOpen, F::ShowOnHold, F::ShowThisYear} << int(ProjectSpec::Open) << lastYear << false;
    QTest::newRow("open, on hold, this year: on hold of this year")
        << QList<int>{F::ShowOpen, F::ShowOnHold, F::ShowThisYear} << int(ProjectSpec::OnHold) << inYear << true;
    QTest::newRow("open, on hold, this year: closed of this year")
        << QList<int>{F::ShowOpen, F::ShowOnHold, F::ShowThisYear} << int(ProjectSpec::Closed) << inYear << false;
}

void TestProjectFilter::accepts()
{
    QFETCH(QList<int>, on);
    QFETCH(int, status);
    QFETCH(QDateTime, start);
    QFETCH(bool, accepted);

    // 15 March 2009: the fiscal year runs from 1 April 2008 to 1 April 2009.
    const ProjectFilter filter(flags(on), *m_defaults, local(2009, 3, 15));
    QCOMPARE(filter.accepts(*project(status, start)), accepted);
    // This answer depends on the flags alone: ShowAll is set, or nothing is.
    QCOMPARE(filter.acceptsAll(), on.contains(ProjectFilter::ShowAll) || on.isEmpty());
}

void TestProjectFilter::fiscalYear_data()
{
    QTest::addColumn<QVariant>("month");
    QTest::addColumn<QVariant>("day");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("start");

    QTest::newRow("before the month: last year's") << QVariant(4) << QVariant(1) << local(2009, 3, 15) << local(2008, 4, 1, 0);
    QTest::newRow("on the first day") << QVariant(4) << QVariant(1) << local(2009, 4, 1, 0) << local(2009, 4, 1, 0);
    QTest::newRow("absent: the calendar year") << QVariant() << QVariant() << local(2009, 3, 15) << local(2009, 1, 1, 0);
    // Each bad part falls back separately: month 13 becomes January and day 0 becomes the first,
    // hence 1 January 2009.
    QTest::newRow("month 13 and day 0 count as 1") << QVariant(13) << QVariant(0) << local(2009, 3, 15) << local(2009, 1, 1, 0);
    // The day is cut to the length of the month, which is 28 days in 2009.
    QTest::newRow("31 February: its last day") << QVariant(2) << QVariant(31) << local(2009, 3, 15) << local(2009, 2, 28, 0);
    QTest::newRow("29 February in a leap year") << QVariant(2) << QVariant(29) << local(2008, 3, 1) << local(2008, 2, 29, 0);
}

void TestProjectFilter::fiscalYear()
{
    QFETCH(QVariant, month);
    QFETCH(QVariant, day);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);

    // init() stored 1 April. Without these removals the row with two invalid variants would test
    // that date and not absent settings.
    m_defaults->removeObjectForKey(ProjectFilter::FiscalYearMonthKey);
    m_defaults->removeObjectForKey(ProjectFilter::FiscalYearDayKey);
    if (month.isValid())
        m_defaults->setValue(ProjectFilter::FiscalYearMonthKey, month);
    if (day.isValid())
        m_defaults->setValue(ProjectFilter::FiscalYearDayKey, day);
    QCOMPARE(ProjectFilter::fiscalYearStart(*m_defaults, now), start);
    // For the start 29 February 2008, addYears(1) gives 28 February 2009, since that year has no
    // 29th.
    QCOMPARE(ProjectFilter::fiscalYearEnd(*m_defaults, now), start.addYears(1));
}

QTEST_GUILESS_MAIN(TestProjectFilter)
#include "tst_projectfilter.moc"
