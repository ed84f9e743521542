#pragma once

#include "controls/buttons/ImageButton.h"

// A button of a list's toolbar strip that the strip's size switch shrinks and grows:
// it keeps its full-size image and shows a scaled copy while small. With a menu, a
// click opens the menu below the button; without, it is an ordinary button.
class ImageResizeButton : public ImageButton
{
    Q_OBJECT

public:
    explicit ImageResizeButton(QWidget *parent = nullptr);

    // The image from the interface file; kept as the full-size image when it is at least
    // 30 points wide.
    void setImage(const QPixmap &image);

    QPixmap originalImage() const { return m_originalImage; }
    // A null image is ignored.
    void setOriginalImage(const QPixmap &image);
    void resetImage();
    void showImageWithoutChangingFrame();
    void hideImageWithoutChangingFrame();
    // Taller: the full-size image; otherwise the full-size image made smaller by the
    // change of width and height. The frame then takes the new height, keeping its
    // origin and width.
    void setFrameByScalingImage(const QRect &frame);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showImage(const QPixmap &image);

    QPixmap m_originalImage;
};
