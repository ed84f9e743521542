#include "foundation/SharedInstances.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;
using Stage = SharedInstances::Stage;

namespace {

// Never freed: the child process reads it after the exit's handlers ran.
QStringList &endings()
{
    static auto *const ended = new QStringList;
    return *ended;
}

// An instance that says when it ends, and may use another as it does.
struct Probe
{
    QString name;
    std::function<void()> asItEnds;

    ~Probe()
    {
        if (asItEnds)
            asItEnds();
        endings().append(name);
    }
};

// Slots as the program's shared instances keep them: one per stage, two in one stage.
template<Stage stage, int number = 0>
SharedInstance<Probe> &slotOf()
{
    static constinit SharedInstance<Probe> slot(stage);
    return slot;
}
SharedInstance<Probe> &centre()
{
    return slotOf<Stage::Notifications>();
}
SharedInstance<Probe> &projects()
{
    return slotOf<Stage::Tables>();
}

SharedInstance<Probe> &slotNamed(const QString &name)
{
    if (name == u"centre"_s)
        return centre();
    if (name == u"defaults"_s)
        return slotOf<Stage::Settings>();
    if (name == u"projects"_s)
        return projects();
    if (name == u"clients"_s)
        return slotOf<Stage::Tables, 1>();
    if (name == u"manager"_s)
        return slotOf<Stage::Connection>();
    return slotOf<Stage::Interface>();
}

void make(const QString &name, std::function<void()> asItEnds = {})
{
    slotNamed(name).reset(new Probe{name, std::move(asItEnds)});
}

// The manager removes its observer from the centre as it ends, as the permission rules do.
void makeManagerThatUsesTheCentre()
{
    make(u"manager"_s, [] {
        if (!centre())
            qFatal("the centre ended before the manager");
        endings().append(u"manager used the centre"_s);
    });
}

} // namespace

class TestSharedInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        SharedInstances::endAll();
        endings().clear();
    }

    void endsByStageThenLastMadeFirst_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("ended");
        const QStringList order{u"window"_s, u"manager"_s, u"clients"_s, u"projects"_s, u"defaults"_s, u"centre"_s};
        QTest::newRow("made in the order they end") << QStringList{u"centre"_s, u"defaults"_s, u"projects"_s, u"clients"_s, u"manager"_s, u"window"_s} << order;
        QTest::newRow("made in the order they start") << QStringList{u"window"_s, u"manager"_s, u"clients"_s, u"projects"_s, u"defaults"_s, u"centre"_s}
                                                      << QStringList{u"window"_s, u"manager"_s, u"projects"_s, u"clients"_s, u"defaults"_s, u"centre"_s};
        QTest::newRow("mixed") << QStringList{u"defaults"_s, u"window"_s, u"projects"_s, u"centre"_s, u"clients"_s, u"manager"_s} << order;
        QTest::newRow("one") << QStringList{u"projects"_s} << QStringList{u"projects"_s};
    }
    void endsByStageThenLastMadeFirst()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, ended);
        for (const QString &name : std::as_const(made))
            make(name);
        QCOMPARE(SharedInstances::count(), made.size());
        SharedInstances::endAll();
        QCOMPARE(endings(), ended);
        QCOMPARE(SharedInstances::count(), 0);
        for (const QString &name : std::as_const(made))
            QVERIFY(!slotNamed(name));
    }

    // The centre made after the manager, which uses it as it ends.
    void laterStageOutlivesAnInstanceMadeBeforeIt()
    {
        makeManagerThatUsesTheCentre();
        make(u"centre"_s);
        SharedInstances::endAll();
        QCOMPARE(endings(), (QStringList{u"manager used the centre"_s, u"manager"_s, u"centre"_s}));
    }

    // An instance asked for as another ends is made, and ends in its turn.
    void instanceMadeWhileEndingEndsToo()
    {
        make(u"window"_s, [] { make(u"projects"_s); });
        SharedInstances::endAll();
        QCOMPARE(endings(), (QStringList{u"window"_s, u"projects"_s}));
        QCOMPARE(SharedInstances::count(), 0);
    }

    // A reset ends the instance at once and withdraws it; one made again ends in its new place.
    void resetWithdrawsAndRemakeTakesItsNewPlace()
    {
        make(u"projects"_s);
        make(u"clients"_s);
        projects().reset();
        QCOMPARE(endings(), QStringList{u"projects"_s});
        QCOMPARE(SharedInstances::count(), 1);
        make(u"projects"_s);
        make(u"clients"_s);
        QCOMPARE(endings(), (QStringList{u"projects"_s, u"clients"_s}));
        SharedInstances::endAll();
        QCOMPARE(endings(), (QStringList{u"projects"_s, u"clients"_s, u"clients"_s, u"projects"_s}));
    }

    void ensureMakesOnceAndEnds()
    {
        static constinit SharedInstance<QStringList> list(Stage::Tables);
        list.ensure().append(u"a"_s);
        list.ensure().append(u"b"_s);
        QCOMPARE(*list, (QStringList{u"a"_s, u"b"_s}));
        SharedInstances::endAll();
        QVERIFY(!list);
        QVERIFY(list.ensure().isEmpty());
        SharedInstances::endAll();
    }

    // A program that leaves its instances to the end of its application object and of the
    // process: they end in their order, and the process exits cleanly.
    void programEndingWithoutEndingThem_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("with the application object") << u"application"_s;
        QTest::newRow("at the exit of the process") << u"exit"_s;
    }
    void programEndingWithoutEndingThem()
    {
        QFETCH(QString, ending);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--child"_s, ending});
        QVERIFY(child.waitForFinished(30'000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"manager used the centre"_s, u"manager"_s, u"clients"_s, u"centre"_s}));
    }
};

namespace {

// The child of programEndingWithoutEndingThem: makes its instances in the order that broke
// the ending before, and prints what ended.
int child(int argc, char **argv, const QByteArray &ending)
{
    std::atexit([] {
        for (const QString &name : std::as_const(endings()))
            std::printf("%s\n", qPrintable(name));
    });
    const auto makeThem = [] {
        makeManagerThatUsesTheCentre();
        make(u"clients"_s);
        make(u"centre"_s);
    };
    if (ending == "exit") {
        makeThem();
        return 0;
    }
    QCoreApplication application(argc, argv);
    makeThem();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2]);
    QCoreApplication application(argc, argv);
    TestSharedInstances test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedinstances.moc"
