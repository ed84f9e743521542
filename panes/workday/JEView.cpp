/*
 * Draws one day's job events as boxes over an hour grid and lets the user select, move and resize
 * them with the mouse. setJobEvents copies the events into m_items, layOutBoxes gives each item
 * its rectangle, and paintEvent draws the grid, the plain boxes and last the selected one. A press
 * selects a box and starts a drag, moves change only the view's own copy, and the release sends
 * the new times as a signal. Receivers of the signals may call setJobEvents, which rebuilds
 * m_items, so state that outlives a signal is kept by identifier and not by pointer. Grid, boxes
 * and shadow are kept as images to make repainting cheap.
 */
#include "panes/workday/JEView.h"

#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"
#include "controls/drawing/ZYRShadow.h"
#include "controls/shared/StopEditing.h"
#include "foundation/settings/Defaults.h"
#include "shell/preferences/Preferences.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

using namespace Qt::StringLiterals;
namespace TG = TimelineGeometry;

const QString JEView::StartHourKey = u"StartHour"_s;
const QString JEView::EndHourKey = u"EndHour"_s;

namespace {

constexpr qreal BoxRadius = 8;
// Partly transparent, so the grid lines show through a box.
const QColor BoxFill = QColor::fromRgbF(0.53f, 0.72f, 0.94f, 0.7f);
const QColor BoxStroke = QColor::fromRgbF(0, 0.31f, 0.82f);
const QColor SelectedTop = QColor::fromRgbF(0.11f, 0.45f, 0.88f);
const QColor SelectedBottom = QColor::fromRgbF(0.35f, 0.63f, 0.93f);
// Under the selected box: dark grey, blurred by 6, 5 below.
const ShadowStyle SelectedShadow{QColor(Qt::darkGray), 6, QPointF(0, 5)};
// Room around a cached shadow for its blur and offset.
constexpr int ShadowMargin = 16;

QFont fontOfSize(const QFont &base, int points)
{
    QFont font = base;
    font.setPointSize(points);
    return font;
}

} // namespace

JEView::JEView(Defaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(u"JEView"_s);
    // Qt no longer clears the background before painting, so paintEvent must cover the whole view;
    // the base colour under the grid does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(160, 280);
    // Without a stored end the first values are written; the end then counts from 4 pm
    // like any stored end, so the rows stay the same from the first drawing on.
    if (!m_defaults.objectForKey(EndHourKey).isValid()) {
        // The end alone decides: when it is missing, both hours are written, also over a start
        // that was stored.
        m_defaults.setValue(EndHourKey, TG::DefaultEndHour);
        m_defaults.setValue(StartHourKey, TG::DefaultStartHour);
    }
}

QString JEView::timeText(const QDateTime &date)
{
    return QLocale().toString(date.time(), QLocale::ShortFormat);
}

void JEView::setJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    // Pointers to items from before this call are invalid from here on.
    m_items.clear();
    m_items.reserve(events.size());
    for (const JobEventGroupSpecPtr &event : events) {
        Item item;
        item.identifier = event->uniqueIdentifier();
        // An event without a parent gets an empty parent identifier, which jobEventMoved later
        // passes on as it is.
        const JobEventGroupSpecPtr parent = event->parent();
        item.parentIdentifier = parent ? parent->uniqueIdentifier() : QString();
        item.name = event->jobEventName();
        item.timeText = event->jobEventTime();
        item.box.start = event->jobEventStartDate();
        item.box.end = event->jobEventEndDate();
        item.startTimeText = timeText(item.box.start);
        item.endTimeText = timeText(item.box.end);
        item.selected = event->isSelected();
        m_items.append(item);
    }
    if (m_drag) {
        // The drag goes on with the new copy of its event, where the drag has put it.
        if (Item *dragged = itemWithId(m_drag->identifier)) {
            // Before the drag threshold is passed nothing has been moved, so the new copy's own
            // times stand.
            if (m_drag->moving) {
                dragged->box.start = m_drag->current.start;
                dragged->box.end = m_drag->current.end;
            }
        } else {
            m_drag.reset();
        }
    }
    // Drops the pictures of events no longer shown, so the cache does not grow from day to day.
    m_boxPictures.removeIf([this](auto entry) { return !itemWithId(entry.key()); });
    // The items are new and have no rectangles yet, so this must come before the repaint.
    layOutBoxes();
    update();
}

const JEView::Item *JEView::selectedJobEvent() const
{
    // The first selected item, or null. The pointer lasts only until setJobEvents rebuilds the
    // list.
    for (const Item &item : m_items) {
        if (item.selected)
            return &item;
    }
    return nullptr;
}

void JEView::deselectAllJobEvents()
{
    // Changes only the flags; the caller asks for the repaint, as press does at its end.
    for (Item &item : m_items)
        item.selected = false;
}

void JEView::selectJobEventWithId(const QString &identifier)
{
    // Leaves other selected items as they are, so callers deselect first to keep a single
    // selection. An unknown identifier selects nothing.
    if (Item *item = itemWithId(identifier))
        item->selected = true;
}

JEView::Item *JEView::itemWithId(const QString &identifier)
{
    for (Item &item : m_items) {
        if (item.identifier == identifier)
            return &item;
    }
    return nullptr;
}

void JEView::readHours(int *start, int *end) const
{
    *start = int(std::clamp<qint64>(m_defaults.integerForKey(StartHourKey), 0, 23));
    // A later end would draw the next morning's hours.
    *end = int(std::clamp<qint64>(m_defaults.integerForKey(EndHourKey), 0, Preferences::LatestEndHour));
}

QStringList JEView::hourLabels() const
{
    // Reads the stored hours anew at each call, so no copy of them has to be kept up to date.
    int start = 0, end = 0;
    readHours(&start, &end);
    return hourLabels(start, end);
}

QStringList JEView::hourLabels(int start, int end) const
{
    // The events shown are of one day, whose midnight labels the rows on a day the clocks
    // change.
    const QDateTime midnight = m_items.isEmpty() ? QDateTime() : TG::dayStart(m_items.first().box.start);
    return TG::hourLabels(start, end, TG::usesTwentyFourHourClock(QLocale()), midnight);
}

qreal JEView::rowHeight() const
{
    int start = 0, end = 0;
    readHours(&start, &end);
    return TG::rowHeight(size(), TG::labelCount(start, end));
}

void JEView::layOutBoxes()
{
    // For callers that have not read the hours; paintEvent and mouseMoveEvent pass the pair they
    // already hold, so one pass works with one set of hours.
    int start = 0, end = 0;
    readHours(&start, &end);
    layOutBoxes(start, end);
}

void JEView::layOutBoxes(int start, int end)
{
    // TG::layOut works on a plain list of boxes, so they are copied out and the rectangles copied
    // back by position. That needs the list to keep the order of m_items.
    QList<TG::Box> boxes;
    boxes.reserve(m_items.size());
    for (const Item &item : std::as_const(m_items))
        boxes.append(item.box);
    TG::layOut(boxes, size(), start, TG::labelCount(start, end));
    for (qsizetype i = 0; i < boxes.size(); ++i)
        m_items[i].box.rect = boxes.at(i).rect;
    // paintEvent compares this pair with the stored hours to notice that the boxes were laid out
    // for other ones.
    m_laidOutHours = {start, end};
}

void JEView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rectangles depend on the view's size, for boxes as much as for the height of a row.
    layOutBoxes();
}

// --- Drawing ---

void JEView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    int start = 0, end = 0;
    readHours(&start, &end);
    const QStringList labels = hourLabels(start, end);
    // Kept pictures land exactly only where whole points fall on whole pixels.
    const QTransform device = painter.deviceTransform();
    // The pictures are used when the painter only scales by a whole number, equally both ways, and
    // shifts by whole pixels. At a ratio of 2 they are; at 1.5, or when rotated, everything is
    // drawn directly.
    const qreal ratio = device.m11();
    const bool exact = device.type() <= QTransform::TxScale && ratio >= 1 && ratio == device.m22() && ratio == std::round(ratio)
        && device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    if (exact) {
        painter.drawImage(QPoint(0, 0), gridPicture(labels, ratio));
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        drawGrid(painter, labels);
    }
    // The preferences change the hours without telling the view.
    if (m_laidOutHours != std::pair{start, end})
        layOutBoxes(start, end);
    // Switched on only after the grid, so its lines are drawn without smoothing here, as they are
    // in gridPicture.
    painter.setRenderHint(QPainter::Antialiasing);
    const Item *selected = nullptr;
    for (const Item &item : std::as_const(m_items)) {
        // Held back and drawn after the loop, so the selected box and its shadow lie over its
        // neighbours.
        if (item.selected)
            selected = &item;
        else if (event->region().intersects(drawnBounds(item)))
            drawBox(painter, item, exact ? ratio : 0);
    }
    // Drawn at every paint, with no test against the region; the painter clips what lies outside.
    if (selected)
        drawSelectedBox(painter, *selected);
}

const QImage &JEView::gridPicture(const QStringList &labels, qreal ratio)
{
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    // Every input of the picture is compared here. Anything new that drawGrid comes to depend on
    // must be added to this test and to GridPicture, or an old picture stays on screen.
    if (!m_grid.image.isNull() && m_grid.size == size() && m_grid.ratio == ratio && m_grid.labels == labels && m_grid.base == base && m_grid.text == text
        && m_grid.font == font())
        return m_grid.image;
    // Opaque like the window, so that its labels are drawn as they are there.
    QImage image(size() * ratio, base.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds random pixels, and a partly transparent base colour would blend with
    // them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(rect(), base);
    drawGrid(painter, labels);
    painter.end();
    m_grid = GridPicture{size(), ratio, labels, base, text, font(), image};
    return m_grid.image;
}

void JEView::drawGrid(QPainter &painter, const QStringList &labels)
{
    // The boxes are placed by rows of TG::labelCount, so the number of labels must agree with it
    // for the lines to meet the boxes.
    const qreal row = TG::rowHeight(size(), int(labels.size()));
    QColor grid = QColor::fromRgbF(0.784f, 0.784f, 0.784f, 0.8f);
    // A dark base colour gets darker grey lines, so the grid stays faint there too.
    if (palette().color(QPalette::Base).lightnessF() < 0.5)
        grid = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.8f);
    painter.setPen(QPen(grid, 0.5));
    painter.setFont(fontOfSize(font(), 8));
    QColor label = palette().color(QPalette::Text);
    label.setAlphaF(0.55f);
    const qreal right = width();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const qreal y = i * row;
        // Set again in every round, because drawing a label leaves the label's colour in the
        // painter.
        painter.setPen(QPen(grid, 0.5));
        painter.drawLine(QPointF(TG::GridLeft, y), QPointF(right, y));
        // The first label would sit above the view.
        if (i > 0) {
            painter.setPen(label);
            // Ten high and centred on the line: a line at 40 has its label between 35 and 45.
            // TextDontClip keeps glyphs whole that are larger than this.
            painter.drawText(QRectF(1, y - 5, TG::GridLeft - 1, 10), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, labels.at(i));
        }
    }
    painter.setPen(QPen(grid, 0.5));
    painter.drawLine(QPointF(TG::GridLeft, 0), QPointF(TG::GridLeft, height()));
    // Half a point inside the edge, since a line at the full height or width would fall partly
    // outside the view.
    painter.drawLine(QPointF(TG::GridLeft, height() - 0.5), QPointF(right - 0.5, height() - 0.5));
    painter.drawLine(QPointF(right - 0.5, height()), QPointF(right - 0.5, 0));
}

QRect JEView::drawnBounds(const Item &item) const
{
    // The outline reaches half its width out and its smoothing a pixel more; a selected
    // box's shadow reaches further.
    const int margin = item.selected ? ShadowMargin + 1 : 2;
    // The outline is 1.5 wide, so it reaches 0.75 out and with the smoothing 1.75, hence 2. A
    // selected box gets 17: the 16 of the shadow picture and one for rounding.
    return item.box.rect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

QList<QRect> JEView::drawnBounds() const
{
    QList<QRect> bounds;
    // In the order of m_items, since updateChanged pairs old and new bounds by position.
    bounds.reserve(m_items.size());
    for (const Item &item : m_items)
        bounds.append(drawnBounds(item));
    return bounds;
}

void JEView::updateChanged(const QList<QRect> &before)
{
    QRect changed;
    // Both lists must describe the same items, so setJobEvents may not run between taking the
    // bounds and this call.
    for (qsizetype i = 0; i < m_items.size() && i < before.size(); ++i) {
        const QRect now = drawnBounds(m_items.at(i));
        if (now != before.at(i))
            changed |= now | before.at(i);
    }
    if (!changed.isEmpty())
        update(changed);
}

const JEView::BoxPicture &JEView::boxPicture(const Item &item, qreal ratio)
{
    // Holds the shape only. drawBox writes the name and time over it at each paint, so a renamed
    // event needs no new picture. The reference is for immediate use: adding another picture to
    // the hash may move the entry.
    BoxPicture &picture = m_boxPictures[item.identifier];
    // The view's size counts as well, because the picture is cut off at the view's edges.
    if (picture.ratio == ratio && picture.rect == item.box.rect && picture.view == size())
        return picture;
    // Only the part within the view: a box from before the first shown hour or into
    // another day reaches far outside it.
    const QRect bounds = drawnBounds(item) & rect();
    if (bounds.isEmpty()) {
        // A box wholly outside is remembered with a null image, which drawBox skips, so the next
        // paint does not work it out again.
        picture = BoxPicture{item.box.rect, ratio, size(), bounds.topLeft(), QImage()};
        return picture;
    }
    QImage image(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole points over, so the box keeps its place within the pixels.
    painter.translate(-bounds.topLeft());
    const QPainterPath path = RoundRect::bezierPathWithRoundedRect(item.box.rect, BoxRadius);
    painter.fillPath(path, BoxFill);
    painter.strokePath(path, QPen(BoxStroke, 1.5));
    painter.end();
    picture = BoxPicture{item.box.rect, ratio, size(), bounds.topLeft(), image};
    return picture;
}

void JEView::drawBox(QPainter &painter, const Item &item, qreal pictureRatio)
{
    const QRectF box = item.box.rect;
    // A ratio above 0 takes the kept picture, 0 draws the same shape directly. A change to the
    // colours or the outline must be made here and in boxPicture, or the look depends on the
    // screen's scale.
    if (pictureRatio > 0) {
        const BoxPicture &picture = boxPicture(item, pictureRatio);
        if (!picture.image.isNull())
            painter.drawImage(picture.origin, picture.image);
    } else {
        const QPainterPath path = RoundRect::bezierPathWithRoundedRect(box, BoxRadius);
        painter.fillPath(path, BoxFill);
        painter.strokePath(path, QPen(BoxStroke, 1.5));
    }
    painter.setFont(fontOfSize(font(), 10));
    painter.setPen(BoxStroke);
    // One line of text, 12 high and 3 in from either side; the time goes on a second line, 12
    // lower, in boxes tall enough.
    const QRectF text(box.x() + 3, box.y(), box.width() - 6, 12);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item.name);
    if (box.height() > TG::TimesShownAbove)
        painter.drawText(text.translated(0, 12), Qt::AlignLeft | Qt::AlignVCenter, item.timeText);
}

void JEView::drawSelectedBox(QPainter &painter, const Item &item)
{
    const QRectF box = item.box.rect;
    const QPainterPath path = RoundRect::bezierPathWithRoundedRect(box, BoxRadius);
    // The picture has a margin of 16 on every side, so starting it 16 up and left puts the
    // shadow's shape exactly at the box.
    painter.drawImage(box.topLeft() - QPointF(ShadowMargin, ShadowMargin), selectedShadow(box.size().toSize()));
    // A moving box is lighter and flat, so what lies under it shows through.
    painter.fillPath(path, isMoving() ? QColor::fromRgbF(0.11f, 0.45f, 0.88f, 0.65f) : SelectedBottom);
    // The gradient leaves out 5 at the top and at the bottom: a box 40 high gets 30 of it. At 10
    // or less nothing would be left to fill.
    if (!isMoving() && box.height() > 10) {
        painter.save();
        // The gradient spans the full width and starts 5 down, inside the corners of radius 8, so
        // without the clip it would stick out of them.
        painter.setClipPath(path);
        Drawing::fillVerticalGradient(painter, QRectF(box.x(), box.y() + 5, box.width(), box.height() - 10), SelectedTop, SelectedBottom);
        painter.restore();
    }
    // A strip in the outline's colour across the top, drawn over the gradient and under the name.
    painter.fillPath(RoundRect::bezierPathWithRoundedRect(QRectF(box.x(), box.y(), box.width(), TG::MinimumBoxHeight), BoxRadius), BoxStroke);
    painter.setFont(fontOfSize(font(), 10));
    painter.setPen(Qt::white);
    const QRectF text(box.x() + 3, box.y(), box.width() - 6, 12);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item.name);
    if (box.height() > TG::TimesShownAbove) {
        painter.drawText(text.translated(0, 12), Qt::AlignLeft | Qt::AlignVCenter, item.startTimeText);
        painter.drawText(QRectF(box.x() + 3, box.bottom() - 12, box.width() - 6, 12), Qt::AlignLeft | Qt::AlignVCenter, item.endTimeText);
    }
    // Last, so that neither strip nor gradient covers the inner half of the outline.
    painter.strokePath(path, QPen(BoxStroke, 1.5));
}

const QImage &JEView::selectedShadow(const QSize &size)
{
    // Blurred once per size: a blur at every frame of a drag costs more than the frame may.
    // One box is selected at a time, so only its size is kept.
    if (!m_shadow.isNull() && m_shadowSize == size)
        return m_shadow;
    QImage shadow(size + QSize(2 * ShadowMargin, 2 * ShadowMargin), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.translate(ShadowMargin, ShadowMargin);
    drawShadow(painter, RoundRect::bezierPathWithRoundedRect(QRectF(QPointF(), size), BoxRadius), SelectedShadow);
    painter.end();
    m_shadowSize = size;
    m_shadow = shadow;
    return m_shadow;
}

// --- Selection and dragging ---

void JEView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    press(event->position(), 1);
}

void JEView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt reports the second press of a double click here and not as a press. The first click has
    // selected the box by then, and this unselects it.
    press(event->position(), 2);
}

void JEView::press(const QPointF &point, int clicks)
{
    setFocus(Qt::MouseFocusReason);
    StopEditing::post(this);
    // A drag left from an earlier press must not continue with this one.
    m_drag.reset();
    // What is needed of the old selection is read before pressBegan, as its receivers may replace
    // the items.
    const Item *before = selectedJobEvent();
    const QString wasSelected = before ? before->identifier : QString();
    const bool hitSelected = before && before->box.rect.contains(point);
    Q_EMIT pressBegan();
    QString hit;
    TG::Portion portion = TG::Portion::Body;
    if (clicks != 1) {
        // Any other click only leaves the fields and the boxes unselected.
        deselectAllJobEvents();
    } else if (hitSelected) {
        hit = wasSelected;
        if (const Item *item = itemWithId(hit))
            portion = TG::portionAt(item->box.rect, point, true);
        // The flag tells whether the press changed the selection: false here, true for a newly hit
        // box.
        Q_EMIT jobEventHit(hit, false);
    } else {
        deselectAllJobEvents();
        // Where several boxes contain the point, the first in the list is taken.
        for (Item &item : m_items) {
            if (item.box.rect.contains(point)) {
                item.selected = true;
                hit = item.identifier;
                portion = TG::portionAt(item.box.rect, point, false);
                break;
            }
        }
        // Selecting its row in the job event list gives the view new copies.
        if (!hit.isEmpty())
            Q_EMIT jobEventHit(hit, true);
    }
    if (!hit.isEmpty()) {
        // Selects again by identifier, since the receivers of jobEventHit may have supplied new
        // items with other flags. If the event is no longer among them, no drag starts.
        deselectAllJobEvents();
        selectJobEventWithId(hit);
        if (const Item *item = itemWithId(hit)) {
            const TG::Span span{item->box.start, item->box.end};
            // Both spans begin as the event's present times: one stays as the origin, the other
            // follows the mouse. The drag counts as moving only beyond the threshold.
            m_drag = Drag{hit, portion, point, point.y(), span, span, false};
        }
    }
    Q_EMIT pressEnded(!hit.isEmpty());
    update();
}

void JEView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag || !(event->buttons() & Qt::LeftButton))
        return;
    Drag &drag = *m_drag;
    const QPointF p = event->position();
    if (!drag.moving) {
        // Either direction alone is enough to start. Once started, the drag stays on even when the
        // mouse returns to the pressed point.
        if (std::abs(p.x() - drag.pressPoint.x()) < TG::DragThreshold && std::abs(p.y() - drag.pressPoint.y()) < TG::DragThreshold)
            return;
        drag.moving = true;
        // A moving box is drawn lighter.
        if (const Item *item = itemWithId(drag.identifier))
            update(drawnBounds(*item));
    }
    int start = 0, end = 0;
    readHours(&start, &end);
    const qreal row = TG::rowHeight(size(), TG::labelCount(start, end));
    // The whole way from the press is snapped, not each small step, so rounding does not add up
    // and slow movements are not lost.
    const qreal y = drag.pressPoint.y() + TG::snappedTravel(p.y() - drag.pressPoint.y(), row);
    // Most mouse moves stay within one snapping step and end here, before any layout or repaint.
    if (y == drag.lastY)
        return;
    const qreal dy = y - drag.lastY;
    drag.lastY = y;
    // A step that breaks the rules leaves the box where it last was valid.
    const std::optional<TG::Span> next = TG::moved(drag.current, dy, row, drag.portion);
    if (!next)
        return;
    drag.current = *next;
    // Taken before the times and the layout change, since updateChanged needs the places the boxes
    // are leaving.
    const QList<QRect> before = drawnBounds();
    if (Item *item = itemWithId(drag.identifier)) {
        item->box.start = next->start;
        item->box.end = next->end;
        item->startTimeText = timeText(next->start);
        item->endTimeText = timeText(next->end);
    }
    // All boxes are laid out again, because the moved one can change the width of others.
    layOutBoxes(start, end);
    // Only the boxes that moved or changed width are drawn again, and the dragged one
    // for its times.
    updateChanged(before);
    if (const Item *item = itemWithId(drag.identifier))
        update(drawnBounds(*item));
}

void JEView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_drag)
        return;
    // Copied and cleared before the signal: if its receivers call setJobEvents, that must not put
    // the ended drag's position onto the new copies.
    const Drag drag = *m_drag;
    m_drag.reset();
    // Needed even when nothing is sent, because a box that was moving goes back from its light
    // look to the full one.
    update();
    // Only a drag that reached a new position sends it, and it is always a valid one.
    if (!drag.moving || drag.current == drag.origin)
        return;
    const Item *item = itemWithId(drag.identifier);
    Q_EMIT jobEventMoved(drag.identifier, item ? item->parentIdentifier : QString(), drag.current.start, drag.current.end);
}
