/*
 * Builds the floating panel of the transactions list from two nested widgets: a content view that
 * can be lent out, and the list inside it. Both are transparent, so the grey that the window
 * paints itself is the background. The list moves with the content view when that is lent.
 */
#include "reports/charts/ZYRItemsWindow.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

ZYRItemsWindow::ZYRItemsWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_contentView(new QWidget(this))
    , m_outlineView(new QTreeView(m_contentView))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_contentView);
    auto *inner = new QVBoxLayout(m_contentView);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_outlineView);

    m_outlineView->setFocusPolicy(Qt::NoFocus);
    m_outlineView->setRootIsDecorated(false);
    m_outlineView->setUniformRowHeights(true);
    m_outlineView->setFrameShape(QFrame::NoFrame);
    m_outlineView->setAttribute(Qt::WA_TranslucentBackground);
    m_outlineView->viewport()->setAutoFillBackground(false);
    m_outlineView->setStyleSheet(QStringLiteral("QTreeView { background: transparent; color: white; }"));
    m_outlineView->header()->setStretchLastSection(false);
    m_outlineView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void ZYRItemsWindow::restoreContentView()
{
    if (m_contentView->parentWidget() == this)
        return;
    // Setting the parent hides a widget, hence the show below. The layout must also be given the
    // view again, as it lets go of a widget that moves to another parent.
    m_contentView->setParent(this);
    layout()->addWidget(m_contentView);
    m_contentView->show();
}

QColor ZYRItemsWindow::backgroundColor()
{
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f);
}

void ZYRItemsWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, instead of blending the grey over what is
    // already there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backgroundColor());
}
