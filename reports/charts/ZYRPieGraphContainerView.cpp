/*
 * Shows a data source's items as a pie with a reflection, and lets the user select slices, open
 * them into their children and turn the chart over to a list of line items. A reload gathers the
 * items, setDataItems rebuilds the slices from them, and a layout animation then moves the frames
 * to the layer's bounds. Selections and turns have animations of their own, and stopAnimations
 * brings layout and selection to their end before slices are replaced. Each paint goes through
 * pictures drawn on pool threads while the view waits.
 */
#include "reports/charts/ZYRPieGraphContainerView.h"

#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/DecimalUtils.h"
#include "reports/ReportsLogging.h"
#include "reports/charts/PieGraphViewAnimationLayout.h"
#include "reports/charts/ZYRFloatListWindowController.h"
#include "reports/charts/ZYRItemsWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QTransform>

#include <cmath>

namespace {
const QString kValueKey = QStringLiteral("value");
const QString kLabelKey = QStringLiteral("label");
const QString kValueLabelKey = QStringLiteral("valueLabel");
const QString kFillColorKey = QStringLiteral("fillColor");
const QString kFillImageKey = QStringLiteral("fillImage");
constexpr qreal kFloorFraction = 0.2;
constexpr qreal kFloorFractionWithoutHeader = 0.1;

// Each coordinate moves in a straight line: from x = 0 to x = 100, t = 0.25 gives 25.
QRectF interpolated(const QRectF &from, const QRectF &to, qreal t)
{
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t, from.width() + (to.width() - from.width()) * t,
                  from.height() + (to.height() - from.height()) * t);
}

// A value of another type, or a colour that is not valid, gives an invalid QColor; a valid one is
// converted to RGB.
QColor colorOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QColor>())
        return {};
    const QColor color = value.value<QColor>();
    return color.isValid() ? color.toRgb() : QColor();
}

// Takes an image as it is and converts a pixmap; a value of another type gives a null image.
QImage imageOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QImage>())
        return value.value<QImage>();
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return value.value<QPixmap>().toImage();
    return {};
}
} // namespace

ZYRPieGraphContainerView::ZYRPieGraphContainerView(QWidget *parent)
    : ZYRGraphingContainerView(parent)
{
    setTitle(tr("Expenses"));
    m_reloadTimer.setSingleShot(true);
    // A zero interval fires on the next pass of the event loop, and starting the timer again
    // before that merely restarts it, so several requests make one reload.
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] { reloadDataByAnimating(m_pendingAnimate); });
    m_continueTimer.setSingleShot(true);
    m_continueTimer.setInterval(AnimationStartDelayMs);
    connect(&m_continueTimer, &QTimer::timeout, this, &ZYRPieGraphContainerView::continueAnimation);
    connect(&m_layoutAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { stepLayout(value.toReal()); });
    // The angles and labels are worked out again once the frames have reached their resting place.
    connect(&m_layoutAnimation, &QVariantAnimation::finished, this, [this] {
        stepLayout(1);
        m_mainLayer.updateSublayers();
        update();
    });
    m_selectionAnimation.setStartValue(0.0);
    m_selectionAnimation.setEndValue(1.0);
    m_selectionAnimation.setDuration(SelectionMs);
    connect(&m_selectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { stepSelection(value.toReal()); });
    connect(&m_selectionAnimation, &QVariantAnimation::finished, this, &ZYRPieGraphContainerView::finishSelection);
    // The handler just stores the progress and repaints; paintFrame chooses between the flat chart
    // and the turning faces by it.
    connect(&m_flipAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_flipProgress = value.toReal();
        update();
    });
    m_showDetailsTimer.setSingleShot(true);
    connect(&m_showDetailsTimer, &QTimer::timeout, this, &ZYRPieGraphContainerView::showDetailsView);
    m_removeBackgroundTimer.setSingleShot(true);
    m_removeBackgroundTimer.setInterval(RemoveBackgroundDelayMs);
    connect(&m_removeBackgroundTimer, &QTimer::timeout, this, &ZYRPieGraphContainerView::removeBackgroundForFlip);
    placeLayers();
}

ZYRPieGraphContainerView::~ZYRPieGraphContainerView()
{
    // The list's content view goes back to its window, which its controller ends.
    removeDetailsView();
}

QRectF ZYRPieGraphContainerView::faceRect() const
{
    const qreal header = drawsHeader() ? HeaderHeight : 0;
    return QRectF(0, header, width(), std::max<qreal>(0, height() - header));
}

// A view 500 high with a header gives the floor a fifth, 100, so the layer runs from 28 to 400.
// Without a header the floor is a tenth, 50, and the layer runs from 0 to 450.
QRectF ZYRPieGraphContainerView::mainLayerRect() const
{
    const qreal header = drawsHeader() ? HeaderHeight : 0;
    const qreal floor = (drawsHeader() ? kFloorFraction : kFloorFractionWithoutHeader) * height();
    return QRectF(0, header, width(), std::max<qreal>(0, height() - floor - header));
}

QRectF ZYRPieGraphContainerView::reflectionLayerRect() const
{
    return ZYRGraphReflectionHelper::reflectionRect(mainLayerRect());
}

// With a header and a height of 500 the layer ends at 400, so this starts at 428 and is 500 + 100
// - 428 = 172 high, reaching below the view's edge.
QRectF ZYRPieGraphContainerView::shadedLayerRect() const
{
    const qreal header = drawsHeader() ? HeaderHeight : 0;
    const qreal floor = (drawsHeader() ? kFloorFraction : kFloorFractionWithoutHeader) * height();
    const qreal top = mainLayerRect().bottom() + header;
    return QRectF(0, top, width(), std::max<qreal>(0, height() + floor - top));
}

// Must run after a change of size and before slices take the layer's bounds as their frames.
void ZYRPieGraphContainerView::placeLayers()
{
    m_mainLayer.setBounds(mainLayerRect());
    m_shaded.setGradientColor(backgroundColor());
}

// Reloading

void ZYRPieGraphContainerView::reloadData()
{
    m_pendingAnimate = true;
    m_reloadTimer.start();
}

void ZYRPieGraphContainerView::reloadDataNoAnimation()
{
    m_pendingAnimate = false;
    m_reloadTimer.start();
}

// Asks the source for the top level's children, leaving out invalid ones, and hands them on.
// Without a source the chart keeps what it shows.
void ZYRPieGraphContainerView::reloadDataByAnimating(bool animate)
{
    ZYRGraphingContainerViewDelegate *source = delegate();
    if (!source) {
        qCWarning(lcReports, "ack, no delegate/datasource!");
        return;
    }
    QVariantList items;
    const int count = source->graphContainerViewNumberOfChildrenOfItem(this, QVariant());
    for (int i = 0; i < count; ++i) {
        const QVariant item = source->graphContainerViewChildAtIndex(this, i, QVariant());
        if (item.isValid())
            items.append(item);
    }
    AnimationType type = NoAnimation;
    if (animate)
        type = width() <= SwirlLimit && height() <= SwirlLimit ? m_animationType : Swipe;
    setDataItems(items, type);
}

// Rebuilds the slices without animating. Items worth 30, -5 and 70 make two slices and the
// subtitle of 100. The item left out still stays in m_dataItems, so going back to this set asks
// about it again.
void ZYRPieGraphContainerView::setDataItems(const QVariantList &items)
{
    // The selection moves and m_selectedSlice point into the layer's slices, so they are ended and
    // cleared before removeAllSlices destroys those slices.
    stopAnimations();
    m_selectionMoves.clear();
    m_selectedSlice = nullptr;
    m_dataItems = items;
    m_mainLayer.removeAllSlices();
    placeLayers();
    Decimal total;
    ZYRGraphingContainerViewDelegate *source = delegate();
    for (const QVariant &item : items) {
        if (!source)
            break;
        const Decimal value = makeDecimalFromNumber(source->graphContainerViewObjectValueForKey(this, kValueKey, item));
        const QString label = source->graphContainerViewObjectValueForKey(this, kLabelKey, item).toString();
        const QVariant valueLabel = source->graphContainerViewObjectValueForKey(this, kValueLabelKey, item);
        const QColor fillColor = colorOf(source->graphContainerViewObjectValueForKey(this, kFillColorKey, item));
        const QImage fillImage = imageOf(source->graphContainerViewObjectValueForKey(this, kFillImageKey, item));
        const QVariantList lineItems = source->graphContainerViewIndividualItemsForItem(this, item);
        // This comes before the sum, so a value that is not a number cannot spoil the total and a
        // negative one cannot lower it.
        if (value.isNaN() || value.isNegative()) {
            qCWarning(lcReports) << "the item" << label << "worth" << value << "makes no slice";
            continue;
        }
        total += value;
        auto slice = std::make_unique<ZYRSlice>(&m_mainLayer);
        slice->setFrame(m_mainLayer.bounds());
        slice->setValue(value);
        slice->setProxyObject(item);
        slice->setLabel(label);
        slice->setValueLabel(valueLabel.isValid() ? valueLabel.toString() : QString());
        slice->setFillColor(fillColor);
        slice->setFillImage(fillImage);
        slice->setLineItems(lineItems);
        m_mainLayer.appendSlice(std::move(slice));
    }
    // Items worth nothing together make an empty chart, not slices without size.
    if (!items.isEmpty() && total.isZero()) {
        m_dataItems.clear();
        m_mainLayer.removeAllSlices();
    }
    // Runs after the last slice is in, since each angle depends on the total of the shares.
    m_mainLayer.updateSublayers();
    setSubtitle(valueText(total));
    update();
}

QString ZYRPieGraphContainerView::valueText(const Decimal &value) const
{
    return m_valueText ? m_valueText(value) : localizedString(value);
}

// The slices are built at their resting frames first; the animations below then move them to a
// start and back.
void ZYRPieGraphContainerView::setDataItems(const QVariantList &items, AnimationType type)
{
    setDataItems(items);
    switch (type) {
    case Swirl:
        performSwirlAnimation();
        break;
    case Swipe:
        performSwipeAnimation();
        break;
    case NoAnimation:
        performNoAnimation();
        break;
    }
}

// Layout animations

void ZYRPieGraphContainerView::performNoAnimation()
{
    stopAnimations();
    PieGraphViewAnimationLayout::layoutSlices(m_mainLayer);
    m_mainLayer.updateSublayers();
    update();
}

// The start frames must be set before startLayoutAnimation, which records the frames it finds as
// the place to begin from.
void ZYRPieGraphContainerView::performSwipeAnimation()
{
    stopAnimations();
    PieGraphViewAnimationLayout::setSwipeStartOriginsOfViews(m_mainLayer);
    startLayoutAnimation(false);
}

void ZYRPieGraphContainerView::performSwirlAnimation()
{
    stopAnimations();
    PieGraphViewAnimationLayout::setFlyInStartOriginsOfViews(m_mainLayer);
    startLayoutAnimation(true);
}

// Records where the frames stand and shows them there until m_continueTimer starts the movement. A
// swirl also begins half a turn round.
void ZYRPieGraphContainerView::startLayoutAnimation(bool swirl)
{
    m_layoutStartFrames.clear();
    for (const auto &slice : m_mainLayer.slices())
        m_layoutStartFrames.push_back(slice->frame());
    m_swirling = swirl;
    m_rotation = swirl ? 180 : 0;
    m_continueTimer.start();
    update();
}

void ZYRPieGraphContainerView::continueAnimation()
{
    const int ms = int(std::lround(layoutDuration() * 1000));
    // A stored duration of 0 skips the animation and goes straight to the end state.
    if (ms <= 0) {
        stepLayout(1);
        m_mainLayer.updateSublayers();
        update();
        return;
    }
    m_layoutAnimation.setStartValue(0.0);
    m_layoutAnimation.setEndValue(1.0);
    m_layoutAnimation.setDuration(ms);
    m_layoutAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    m_layoutAnimation.start();
}

// Places the frames between their recorded start and the layer's bounds. A swirl unwinds at the
// same pace: at progress 0.25 it still has 135 of its 180 degrees to go.
void ZYRPieGraphContainerView::stepLayout(qreal progress)
{
    const QRectF bounds = m_mainLayer.bounds();
    // The smaller count guards the indexing when fewer start frames than slices are recorded, as
    // after the last step has cleared them.
    const std::size_t n = std::min(m_layoutStartFrames.size(), m_mainLayer.slices().size());
    for (std::size_t i = 0; i < n; ++i)
        m_mainLayer.slices()[i]->setFrame(interpolated(m_layoutStartFrames[i], bounds, progress));
    m_rotation = m_swirling ? 180 * (1 - progress) : 0;
    if (progress >= 1) {
        // Empty start frames mark the layout as finished; stopAnimations and the painting both
        // test for it. A further call with progress 1 therefore moves no frame.
        m_layoutStartFrames.clear();
        m_swirling = false;
    }
    update();
}

// Ends layout and selection in their final state rather than where they are. A turn of the chart
// is left running.
void ZYRPieGraphContainerView::stopAnimations()
{
    // The recorded frames are tested too, as they tell of a layout that has begun but not reached
    // its last step.
    if (m_continueTimer.isActive() || m_layoutAnimation.state() == QAbstractAnimation::Running || !m_layoutStartFrames.empty()) {
        m_continueTimer.stop();
        m_layoutAnimation.stop();
        // Stopping an animation midway emits no finished signal, so the last step and the new
        // labels are done here.
        stepLayout(1);
        m_mainLayer.updateSublayers();
    }
    finishSelection();
}

// The wait before a layout starts counts as animating.
bool ZYRPieGraphContainerView::isAnimating() const
{
    return m_continueTimer.isActive() || m_layoutAnimation.state() == QAbstractAnimation::Running || m_selectionAnimation.state() == QAbstractAnimation::Running
        || m_flipAnimation.state() == QAbstractAnimation::Running;
}

// Selection

int ZYRPieGraphContainerView::selectedIndex() const
{
    for (int i = 0; i < m_mainLayer.count(); ++i) {
        if (m_mainLayer.sliceAt(i)->isSelected())
            return i;
    }
    return -1;
}

// Changes the slice's state at once and moves its frame gradually: outwards by SelectionGrowth on
// each side, or back to the frame kept when it was selected.
void ZYRPieGraphContainerView::setSliceSelected(ZYRSlice *slice, bool selected)
{
    if (slice->isSelected() == selected)
        return;
    slice->setSelected(selected);
    // Must follow setSelected, because the overlap rule reads the slice's new state.
    m_mainLayer.checkIfLabelOverlapsNeighbors(*slice);
    if (selected)
        slice->setCachedFrame(slice->frame());
    const QRectF target = selected ? slice->frame().adjusted(-SelectionGrowth, -SelectionGrowth, SelectionGrowth, SelectionGrowth) : slice->cachedFrame();
    // Moves under way go on from where they are, together with this one.
    m_selectionAnimation.stop();
    // The one animation restarts at 0 for all the moves, so each gets its present frame as its new
    // beginning; otherwise a slice halfway out would jump back.
    for (SelectionMove &move : m_selectionMoves)
        move.from = move.slice->frame();
    // An earlier move of this slice is dropped, so that one slice never has two targets.
    std::erase_if(m_selectionMoves, [slice](const SelectionMove &move) { return move.slice == slice; });
    // Its neighbours' labels may have changed with it.
    m_restingPictureValid = false;
    m_selectionMoves.push_back({slice, slice->frame(), target});
    m_selectionAnimation.start();
    update();
}

void ZYRPieGraphContainerView::stepSelection(qreal progress)
{
    for (const SelectionMove &move : m_selectionMoves)
        move.slice->setFrame(interpolated(move.from, move.to, progress));
    update();
}

// Puts the moving slices at their targets and forgets the moves, after which a paint draws all the
// slices together again. It serves both the animation's end and an early stop.
void ZYRPieGraphContainerView::finishSelection()
{
    m_selectionAnimation.stop();
    for (const SelectionMove &move : m_selectionMoves)
        move.slice->setFrame(move.to);
    m_selectionMoves.clear();
    update();
}

// With a null pointer every slice is deselected.
void ZYRPieGraphContainerView::deselectAllExcept(const ZYRSlice *kept)
{
    for (const auto &slice : m_mainLayer.slices()) {
        if (slice.get() != kept)
            setSliceSelected(slice.get(), false);
    }
}

// Goes to the following slice, which lies counter-clockwise. With five slices, 4 goes on to 0;
// with nothing selected, k is 5 and the first slice is taken.
void ZYRPieGraphContainerView::moveLeft()
{
    const int count = m_mainLayer.count();
    if (count == 0)
        return;
    const int selected = selectedIndex();
    const int k = selected < 0 ? count : selected;
    if (selected >= 0)
        setSliceSelected(m_mainLayer.sliceAt(selected), false);
    setSliceSelected(m_mainLayer.sliceAt(k + 1 < count ? k + 1 : 0), true);
}

// The reverse of moveLeft: 0 goes to the last slice, and so does having nothing selected, where k
// equals the count.
void ZYRPieGraphContainerView::moveRight()
{
    const int count = m_mainLayer.count();
    if (count == 0)
        return;
    const int selected = selectedIndex();
    const int k = selected < 0 ? count : selected;
    if (selected >= 0)
        setSliceSelected(m_mainLayer.sliceAt(selected), false);
    setSliceSelected(m_mainLayer.sliceAt(k > 0 ? k - 1 : count - 1), true);
}

void ZYRPieGraphContainerView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveLeft();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveRight();
        break;
    default:
        ZYRGraphingContainerView::keyPressEvent(event);
    }
}

// The running animations are ended first, as their frames belong to the old size. The slices then
// take the new bounds directly, without the movement that setSliceSelected would start.
void ZYRPieGraphContainerView::resizeEvent(QResizeEvent *event)
{
    ZYRGraphingContainerView::resizeEvent(event);
    stopAnimations();
    placeLayers();
    // A new size deselects: frames kept for going back would be of the old size.
    for (const auto &slice : m_mainLayer.slices()) {
        slice->setSelected(false);
        slice->setFrame(m_mainLayer.bounds());
    }
    // The labels are decided again because the selection and the sizes have changed.
    m_mainLayer.updateSublayers();
    if (m_detailsView)
        m_detailsView->setGeometry(faceRect().toRect());
    if (m_backButton)
        m_backButton->setGeometry(backButtonRect().toRect());
}

// Mouse

void ZYRPieGraphContainerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        respondToMouseDown(event, false);
}

void ZYRPieGraphContainerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        respondToMouseDown(event, true);
}

// Collects the valid children of an item. No source and no children both give an empty list, which
// the mouse handling takes as a slice that cannot be opened.
QVariantList ZYRPieGraphContainerView::childrenOfItem(const QVariant &item)
{
    QVariantList children;
    ZYRGraphingContainerViewDelegate *source = delegate();
    if (!source)
        return children;
    const int count = source->graphContainerViewNumberOfChildrenOfItem(this, item);
    for (int i = 0; i < count; ++i) {
        const QVariant child = source->graphContainerViewChildAtIndex(this, i, item);
        if (!child.isValid()) {
            qCWarning(lcReports, "graph view delegate returned nil child");
            continue;
        }
        children.append(child);
    }
    return children;
}

// The first click on a slice selects it, and a click on a selected slice opens it if it has
// children. A double click on a slice without children turns the chart over to its line items: its
// first press has selected the slice, so the second finds it so.
void ZYRPieGraphContainerView::respondToMouseDown(QMouseEvent *event, bool doubleClick)
{
    setFocus(Qt::MouseFocusReason);
    // The slices are hidden while the chart turns or lies turned over.
    if (m_mainLayerFlipped || m_flipAnimation.state() == QAbstractAnimation::Running)
        return;
    // A click on an empty chart asks the source again.
    if (m_mainLayer.count() == 0) {
        reloadData();
        return;
    }
    // The slices are brought to rest before the hit test, so the paths tested are those of their
    // final frames.
    stopAnimations();
    const QPointF point = event->position();
    ZYRSlice *hit = nullptr;
    for (const auto &slice : m_mainLayer.slices()) {
        if (slice->bezierPath().contains(point)) {
            hit = slice.get();
            break;
        }
    }
    if (!hit) {
        deselectAllExcept(nullptr);
        return;
    }
    deselectAllExcept(hit);
    // Read before the slice is selected at the end, as it decides whether this click selects or
    // opens.
    const bool wasSelected = hit->isSelected();
    const int index = m_mainLayer.indexOf(hit);
    if (index < 0) {
        qCWarning(lcReports, "couldn't find index of clicked item");
        return;
    }
    // The source is asked for children just when the slice was already selected; a first click
    // leaves the list empty and falls through to selecting.
    const QVariantList children = wasSelected && hit->proxyObject().isValid() ? childrenOfItem(hit->proxyObject()) : QVariantList();
    if (!children.isEmpty()) {
        // The present set is kept before it is replaced, for the back button to return to.
        m_viewedDataSets.append(m_dataItems);
        if (event->modifiers().testFlag(Qt::ControlModifier))
            setDataItems(children, Swirl);
        else
            openSliceInPlace(index, children);
        updateBackButton();
        // Both ways of opening destroy the clicked slice, so hit must not be used after this
        // point.
        return;
    }

    m_selectedSlice = hit;
    QVariantList items = hit->lineItems();
    // A slice that brought no line items has the source asked once more.
    if (items.isEmpty() && delegate())
        items = delegate()->graphContainerViewIndividualItemsForItem(this, hit->proxyObject());
    if (!m_listItemsWindowController)
        m_listItemsWindowController = std::make_unique<ZYRFloatListWindowController>();
    if (items.isEmpty() || !wasSelected) {
        m_listItemsWindowController->setItems({});
    } else if (doubleClick) {
        m_listItemsWindowController->window()->setWindowTitle(hit->label());
        m_listItemsWindowController->setItems(items);
        doFlip();
    }
    // Does nothing when the slice is selected already, as it is whenever the chart has just been
    // turned.
    setSliceSelected(hit, true);
}

// Replaces one slice by slices for its children while the others stay. The list of children must
// not be empty: that is what tells the source exists. The caller has ended the earlier selection
// moves and started none for this slice, so no move still points to it.
void ZYRPieGraphContainerView::openSliceInPlace(int index, const QVariantList &children)
{
    ZYRGraphingContainerViewDelegate *source = delegate();
    QList<ZYRSliceChild> records;
    for (const QVariant &child : children) {
        ZYRSliceChild record;
        record.value = makeDecimalFromNumber(source->graphContainerViewObjectValueForKey(this, kValueKey, child));
        record.fillColor = colorOf(source->graphContainerViewObjectValueForKey(this, kFillColorKey, child));
        record.label = source->graphContainerViewObjectValueForKey(this, kLabelKey, child).toString();
        record.fillImage = imageOf(source->graphContainerViewObjectValueForKey(this, kFillImageKey, child));
        record.lineItems = source->graphContainerViewIndividualItemsForItem(this, child);
        record.proxyObject = child;
        records.append(record);
    }
    ZYRSlice *parent = m_mainLayer.sliceAt(index);
    // The children take the parent's resting place, not the one its selection grew to.
    if (parent->isSelected())
        parent->setFrame(parent->cachedFrame());
    parent->setChildren(records);
    // The subslices are made while the parent is still in the layer. After takeSlice the local
    // pointer owns the parent, which lives until the function returns.
    std::vector<std::unique_ptr<ZYRSlice>> subslices = parent->createSubslices();
    std::unique_ptr<ZYRSlice> opened = m_mainLayer.takeSlice(index);
    // The parent is about to be destroyed, so the pointer to the selected slice may not go on
    // naming it.
    if (m_selectedSlice == opened.get())
        m_selectedSlice = nullptr;
    // Each goes in at the parent's place, so they end up in reverse order.
    for (auto &subslice : subslices)
        m_mainLayer.insertSlice(index, std::move(subslice));
    m_mainLayer.updateSublayers();
    update();
}

// Going back

void ZYRPieGraphContainerView::goBack()
{
    if (m_viewedDataSets.isEmpty())
        return;
    // The set is taken off the list as it is shown, so each step back goes one set further.
    setDataItems(m_viewedDataSets.takeLast(), Swipe);
}

// A chart lying turned over is turned back first; the earlier data set waits for a later press.
void ZYRPieGraphContainerView::backButtonPressed()
{
    if (m_mainLayerFlipped)
        doFlip();
    else if (canGoBack())
        goBack();
    updateBackButton();
}

// Makes the button when there is something to return to and removes it when there is not. It must
// be called after a change of the viewed sets or of m_mainLayerFlipped.
void ZYRPieGraphContainerView::updateBackButton()
{
    const bool wanted = canGoBack() || m_mainLayerFlipped;
    if (wanted && !m_backButton) {
        m_backButton = new QToolButton(this);
        m_backButton->setObjectName(QStringLiteral("backButton"));
        m_backButton->setIcon(backButtonImage());
        m_backButton->setIconSize(backButtonImage().size());
        m_backButton->setAutoRaise(true);
        m_backButton->setFocusPolicy(Qt::NoFocus);
        m_backButton->setToolTip(tr("Back"));
        m_backButton->setGeometry(backButtonRect().toRect());
        connect(m_backButton, &QToolButton::clicked, this, &ZYRPieGraphContainerView::backButtonPressed);
        m_backButton->show();
    } else if (!wanted && m_backButton) {
        // It may be running its own click.
        m_backButton->hide();
        m_backButton->deleteLater();
        // Cleared at once, so a new button can be made before the old one is deleted.
        m_backButton = nullptr;
    }
    if (m_backButton)
        m_backButton->raise();
}

// Turning over

QImage ZYRPieGraphContainerView::pictureOfDetails()
{
    ZYRItemsWindow *window = m_listItemsWindowController->window();
    QWidget *content = window->contentView();
    const QSize size = faceRect().size().toSize();
    // At home the content is sized by the window's layout, so the window is resized; when lent to
    // the chart it is resized itself.
    if (content->parentWidget() == window)
        window->resize(size);
    else
        content->resize(size);
    return content->grab().toImage();
}

// Turns the chart over or back. Both faces are drawn into pictures first, and the turn then moves
// the pictures. The live list is put in when the turn to the back is over and taken out before the
// turn to the front begins.
void ZYRPieGraphContainerView::doFlip()
{
    if (!m_listItemsWindowController)
        m_listItemsWindowController = std::make_unique<ZYRFloatListWindowController>();
    // Read once, so that the turn and the timer showing the list agree, including when Shift makes
    // it slower.
    const double seconds = flipAnimationDuration();
    m_flipAnimation.stop();
    if (!m_mainLayerFlipped) {
        stopAnimations();
        m_frontPicture = pictureOfFrontFace();
        m_bitmapOfItemsTable = pictureOfDetails();
        m_backPictureShown = true;
        m_mainLayerFlipped = true;
        m_showDetailsTimer.start(int(std::lround(seconds * 1000)));
        // The texts are kept before the slice's label and value replace them, and come back with
        // the turn to the front.
        m_previousSubtitle = subtitle();
        m_previousTitle = title();
        if (m_selectedSlice) {
            setTitle(m_selectedSlice->label());
            setSubtitle(valueText(m_selectedSlice->value()));
        }
    } else {
        m_showDetailsTimer.stop();
        m_removeBackgroundTimer.stop();
        // The front is drawn afresh, as the view may have been resized while it lay turned over.
        m_frontPicture = pictureOfFrontFace();
        // Taken before removeDetailsView, while the list still has its place in the chart.
        m_bitmapOfItemsTable = pictureOfDetails();
        m_backPictureShown = true;
        removeDetailsView();
        m_mainLayerFlipped = false;
        setTitle(m_previousTitle);
        setSubtitle(m_previousSubtitle);
    }
    // Starts from the present progress, so a turn reversed at 0.4 goes from 0.4 back to 0 without
    // a jump.
    m_flipAnimation.setStartValue(m_flipProgress);
    m_flipAnimation.setEndValue(m_mainLayerFlipped ? 1.0 : 0.0);
    m_flipAnimation.setDuration(std::max(1, int(std::lround(seconds * 1000))));
    m_flipAnimation.start();
    updateBackButton();
    update();
}

// Moves the live content view out of its window and over the face. Setting the parent hides it, so
// it is shown again, and the back button is raised above it.
void ZYRPieGraphContainerView::showDetailsView()
{
    QWidget *content = m_listItemsWindowController->window()->contentView();
    m_detailsView = content;
    content->setParent(this);
    content->setGeometry(faceRect().toRect());
    content->show();
    if (m_backButton)
        m_backButton->raise();
    // The picture stays beneath the list for a short while, so the change from one to the other
    // leaves no gap.
    m_removeBackgroundTimer.start();
}

// Gives the content view back to its window. With nothing on show it does nothing, so the
// destructor and doFlip can call it at any time.
void ZYRPieGraphContainerView::removeDetailsView()
{
    if (!m_detailsView)
        return;
    m_detailsView = nullptr;
    // The test keeps window() from making a new window merely to restore it.
    if (m_listItemsWindowController && m_listItemsWindowController->isWindowLoaded())
        m_listItemsWindowController->window()->restoreContentView();
}

// The list is transparent, so the picture of it would go on showing through if it were still
// painted.
void ZYRPieGraphContainerView::removeBackgroundForFlip()
{
    m_backPictureShown = false;
    update();
}

// Drawing

void ZYRPieGraphContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter);
}

// The background covers the whole view, as the opaque paint attribute requires. The header comes
// last, over slices that reach into its band during an animation.
void ZYRPieGraphContainerView::paintFrame(QPainter &painter)
{
    painter.fillRect(rect(), backgroundColor());
    // The floor fades into whatever the background is now.
    m_shaded.setGradientColor(backgroundColor());
    if (m_flipProgress <= 0) {
        paintSlicesAndReflection(painter);
        paintFloor(painter);
    } else {
        paintFaces(painter);
    }
    if (drawsHeader())
        drawHeader(painter);
}

// Draws in one of three ways: moving slices over a kept picture of the resting ones, the ring of
// an empty chart, or all the slices in bands. The result is drawn once as it is and once as the
// reflection.
void ZYRPieGraphContainerView::paintSlicesAndReflection(QPainter &painter)
{
    // One picture of the main layer, drawn once and once more mirrored as its reflection.
    const qreal ratio = devicePixelRatioF();
    // The picture has device pixels: a view of 400 by 300 at a ratio of 2 needs 800 by 600. It is
    // kept between frames and made again when that size changes.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_mainPicture.size() != pixels)
        m_mainPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_mainPicture.setDevicePixelRatio(ratio);
    const auto moving = [this](const ZYRSlice &slice) {
        return std::any_of(m_selectionMoves.begin(), m_selectionMoves.end(), [&slice](const SelectionMove &move) { return move.slice == &slice; });
    };
    // While only selections move, the other slices are drawn once for all their frames.
    const bool selectionOnly = !m_selectionMoves.empty() && m_rotation == 0 && m_layoutStartFrames.empty();
    const bool restingStale = selectionOnly && !m_restingPictureValid;
    if (!selectionOnly)
        m_restingPictureValid = false;
    if (restingStale) {
        if (m_restingPicture.size() != pixels)
            m_restingPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_restingPicture.setDevicePixelRatio(ratio);
        const auto resting = [&moving](const ZYRSlice &slice) { return !moving(slice); };
        // The slices are readied here, on the view's thread, because the painting threads may
        // change nothing in them.
        m_mainLayer.prepareSlices(resting);
        paintInBands(m_restingPicture, wedgeBounds(QTransform()), [this, &resting](QPainter &painter) { m_mainLayer.paintSlices(painter, resting); });
        m_restingPictureValid = true;
    }
    if (selectionOnly) {
        m_mainLayer.prepareSlices(moving);
        onPaintingThread([&] {
            QPainter picture(&m_mainPicture);
            picture.setRenderHint(QPainter::Antialiasing);
            // Source mode overwrites the last frame with the resting slices, transparent pixels
            // included, so the picture needs no clearing first.
            picture.setCompositionMode(QPainter::CompositionMode_Source);
            picture.drawImage(QPointF(0, 0), m_restingPicture);
            picture.setCompositionMode(QPainter::CompositionMode_SourceOver);
            m_mainLayer.paintSlices(picture, moving);
        });
    } else if (m_mainLayer.drawNoDataIndicator()) {
        onPaintingThread([&] {
            m_mainPicture.fill(Qt::transparent);
            QPainter picture(&m_mainPicture);
            picture.setRenderHint(QPainter::Antialiasing);
            m_mainLayer.paint(picture);
        });
    } else {
        const auto every = [](const ZYRSlice &) { return true; };
        m_mainLayer.prepareSlices(every);
        const QPointF center = m_mainLayer.bounds().center();
        // Turns about the middle of the layer, not the centre of the circle. The minus sign makes
        // the swirl's remaining angle counter-clockwise.
        const QTransform turned = QTransform::fromTranslate(center.x(), center.y()).rotate(-m_rotation).translate(-center.x(), -center.y());
        paintInBands(m_mainPicture, wedgeBounds(turned), [this, &every, &turned](QPainter &picture) {
            if (m_rotation != 0)
                picture.setTransform(turned, true);
            m_mainLayer.paintSlices(picture, every);
        });
    }
    painter.drawImage(QRectF(rect()), m_mainPicture);
    m_reflection.paint(painter, m_mainPicture, QRectF(rect()), m_mainLayer.bounds());
}

void ZYRPieGraphContainerView::onPaintingThread(const std::function<void()> &paint)
{
    // Qt's raster engine hands each fill of more than a hundred spans to the global thread
    // pool in pieces and waits for them: a frame of 200 wedges makes thousands of hand-offs,
    // each a wait for a free core on a busy machine. From a thread of that pool each fill is
    // drawn whole. The view waits, so the slices are not touched meanwhile.
    QThreadPool *pool = QThreadPool::globalInstance();
    // Already on a pool thread, the work runs in place instead of waiting for a second thread.
    if (pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    // The closure and the semaphore are captured by reference, which holds because acquire keeps
    // this function from returning until the work is done.
    QSemaphore done;
    // A reserved thread runs it at once, whatever else the pool has queued.
    pool->reserveThread();
    pool->startOnReservedThread([&paint, &done] {
        paint();
        done.release();
    });
    done.acquire();
}

// The control point rectangle is quicker to get than the exact bounds and can only be larger; the
// bands use it to share out work, not to clip.
QList<QRectF> ZYRPieGraphContainerView::wedgeBounds(const QTransform &transform) const
{
    QList<QRectF> bounds;
    bounds.reserve(m_mainLayer.count());
    for (const auto &slice : m_mainLayer.slices())
        bounds.append(transform.mapRect(slice->bezierPath().controlPointRect()));
    return bounds;
}

// Clears the picture and draws it in horizontal bands, returning when all of them are done. The
// paint function may run on several threads at once, so it must not change shared state.
void ZYRPieGraphContainerView::paintInBands(QImage &picture, const QList<QRectF> &wedges, const std::function<void(QPainter &)> &paint)
{
    // Filling 200 wedges is most of a frame, and a fill runs on one core: the picture is
    // cleared and drawn in bands of rows, each on a thread of the pool, every slice cut to
    // its band. The fills' pixels are those of one painter over the whole picture; a
    // one-pixel outline that a band's edge cuts is shaded a few levels apart.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int height = picture.height();
    const qreal ratio = picture.devicePixelRatio();
    // There are at most as many bands as pool threads, and fewer when the picture is too low for
    // MinimumBandRows each, but at least one.
    const int bands = std::clamp(pool->maxThreadCount(), 1, std::max(1, height / MinimumBandRows));
    // A thin wedge's fill is mostly its two edges, some work in every row it crosses: the
    // bands take equal shares of the wedges' rows, wherever the wedges are.
    const auto row = [ratio, height](qreal y) { return y * ratio > 0 ? int(std::min<qreal>(y * ratio, height)) : 0; };
    // Counts changes, not wedges: one covering rows 10 to 19 adds 1 at 10 and takes 1 off at 20,
    // and a running sum gives the number crossing each row. The extra entry serves wedges that end
    // at the picture's height.
    std::vector<qint64> crossing(size_t(height) + 1, 0);
    qint64 total = 0;
    for (const QRectF &wedge : wedges) {
        const int top = row(std::floor(wedge.top())), bottom = row(std::ceil(wedge.bottom()));
        ++crossing[size_t(top)];
        --crossing[size_t(bottom)];
        total += bottom - top;
    }
    std::vector<int> tops{0};
    qint64 below = 0;
    for (int y = 0, across = 0; y < height && int(tops.size()) < bands; ++y) {
        across += int(crossing[size_t(y)]);
        below += across;
        // With a total of 1000 and four bands, cuts follow the rows where the sum reaches 250, 500
        // and 750. No cut is made after the last row, so no band is empty; with a total of 0 there
        // is a single band.
        if (total > 0 && y + 1 < height && below * bands >= total * qint64(tops.size()))
            tops.push_back(y + 1);
    }
    // Taken once, before the threads start, as bits() may detach the image and move its pixels.
    uchar *const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const auto drawBand = [&](int top, int rows) {
        // Wraps the picture's own rows without copying them. The bands do not overlap, so each
        // thread writes to memory of its own.
        QImage band(bits + top * stride, picture.width(), rows, stride, picture.format());
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        QPainter painter(&band);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the drawing up to the band's first row in view units: row 300 at a ratio of 2 is
        // 150.
        painter.translate(0, -top / ratio);
        paint(painter);
    };
    // A caller on a pool thread does not wait for others of that pool; it draws the whole picture
    // itself.
    if (tops.size() == 1 || pool->contains(QThread::currentThread())) {
        onPaintingThread([&] { drawBand(0, height); });
        return;
    }
    // Closes the last band: cuts at 0 and 200 with a height of 600 give the rows 0 to 199 and 200
    // to 599.
    tops.push_back(height);
    QSemaphore done;
    for (size_t band = 0; band + 1 < tops.size(); ++band) {
        const int top = tops[band], bottom = tops[band + 1];
        pool->reserveThread();
        // The band's limits are captured by value because they change with each turn of the loop.
        pool->startOnReservedThread([&drawBand, &done, top, bottom] {
            drawBand(top, bottom - top);
            done.release();
        });
    }
    // Waits for one release from each band, which also keeps the captured locals alive while the
    // threads use them.
    done.acquire(int(tops.size()) - 1);
}

// Fades with the turn: at a progress of 0.25 the floor has three quarters of its opacity.
void ZYRPieGraphContainerView::paintFloor(QPainter &painter)
{
    painter.save();
    painter.setOpacity(painter.opacity() * (1 - m_flipProgress));
    m_shaded.paint(painter, shadedLayerRect());
    painter.restore();
}

// Draws the pie and its reflection on a clear picture of the whole view, and notes in
// m_frontPictureRect where it is not clear. The floor is left out, since paintFaces draws it
// separately while it fades.
QImage ZYRPieGraphContainerView::pictureOfFrontFace()
{
    const qreal ratio = devicePixelRatioF();
    QImage face((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    paintSlicesAndReflection(painter);
    painter.end();
    // Each frame of the turn smooths every pixel it draws in perspective: only where the
    // picture is not clear, with a border for the smoothing, is worth it.
    constexpr int Border = 2;
    // These limits start out inverted; bottom stays at -1 if no pixel is set, which gives an empty
    // rectangle.
    int top = face.height(), bottom = -1, left = face.width(), right = -1;
    for (int y = 0; y < face.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(face.constScanLine(y));
        const auto *end = line + face.width();
        const auto *first = std::find_if(line, end, [](QRgb pixel) { return pixel != 0; });
        if (first == end)
            continue;
        const auto last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), [](QRgb pixel) { return pixel != 0; });
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, int(first - line));
        // The search runs backwards from the row's end: in a row of 100 whose last set pixel is
        // 80, it passes 19 clear ones, and 100 - 19 - 1 = 80.
        right = std::max(right, int(end - line) - int(last - std::make_reverse_iterator(end)) - 1);
    }
    const QRect shown = bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-Border, -Border, Border, Border);
    // The limits are in device pixels, while paintFaces works in view units.
    m_frontPictureRect = QRectF(QPointF(shown.topLeft()) / ratio, QSizeF(shown.size()) / ratio);
    return face;
}

// Paints the turn about the vertical line through the face's middle, clipped to the face so that
// the header stays clear of it. The front shows up to a quarter turn, the back after it.
void ZYRPieGraphContainerView::paintFaces(QPainter &painter)
{
    const QRectF face = faceRect();
    const QPointF center = face.center();
    const qreal angle = 180 * m_flipProgress;
    const auto turned = [&center](qreal degrees) {
        QTransform transform;
        transform.translate(center.x(), center.y());
        transform.rotate(degrees, Qt::YAxis);
        transform.translate(-center.x(), -center.y());
        return transform;
    };
    painter.save();
    painter.setClipRect(face);
    // Each face shows only its front side.
    if (angle < 90) {
        // The pie turns as it stood when the turn began; the floor fades as it turns. The
        // picture is clipped to where its pie lands: the rest of it is clear and changes nothing.
        const QTransform transform = turned(angle);
        if (!m_frontPictureRect.isEmpty()) {
            painter.save();
            // Set before the transform, as the rectangle is already in the view's coordinates. The
            // inner save and restore keep this clip from cutting the floor.
            painter.setClipRect(transform.mapRect(m_frontPictureRect).toAlignedRect().adjusted(-1, -1, 1, 1), Qt::IntersectClip);
            painter.setTransform(transform, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), m_frontPicture);
            painter.restore();
        }
        painter.setTransform(transform, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintFloor(painter);
    } else if (m_backPictureShown && !m_bitmapOfItemsTable.isNull()) {
        // The back is half a turn behind the front: at a progress of 0.75 the angle is 135 and the
        // back stands at -45, ending at 0 and so not mirrored.
        painter.setTransform(turned(angle - 180), true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The content's picture lacks the grey that its window paints, so the grey is laid under
        // it here.
        painter.fillRect(face, ZYRItemsWindow::backgroundColor());
        painter.drawImage(face, m_bitmapOfItemsTable);
    }
    painter.restore();
}
