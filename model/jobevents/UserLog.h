#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

// One entry of a timed job event's timer log: who started or stopped the timer, from
// which connection, and when.
class UserLog
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString user READ user WRITE setUser)
    Q_PROPERTY(QString userId READ userId WRITE setUserId)
    Q_PROPERTY(QDateTime userLogDate READ userLogDate WRITE setUserLogDate)
    Q_PROPERTY(int timerAction READ timerAction WRITE setTimerAction)
    Q_PROPERTY(QString startDateAsString READ startDateAsString)
    Q_PROPERTY(QString endDateAsString READ endDateAsString)

public:
    enum TimerAction { TimerStopped = 0, TimerStarted = 1 };

    // A start entry made now, with empty user and user identifier.
    UserLog();
    static std::shared_ptr<UserLog> initWithTimerStarted();
    static std::shared_ptr<UserLog> initWithTimerStopped();

    QString user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId) { m_userId = userId; }
    QDateTime userLogDate() const { return m_userLogDate; }
    void setUserLogDate(const QDateTime &date) { m_userLogDate = date; }
    int timerAction() const { return m_timerAction; }
    void setTimerAction(int action) { m_timerAction = action; }

    // The time of a start entry (null for a stop entry), respectively of a stop entry
    // (null for a start entry), in the short time style of the current locale.
    QString startDateAsString() const;
    QString endDateAsString() const;
    // The date format pattern of the current locale's short time style.
    static QString shortTimeFormatString();

    QVariantMap dictionary() const;
    // Values the stored entry held under keys this version does not read, written back as
    // they were loaded.
    const QVariantMap &keptValues() const { return m_keptValues; }
    // Why the store could not write the entry, which is no entry without its date; empty
    // when it can.
    QString storeError() const;
    // False, leaving the entry as it was made, when the stored date cannot be read.
    bool loadWithDictionary(const QVariantMap &dictionary);
    static std::shared_ptr<UserLog> initWithData(const QByteArray &data);

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    QString timeText() const;

    QString m_user;
    QString m_userId;
    QDateTime m_userLogDate;
    int m_timerAction = TimerStarted;
    QVariantMap m_keptValues;
};

using UserLogPtr = std::shared_ptr<UserLog>;

// A timed job event's timer log as a save takes it: the entries themselves, which the save
// hashes and writes as their stored dictionaries would be, without making those.
struct UserLogEntries
{
    QList<UserLogPtr> entries;

    // The stored form: each entry's dictionary, in order.
    QVariantList dictionaries() const;
};
Q_DECLARE_METATYPE(UserLogEntries)
