#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

#include <QMenu>

// A button drawn as its image (and title, when it has one), darkened while pressed. The
// base of the kit's image buttons; it owns the menu it is given.
class ImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ImageButton(QWidget *parent = nullptr);
    ~ImageButton() override;

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // Size the image is drawn at, centred; invalid draws it at its own size.
    QSize imageSize() const { return m_imageSize; }
    void setImageSize(const QSize &size);

    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Where the image is drawn inside `bounds`.
    virtual QRect imageRect(const QRect &bounds) const;
    // A new menu was given (also by `setMenu`), before any of its items is chosen.
    virtual void menuWasSet(QMenu *) { }
    // Shows the menu with its corner at the local point, the button highlighted meanwhile.
    void popUpMenu(QMenu *menu, const QPoint &local);

private:
    QPixmap m_image;
    QSize m_imageSize;
    QPointer<QMenu> m_menu;
};
