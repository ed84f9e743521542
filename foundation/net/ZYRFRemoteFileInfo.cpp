/*
 * Compares the names of remote files in natural order and formats an entry as one line of text.
 * displayCompare takes the numeric order first and falls back to plain character order for a tie.
 */
#include "foundation/net/ZYRFRemoteFileInfo.h"

using namespace Qt::StringLiterals;

namespace {

int sign(qsizetype value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The digit run that starts at `from`.
QStringView digitRun(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.mid(from, end - from);
}

// "file10" against "file9": the letters match, then the runs "10" and "9" have lengths 2 and 1, so
// the result is 1.
int compareNumerically(QStringView left, QStringView right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left.at(i).isDigit() && right.at(j).isDigit()) {
            const QStringView a = digitRun(left, i);
            const QStringView b = digitRun(right, j);
            i += a.size();
            j += b.size();
            QStringView aValue = a;
            QStringView bValue = b;
            // At least one digit stays, so "000" becomes "0".
            while (aValue.size() > 1 && aValue.front() == u'0')
                aValue = aValue.mid(1);
            while (bValue.size() > 1 && bValue.front() == u'0')
                bValue = bValue.mid(1);
            // Without leading zeros the longer run is the larger number. No conversion to an
            // integer takes place, so long runs cannot overflow.
            if (aValue.size() != bValue.size())
                return sign(aValue.size() - bValue.size());
            if (const int order = aValue.compare(bValue, Qt::CaseSensitive); order != 0)
                return sign(order);
            continue;
        }
        if (left.at(i) != right.at(j))
            return left.at(i) < right.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // The name with characters left over sorts last: "a" against "ab" gives -1.
    return sign((left.size() - i) - (right.size() - j));
}

QString describe(const QDateTime &date)
{
    return date.isValid() ? date.toUTC().toString(u"yyyy-MM-dd HH:mm:ss +0000"_s) : u"(null)"_s;
}

} // namespace

int ZYRFRemoteFileInfo::displayCompare(const ZYRFRemoteFileInfo &other) const
{
    if (const int order = compareNumerically(m_name, other.m_name); order != 0)
        return order;
    // Equal by value ("1" and "01"): still a fixed order.
    return sign(QStringView(m_name).compare(other.m_name, Qt::CaseSensitive));
}

QString ZYRFRemoteFileInfo::description() const
{
    // The last four values are filled in by one call, so a percent sign in a name is not taken for
    // a placeholder.
    return u"d:%1 n:\"%2\" c:%3 m:%4 url:%5"_s.arg(QChar(m_directory ? u'Y' : u'N'))
        .arg(m_name, describe(m_creationDate), describe(m_modificationDate), m_url.isValid() ? m_url.toString(QUrl::FullyEncoded) : u"(null)"_s);
}
