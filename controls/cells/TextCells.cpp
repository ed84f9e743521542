/*
 * Paints text cells that replace the platform's text drawing with their own: vertically centred
 * and clipped lines, white text on a selection, and a count in a rounded badge. The paint methods
 * start from a filled copy of the option and draw the empty row before their text. Frame, clipping
 * and badge geometry are worked out by static helpers that depend on their arguments alone. The
 * vertically aligned cell also keeps its last text colours between paints, in mutable members
 * because paint is const.
 */
#include "controls/cells/TextCells.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Prefers the view's palette to the option's, so the badge colours follow the view; the option's
// palette serves when there is no widget.
QColor viewBackground(const QStyleOptionViewItem &option)
{
    return (option.widget ? option.widget->palette() : option.palette).color(QPalette::Base);
}

} // namespace

ZYRWhiteSelectionTextFieldCell::ZYRWhiteSelectionTextFieldCell(QObject *parent)
    : ZYRMTextFieldCell(parent)
{
    // Undoes the centring that the base constructor has just switched on.
    setAlignVertically(false);
}

ZYRVerticallyAlignedTextCell::ZYRVerticallyAlignedTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect ZYRVerticallyAlignedTextCell::centredFrame(const QRect &frame, int textHeight)
{
    if (frame.height() <= textHeight)
        return frame;
    // A frame 40 high with text 16 high moves its top down by 12 + 4 = 16; the bottom edge stays,
    // which leaves 24. A frame no taller than the text is returned as it is.
    const int shift = (frame.height() - textHeight) / 2 + 4;
    return frame.adjusted(0, shift, 0, 0);
}

QString ZYRVerticallyAlignedTextCell::clippedLines(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const QStringList lines = text.split(u'\n');
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // The first two characters serve as the width estimate: with width 104 and a pair 10 wide,
        // a line that is too long keeps (104 - 4) / 10 = 10 characters. A width below 4 is held at
        // 0 characters, and a pair without width leaves the line whole.
        if (line.size() > 1 && metrics.horizontalAdvance(line) + 4 >= width) {
            const qreal pair = metrics.horizontalAdvance(line.left(2));
            line.truncate(pair > 0 ? std::max<qsizetype>(0, qsizetype((width - 4) / pair)) : line.size());
        }
        result += line;
        // Breaks go back between the lines, and a last line of at most one character gets one too:
        // "ab\nc" becomes "ab\nc\n", and an empty text becomes "\n".
        if (i + 1 < lines.size() || lines.at(i).size() <= 1)
            result += u'\n';
    }
    return result;
}

void ZYRVerticallyAlignedTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetricsF metrics(opt.font);
    if (m_clipsLines)
        text = clippedLines(text, metrics, opt.rect.width());
    // A trailing break ends the last line without opening another, so "ab\nc" and "ab\nc\n" both
    // count as 2. This keeps the break that clippedLines may append from shifting the text.
    const int lineCount = int(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
    opt.rect = centredFrame(opt.rect, int(std::ceil(metrics.height() * lineCount)));
    // The frame itself has been moved to centre the text, so the text must start at its top;
    // centring it again would push it too low.
    opt.displayAlignment = (opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    if (opt.state & QStyle::State_Selected) {
        // The old colour has to be saved before white replaces it. After another selected row the
        // saved colour is itself white.
        m_previousTextColor = m_textColor;
        m_textColor = Qt::white;
    } else {
        // Alternate rows have their own ground, and the muted colour must keep its contrast
        // against the one actually behind the text.
        const QColor ground = opt.palette.color(opt.features & QStyleOptionViewItem::Alternate ? QPalette::AlternateBase : QPalette::Base);
        m_textColor = Drawing::mutedText(opt.palette.color(QPalette::Text), ground);
    }
    // The selection's background over the whole row, then the text in the moved frame.
    QStyleOptionViewItem background = opt;
    background.rect = option.rect;
    ImageAndTextCell::paintEmptyRow(painter, background);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(opt.font);
    const QRect textRect = opt.rect.adjusted(2, 0, -2, 0);
    const int flags = int(opt.displayAlignment) | Qt::TextWordWrap;
    if (opt.state & QStyle::State_Selected) {
        // The shadow, black at a third of full opacity (85 of 255), goes down first so that the
        // white text covers it where they overlap.
        painter->setPen(QColor(0, 0, 0, 85));
        painter->drawText(textRect.translated(-1, 1), flags, text);
    }
    painter->setPen(m_textColor);
    painter->drawText(textRect, flags, text);
    painter->restore();
}

AttributedTextCell::AttributedTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void AttributedTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Unselected rows keep the standard drawing; the untouched option is passed on because the
    // base class fills its own copy.
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    ImageAndTextCell::paintEmptyRow(painter, opt);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(Qt::white);
    painter->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, opt.text);
    painter->restore();
}

BadgedTextFieldCell::BadgedTextFieldCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect BadgedTextFieldCell::badgeRect(const QRect &frame, int textWidth, Qt::Alignment alignment)
{
    // Leaves 3 points on either side of the text. For text 14 wide in a frame of 100 the badge is
    // 20 wide and starts 40 in when centred, 80 in when right-aligned.
    const int width = textWidth + 6;
    int x = frame.x();
    if (alignment & Qt::AlignHCenter)
        x += (frame.width() - width) / 2;
    else if (alignment & Qt::AlignRight)
        x = frame.x() + frame.width() - width;
    return QRect(x, frame.y(), width, frame.height());
}

std::pair<QColor, QColor> BadgedTextFieldCell::badgeColours(const QColor &background)
{
    const QColor rgb = background.toRgb();
    // An exact grey gets the same colour twice, which makes the gradient flat.
    if (rgb.red() == rgb.green() && rgb.green() == rgb.blue())
        return {Drawing::white(0.79), Drawing::white(0.79)};
    // Each channel is lowered by its own amount and held within 0 to 1. A background of 0.90,
    // 0.93, 0.98 gives a dark colour of 0.595, 0.675, 0.775 and a light one of 0.676, 0.756,
    // 0.856; blue loses least, so the badge leans towards it.
    auto shifted = [&](qreal red, qreal green, qreal blue) {
        return QColor::fromRgbF(float(std::clamp(rgb.redF() - red, 0.0, 1.0)), float(std::clamp(rgb.greenF() - green, 0.0, 1.0)),
                                float(std::clamp(rgb.blueF() - blue, 0.0, 1.0)));
    };
    return {shifted(0.305, 0.255, 0.205), shifted(0.224, 0.174, 0.124)};
}

void BadgedTextFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Without a text there is no badge, and the base class paints the whole cell.
    if (text.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    ImageAndTextCell::paintEmptyRow(painter, opt);

    // The text is measured in the same bold font it is drawn in; the regular font's width could
    // leave the badge too narrow.
    QFont bold = opt.font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QRect badge = badgeRect(opt.rect, metrics.horizontalAdvance(text), opt.displayAlignment);
    const auto [dark, light] = badgeColours(viewBackground(opt));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    Drawing::fillVerticalGradient(*painter, RoundRect::bezierPathWithRoundedRect(QRectF(badge), 5), light, dark);
    painter->setPen(dark);
    painter->setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-point outline within the badge.
    painter->drawPath(RoundRect::bezierPathWithRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 3));
    painter->setFont(bold);
    // The badge is coloured from the row's ground, its text from the badge.
    painter->setPen(light.lightnessF() >= 0.5 ? QColor(Qt::black) : QColor(Qt::white));
    painter->drawText(badge.translated(0, 1), Qt::AlignCenter, text);
    painter->restore();
}
