/*
 * Draws a gradient strip and switches it between a larger and a smaller height.
 * awakeFromInterface() builds the menu and restores the stored choice; the menu items run
 * showLargeSize() or showSmallSize(), which check the limits and pass a signed step to
 * switchSize(). That method resizes the buttons, the strip and the upper view together and stores
 * the choice under autosaveName(). The key comes from the upper view, so that view must be set
 * before awakeFromInterface() for the choice to be found.
 */
#include "controls/boxes/ZYRGrayBackgroundBox.h"

#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/buttons/ImageResizeButton.h"
#include "controls/drawing/Drawing.h"
#include "foundation/settings/Defaults.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

ZYRGrayBackgroundBox::ZYRGrayBackgroundBox(QWidget *parent)
    : QFrame(parent)
    , m_gradientStartColor(Drawing::white(0.92))
    , m_gradientEndColor(Drawing::white(0.82))
{
}

ZYRGrayBackgroundBox::~ZYRGrayBackgroundBox()
{
    // The menu made in awakeFromInterface() has no parent, so the box must delete it; the QPointer
    // is null if it is already gone.
    delete m_menu;
}

void ZYRGrayBackgroundBox::setGradientStartColor(const QColor &color)
{
    m_gradientStartColor = color.toRgb();
}

void ZYRGrayBackgroundBox::setGradientEndColor(const QColor &color)
{
    m_gradientEndColor = color.toRgb();
}

Defaults &ZYRGrayBackgroundBox::defaults() const
{
    return m_defaults ? *m_defaults : Defaults::standard();
}

QString ZYRGrayBackgroundBox::autosaveName() const
{
    if (!m_upperView)
        return {};
    const auto *scrollArea = qobject_cast<const QScrollArea *>(m_upperView.data());
    // A scroll area is only the wrapper: the names are read from the widget inside it, or from the
    // view itself when there is none.
    const QObject *document = scrollArea && scrollArea->widget() ? scrollArea->widget() : m_upperView.data();
    QString name = document->property("persistentColumnsAutosaveName").toString();
    if (name.isEmpty())
        name = document->property("autosaveName").toString();
    return name.isEmpty() ? QString() : QStringLiteral("ToolbarBox State Autosave ") + name;
}

void ZYRGrayBackgroundBox::setContextMenu(QMenu *menu)
{
    // Deleting the old menu also deletes the size items added to it, so a menu has to be given
    // before awakeFromInterface().
    if (m_menu != menu)
        delete m_menu;
    m_menu = menu;
}

void ZYRGrayBackgroundBox::awakeFromInterface()
{
    setGradientStartColor(Drawing::white(0.92));
    setGradientEndColor(Drawing::white(0.82));
    if (!createToolbarMenu())
        return;
    if (!m_menu)
        m_menu = new QMenu;
    m_smaller = m_menu->addAction(tr("Use Smaller Size"), this, &ZYRGrayBackgroundBox::showSmallSize);
    m_larger = m_menu->addAction(tr("Use Larger Size"), this, &ZYRGrayBackgroundBox::showLargeSize);
    // The height changes between openings, so each opening works out again which size items are
    // enabled.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_menu->actions())
            item->setEnabled(validateMenuItem(item));
    });
    const QString key = autosaveName();
    if (!key.isEmpty() && defaults().hasStoredValue(key) && defaults().integerForKey(key) == 1)
        showSmallSize();
}

bool ZYRGrayBackgroundBox::validateMenuItem(const QAction *item) const
{
    if (item == m_larger)
        return canGrow(height());
    if (item == m_smaller)
        return canShrink(height());
    return true;
}

void ZYRGrayBackgroundBox::showLargeSize()
{
    // From a height of 44 the step reaches exactly 60 and is allowed; from 45 it would reach 61
    // and is refused.
    if (!canGrow(height()))
        return;
    switchSize(SizeStep);
}

void ZYRGrayBackgroundBox::showSmallSize()
{
    if (!canShrink(height()))
        return;
    switchSize(-SizeStep);
}

// The strip grows upwards into its list, or shrinks giving the room back.
void ZYRGrayBackgroundBox::switchSize(int step)
{
    const QSize change(step, step);
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // Compares the exact class, so objects of a subclass are not scaled.
        if (child->metaObject() == &ImageResizeButton::staticMetaObject) {
            auto *button = static_cast<ImageResizeButton *>(child);
            if (step < 0)
                button->resetImage();
            button->setFrameByScalingImage(QRect(button->pos(), button->size() + change));
        } else if (child->metaObject() == &AlwaysPopUpImage::staticMetaObject) {
            auto *button = static_cast<AlwaysPopUpImage *>(child);
            if (step < 0)
                button->resetImage();
            button->setFrameByScalingImage(QRect(button->pos(), button->size() + change));
        }
    }
    // The bottom edge stays put: at y 400 and height 48, a step of -16 gives y 416 and height 32,
    // still ending at 448. The upper view gains the 16 released.
    setGeometry(x(), y() - step, width(), height() + step);
    if (m_upperView)
        m_upperView->resize(m_upperView->width(), m_upperView->height() - step);
    update();
    const QString key = autosaveName();
    // Stores 1 for small and 0 for large; without a name the choice is not remembered.
    if (!key.isEmpty())
        defaults().setValue(key, step > 0 ? 0 : 1);
}

void ZYRGrayBackgroundBox::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QFrame paints, since a widget can have only one
        // active painter at a time.
        QPainter painter(this);
        Drawing::fillVerticalGradient(painter, QRectF(rect()), m_gradientStartColor, m_gradientEndColor);
    }
    QFrame::paintEvent(event);
}

void ZYRGrayBackgroundBox::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_menu)
        m_menu->popup(event->globalPos());
}
