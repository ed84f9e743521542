#pragma once

#include "foundation/richtext/PageSetup.h"

#include <QColor>
#include <QGraphicsTextItem>
#include <QGraphicsView>

class QTextDocument;

// The text of a rich-text template, edited on the page: pasted and dropped images become
// images of the document.
class TemplateTextItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    using QGraphicsTextItem::QGraphicsTextItem;

    // Inserts the image at the insertion point at its size in points.
    void insertImage(const QImage &image);

    // The item spans the whole chain of pages, not only the lines its text fills, so that a
    // drop or a click on an empty part of a page reaches the text at its nearest place.
    void setPagesRect(const QRectF &pages);
    QRectF boundingRect() const override;
    QPainterPath shape() const override;

    // Without the focus frame: the pages frame the text.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    QRectF m_pages;
};

// One text laid out as a chain of pages of the page set-up: the document's page size is
// the paper and its root frame's margins the page's margins, so lines break and pages fall
// where printing puts them. A page is added as the text fills the last one and trailing
// empty pages go; an empty text has one page. Sheets lie one under the other, each text
// area framed. Lengths are points at a scale of 1.
class TemplatePageView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit TemplatePageView(QWidget *parent = nullptr);

    QTextDocument *document() const;
    TemplateTextItem *textItem() const { return m_text; }
    PageSetup printInfo() const { return m_pageSetup; }
    // Fits the pages to the page set-up.
    void setPrintInfo(const PageSetup &pageSetup);
    int numberOfPages() const;
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    // The sheet of paper of the page, from 0, and its text area.
    QRectF pageRectForPageNumber(int page) const;
    QRectF documentRectForPageNumber(int page) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void numberOfPagesChanged(int pages);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void updateFrame();

    TemplateTextItem *m_text;
    PageSetup m_pageSetup;
    qreal m_scale = 1.0;
    int m_pages = 1;
    QColor m_lineColor = QColor(Qt::lightGray);
    QColor m_marginColor = QColor(Qt::white);
};
