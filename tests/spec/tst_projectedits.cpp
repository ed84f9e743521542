#include "model/Project.h"
#include "spec/ProjectSpec.h"
#include "tests/spec/RecordingHooks.h"
#include "tests/spec/SpecTestSupport.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProjectEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each key reaches its setter: one request with the project and client identifiers,
    // the copy unchanged until fresh copies arrive.
    void settersSendOneRequest_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("sentKey");
        QTest::addColumn<QVariant>("sentValue");
        QTest::addColumn<QStringList>("calls");
        const QDateTime due(QDate(2026, 4, 30), QTime(17, 0), Qt::LocalTime);
        const QStringList none;
        QTest::newRow("name") << u"projectName"_s << QVariant(u"Logo"_s) << u"projectName"_s << QVariant(u"Logo"_s)
                              << none;
        QTest::newRow("number") << u"projectNumber"_s << QVariant(u"17"_s) << u"projectNumber"_s
                                << QVariant(u"17"_s) << none;
        QTest::newRow("notes") << u"projectNotes"_s << QVariant(u"n"_s) << u"projectNotes"_s << QVariant(u"n"_s)
                               << none;
        QTest::newRow("start") << u"projectStartDate"_s << QVariant(due) << u"projectStartDate"_s << QVariant(due)
                               << none;
        QTest::newRow("due") << u"projectDueDate"_s << QVariant(due) << u"projectDueDate"_s << QVariant(due) << none;
        QTest::newRow("status") << u"projectStatus"_s << QVariant(2) << u"projectStatus"_s << QVariant(2)
                                << QStringList{u"commitProject"_s};
        QTest::newRow("fixed rate") << u"useFixedRate"_s << QVariant(true) << u"useFixedRate"_s << QVariant(true)
                                    << QStringList{u"commitProject"_s};
        QTest::newRow("rate") << u"projectRate"_s << QVariant(95.5) << u"projectRate"_s << QVariant(95.5f) << none;
        QTest::newRow("discount rate") << u"projectDiscountRate"_s << QVariant(10) << u"projectDiscountRate"_s
                                       << QVariant(10.0f) << QStringList{u"refreshJobEvents"_s};
        QTest::newRow("discounted") << u"projectDiscounted"_s << QVariant(7) << u"projectDiscounted"_s
                                    << QVariant(1) << QStringList{u"refreshJobEvents"_s};
        QTest::newRow("sync direction") << u"syncDirection"_s << QVariant(2) << u"syncDirection"_s << QVariant(2)
                                        << none;
        QTest::newRow("sync") << u"syncWithiCal"_s << QVariant(false) << u"syncWithiCal"_s << QVariant(false)
                              << none;
        QTest::newRow("work list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"work"_s)
                                   << u"projectDisplayCode"_s << QVariant(0) << none;
        QTest::newRow("estimate list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"estimate"_s)
                                       << u"projectDisplayCode"_s << QVariant(1) << none;
        QTest::newRow("other list") << u"projectDisplayCodeIdentifier"_s << QVariant(u"Work"_s)
                                    << u"projectDisplayCode"_s << QVariant(1) << none;
        QTest::newRow("undefined key") << u"colourLabel"_s << QVariant(u"red"_s) << u"colourLabel"_s
                                       << QVariant(u"red"_s) << none;
    }

    void settersSendOneRequest()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, sentKey);
        QFETCH(QVariant, sentValue);
        QFETCH(QStringList, calls);
        RecordingHooks hooks;
        Project stored;
        stored.setUniqueIdentifier(u"P-1"_s);
        stored.setProjectName(u"Website"_s);
        stored.setProjectRate(80);
        const auto project = std::make_shared<ProjectSpec>(stored);
        project->setClientIdentifier(u"C-1"_s);
        const QByteArray unchanged = project->data();

        QVERIFY(project->takeValueForKey(value, key));
        QCOMPARE(hooks.connection.requests.size(), 1);
        const Request &request = hooks.connection.requests.first();
        QCOMPARE(request.operation, u"projectTakeValue"_s);
        QCOMPARE(request.identifier, u"P-1"_s);
        QCOMPARE(request.parent, u"C-1"_s);
        QCOMPARE(request.key, sentKey);
        QCOMPARE(request.value.metaType(), sentValue.metaType());
        QCOMPARE(request.value, sentValue);
        QCOMPARE(hooks.interface.calls, calls);
        QCOMPARE(project->data(), unchanged);
        QCOMPARE(project->projectRate(), 80.0f);
    }
};

QTEST_GUILESS_MAIN(TestProjectEdits)
#include "tst_projectedits.moc"
