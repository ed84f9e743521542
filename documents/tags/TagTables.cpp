/*
 * Loads the tag tables from property lists in the program's resources and turns field values into
 * the text that stands for them. The first request for a table reads them all through one list of
 * sources, indexed by kind, and later requests share the result. Value formatting uses the kind
 * alone and does not touch the tables.
 */
#include "documents/tags/TagTables.h"

#include "documents/Logging.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/PropertyList.h"

#include <array>

using namespace Qt::StringLiterals;

namespace TagTables {

namespace {

    // The two names can differ: the list in AccountActivityKeys is stored under ActivityKeys.
    struct Source
    {
        const char *file;
        const char *topLevelKey;
    };

    // In the order of Kind.
    constexpr std::array<Source, 8> Sources{{
        {"ClientKeys", "ClientKeys"},
        {"StatementKeys", "StatementKeys"},
        {"ProjectKeys", "ProjectKeys"},
        {"JobEventKeys", "JobEventKeys"},
        {"UserLogKeys", "UserLogKeys"},
        {"EmployeeKeys", "EmployeeKeys"},
        {"AccountActivityKeys", "ActivityKeys"},
        {"MiscInvoiceKeys", "MiscInvoiceKeys"},
    }};

    bool isDecimal(const QVariant &value)
    {
        return value.metaType() == QMetaType::fromType<Decimal>();
    }

    QString plainNumberText(const QVariant &value)
    {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? u"1"_s : u"0"_s;
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives 0.3; from 1e15 up
        // this format writes an exponent.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    }

} // namespace

QList<Entry> readTable(const QString &path, const QString &topLevelKey)
{
    QString error;
    const std::optional<QVariant> list = PropertyList::readFile(path, &error);
    if (!list || list->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcDocuments).noquote() << u"no tags from the tag table %1: %2"_s.arg(path, list ? u"not a dictionary"_s : error);
        return {};
    }
    QList<Entry> entries;
    // A missing key or a value that is no list converts to an empty list, so the table comes back
    // empty without a warning.
    for (const QVariant &element : list->toMap().value(topLevelKey).toList()) {
        const QVariantMap keyDict = element.toMap().value(u"keyDict"_s).toMap();
        // The size is checked first because first() must not be called on an empty map, which is
        // also what an element of another type turns into.
        if (keyDict.size() != 1 || keyDict.first().typeId() != QMetaType::QString) {
            qCWarning(lcDocuments).noquote() << u"skipped an entry of the tag table %1"_s.arg(path);
            continue;
        }
        entries.append({keyDict.firstKey(), keyDict.first().toString()});
    }
    return entries;
}

const QList<Entry> &table(Kind kind)
{
    // Initialised once, even with several threads calling, so the returned references stay valid
    // until the program ends. A table that failed to load stays empty and is not read again.
    static const std::array<QList<Entry>, 8> tables = [] {
        std::array<QList<Entry>, 8> read;
        for (size_t i = 0; i < Sources.size(); ++i)
            read[i] = readTable(u":/tags/%1.plist"_s.arg(QLatin1StringView(Sources[i].file)), QString::fromLatin1(Sources[i].topLevelKey));
        return read;
    }();
    return tables[size_t(kind)];
}

QString valueText(Kind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Decimals are settled before the kind is looked at, so they come out localized even for kinds
    // that otherwise use plain text.
    if (isDecimal(value))
        return localizedString(value.value<Decimal>());
    switch (kind) {
    case Kind::Client:
    case Kind::Statement:
    case Kind::Project:
        return value.toString();
    case Kind::JobEvent:
    case Kind::UserLog:
    case Kind::Employee:
    case Kind::Activity:
        return isNumber(value) ? localizedString(makeDecimalFromNumber(value)) : value.toString();
    case Kind::MiscInvoice:
        return isNumber(value) ? plainNumberText(value) : value.toString();
    }
    return {};
}

QStringList allTags()
{
    QStringList tags;
    for (size_t i = 0; i < Sources.size(); ++i) {
        // Tags follow the order of the sources, and one that occurs in several tables is listed
        // each time.
        for (const Entry &entry : table(Kind(i)))
            tags.append(entry.tag);
    }
    return tags;
}

} // namespace TagTables
