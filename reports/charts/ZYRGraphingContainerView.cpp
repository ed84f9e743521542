/*
 * Keeps what the animated charts have in common: header texts and colours, the header's geometry
 * and drawing, and the durations read from the user defaults. Setters store a value and ask for a
 * repaint, of the header band alone where just that changes. A subclass paints itself and calls
 * drawHeader when it wants the band. The modifiers are noted before an input event reaches its
 * handler, so a turn started by that handler gets the right duration.
 */
#include "reports/charts/ZYRGraphingContainerView.h"

#include "foundation/settings/Defaults.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QInputEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {
const QString kLayoutDurationKey = QStringLiteral("layoutDuration");
const QString kFlipAnimationDurationKey = QStringLiteral("flipAnimationDuration");
constexpr double kShiftFlipSeconds = 3.0;
constexpr int kBackButtonSide = 20;

// A stored duration, or the first value written in its place when there is none; a stored
// value that is no sensible duration gives the first value without being overwritten.
double storedDuration(const QString &key, double firstValue)
{
    Defaults &defaults = Defaults::standard();
    const QVariant stored = defaults.objectForKey(key);
    if (!stored.isValid()) {
        defaults.setValue(key, firstValue);
        return firstValue;
    }
    bool ok = false;
    const double seconds = stored.toDouble(&ok);
    // Text such as "abc" fails the conversion, and a negative, infinite or over 60 second value
    // fails the range; each yields firstValue for this call.
    return ok && std::isfinite(seconds) && seconds >= 0 && seconds <= 60 ? seconds : firstValue;
}
} // namespace

ZYRGraphingContainerView::ZYRGraphingContainerView(QWidget *parent)
    : QWidget(parent)
    , m_titleFont(QApplication::font())
    , m_subtitleFont(QApplication::font())
{
    // The subtitle is two points smaller than the title but at least 6. A font sized in pixels
    // reports -1 points, which also ends at 6.
    m_subtitleFont.setPointSizeF(std::max(6.0, m_titleFont.pointSizeF() - 2));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the widget before a paint, so a subclass must cover its whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ZYRGraphingContainerView::~ZYRGraphingContainerView() = default;

void ZYRGraphingContainerView::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update(headerRect().toAlignedRect());
}

void ZYRGraphingContainerView::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    update(headerRect().toAlignedRect());
}

void ZYRGraphingContainerView::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update(headerRect().toAlignedRect());
}

void ZYRGraphingContainerView::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

void ZYRGraphingContainerView::setDrawsHeader(bool draws)
{
    m_drawsHeader = draws;
    update();
}

void ZYRGraphingContainerView::setDelegate(ZYRGraphingContainerViewDelegate *delegate)
{
    m_delegate = delegate;
}

QRectF ZYRGraphingContainerView::headerRect() const
{
    return QRectF(0, 0, width(), HeaderHeight);
}

QRectF ZYRGraphingContainerView::subHeaderRect() const
{
    return QRectF(0, HeaderHeight, width(), SubHeaderHeight);
}

QPixmap ZYRGraphingContainerView::backButtonImage()
{
    return QApplication::style()->standardIcon(QStyle::SP_ArrowBack).pixmap(kBackButtonSide, kBackButtonSide);
}

QRectF ZYRGraphingContainerView::backButtonRect() const
{
    const QSize size = backButtonImage().size();
    // Centred on the header's height: a picture 20 high starts at 14 - 10 = 4.
    return QRectF(2, HeaderHeight / 2 - size.height() / 2.0, size.width(), size.height());
}

double ZYRGraphingContainerView::layoutDuration()
{
    return storedDuration(kLayoutDurationKey, 0.5);
}

// With Shift held the user default is neither read nor written.
double ZYRGraphingContainerView::flipAnimationDuration() const
{
    if (m_currentModifiers.testFlag(Qt::ShiftModifier))
        return kShiftFlipSeconds;
    return storedDuration(kFlipAnimationDurationKey, 1.0);
}

// The modifiers are stored before QWidget::event passes the event to its handler, and stay until
// the next input event replaces them.
bool ZYRGraphingContainerView::event(QEvent *event)
{
    // What the user holds during the event being handled; a turn started by it reads Shift here.
    if (event->isInputEvent())
        m_currentModifiers = static_cast<QInputEvent *>(event)->modifiers();
    return QWidget::event(event);
}

void ZYRGraphingContainerView::drawHeader(QPainter &painter) const
{
    const QRectF header = headerRect();
    // The gradient runs from the dark bottom edge to the lighter top.
    QLinearGradient gradient(header.bottomLeft(), header.topLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    gradient.setColorAt(1, QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    painter.fillRect(header, gradient);

    // Texts stand on their lower edge, as in a drawing space that grows upwards: the subtitle
    // on the header's bottom, the title above it, or lower by a third of the sub-header
    // without a subtitle.
    if (!m_title.isEmpty()) {
        const QFontMetricsF metrics(m_titleFont);
        const QSizeF size(metrics.horizontalAdvance(m_title), metrics.height());
        // With a title 18 high the text ends at 28 - 12 = 16; without a subtitle it ends 14 / 3
        // lower, at about 20.7.
        qreal bottom = header.bottom() - size.height() / 1.5;
        if (m_subtitle.isEmpty())
            bottom += SubHeaderHeight / 3;
        painter.setFont(m_titleFont);
        painter.setPen(m_titleColor);
        // The box is as wide as the text and centred in the header, so left alignment still
        // centres the title.
        painter.drawText(QRectF(header.width() / 2 - size.width() / 2, bottom - size.height(), size.width(), size.height()), Qt::AlignLeft | Qt::AlignTop,
                         m_title);
    }
    if (!m_subtitle.isEmpty()) {
        const QFontMetricsF metrics(m_subtitleFont);
        const QSizeF size(metrics.horizontalAdvance(m_subtitle), metrics.height());
        painter.setFont(m_subtitleFont);
        painter.setPen(m_subtitleColor);
        painter.drawText(QRectF(header.width() / 2 - size.width() / 2, header.bottom() - size.height(), size.width(), size.height()),
                         Qt::AlignLeft | Qt::AlignTop, m_subtitle);
    }
}
