#pragma once

#include "documents/layout/JUVDataLayout.h"
#include "foundation/richtext/PageSetup.h"

#include <QColor>
#include <QWidget>

#include <memory>

// A filled document shown as sheets of paper one under the other, 5 points apart, each
// with its text area framed, drawing the pages as the engine prints them. Lengths are
// points at a scale of 1; the view draws at its scale.
class MultiplePageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal PageSeparatorHeight = 5;

    explicit MultiplePageView(QWidget *parent = nullptr);

    PageSetup printInfo() const { return m_pageSetup; }
    void setPrintInfo(const PageSetup &pageSetup);
    // The pages drawn; their count is the view's number of pages.
    void setPages(std::shared_ptr<const JUVDataLayout::PrintedPages> pages);
    int numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(int pages);
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);

    // The whole view at a scale of 1: the paper's width, the pages and separators high.
    QSizeF frameSize() const;
    // The size of a page's text area.
    QSizeF documentSizeInPage() const;
    // The sheet of paper of the page, from 0.
    QRectF pageRectForPageNumber(int page) const;
    // The text area of the page, from 0.
    QRectF documentRectForPageNumber(int page) const;

    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    QColor marginColor() const { return m_marginColor; }
    void setMarginColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateFrame();

    PageSetup m_pageSetup;
    std::shared_ptr<const JUVDataLayout::PrintedPages> m_pages;
    int m_numberOfPages = 0;
    qreal m_scale = 1.0;
    QColor m_lineColor = QColor(Qt::lightGray);
    QColor m_marginColor = QColor(Qt::white);
};
