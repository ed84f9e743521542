#include "foundation/text/XmlEntities.h"

#include "foundation/text/CharacterSet.h"

#include <QList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kAmpersandEntity = u"&amp;"_s;
const QString kLessThanEntity = u"&lt;"_s;
const QString kGreaterThanEntity = u"&gt;"_s;
const QString kQuoteEntity = u"&quot;"_s;

QMap<QString, QString> entityTable(const QMap<QString, QString> &extraEntities)
{
    QMap<QString, QString> table{
        {u"&"_s, kAmpersandEntity},
        {u"<"_s, kLessThanEntity},
        {u">"_s, kGreaterThanEntity},
        {u"\""_s, kQuoteEntity},
    };
    table.insert(extraEntities);
    return table;
}

using Replacements = QList<std::pair<QString, QString>>;

// One pass over text: at each position the longest matching key is replaced
// and the scan goes on after it, so replacements are never rescanned.
QString replaceOnce(const QString &text, Replacements replacements)
{
    replacements.removeIf([](const auto &pair) { return pair.first.isEmpty(); });
    std::stable_sort(replacements.begin(), replacements.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString result;
    result.reserve(text.size());
    const QStringView view(text);
    for (qsizetype i = 0; i < text.size();) {
        const auto match = std::find_if(replacements.cbegin(), replacements.cend(), [&](const auto &pair) { return view.sliced(i).startsWith(pair.first); });
        if (match != replacements.cend()) {
            result += match->second;
            i += match->first.size();
        } else {
            result += text.at(i);
            ++i;
        }
    }
    return result;
}

} // namespace

QString zyrfStringByEscapingStandardXMLEntities(const QString &text)
{
    return zyrfStringByEscapingEntities(text, {});
}

QString zyrfStringByUnescapingStandardXMLEntities(const QString &text)
{
    return zyrfStringByUnescapingEntities(text, {});
}

QString zyrfStringByEscapingEntities(const QString &text, const QMap<QString, QString> &extraEntities)
{
    static const CharacterSet removed = CharacterSet::illegalCharacters().united(CharacterSet::controlCharacters());
    const QMap<QString, QString> table = entityTable(extraEntities);
    Replacements replacements;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        replacements.append({it.key(), it.value()});
    return replaceOnce(zyrfStringByStrippingCharactersInSet(text, removed), std::move(replacements));
}

QString zyrfStringByUnescapingEntities(const QString &text, const QMap<QString, QString> &extraEntities)
{
    const QMap<QString, QString> table = entityTable(extraEntities);
    Replacements replacements;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        replacements.append({it.value(), it.key()});
    return replaceOnce(text, std::move(replacements));
}
