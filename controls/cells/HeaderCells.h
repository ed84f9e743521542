#pragma once

#include <QHeaderView>
#include <QPixmap>

// Column headers drawn from the graphite image, each title black in the header's font,
// centred over the section (or over the table's width when one is set).
class ZYRTableColumnHeaderCell : public QHeaderView
{
    Q_OBJECT

public:
    explicit ZYRTableColumnHeaderCell(Qt::Orientation orientation, QWidget *parent = nullptr);

    qreal tableWidth() const { return m_tableWidth; }
    void setTableWidth(qreal width) { m_tableWidth = width; }

    // Where the title is centred: the section, or the table's width from its left edge.
    static QRect titleFrame(const QRect &section, qreal tableWidth);

protected:
    ZYRTableColumnHeaderCell(Qt::Orientation orientation, const QString &imageName, QWidget *parent);
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    virtual void drawTitle(QPainter *painter, const QRect &rect, const QString &title) const;
    QString sectionTitle(int logicalIndex) const;
    // The header's font, made smaller where the title's frame is too low for it.
    QFont titleFont(const QRect &frame) const;

private:
    QPixmap m_background;
    qreal m_tableWidth = 0;
};

// The metal column headers: an engraved title 2 points in from the corner and, when
// asked, a dark divider at each section's right edge.
class iTableColumnHeaderCell : public ZYRTableColumnHeaderCell
{
    Q_OBJECT

public:
    explicit iTableColumnHeaderCell(Qt::Orientation orientation, QWidget *parent = nullptr);

    bool drawsVerticalLineDivider() const { return m_drawsDivider; }
    void setDrawsVerticalLineDivider(bool draws) { m_drawsDivider = draws; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void drawTitle(QPainter *painter, const QRect &rect, const QString &title) const override;

private:
    bool m_drawsDivider = false;
};

// A tall header (50 points) drawn blue while it has the keyboard, grey otherwise.
class ZYRBlueHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit ZYRBlueHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    static constexpr int headerHeight = 50;
    QRect headerRectOfColumn(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPixmap m_headerImage;
    QPixmap m_dimmedHeaderImage;
};
