/*
 * Paints three kinds of source list cell over a shared row background: a tiled strip when the row
 * is selected, the ordinary empty row otherwise. Each paint method copies the option, lets
 * initStyleOption fill it, draws the background and then puts its image or text on top, so the
 * background has to come first. Row images come from the model's decoration through one helper,
 * which keeps painting and editor placement in step.
 */
#include "controls/cells/SourceListCells.h"

#include "controls/cells/ImageAndTextCell.h"
#include "controls/drawing/Drawing.h"
#include "controls/shared/ImageLookup.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The selection strip on a selected row, the plain background on another.
void paintSourceListRow(QPainter *painter, const QStyleOptionViewItem &opt, const QRect &strip)
{
    if (opt.state & QStyle::State_Selected)
        SourceListSelection::paint(painter, strip, opt.widget);
    else
        ImageAndTextCell::paintEmptyRow(painter, opt);
}

QPixmap sourceListImage(const QModelIndex &index)
{
    return ImageAndTextCell::imageOf(index, QSize(16, 16));
}

} // namespace

namespace SourceListSelection {

// With the extension the right edge stays put while the left moves to 0: a cell at x 20 and 100
// wide gives a strip from 0, 120 wide.
QRect stripRect(const QRect &cell, bool extendsToRowStart)
{
    if (!extendsToRowStart)
        return cell;
    return QRect(0, cell.y(), cell.width() + cell.x(), cell.height());
}

void paint(QPainter *painter, const QRect &strip, const QWidget *view)
{
    // The blue image needs both an active window and focus on the view itself; a null view counts
    // as unfocused and gets the grey one.
    const bool focused = view && view->isActiveWindow() && view->hasFocus();
    const QPixmap image = ImageLookup::imageNamed(focused ? u"highlight_blue.tiff"_s : u"highlight_grey.tiff"_s);
    if (image.isNull())
        return;
    // The image keeps its width and is stretched to the strip's height, so the tiles repeat across
    // the row but not down it.
    const QPixmap scaled = image.scaled(std::max(1, image.width()), strip.height());
    painter->drawTiledPixmap(strip, scaled);
}

} // namespace SourceListSelection

SourceListTextCell::SourceListTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void SourceListTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QPixmap image = sourceListImage(index);
    const QRect frame = opt.rect;
    const bool selected = opt.state & QStyle::State_Selected;
    paintSourceListRow(painter, opt, SourceListSelection::stripRect(frame, m_drawsExtension));
    if (!image.isNull())
        painter->drawPixmap(ImageAndTextCell::imageFrameForCellFrame(frame, image.size()), image);

    // Read from the model instead of opt.text, because QStyledItemDelegate replaces each '\n' with
    // a line separator character there and the search below would find no break.
    const QString text = index.data(Qt::DisplayRole).toString();
    // Only the first break splits the text: "a\nb\nc" gives "a" and "b\nc".
    const qsizetype newline = text.indexOf(u'\n');
    const QString first = newline < 0 ? text : text.left(newline);
    const QString rest = newline < 0 ? QString() : text.mid(newline + 1);
    // A null pixmap has width 0, so text without an image starts 4 points in. A 16-point image in
    // a cell at x 0 covers 3 to 19 and the text starts at 20.
    const int left = frame.x() + image.width() + 4;
    const int width = frame.width() - image.width();
    const QFontMetrics metrics(opt.font);
    const QColor colour = selected ? QColor(Qt::white) : opt.palette.color(QPalette::Text);

    painter->save();
    // Clipping starts here and not before the background, since the extended strip may reach left
    // of the cell.
    painter->setClipRect(frame);
    painter->setFont(opt.font);
    painter->setPen(colour);
    // QRect::bottom() is y + height - 1, so the detail line below adds 1 to leave this rectangle
    // and 2 more as a gap: with y 0 and a text height of 14 it starts at 13 + 1 + 2 = 16.
    const QRect firstRect(left, frame.y(), width, metrics.height());
    painter->drawText(firstRect, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(first, Qt::ElideRight, width));
    // The detail line only under a name that is shown whole.
    if (!rest.isEmpty() && metrics.horizontalAdvance(first) <= width)
        painter->drawText(QRect(left, firstRect.bottom() + 1 + 2, width, frame.bottom() - firstRect.bottom() - 2), Qt::AlignLeft | Qt::AlignTop, rest);
    painter->restore();
}

void SourceListTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Moving only the left edge keeps the editor's right edge on the cell's. The 3 added points
    // match the image's inset, so the editor begins where the image ends and leaves it visible.
    QRect frame = option.rect;
    const QPixmap image = sourceListImage(index);
    if (!image.isNull())
        frame.setLeft(frame.left() + image.width() + 3);
    editor->setGeometry(frame);
}

SourceListImageCell::SourceListImageCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void SourceListImageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    paintSourceListRow(painter, opt, opt.rect);
    const QPixmap image = sourceListImage(index);
    Drawing::drawPixmapCentred(*painter, opt.rect, image);
}

TextOnImageCell::TextOnImageCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void TextOnImageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    paintSourceListRow(painter, opt, opt.rect);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The row background is already drawn at this point, so a hidden badge still leaves a proper
    // row behind.
    if (text == u"0"_s && !m_usesAlternateImage)
        return;
    // The image sits 1 point in at its own size, centred vertically: 16 points high in a row of
    // 20, it starts 2 points down.
    const QPixmap image = m_usesAlternateImage ? m_alternateImage : m_image;
    if (!image.isNull())
        painter->drawPixmap(QPoint(opt.rect.x() + 1, opt.rect.y() + (opt.rect.height() - image.height()) / 2), image);
    // An empty text, unlike "0", still shows the image, just without a count.
    if (text.isEmpty())
        return;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(Qt::white);
    painter->drawText(opt.rect, Qt::AlignCenter, text);
    painter->restore();
}
