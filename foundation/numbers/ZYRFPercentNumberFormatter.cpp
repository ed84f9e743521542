#include "foundation/numbers/ZYRFPercentNumberFormatter.h"

#include "foundation/numbers/Decimal.h"

using namespace Qt::StringLiterals;

ZYRFPercentNumberFormatter::ZYRFPercentNumberFormatter()
{
    setNumberStyle(Style::Percent);
}

QString ZYRFPercentNumberFormatter::stringForObjectValue(const QVariant &value) const
{
    bool ok = false;
    const double points = value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>().toDouble() : value.toDouble(&ok);
    if (value.metaType() != QMetaType::fromType<Decimal>() && !ok)
        return QString();
    // Printed from the value itself: reading back the grouped percent-style text
    // would misread values from 1000 % on.
    return QString::asprintf("%.3f%%", double(float(points)));
}

bool ZYRFPercentNumberFormatter::getObjectValue(QVariant *value, QStringView text, TextRange *range) const
{
    QVariant read;
    if (!NumberFormatter::getObjectValue(&read, text, range)) {
        // The appended sign only helps a read that runs to the end of the text.
        if (text.contains(u'%') || (range && range->end() != text.size()))
            return false;
        const QString withPercent = text + u'%';
        TextRange widened = range ? TextRange{range->location, range->length + 1} : TextRange();
        if (!NumberFormatter::getObjectValue(&read, withPercent, range ? &widened : nullptr))
            return false;
        if (range)
            range->length = qMin(widened.length, text.size() - range->location);
    }
    const double fraction = read.metaType() == QMetaType::fromType<Decimal>() ? read.value<Decimal>().toDouble() : read.toDouble();
    if (value)
        *value = QVariant(float(fraction * 100));
    return true;
}
