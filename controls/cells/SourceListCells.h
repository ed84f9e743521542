#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// The selection of the source lists: a strip image repeated across the row, blue while the
// list has the keyboard in the active window, grey otherwise.
namespace SourceListSelection {

// The part of the row the strip covers: the cell, or from the row's left edge to the
// cell's right edge when the cell draws the outline's extension too.
QRect stripRect(const QRect &cell, bool extendsToRowStart);
void paint(QPainter *painter, const QRect &strip, const QWidget *view);

} // namespace SourceListSelection

// A source list's name cell: the row's image 3 points in, the first line and (when the
// first fits) the rest of the text beside it, white on the cell's own selection strip.
class SourceListTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SourceListTextCell(QObject *parent = nullptr);

    bool drawsExtensionForOutlineView() const { return m_drawsExtension; }
    void setDrawsExtensionForOutlineView(bool draws) { m_drawsExtension = draws; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_drawsExtension = false;
};

// An image-only source list cell: the row's image centred over the selection strip.
class SourceListImageCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SourceListImageCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A count drawn in white over an image (a badge); a count of "0" shows no badge unless
// the alternate image is in use.
class TextOnImageCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TextOnImageCell(QObject *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }
    QPixmap alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QPixmap &image) { m_alternateImage = image; }
    bool usesAlternateImage() const { return m_usesAlternateImage; }
    void setUsesAlternateImage(bool uses) { m_usesAlternateImage = uses; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPixmap m_image;
    QPixmap m_alternateImage;
    bool m_usesAlternateImage = false;
};
