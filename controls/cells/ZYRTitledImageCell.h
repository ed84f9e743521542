#pragma once

#include <QStyledItemDelegate>

// The row's image centred in the cell with a title along the cell's bottom edge, white
// on a selected row.
class ZYRTitledImageCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ZYRTitledImageCell(QObject *parent = nullptr);

    QString imageTitle() const { return m_title; }
    void setImageTitle(const QString &title) { m_title = title; }
    QFont imageTitleFont() const { return m_titleFont; }
    void setImageTitleFont(const QFont &font) { m_titleFont = font; }

    // The title centred horizontally with its bottom on the frame's bottom edge.
    static QRect titleRect(const QRect &frame, const QSize &titleSize);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QString m_title;
    QFont m_titleFont;
};
