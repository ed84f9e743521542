/*
 * Draws a row as an image followed by one or two lines of text. paint() lets the style draw the
 * bare row, places the image at the left, splits the text at its first line break and draws each
 * part with its own font, cut with an ellipsis where too wide. The size hint and the editor's
 * geometry make room for the image through imageSize().
 */
#include "controls/cells/ImageAndTextCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIcon>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int imageInset = 3;

} // namespace

// Chooses by the exact type of the decoration. Pixmaps and images keep their own size, an icon is
// rendered for the fallback size, and other types, such as a colour, give a null pixmap.
QPixmap ImageAndTextCell::imageOf(const QModelIndex &index, const QSize &fallback)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>() && decoration.typeId() == QMetaType::QPixmap)
        return decoration.value<QPixmap>();
    if (decoration.typeId() == QMetaType::QImage)
        return QPixmap::fromImage(decoration.value<QImage>());
    if (decoration.typeId() == QMetaType::QIcon)
        return decoration.value<QIcon>().pixmap(fallback);
    return {};
}

ImageAndTextCell::ImageAndTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// With text and icon removed the style draws just the background and selection. The option is
// taken by value, so the caller's copy keeps its text.
void ImageAndTextCell::paintEmptyRow(QPainter *painter, QStyleOptionViewItem option)
{
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    option.showDecorationSelected = true;
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
}

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect &cell, const QSize &imageSize)
{
    if (imageSize.isEmpty())
        return {};
    // Centres the image and rounds an odd remainder up: a cell 20 high with an image 15 high gives
    // 2.5, so the image starts 3 pixels down. An image taller than the cell gets a negative
    // offset.
    return QRect(QPoint(cell.x() + imageInset, cell.y() + int(std::ceil((cell.height() - imageSize.height()) / 2.0))), imageSize);
}

QSize ImageAndTextCell::imageSize(const QModelIndex &index) const
{
    return showsImage() ? imageOf(index, QSize(16, 16)).size() : QSize();
}

int ImageAndTextCell::textGap(bool) const
{
    return 2;
}

bool ImageAndTextCell::drawsWhiteText(const QStyleOptionViewItem &option) const
{
    if (!(option.state & QStyle::State_Selected))
        return false;
    // A source list keeps white text on its selection even without focus; other views need the
    // focus in an active window, and an option without a widget gets the palette's colour.
    if (m_isSourcelist)
        return true;
    const QWidget *view = option.widget;
    return view && view->isActiveWindow() && view->hasFocus();
}

void ImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QPixmap image = showsImage() ? imageOf(index, opt.decorationSize) : QPixmap();
    // Has to come before the image and text, since it paints the row's background.
    paintEmptyRow(painter, opt);

    QRect textRect = opt.rect;
    if (!image.isNull()) {
        painter->drawPixmap(imageFrameForCellFrame(opt.rect, image.size()), image);
        // The text starts right behind the image: with the cell at 0 and an image 16 wide, the
        // image covers 3 to 18 and the text area begins at 19, before the gap.
        textRect.setLeft(opt.rect.left() + image.width() + imageInset);
    }
    const bool rightAligned = opt.displayAlignment & Qt::AlignRight;
    textRect.adjust(rightAligned ? -textGap(!image.isNull()) : textGap(!image.isNull()), 0, 0, 0);

    // The model's own text: the display text has its line breaks turned into separators.
    const QString text = index.data(Qt::DisplayRole).toString();
    const qsizetype newline = text.indexOf(u'\n');
    const QString first = newline < 0 ? text : text.left(newline);
    const QString rest = newline < 0 ? QString() : text.mid(newline + 1);
    QFont firstFont = opt.font;
    // A second line font equal to the default font counts as not set.
    QFont restFont = m_secondLineFont == QFont() ? opt.font : m_secondLineFont;
    const bool white = drawsWhiteText(opt);
    if (white && m_isSourcelist) {
        firstFont.setBold(true);
        restFont.setBold(true);
    }
    // Measured after the bold setting, so the heights belong to the fonts that are drawn.
    const QFontMetrics firstMetrics(firstFont), restMetrics(restFont);
    const int textHeight = firstMetrics.height() + (rest.isEmpty() ? 0 : restMetrics.height());
    int top = textRect.top();
    // In a row 40 high with lines of 16 and 14, the block of 30 starts 5 below the top, less
    // centringLift().
    if (m_alignVertically)
        top += (textRect.height() - textHeight) / 2 - centringLift();
    const int horizontal = int(opt.displayAlignment & Qt::AlignHorizontal_Mask);
    const QColor colour
        = white ? QColor(Qt::white) : opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled, QPalette::Text);

    painter->save();
    // Keeps the shifted shadow and lines too tall for the row out of neighbouring cells.
    painter->setClipRect(opt.rect);
    auto drawLine = [&](const QString &line, const QFont &font, int y, int height) {
        const QRect lineRect(textRect.left(), y, textRect.width(), height);
        const QString shown = QFontMetrics(font).elidedText(line, Qt::ElideRight, textRect.width());
        painter->setFont(font);
        if (white && m_isSourcelist) {
            // The selection text shadow: one point down and to the left.
            painter->setPen(QColor(0, 0, 0, 85));
            painter->drawText(lineRect.translated(-1, 1), horizontal | Qt::AlignTop, shown);
        }
        painter->setPen(colour);
        painter->drawText(lineRect, horizontal | Qt::AlignTop, shown);
    };
    drawLine(first, firstFont, top, firstMetrics.height());
    if (!rest.isEmpty())
        drawLine(rest, restFont, top + firstMetrics.height(), restMetrics.height());
    painter->restore();
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.icon = QIcon();
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    const QSize image = imageSize(index);
    // An image 16 wide adds 19 to the width; without an image just the inset of 3 is added.
    size.rwidth() += image.isEmpty() ? imageInset : image.width() + imageInset;
    return size;
}

void ImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QRect frame = option.rect;
    const QSize image = imageSize(index);
    frame.setLeft(frame.left() + (image.isEmpty() ? 0 : image.width() + imageInset));
    // A tall row edits in its upper part, where the first line is.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // A row 40 high with a height hint of 30 leaves the editor 25. Rows under 22, or an option
    // without an item view, keep the full height.
    if (frame.height() >= 22 && view)
        frame.setHeight(frame.height() - view->sizeHintForRow(index.row()) / 2);
    editor->setGeometry(frame);
}
