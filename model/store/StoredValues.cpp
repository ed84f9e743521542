/*
 * Reads stored dictionaries out of archives, turns decimals into reals, and repairs or checks
 * values that a property list is to hold. The repair is one recursive walk, which storable() runs
 * for the repaired value and storeError() for its first message. The whole walk shares one list of
 * repairs: when the list has grown across a call, the container above knows that something below
 * it changed. A chain of Place nodes on the stack, one for each level, remembers the way down and
 * becomes text when a repair is reported.
 */
#include "model/store/StoredValues.h"

#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyListValues.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace StoredValues {

// The coder's own error is tested before the type, so a failed read keeps its first message. A
// read that succeeds with something other than a QVariantMap fails the archive here, with the
// owner named in the message.
std::optional<QVariantMap> decodeDictionary(KeyedUnarchiver &coder, const char *owner)
{
    const QVariant value = coder.decodeValue(QStringLiteral("dictionary"));
    if (coder.hasError())
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantMap) {
        coder.fail(QStringLiteral("a %1 holds no dictionary").arg(QLatin1StringView(owner)));
        return std::nullopt;
    }
    return value.toMap();
}

// Works by recursion on copies, so the caller's value keeps its decimals: a map {a: Decimal 1.5,
// b: [Decimal 2]} comes back as {a: 1.5, b: [2.0]}. QVariantMap and QVariantList are the
// containers it descends into; a value of another type is returned as it is.
QVariant toPropertyList(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toDouble();
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap converted = value.toMap();
        for (auto it = converted.begin(); it != converted.end(); ++it)
            *it = toPropertyList(*it);
        return converted;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList converted = value.toList();
        for (QVariant &element : converted)
            element = toPropertyList(element);
        return converted;
    }
    return value;
}

namespace {

    // Where a value stands below the one repaired, spelled out only for a repair.
    struct Place
    {
        // A null parent marks the value the walk began with. Parent and key are borrowed from the
        // caller's frame and from the map being walked, so a Place must not outlive the call it is
        // made for.
        const Place *parent = nullptr;
        const QString *key = nullptr;
        qsizetype index = -1;

        // With the root "settings", the key "rows" and then the index 2 give "settings.rows[2]";
        // with an empty root they give "rows[2]". An index straight below an unnamed value gives
        // "the value[2]".
        QString text(const QString &root) const
        {
            if (!parent)
                return root.isEmpty() ? u"the value"_s : root;
            // When the parent is the unnamed start, its text would be "the value"; it is dropped
            // here so that a key stands alone instead of as "the value.rows".
            const QString above = parent->parent || !root.isEmpty() ? parent->text(root) : QString();
            if (key)
                return above.isEmpty() ? *key : above + u'.' + *key;
            return (above.isEmpty() ? u"the value"_s : above) + u'[' + QString::number(index) + u']';
        }
    };

    // What of a text a property list cannot keep: NUL characters, and halves of UTF-16
    // pairs that stand alone, which the file would hold as U+FFFD.
    struct Unstorable
    {
        bool nul = false;
        bool loneSurrogate = false;
    };

    // A high half followed at once by a low half is skipped as one sound character. So D83D DE00
    // passes, while D83D before a letter, or DE00 D83D in the wrong order, counts as lone.
    Unstorable unstorable(QStringView text)
    {
        Unstorable found;
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = text[i].unicode();
            if (c == 0)
                found.nul = true;
            else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate())
                ++i;
            else if (QChar::isSurrogate(c))
                found.loneSurrogate = true;
        }
        return found;
    }

    bool storableText(QStringView text)
    {
        const Unstorable found = unstorable(text);
        return !found.nul && !found.loneSurrogate;
    }

    // Uses the same pairing test as unstorable(), so a sound pair is kept whole. One unit replaces
    // one unit, which keeps the length and the index valid during the loop.
    QString withLoneSurrogatesReplaced(QString text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    }

    // Gives the value itself when nothing had to change, a changed copy after a repair, and
    // nullopt when the container above must leave it out. Depth counts the containers around the
    // value, so a container asks for depth + 1 to count itself: a map at depth 0 asks for 1 and
    // walks its elements at depth 1.
    std::optional<QVariant> repaired(const QVariant &value, int depth, const Place &place, const QString &root, QStringList &repairs)
    {
        using PropertyListValues::StoredKind;
        const auto leftOut = [&](const QString &why) {
            repairs.append(place.text(root) + u": "_s + why + u"; left out"_s);
            return std::optional<QVariant>();
        };
        QString error;
        switch (PropertyListValues::storedKind(value)) {
        case StoredKind::Dictionary:
        case StoredKind::Hash: {
            if (!PropertyListValues::depthAllowed(depth + 1, &error))
                return leftOut(error);
            // Copied only from the first repair on, so that a sound value costs one walk.
            const auto walk = [&](const auto &map) -> std::optional<QVariant> {
                QVariantMap kept;
                bool copying = false;
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    // With keys a, b and c where b is not finite, a adds no repair, b makes the
                    // list grow and starts the copy with a in it, b itself has no element to
                    // insert, and c follows: the result is {a, c}.
                    const qsizetype mark = repairs.size();
                    const Place below{&place, &it.key()};
                    std::optional<QVariant> element = repaired(it.value(), depth + 1, below, root, repairs);
                    if (!copying && repairs.size() != mark) {
                        copying = true;
                        for (auto earlier = map.cbegin(); earlier != it; ++earlier)
                            kept.insert(earlier.key(), earlier.value());
                    }
                    if (copying && element)
                        kept.insert(it.key(), std::move(*element));
                }
                // A repaired hash comes back as a QVariantMap; an untouched one stays a hash.
                return copying ? QVariant(kept) : value;
            };
            // The casts read the container inside the variant without converting it. The second
            // one relies on storedKind() giving these two kinds for a QVariantMap or a
            // QVariantHash and nothing else.
            if (value.typeId() == QMetaType::QVariantMap)
                return walk(*static_cast<const QVariantMap *>(value.constData()));
            return walk(*static_cast<const QVariantHash *>(value.constData()));
        }
        case StoredKind::Array:
        case StoredKind::StringList: {
            if (!PropertyListValues::depthAllowed(depth + 1, &error))
                return leftOut(error);
            // A list of sound texts is returned with its type kept. One bad text sends it through
            // the general walk below, and the result is then a QVariantList.
            if (value.typeId() == QMetaType::QStringList) {
                const QStringList &texts = *static_cast<const QStringList *>(value.constData());
                if (std::all_of(texts.cbegin(), texts.cend(), [](const QString &text) { return storableText(text); }))
                    return value;
            }
            const QVariantList list = value.toList();
            QVariantList kept;
            bool copying = false;
            for (qsizetype i = 0; i < list.size(); ++i) {
                const qsizetype mark = repairs.size();
                const Place below{&place, nullptr, i};
                std::optional<QVariant> element = repaired(list[i], depth + 1, below, root, repairs);
                // The i elements before the first repair were sound and are taken over together.
                // From [1, NaN, 3] this leaves [1, 3], while the message still names index 1, the
                // place in the original list.
                if (!copying && repairs.size() != mark) {
                    copying = true;
                    kept = list.first(i);
                }
                if (copying && element)
                    kept.append(std::move(*element));
            }
            return copying ? QVariant(kept) : value;
        }
        case StoredKind::String: {
            const QString &text = *static_cast<const QString *>(value.constData());
            const Unstorable found = unstorable(text);
            QString kept = text;
            if (found.nul) {
                repairs.append(place.text(root) + u": NUL characters cannot be stored; taken out"_s);
                kept.remove(QChar(0));
            }
            if (found.loneSurrogate) {
                repairs.append(place.text(root) + u": a lone half of a UTF-16 surrogate pair cannot be stored; replaced by U+FFFD"_s);
                kept = withLoneSurrogatesReplaced(std::move(kept));
            }
            return found.nul || found.loneSurrogate ? QVariant(kept) : value;
        }
        case StoredKind::Date:
            // The milliseconds are wanted just as a test; the date itself is what is kept.
            if (!PropertyListValues::storedMSecs(*static_cast<const QDateTime *>(value.constData()), &error))
                return leftOut(error);
            return value;
        case StoredKind::Real:
            // A property list holds it, but no loader takes it as an amount or a count.
            if (!std::isfinite(value.toDouble()))
                return leftOut(u"a number that is not finite cannot be read back"_s);
            return value;
        case StoredKind::Unsupported:
            return leftOut(PropertyListValues::unsupportedTypeError(value));
        default:
            return value;
        }
    }

} // namespace

std::optional<QVariant> storable(const QVariant &value, int depth, const QString &path, QStringList &repairs)
{
    return repaired(value, depth, Place{}, path, repairs);
}

// Paths in the message start below the value, as the root is empty: {rows: [1, NaN]} gives a text
// that begins with "rows[1]: ". The walk makes its repairs on a copy that is dropped here.
QString storeError(const QVariant &value, int depth)
{
    QStringList repairs;
    storable(value, depth, {}, repairs);
    return repairs.value(0);
}

} // namespace StoredValues
