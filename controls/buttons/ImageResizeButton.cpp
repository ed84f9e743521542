/*
 * Keeps a full-size image apart from the one on show, so that shrinking and growing start from the
 * original and lose no quality. The image changes all end in showImage(), which also sets the
 * drawn size to that of the pixmap.
 */
#include "controls/buttons/ImageResizeButton.h"

#include "controls/shared/ImageLookup.h"

#include <QMouseEvent>

ImageResizeButton::ImageResizeButton(QWidget *parent)
    : ImageButton(parent)
{
}

void ImageResizeButton::setImage(const QPixmap &image)
{
    // A narrower image is shown but does not replace the original, so resetImage() returns to the
    // last one at least 30 wide.
    if (image.width() >= 30)
        m_originalImage = image;
    showImage(image);
}

void ImageResizeButton::showImage(const QPixmap &image)
{
    ImageButton::setImage(image);
    setImageSize(image.isNull() ? QSize() : image.size());
}

void ImageResizeButton::setOriginalImage(const QPixmap &image)
{
    if (!image.isNull())
        m_originalImage = image.copy();
}

void ImageResizeButton::resetImage()
{
    showImage(m_originalImage);
}

void ImageResizeButton::showImageWithoutChangingFrame()
{
    showImage(m_originalImage);
}

void ImageResizeButton::hideImageWithoutChangingFrame()
{
    showImage(ImageLookup::imageNamed(QStringLiteral("empty32.png")));
}

void ImageResizeButton::setFrameByScalingImage(const QRect &frame)
{
    if (frame.height() > height()) {
        showImage(m_originalImage);
    } else if (!m_originalImage.isNull()) {
        // The original loses what the frame loses: a 32 x 32 image on a 32 x 32 button given a 16
        // x 16 frame becomes 16 x 16. The floor of 1 x 1 keeps the scaled size from being empty.
        const QSize smaller = m_originalImage.size() - QSize(width() - frame.width(), height() - frame.height());
        showImage(m_originalImage.scaled(smaller.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    setGeometry(QRect(pos(), QSize(width(), frame.height())));
}

void ImageResizeButton::mousePressEvent(QMouseEvent *event)
{
    if (menu()) {
        popUpMenu(menu(), QPoint(0, height() + 4));
        return;
    }
    ImageButton::mousePressEvent(event);
}
