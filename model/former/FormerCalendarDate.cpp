/*
 * Converts an archived calendar date to and from a QDateTime. Encoding and decoding mirror each
 * other: both shift by the epoch offset between the archive's time base and the Unix epoch and go
 * through milliseconds. Decoding checks the number before converting it, and decodeDate serves
 * callers that may meet either a plain date or this class under a key.
 */
#include "model/former/FormerCalendarDate.h"

#include "foundation/plist/KeyedArchiveFormat.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"

#include <cmath>

using namespace Qt::StringLiterals;

const QString FormerCalendarDate::ArchiveClassName = u"NSCalendarDate"_s;

namespace {
// Beyond the years any calendar of the former product could show.
constexpr double MaximumSeconds = 1e11;
} // namespace

void FormerCalendarDate::registerArchiveClass()
{
    Archivable::registerClass<FormerCalendarDate>(ArchiveClassName, {u"NSDate"_s, u"NSObject"_s});
}

void FormerCalendarDate::encodeWithCoder(KeyedArchiver &coder) const
{
    const double seconds = double(m_dateTime.toMSecsSinceEpoch()) / 1000.0 - double(KeyedArchiveFormat::kDateEpochOffset);
    coder.encodeDouble(seconds, KeyedArchiveFormat::kTimeField);
}

bool FormerCalendarDate::initWithCoder(KeyedUnarchiver &coder)
{
    if (!coder.containsValueForKey(KeyedArchiveFormat::kTimeField)) {
        coder.fail(u"archived calendar date has no time"_s);
        return false;
    }
    const double seconds = coder.decodeDouble(KeyedArchiveFormat::kTimeField);
    // The bound also keeps the conversion below in range: 1e11 seconds become about 1e14
    // milliseconds, far within a qint64. NaN needs the separate test, as it would slip through a
    // greater-than comparison.
    if (coder.hasError() || !std::isfinite(seconds) || std::fabs(seconds) > MaximumSeconds) {
        coder.fail(u"archived calendar date has no valid time"_s);
        return false;
    }
    const qint64 msecs = qint64(std::llround((seconds + double(KeyedArchiveFormat::kDateEpochOffset)) * 1000.0));
    m_dateTime = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return true;
}

QDateTime FormerCalendarDate::decodeDate(KeyedUnarchiver &coder, const QString &key)
{
    const QVariant value = coder.decodeValue(key);
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime();
    // The cast gives null both for a value that holds no archived object and for an object of
    // another class, so both reach the failure below.
    if (const auto calendar = std::dynamic_pointer_cast<FormerCalendarDate>(value.value<ArchivablePtr>()))
        return calendar->dateTime().toLocalTime();
    coder.fail(u"value for key \"%1\" is not a date"_s.arg(key));
    return {};
}
