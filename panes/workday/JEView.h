#pragma once

#include "panes/workday/TimelineGeometry.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <optional>
#include <utility>

class Defaults;

// The day timeline: a column of hour rows with each timed job event of the day drawn as
// a box from its start to its end. A click selects a box; dragging its body moves it,
// dragging its top or bottom edge moves its start or end, in quarter hours. The view
// keeps scratch copies of the events it was given and sends nothing itself: the moves
// it settles at mouse-up go out through jobEventMoved().
class JEView : public QWidget
{
    Q_OBJECT

public:
    // The scratch copy of one shown job event.
    struct Item
    {
        QString identifier;
        QString parentIdentifier;
        QString name;
        QString timeText;
        QString startTimeText;
        QString endTimeText;
        TimelineGeometry::Box box;
        bool selected = false;
    };

    // `defaults` holds "StartHour" and "EndHour"; the view writes their first values.
    explicit JEView(Defaults &defaults, QWidget *parent = nullptr);

    // New copies of the events, in order, each selected as its spec is marked. A drag in
    // progress goes on with the new copy of its event, or ends when that is gone.
    void setJobEvents(const QList<JobEventGroupSpecPtr> &events);
    const QList<Item> &jobEvents() const { return m_items; }
    const Item *selectedJobEvent() const;
    void deselectAllJobEvents();
    void selectJobEventWithId(const QString &identifier);

    // The rows of the last layout and their labels.
    QStringList hourLabels() const;
    QStringList hourLabels(int start, int end) const;
    qreal rowHeight() const;
    // Lays the boxes out for the present size and hours (drawing does it when the hours
    // changed).
    void layOutBoxes();
    bool isMoving() const { return m_drag && m_drag->moving; }

    static const QString StartHourKey; // "StartHour"
    static const QString EndHourKey; // "EndHour"

Q_SIGNALS:
    // A press began: the fields show nothing until it hits a box.
    void pressBegan();
    // The press hit this box; `newlySelected` when it was not selected before.
    void jobEventHit(const QString &identifier, bool newlySelected);
    // The press ended its selection; false when it hit no box.
    void pressEnded(bool hit);
    // A drag ended on a new, valid position of the event.
    void jobEventMoved(const QString &identifier, const QString &parentIdentifier, const QDateTime &start, const QDateTime &end);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Drag
    {
        QString identifier;
        TimelineGeometry::Portion portion = TimelineGeometry::Portion::Body;
        QPointF pressPoint;
        qreal lastY = 0;
        TimelineGeometry::Span origin;
        TimelineGeometry::Span current;
        bool moving = false;
    };

    // A box's fill and outline within the view drawn once at its place within whole
    // pixels, kept while the box and the view keep their place and size. No image when
    // the box lies outside the view.
    struct BoxPicture
    {
        QRectF rect;
        qreal ratio = 0;
        QSize view;
        QPoint origin;
        QImage image;
    };
    // The hour rows and labels drawn once over the base colour.
    struct GridPicture
    {
        QSize size;
        qreal ratio = 0;
        QStringList labels;
        QColor base;
        QColor text;
        QFont font;
        QImage image;
    };

    void press(const QPointF &point, int clicks);
    Item *itemWithId(const QString &identifier);
    void readHours(int *start, int *end) const;
    void layOutBoxes(int start, int end);
    void drawGrid(QPainter &painter, const QStringList &labels);
    const QImage &gridPicture(const QStringList &labels, qreal ratio);
    void drawBox(QPainter &painter, const Item &item, qreal pictureRatio);
    const BoxPicture &boxPicture(const Item &item, qreal ratio);
    // What drawing the item touches, its shadow included.
    QRect drawnBounds(const Item &item) const;
    // Asks for a drawing of what changed between two sets of drawn bounds.
    void updateChanged(const QList<QRect> &before);
    QList<QRect> drawnBounds() const;
    void drawSelectedBox(QPainter &painter, const Item &item);
    // The blurred shadow of a selected box of the size, ShadowMargin bigger each way.
    const QImage &selectedShadow(const QSize &size);
    static QString timeText(const QDateTime &date);

    Defaults &m_defaults;
    QList<Item> m_items;
    std::optional<Drag> m_drag;
    // The hours of the last layout.
    std::pair<int, int> m_laidOutHours{-1, -1};
    // The selected box's shadow and the size it was made for.
    QSize m_shadowSize;
    QImage m_shadow;
    QHash<QString, BoxPicture> m_boxPictures;
    GridPicture m_grid;
};
