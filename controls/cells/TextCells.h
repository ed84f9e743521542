#pragma once

#include "controls/cells/ZYRMTextFieldCell.h"

#include <QFontMetricsF>

#include <utility>

// A plain text cell with white text on a selected row whenever its view has the
// keyboard (always in source-list mode); no image column, and no lift when centred.
class ZYRWhiteSelectionTextFieldCell : public ZYRMTextFieldCell
{
    Q_OBJECT

public:
    // Vertical centring starts off here.
    explicit ZYRWhiteSelectionTextFieldCell(QObject *parent = nullptr);

protected:
    bool showsImage() const override { return false; }
};

// Text centred in a tall row, each line clipped to the cell, white on the selection and
// muted otherwise.
class ZYRVerticallyAlignedTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZYRVerticallyAlignedTextCell(QObject *parent = nullptr);

    // Whether long lines are cut to the cell's width (else the text wraps as usual).
    bool clipsLines() const { return m_clipsLines; }
    void setClipsLines(bool clips) { m_clipsLines = clips; }
    // The text colour in force when the cell last drew a selected row.
    QColor previousTextColor() const { return m_previousTextColor; }

    // A frame taller than the text moves down by half the difference and 4 points more,
    // losing as much at the bottom.
    static QRect centredFrame(const QRect &frame, int textHeight);
    // Each line longer than one character that does not fit (with 4 points to spare) is
    // cut to (width - 4) / w characters, w being the width of its first two characters.
    static QString clippedLines(const QString &text, const QFontMetricsF &metrics, qreal width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_clipsLines = true;
    mutable QColor m_textColor = Qt::black;
    mutable QColor m_previousTextColor;
};

// A text cell whose selected rows draw the text 2 points in, white, in the row's font.
class AttributedTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit AttributedTextCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A count in a rounded badge whose colours derive from the view's background.
class BadgedTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit BadgedTextFieldCell(QObject *parent = nullptr);

    QColor gradientStartColor() const { return m_gradientStartColor; }
    void setGradientStartColor(const QColor &colour) { m_gradientStartColor = colour; }
    QColor gradientEndColor() const { return m_gradientEndColor; }
    void setGradientEndColor(const QColor &colour) { m_gradientEndColor = colour; }

    // The badge: the text width + 6 wide over the cell's height, at the left edge, centred
    // or at the right edge as the cell is aligned.
    static QRect badgeRect(const QRect &frame, int textWidth, Qt::Alignment alignment);
    // The badge's dark (bottom, outline) and light (top) colours for a view background.
    static std::pair<QColor, QColor> badgeColours(const QColor &background);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_gradientStartColor;
    QColor m_gradientEndColor;
};
