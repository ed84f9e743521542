/*
 * Keeps a detached copy of one timer log entry and moves it between a live UserLog, a keyed
 * archive and a dictionary. The constructor takes the three values over once, and the text and
 * image answers are worked out from them on demand. data() and initWithData() are the two ends of
 * the archive path: they hand the object to the archiver or unarchiver, which work through
 * encodeWithCoder and initWithCoder. Those two must agree on keys and value types.
 */
#include "transfer/jobevents/UserLogSpec.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/UserLog.h"
#include "transfer/Logging.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

using namespace Qt::StringLiterals;
namespace K = JobEventKeys;

namespace {
const QString StartedImage = u"TimerForTable"_s;
const QString StoppedImage = u"StoppedTimerSmall"_s;
} // namespace

UserLogSpec::UserLogSpec(const UserLog &entry)
    : m_user(entry.user())
    , m_userLogDate(entry.userLogDate())
    , m_timerAction(entry.timerAction())
{
}

QString UserLogSpec::startDateAsString() const
{
    // Only a stop entry has no start text; a value outside the enum, such as 2, would get the date
    // here and in endDateAsString.
    return m_timerAction == TimerStopped ? QString() : CalendarDate::localizedShortFormatString(m_userLogDate);
}

QString UserLogSpec::endDateAsString() const
{
    return m_timerAction == TimerStarted ? QString() : CalendarDate::localizedShortFormatString(m_userLogDate);
}

QString UserLogSpec::timerActionImage() const
{
    return m_timerAction == TimerStarted ? StartedImage : StoppedImage;
}

QVariantMap UserLogSpec::dictionary() const
{
    QVariantMap d;
    d.insert(K::UserLogDate, m_userLogDate);
    // A null user leaves the key out, while an empty but non-null one is still entered.
    if (!m_user.isNull())
        d.insert(K::User, m_user);
    d.insert(K::TimerAction, qint64(m_timerAction));
    return d;
}

QByteArray UserLogSpec::data() const
{
    JobEventSpecFactory::registerArchiveClasses();
    return KeyedArchiver::archivedData(*this);
}

std::shared_ptr<UserLogSpec> UserLogSpec::initWithData(const QByteArray &data)
{
    QString error;
    // The cast gives null for an archive whose root is another class. The error text is then
    // empty, so the warning says "not a log entry".
    auto entry = std::dynamic_pointer_cast<UserLogSpec>(KeyedUnarchiver::unarchivedObject(data, JobEventSpecFactory::archiveClassNames(), &error));
    if (!entry)
        qCWarning(lcSpec).noquote() << "cannot read a timer log copy:" << (error.isEmpty() ? u"not a log entry"_s : error);
    return entry;
}

QString UserLogSpec::archiveClassName() const
{
    return u"UserLogSpec"_s;
}

void UserLogSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_user, K::User);
    coder.encodeDate(m_userLogDate, K::UserLogDate);
    coder.encodeInt(m_timerAction, K::TimerAction);
}

bool UserLogSpec::initWithCoder(KeyedUnarchiver &coder)
{
    m_user = coder.decodeString(K::User);
    m_userLogDate = coder.decodeDate(K::UserLogDate);
    m_timerAction = int(coder.decodeInt(K::TimerAction));
    return !coder.hasError();
}
