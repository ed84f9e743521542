/*
 * Expands a format in one pass from left to right, so percent signs inside an inserted argument
 * are copied as they stand.
 */
#include "model/accounts/FormatText.h"

QString fillFormat(const QString &format, const QStringList &arguments)
{
    QString result;
    result.reserve(format.size() + 16 * arguments.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar kind = format.at(i + 1);
            if (kind == u'@' || kind == u'd') {
                if (next < arguments.size())
                    result += arguments.at(next);
                // Counts on even when no argument is left: with the single argument "A", "%@-%d"
                // gives "A-".
                ++next;
                ++i;
                continue;
            }
            if (kind == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
