/*
 * Shows an image joined with its reflection, which is made only when something asks for it.
 * setImage() stores the plain image and clears a flag; the first paint or getter after that goes
 * through updateReflection(), which keeps the plain image aside and puts the combined one in its
 * place. Paste works through a command on the shared undo stack, and both its directions end in
 * setImage(), so the reflection is made anew each time.
 */
#include "controls/views/ZYRMReflectedImageView.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/widgets/ReflectedImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QUndoCommand>

namespace {

// Undo brings back the image that the paste replaced.
class ImagePasteCommand : public QUndoCommand
{
public:
    ImagePasteCommand(ZYRMReflectedImageView *view, const QImage &before, const QImage &after)
        : QUndoCommand(QObject::tr("Image Paste"))
        , m_view(view)
        , m_before(before)
        , m_after(after)
    {
    }
    void undo() override
    {
        if (m_view)
            m_view->setImage(m_before);
    }
    void redo() override
    {
        if (m_view)
            m_view->setImage(m_after);
    }

private:
    // The shared stack can keep the command after the view is gone; the pointer is then null and
    // undo and redo do nothing.
    QPointer<ZYRMReflectedImageView> m_view;
    QImage m_before;
    QImage m_after;
};

} // namespace

ZYRMReflectedImageView::ZYRMReflectedImageView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ZYRMReflectedImageView::setImage(const QImage &image)
{
    m_shown = image;
    // Marks the new image as not yet reflected; the cached images stay as they were until
    // updateReflection() runs.
    m_updatedImage = false;
    update();
}

void ZYRMReflectedImageView::updateReflection() const
{
    // Without the second test each call would add a reflection to an image that already has one.
    if (m_shown.isNull() || (m_updatedImage && m_shown == m_reflectionImage))
        return;
    m_originalImage = m_shown;
    const QImage reflection = zyrmReflectedImage(m_shown, reflectionPosition(), true);
    m_reflectionImage = zyrmCombineImage(m_shown, reflection);
    // The const getters come through here too, and m_shown is not mutable, hence the cast.
    const_cast<ZYRMReflectedImageView *>(this)->m_shown = m_reflectionImage;
    m_updatedImage = true;
}

QImage ZYRMReflectedImageView::image() const
{
    updateReflection();
    return m_shown;
}

QImage ZYRMReflectedImageView::originalImage() const
{
    updateReflection();
    // After a null image is set the cache still holds the one before, so the shown image decides.
    return m_shown.isNull() ? QImage() : m_originalImage;
}

QImage ZYRMReflectedImageView::reflectionImage() const
{
    updateReflection();
    return m_shown.isNull() ? QImage() : m_reflectionImage;
}

QSize ZYRMReflectedImageView::sizeHint() const
{
    return QSize(128, 128);
}

void ZYRMReflectedImageView::copy()
{
    // The plain image is copied, so pasting it back does not give a reflection of a reflection.
    const QImage original = originalImage();
    if (!original.isNull())
        QGuiApplication::clipboard()->setImage(original);
}

void ZYRMReflectedImageView::paste()
{
    const QImage pasted = QGuiApplication::clipboard()->image();
    if (pasted.isNull()) {
        UserInterfaceServices::current().beep();
        return;
    }
    // The command also keeps the plain image, for the same reason. Pushing it calls redo() at
    // once, which is what shows the pasted image.
    sharedUndoStack().push(new ImagePasteCommand(this, originalImage(), pasted));
}

void ZYRMReflectedImageView::cut()
{
    UserInterfaceServices::current().beep();
}

void ZYRMReflectedImageView::deleteImage()
{
    setImage(QImage());
}

void ZYRMReflectedImageView::paintEvent(QPaintEvent *)
{
    updateReflection();
    if (m_shown.isNull())
        return;
    // Scaled down to fit, never up, centred.
    QSizeF size = m_shown.size();
    // An image of 256 by 200 in a widget of 128 by 128 becomes 128 by 100, with 14 free above and
    // below.
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_shown);
}

void ZYRMReflectedImageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        deleteImage();
    else
        QWidget::keyPressEvent(event);
}
