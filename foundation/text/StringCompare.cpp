/*
 * Compares plain and rich texts, mostly without regard to case.
 */
#include "foundation/text/StringCompare.h"

#include <QTextDocument>

bool containsString(QStringView text, QStringView part)
{
    // Qt finds an empty part in every text, so that case is ruled out first.
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

bool matchesBegginingOfString(QStringView prefix, QStringView text)
{
    return prefix.size() <= text.size() && text.startsWith(prefix, Qt::CaseInsensitive);
}

bool zyrfStringEqualToString(const std::optional<QString> &left, const std::optional<QString> &right)
{
    // An absent text differs from an empty one; two present texts must match in case too.
    if (!left || !right)
        return !left && !right;
    return *left == *right;
}

int attributedCompare(const QTextDocument &left, const QTextDocument &right)
{
    const int c = QString::compare(left.toPlainText(), right.toPlainText(), Qt::CaseInsensitive);
    // Reduces Qt's result, of which only the sign counts, to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int attributedCaseInsensitiveCompare(const QTextDocument &left, const QTextDocument &right)
{
    return attributedCompare(left, right);
}
