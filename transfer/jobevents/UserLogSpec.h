#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

class UserLog;

// The copy of one entry of a timer log: who started or stopped the timer, and when. It
// carries no user identifier.
class UserLogSpec
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString user READ user)
    Q_PROPERTY(QDateTime userLogDate READ userLogDate)
    Q_PROPERTY(int timerAction READ timerAction)
    Q_PROPERTY(QString startDateAsString READ startDateAsString)
    Q_PROPERTY(QString endDateAsString READ endDateAsString)
    Q_PROPERTY(QString timerActionImage READ timerActionImage)

public:
    enum TimerAction { TimerStopped = 0, TimerStarted = 1 };

    UserLogSpec() = default;
    explicit UserLogSpec(const UserLog &entry);
    UserLogSpec(const QString &user, const QDateTime &date, int timerAction)
        : m_user(user)
        , m_userLogDate(date)
        , m_timerAction(timerAction)
    {
    }

    QString user() const { return m_user; }
    QDateTime userLogDate() const { return m_userLogDate; }
    int timerAction() const { return m_timerAction; }

    // The date in the short date style for a start entry (null for a stop entry),
    // respectively for a stop entry (null for a start entry).
    QString startDateAsString() const;
    QString endDateAsString() const;
    QString timerActionImage() const;

    QVariantMap dictionary() const;
    QByteArray data() const;
    static std::shared_ptr<UserLogSpec> initWithData(const QByteArray &data);

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QString m_user;
    QDateTime m_userLogDate;
    int m_timerAction = TimerStopped;
};

using UserLogSpecPtr = std::shared_ptr<UserLogSpec>;
