#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QTextDocument;

// YES when `part` occurs in `text`, ignoring case; NO for an empty part.
bool containsString(QStringView text, QStringView part);
inline bool zyrfContainsString(QStringView text, QStringView part)
{
    return containsString(text, part);
}

// YES when `prefix` is no longer than `text` and equals, ignoring case, the first
// characters of `text`; an empty prefix matches every text.
bool matchesBegginingOfString(QStringView prefix, QStringView text);

// Equal when both are absent or both are present and equal.
bool zyrfStringEqualToString(const std::optional<QString> &left, const std::optional<QString> &right);

// Rich texts order by their plain texts, ignoring case (both orderings the same): -1, 0, 1.
int attributedCompare(const QTextDocument &left, const QTextDocument &right);
int attributedCaseInsensitiveCompare(const QTextDocument &left, const QTextDocument &right);
