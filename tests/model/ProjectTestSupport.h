#pragma once

// The constants, event builders, stand-ins and fixture the project tests share.

#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/GroupRateHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectDelegate.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Now is local time and Stored is UTC, so comparing the two depends on the time zone the test runs
// in.
inline const QDateTime Now(QDate(2009, 12, 15), QTime(10, 30, 45), Qt::LocalTime);
inline const QDateTime Stored(QDate(2008, 6, 1), QTime(12, 0, 0), Qt::UTC);
inline const QString IdA = u"11111111-2222-3333-4444-555555555555"_s;
inline const QString IdB = u"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"_s;

// The amount becomes the event's rate. No project holds the new event yet; the caller inserts it.
inline JobEventPtr flat(double amount, int paid = JobEventGroup::Unbilled, const QString &name = u"Work"_s)
{
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    event->setJobEventName(name);
    event->setJobEventRate(amount);
    event->setJobEventPaid(paid);
    return event;
}

// Sets no name, unlike flat, so a test that wants to find the payment with eventNamed has to name
// it first.
inline JobEventPtr payment(double amount, int paid = JobEventGroup::Unbilled)
{
    JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    event->setJobEventRate(amount);
    event->setJobEventPaid(paid);
    return event;
}

// A group whose children mix unbilled and paid answers invoiced (-1).
inline JobEventPtr invoicedGroup()
{
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->insertInChildren(flat(10, JobEventGroup::Unbilled), 0);
    group->insertInChildren(flat(10, JobEventGroup::Paid), 1);
    return group;
}

inline QVariantList storedEvents(const QList<JobEventPtr> &events)
{
    QVariantList stored;
    for (const JobEventPtr &event : events)
        stored.append(event->dictionary());
    return stored;
}

// The folder must exist, as QFile creates none. QVERIFY returns from this helper alone: a failed
// open marks the test failed, but the caller runs on.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, so isEmpty() does not tell a missing file
// from an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using ProjectChange = std::function<void(Project &)>;

// The first event of that name at any depth, in the work, estimate and retainer lists.
inline JobEventGroup *eventNamed(const QList<JobEventPtr> &events, const QString &name)
{
    for (const JobEventPtr &event : events) {
        if (event->jobEventName() == name)
            return event.get();
        // Children are searched before the next sibling: in a list of a group holding X followed
        // by another X, the one inside the group is found. The pointer stays owned by the list.
        if (JobEventGroup *below = eventNamed(event->children(), name))
            return below;
    }
    return nullptr;
}

inline JobEventGroup *eventNamed(const Project &project, const QString &name)
{
    // The loop keeps addresses of the lists, so the three accessors have to return references, not
    // copies.
    for (const QList<JobEventPtr> *list : {&project.jobEvents(), &project.estimateJobEvents(), &project.retainerJobEvents()}) {
        if (JobEventGroup *found = eventNamed(*list, name))
            return found;
    }
    return nullptr;
}

// Looks at the last event of the work list alone, which must not be empty. The result is null when
// that event is not a timed one.
inline TimedJobEvent *timedEvent(const Project &project)
{
    return dynamic_cast<TimedJobEvent *>(project.jobEvents().last().get());
}

// Lets a test table have a ProjectChange column, so a row can carry the change to make as a
// function.
Q_DECLARE_METATYPE(ProjectChange)

class RecordingServices : public UserInterfaceServices
{
public:
    // Answers 0 at once, whatever the buttons. The three lists grow together, so one index
    // describes one alert in all of them.
    int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &, int) override
    {
        styles.append(style);
        titles.append(title);
        texts.append(text);
        return 0;
    }
    QList<AlertStyle> styles;
    QStringList titles;
    QStringList texts;
};

// setTimerRunning logs the value but leaves running alone, so checkTimerRunning answers true until
// the test itself changes the field.
class RecordingClient : public ProjectDelegate
{
public:
    QString nextProjectNumber() override { return u"042"_s; }
    void incrementLastProjectNumber(const QString &number) override { increments.append(number); }
    bool checkTimerRunning() const override { return running; }
    void setTimerRunning(bool value) override { timerStates.append(value); }
    QVariant rateForConnectedUserInfo(const QVariantMap &) const override { return 55.0; }
    QString clientName() const override { return u"Acme"_s; }
    QStringList increments;
    QList<bool> timerStates;
    bool running = true;
};

// Writes what a project archive holds, with a number for the name.
class BadProjectArchive : public Archivable
{
public:
    QString archiveClassName() const override { return Project::ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override { coder.encodeValue(QVariantMap{{u"projectName"_s, 1}}, u"dictionary"_s); }
    bool initWithCoder(KeyedUnarchiver &) override { return false; }
};

class FakeGroupRate : public GroupRate
{
public:
    QString uniqueIdentifier() const override { return u"RATE-1"_s; }
    QVariant rateForConnectedUserInfo(const QVariantMap &info) const override { return info.value(u"clientName"_s) == u"ann"_s ? QVariant(80.0) : QVariant(); }
};

// The rate handed out points into this object and is valid as long as it lives.
class FakeGroupRates : public GroupRateHooks
{
public:
    const GroupRate *groupRateForId(const QString &identifier) const override { return identifier == rate.uniqueIdentifier() ? &rate : nullptr; }
    FakeGroupRate rate;
};

// What every project test sets up: the clock held at Now, a fresh data folder, and alerts
// recorded instead of shown. The test classes derive from it; QtTest runs these slots for them.
class ProjectFixture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Saves keep notes in the cache, which test mode puts under ~/.qttest: a home of
        // the run's own, so that nothing is left behind.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        JobEventFactory::registerArchiveClasses();
        Project::registerArchiveClass();
        ProjectToDo::registerArchiveClass();
        AssociatedFile::registerArchiveClass();
    }

    void init()
    {
        m_clock.setNow(Now);
        // Replacing the object deletes the previous test's folder with its contents. The new root
        // is set before savePath() is asked for, as that path lies below it.
        m_root.reset(new QTemporaryDir);
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        QVERIFY(QDir().mkpath(DataFolder::savePath()));
        Project::removeAllProjects();
        m_services = {};
        m_installedServices.emplace(m_services);
    }

    void cleanup()
    {
        m_installedServices.reset();
        Project::removeAllProjects();
        QDir(JUVMDItem::rootSavePath()).removeRecursively();
    }

protected:
    QString projectsFolder() const { return Project::projectSavePath(); }
    QString filePath(const QString &id) const { return projectsFolder() + u'/' + id + u".juvo"_s; }
    // The name is used as given, with its extension, whereas filePath adds .juvo to an identifier.
    void writeStored(const QString &name, const QVariantMap &dictionary)
    {
        QVERIFY(QDir().mkpath(projectsFolder()));
        QVERIFY(PropertyList::writeFile(projectsFolder() + u'/' + name, dictionary, PropertyList::Format::Xml));
    }

    // The clock is declared before its hook, and m_services before its own: members are destroyed
    // in reverse, so neither hook outlives what it refers to.
    FixedClock m_clock{Now};
    ScopedHook<Clock> m_scopedClock{m_clock};
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_root;
    RecordingServices m_services;
    std::optional<ScopedHook<UserInterfaceServices>> m_installedServices;
};
