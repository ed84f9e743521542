/*
 * Converts a page set-up to and from a flat dictionary of plain values, and through that
 * dictionary to and from a binary property list. Reading checks each measure before a layout is
 * built from them, and the first problem ends it with an error text and no set-up. Lengths are in
 * points, and the paper is stored upright with its orientation beside it. A single shared
 * instance, made on first use, is handed out by reference, so a change made through it is seen by
 * its other users.
 */
#include "foundation/richtext/PageSetup.h"
#include "foundation/Error.h"

#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/PropertyList.h"

#include <QLocale>
#include <QPageSize>
#include <QSizeF>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// These keys are the stored format, used for writing and reading alike. If one is renamed, older
// data loses that value: a size or margin key makes reading fail, while the others quietly fall
// back to their defaults.
const QString PaperNameKey = u"paperName"_s;
const QString PaperWidthKey = u"paperWidth"_s;
const QString PaperHeightKey = u"paperHeight"_s;
const QString OrientationKey = u"orientation"_s;
const QString LeftMarginKey = u"leftMargin"_s;
const QString RightMarginKey = u"rightMargin"_s;
const QString TopMarginKey = u"topMargin"_s;
const QString BottomMarginKey = u"bottomMargin"_s;
const QString HorizontalPaginationKey = u"horizontalPagination"_s;
const QString VerticalPaginationKey = u"verticalPagination"_s;
const QString HorizontallyCenteredKey = u"horizontallyCentered"_s;
const QString VerticallyCenteredKey = u"verticallyCentered"_s;
const QString HeaderAndFooterKey = u"headerAndFooter"_s;

// 200 inches: beyond any paper a printer takes.
constexpr double MaximumPaperSide = 14400.0;

QPageLayout defaultLayout()
{
    // Depends on the default locale at the time of the call; every system other than the metric
    // one counts as imperial.
    const bool imperial = QLocale().measurementSystem() != QLocale::MetricSystem;
    return QPageLayout(QPageSize(imperial ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait, QMarginsF(72.0, 90.0, 72.0, 90.0), QPageLayout::Point,
                       QMarginsF());
}

// Bounds are inclusive. The result is written only on success, so the caller's initial value
// survives a failure.
bool readNumber(const QVariantMap &dictionary, const QString &key, double low, double high, double *out, QString *error)
{
    const QVariant value = dictionary.value(key);
    // Booleans are ruled out separately so that true cannot pass for a length of 1.
    if (!isNumber(value) || value.typeId() == QMetaType::Bool)
        return failWithText(error, u"page set-up has no number under \"%1\""_s.arg(key));
    const double number = value.toDouble();
    // NaN compares false with both bounds, so the range test alone would let it through.
    if (!std::isfinite(number) || number < low || number > high)
        return failWithText(error, u"page set-up value \"%1\" is out of range"_s.arg(key));
    *out = number;
    return true;
}

// The flag must hold its default beforehand, because an absent key leaves it untouched. A number
// other than 0 sets it.
bool readFlag(const QVariantMap &dictionary, const QString &key, bool *out, QString *error)
{
    const QVariant value = dictionary.value(key);
    if (!value.isValid())
        return true;
    if (!isNumber(value))
        return failWithText(error, u"page set-up value \"%1\" is not a flag"_s.arg(key));
    *out = value.toDouble() != 0.0;
    return true;
}

bool readPagination(const QVariantMap &dictionary, const QString &key, PageSetup::Pagination *out, QString *error)
{
    if (!dictionary.contains(key))
        return true;
    double number = 0;
    // The range matches the enum's values 0 to 2. The floor test refuses fractions: 1.5 is in
    // range, but the cast would cut it to 1.
    if (!readNumber(dictionary, key, 0, 2, &number, error) || number != std::floor(number))
        return failWithText(error, u"page set-up value \"%1\" is no pagination"_s.arg(key));
    *out = PageSetup::Pagination(int(number));
    return true;
}

PageSetup &sharedInstance()
{
    static PageSetup instance;
    return instance;
}

} // namespace

PageSetup::PageSetup()
    : m_layout(defaultLayout())
{
}

PageSetup::PageSetup(const QPageLayout &layout)
    : m_layout(layout)
{
}

QVariantMap PageSetup::dictionary() const
{
    // The page size stays upright for a landscape layout too, so fromDictionary() has to swap the
    // sides itself.
    const QPageSize size = m_layout.pageSize();
    const QSizeF points = size.definitionUnits() == QPageSize::Point ? size.definitionSize() : size.size(QPageSize::Point);
    const QMarginsF margins = m_layout.margins(QPageLayout::Point);
    QVariantMap dictionary{
        {PaperWidthKey, points.width()},
        {PaperHeightKey, points.height()},
        {OrientationKey, m_layout.orientation() == QPageLayout::Landscape ? 1 : 0},
        {LeftMarginKey, margins.left()},
        {RightMarginKey, margins.right()},
        {TopMarginKey, margins.top()},
        {BottomMarginKey, margins.bottom()},
        {HorizontalPaginationKey, int(m_horizontalPagination)},
        {VerticalPaginationKey, int(m_verticalPagination)},
        {HorizontallyCenteredKey, m_horizontallyCentered},
        {VerticallyCenteredKey, m_verticallyCentered},
        {HeaderAndFooterKey, m_headerAndFooter},
    };
    // The key is written for standard papers only; a custom size is described by its width and
    // height alone.
    if (size.id() != QPageSize::Custom)
        dictionary.insert(PaperNameKey, size.key());
    return dictionary;
}

std::optional<PageSetup> PageSetup::fromDictionary(const QVariantMap &dictionary, QString *error)
{
    double width = 0, height = 0, orientation = 0;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (!readNumber(dictionary, PaperWidthKey, 1, MaximumPaperSide, &width, error)
        || !readNumber(dictionary, PaperHeightKey, 1, MaximumPaperSide, &height, error)
        || !readNumber(dictionary, LeftMarginKey, 0, MaximumPaperSide, &left, error)
        || !readNumber(dictionary, RightMarginKey, 0, MaximumPaperSide, &right, error)
        || !readNumber(dictionary, TopMarginKey, 0, MaximumPaperSide, &top, error)
        || !readNumber(dictionary, BottomMarginKey, 0, MaximumPaperSide, &bottom, error))
        return std::nullopt;
    // Orientation may be absent, in which case the initial 0 stands for portrait. When present it
    // must still be a valid number.
    if (dictionary.contains(OrientationKey) && !readNumber(dictionary, OrientationKey, 0, 1, &orientation, error))
        return std::nullopt;
    const bool landscape = orientation == 1;
    // The margins are measured on the sheet as it lies.
    const double across = landscape ? height : width;
    const double down = landscape ? width : height;
    // Paper of 612 by 792 in landscape is 792 across and 612 down, so left 400 with right 392 is
    // refused: the sum reaches 792 and leaves a width of zero.
    if (left + right >= across || top + bottom >= down) {
        failWithText(error, u"page set-up margins leave no room on the paper"_s);
        return std::nullopt;
    }

    const QString name = dictionary.value(PaperNameKey).toString();
    QPageSize size(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    const QPageSize::PageSizeId named = QPageSize::id(QSizeF(width, height), QPageSize::Point, QPageSize::ExactMatch);
    // The measures win over the name. The named paper is used only when the exact size belongs to
    // a standard paper whose key equals the stored name, so a name that contradicts the size is
    // ignored.
    if (named != QPageSize::Custom && QPageSize(named).key() == name)
        size = QPageSize(named);

    // QMarginsF takes left, top, right, bottom, which is not the order in which the margins were
    // read.
    PageSetup setup(
        QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(left, top, right, bottom), QPageLayout::Point, QMarginsF()));
    // The new set-up already holds the defaults, so keys that are absent leave them in place.
    if (!readPagination(dictionary, HorizontalPaginationKey, &setup.m_horizontalPagination, error)
        || !readPagination(dictionary, VerticalPaginationKey, &setup.m_verticalPagination, error)
        || !readFlag(dictionary, HorizontallyCenteredKey, &setup.m_horizontallyCentered, error)
        || !readFlag(dictionary, VerticallyCenteredKey, &setup.m_verticallyCentered, error)
        || !readFlag(dictionary, HeaderAndFooterKey, &setup.m_headerAndFooter, error))
        return std::nullopt;
    return setup;
}

QByteArray PageSetup::data() const
{
    return PropertyList::toBinary(dictionary());
}

std::optional<PageSetup> PageSetup::fromData(const QByteArray &data, QString *error)
{
    // A page set-up is a few hundred bytes; anything larger is not one.
    PropertyList::Limits limits;
    limits.maxBytes = 64 * 1024;
    // dictionary() writes a flat map, so a few levels of nesting are ample.
    limits.maxDepth = 4;
    const std::optional<QVariant> value = PropertyList::fromData(data, error, limits);
    if (!value)
        return std::nullopt;
    // A property list may well have another root, such as an array or a string.
    if (value->typeId() != QMetaType::QVariantMap) {
        failWithText(error, u"page set-up data holds no dictionary"_s);
        return std::nullopt;
    }
    return fromDictionary(value->toMap(), error);
}

PageSetup &PageSetup::shared()
{
    return sharedInstance();
}

void PageSetup::resetShared()
{
    // Assigns into the existing object, so references obtained earlier from shared() stay valid
    // and see the defaults.
    sharedInstance() = PageSetup();
}

bool operator==(const PageSetup &a, const PageSetup &b)
{
    // Equivalence disregards the units a layout is kept in, so one in millimetres can equal one in
    // points.
    return a.m_layout.isEquivalentTo(b.m_layout) && a.m_layout.pageSize().isEquivalentTo(b.m_layout.pageSize())
        && a.m_horizontalPagination == b.m_horizontalPagination && a.m_verticalPagination == b.m_verticalPagination
        && a.m_horizontallyCentered == b.m_horizontallyCentered && a.m_verticallyCentered == b.m_verticallyCentered
        && a.m_headerAndFooter == b.m_headerAndFooter;
}
