#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// What a project asks of its owning client: the client's project-number counter, its
// timer state, its rates and its name. The client implements it; a project holds its
// delegate without owning it, and the client clears it before it goes.
class ProjectDelegate
{
public:
    virtual ~ProjectDelegate();

    // The number for a new project of the client.
    virtual QString nextProjectNumber() = 0;
    // Moves the client's counter on past a number given to one of its projects.
    virtual void incrementLastProjectNumber(const QString &number) = 0;
    // Whether a timer runs on any project of the client, computed afresh.
    virtual bool checkTimerRunning() const = 0;
    virtual void setTimerRunning(bool running) = 0;
    // The rate for a connected user, or an invalid value when there is none.
    virtual QVariant rateForConnectedUserInfo(const QVariantMap &userInfo) const = 0;
    virtual QString clientName() const = 0;
};
