#pragma once

#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

// For LLVMFuzzerInitialize of targets that load and write stored objects: the home and
// XDG folders in a private temporary folder (what a target writes never touches the
// user's data), the application object, no log lines and a fixed clock, so runs repeat.
template<class Application>
void startStoredObjectTarget(int *argc, char ***argv)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("no temporary folder");
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, folder.path().toUtf8() + '/' + name);
    static Application application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("juvo.*=false"));
    static const FixedClock fixed(QDateTime(QDate(2009, 3, 1), QTime(14, 5, 27), Qt::UTC));
    Clock::setCurrent(&fixed);
}

// Alerts end the run, naming what they say, for targets where a value that was accepted
// must never make a save fail or repair.
class AlertsEndTheRun : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &, int) override
    {
        std::fprintf(stderr, "alert: %s: %s\n", qPrintable(title), qPrintable(text));
        __builtin_trap();
    }
};
