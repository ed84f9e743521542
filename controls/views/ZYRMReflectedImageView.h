#pragma once

#include <QImage>
#include <QWidget>

// An image view that shows its image above a faded reflection of its lower 30 per cent.
// Copy puts the image as set on the clipboard; a paste can be undone.
class ZYRMReflectedImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRMReflectedImageView(QWidget *parent = nullptr);

    // Shows the image; its reflection is made before the next drawing.
    void setImage(const QImage &image);
    // The image shown: with its reflection once it has been made.
    QImage image() const;
    QImage originalImage() const;
    QImage reflectionImage() const;
    static constexpr qreal reflectionPosition() { return 0.3; }

    QSize sizeHint() const override;

public Q_SLOTS:
    void copy();
    // Takes the clipboard's image as an undoable "Image Paste" on the shared undo stack.
    void paste();
    // Cutting is not offered: it only beeps.
    void cut();
    void deleteImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateReflection() const;

    QImage m_shown;
    mutable QImage m_originalImage;
    mutable QImage m_reflectionImage;
    mutable bool m_updatedImage = false;
};
