#pragma once

#include <QStyledItemDelegate>

// The name cell of the lists: the row's image (decoration) before the text, the text
// optionally centred vertically, a second line in its own font, and white text on a
// selected row while the list has the keyboard (always in source-list mode, then bold
// and shadowed). Drawing never changes the model's text.
class ImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageAndTextCell(QObject *parent = nullptr);

    bool alignVertically() const { return m_alignVertically; }
    void setAlignVertically(bool align) { m_alignVertically = align; }
    bool isSourcelist() const { return m_isSourcelist; }
    void setIsSourcelist(bool sourcelist) { m_isSourcelist = sourcelist; }
    // The font of the text after the first line break; the cell's own font when unset.
    void setSecondLineFont(const QFont &font) { m_secondLineFont = font; }

    // Where the image goes in a cell: 3 points in, centred vertically; empty without one.
    static QRect imageFrameForCellFrame(const QRect &cell, const QSize &imageSize);
    // The row's image (its decoration), an icon taken at the fallback size.
    static QPixmap imageOf(const QModelIndex &index, const QSize &fallback);
    // The row's selection or background, without the platform's text and icon.
    static void paintEmptyRow(QPainter *painter, QStyleOptionViewItem option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // Whether a selected row draws white text.
    virtual bool drawsWhiteText(const QStyleOptionViewItem &option) const;
    // The lift of vertically centred text, in points.
    virtual int centringLift() const { return 1; }
    // The gap between image and text; 2 points.
    virtual int textGap(bool hasImage) const;
    // Whether the cell draws the row's image at all.
    virtual bool showsImage() const { return true; }

private:
    QSize imageSize(const QModelIndex &index) const;

    bool m_alignVertically = false;
    bool m_isSourcelist = false;
    QFont m_secondLineFont;
};
