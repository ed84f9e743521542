/*
 * Draws a pixmap and an optional title, and owns a menu that subclasses open through popUpMenu().
 * paintEvent() asks the virtual imageRect() where the image goes, so a subclass can move it
 * without painting itself. setMenu() passes each change on to menuWasSet(), where a subclass can
 * connect to the new menu.
 */
#include "controls/buttons/ImageButton.h"

#include <QMenu>
#include <QPainter>

ImageButton::ImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

ImageButton::~ImageButton()
{
    delete m_menu;
}

void ImageButton::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void ImageButton::setImageSize(const QSize &size)
{
    m_imageSize = size;
    update();
}

void ImageButton::setMenu(QMenu *menu)
{
    // Without this return, setting the same menu again would delete it and keep using it.
    if (m_menu == menu)
        return;
    delete m_menu;
    m_menu = menu;
    // The window flags are passed along because setParent() with a parent alone would clear them,
    // and the menu would stop being a popup window.
    if (m_menu && m_menu->parent() != this)
        m_menu->setParent(this, m_menu->windowFlags());
    menuWasSet(m_menu);
}

QSize ImageButton::sizeHint() const
{
    return m_imageSize.isValid() ? m_imageSize : (m_image.isNull() ? QSize(32, 32) : m_image.size());
}

QRect ImageButton::imageRect(const QRect &bounds) const
{
    QRect target(QPoint(), m_imageSize.isValid() ? m_imageSize : m_image.size());
    target.moveCenter(bounds.center());
    return target;
}

void ImageButton::popUpMenu(QMenu *menu, const QPoint &local)
{
    if (!menu || !isEnabled())
        return;
    setDown(true);
    menu->popup(mapToGlobal(local));
    setDown(false);
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        const QRect target = imageRect(rect());
        if (!isEnabled())
            painter.setOpacity(0.5);
        painter.drawPixmap(target, m_image);
        if (isDown()) {
            // Darken only where the image is drawn.
            QPixmap shade(m_image.size());
            shade.fill(Qt::transparent);
            QPainter tint(&shade);
            tint.drawPixmap(0, 0, m_image);
            // SourceIn scales the black by the image's own alpha: an opaque pixel gets 90, a
            // half-transparent one about 45, and a clear one none.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(shade.rect(), QColor(0, 0, 0, 90));
            tint.end();
            painter.drawPixmap(target, shade);
        }
        painter.setOpacity(1);
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
