#pragma once

#include <QWidget>

class TemplatePageView;
class QTextBlockFormat;

// The ruler above the pages: the paragraph's first-line, left and right indents and its
// tab stops, at the pages' scale, for the paragraphs of the insertion point. Markers are
// dragged to change them; a click on an empty spot adds a left tab stop, and a tab stop
// dragged off the ruler goes.
class TemplateRuler : public QWidget
{
    Q_OBJECT

public:
    enum class Marker { None, FirstLine, Left, Right, Tab };

    explicit TemplateRuler(TemplatePageView &pages, QWidget *parent = nullptr);

    // The ruler's x of a distance in points from the text area's left edge.
    qreal xOf(qreal points) const;
    qreal pointsAt(qreal x) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTextBlockFormat currentFormat() const;
    void apply(const QTextBlockFormat &format);
    Marker markerAt(QPointF position, int *tab) const;

    TemplatePageView &m_pages;
    Marker m_dragged = Marker::None;
    int m_draggedTab = -1;
};
