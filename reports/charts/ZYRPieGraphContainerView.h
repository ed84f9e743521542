#pragma once

#include "foundation/numbers/Decimal.h"
#include "reports/charts/ZYRGraphMainLayerHelper.h"
#include "reports/charts/ZYRGraphReflectionHelper.h"
#include "reports/charts/ZYRGraphingContainerView.h"
#include "reports/charts/ZYRShadedLayerHelper.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class ZYRFloatListWindowController;

// The animated pie chart. It asks its data source for items and makes a slice of each; lays
// them out with an animation; selects a slice by click or arrow key; opens a selected
// slice's children in place, or with Ctrl as a chart of their own, with a back button to
// return; and turns over onto a slice's transactions list on a double click.
//
// Faces, from the back: the back face (the list's picture while turning), the front face
// with the main layer (the slices), the reflection under it and the floor over that; the
// header on top of both. A turn shows the front face's picture from when it began.
class ZYRPieGraphContainerView : public ZYRGraphingContainerView
{
    Q_OBJECT

public:
    enum AnimationType { Swirl = 0, Swipe = 1, NoAnimation = 2 };
    // Charts larger than this swipe on an animated reload, whatever their animation type.
    static constexpr int SwirlLimit = 650;
    static constexpr qreal SelectionGrowth = 7;
    static constexpr int SelectionMs = 200;
    static constexpr int AnimationStartDelayMs = 100;
    static constexpr int RemoveBackgroundDelayMs = 250;

    explicit ZYRPieGraphContainerView(QWidget *parent = nullptr);
    ~ZYRPieGraphContainerView() override;

    void reloadData() override;
    void reloadDataNoAnimation() override;
    // Asks the data source for the top-level items now and shows them.
    void reloadDataByAnimating(bool animate);

    QVariantList dataItems() const { return m_dataItems; }
    // Rebuilds the slices without animation. Values that are no number or negative make no
    // slice; items worth nothing together leave the chart empty.
    void setDataItems(const QVariantList &items);
    void setDataItems(const QVariantList &items, AnimationType type);
    // How the header writes a total or a slice's value: money unless told otherwise (a pie
    // of seconds writes hours and minutes).
    using ValueText = std::function<QString(const Decimal &)>;
    void setValueText(ValueText text) { m_valueText = std::move(text); }
    QString valueText(const Decimal &value) const;
    AnimationType animationType() const { return m_animationType; }
    void setAnimationType(AnimationType type) { m_animationType = type; }
    void performSwirlAnimation();
    void performSwipeAnimation();
    void performNoAnimation();

    const ZYRGraphMainLayerHelper &mainLayer() const { return m_mainLayer; }
    int sliceCount() const { return m_mainLayer.count(); }
    ZYRSlice *sliceAt(int index) const { return m_mainLayer.sliceAt(index); }
    // The last clicked slice without children, which a turn shows; forgotten when the slices
    // are rebuilt.
    ZYRSlice *selectedSlice() const { return m_selectedSlice; }
    int selectedIndex() const;

    bool canGoBack() const { return !m_viewedDataSets.isEmpty(); }
    void goBack();
    void backButtonPressed();
    QToolButton *backButton() const { return m_backButton; }

    void moveLeft();
    void moveRight();

    // Turns the chart over onto the selected slice's transactions list, or back.
    void doFlip();
    bool mainLayerFlipped() const { return m_mainLayerFlipped; }
    bool isAnimating() const;
    ZYRFloatListWindowController *listItemsWindowController() const { return m_listItemsWindowController.get(); }
    QString previousTitle() const { return m_previousTitle; }
    QString previousSubtitle() const { return m_previousSubtitle; }

    // Where the faces, the main layer, the reflection and the floor lie in the view.
    QRectF faceRect() const;
    QRectF mainLayerRect() const;
    QRectF reflectionLayerRect() const;
    QRectF shadedLayerRect() const;

    // Draws a whole frame, as the screen would show it now.
    void paintFrame(QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void respondToMouseDown(QMouseEvent *event, bool doubleClick);
    QVariantList childrenOfItem(const QVariant &item);
    void openSliceInPlace(int index, const QVariantList &children);
    void setSliceSelected(ZYRSlice *slice, bool selected);
    void deselectAllExcept(const ZYRSlice *kept);
    void startLayoutAnimation(bool swirl);
    void continueAnimation();
    void stepLayout(qreal progress);
    void stepSelection(qreal progress);
    void finishSelection();
    void stopAnimations();
    void showDetailsView();
    void removeDetailsView();
    void removeBackgroundForFlip();
    QImage pictureOfDetails();
    void updateBackButton();
    void placeLayers();
    void paintSlicesAndReflection(QPainter &painter);
    // Runs the painting of a picture of the view's own on a thread of the global pool and
    // waits for it.
    static void onPaintingThread(const std::function<void()> &paint);
    // Where each slice's wedge lies, as the transform draws it.
    QList<QRectF> wedgeBounds(const QTransform &transform) const;
    // Clears the picture and runs `paint` on it in bands of rows on threads of the pool at
    // once, each painter cut to its band, the wedges' rows shared evenly; waits for them.
    static void paintInBands(QImage &picture, const QList<QRectF> &wedges, const std::function<void(QPainter &)> &paint);
    // No more bands than one for so many rows of the picture; a band may be thinner where
    // many wedges cross its rows.
    static constexpr int MinimumBandRows = 64;
    void paintFloor(QPainter &painter);
    // The pie and its reflection as they stand; m_frontPictureRect becomes where the picture
    // is not clear.
    QImage pictureOfFrontFace();
    void paintFaces(QPainter &painter);

    ZYRGraphMainLayerHelper m_mainLayer;
    ZYRGraphReflectionHelper m_reflection;
    ZYRShadedLayerHelper m_shaded;
    QVariantList m_dataItems;
    QList<QVariantList> m_viewedDataSets;
    AnimationType m_animationType = Swirl;
    ValueText m_valueText;
    ZYRSlice *m_selectedSlice = nullptr;

    bool m_pendingReload = false;
    bool m_pendingAnimate = false;
    QTimer m_reloadTimer;

    QVariantAnimation m_layoutAnimation;
    QTimer m_continueTimer;
    std::vector<QRectF> m_layoutStartFrames;
    bool m_swirling = false;
    qreal m_rotation = 0;

    struct SelectionMove
    {
        ZYRSlice *slice;
        QRectF from;
        QRectF to;
    };
    QVariantAnimation m_selectionAnimation;
    std::vector<SelectionMove> m_selectionMoves;

    std::unique_ptr<ZYRFloatListWindowController> m_listItemsWindowController;
    bool m_mainLayerFlipped = false;
    QVariantAnimation m_flipAnimation;
    qreal m_flipProgress = 0;
    bool m_backPictureShown = false;
    QImage m_bitmapOfItemsTable;
    QPointer<QWidget> m_detailsView;
    QTimer m_showDetailsTimer;
    QTimer m_removeBackgroundTimer;
    QString m_previousTitle;
    QString m_previousSubtitle;
    QToolButton *m_backButton = nullptr;

    QImage m_mainPicture;
    // The slices that stay put while selections move.
    QImage m_restingPicture;
    bool m_restingPictureValid = false;
    // The pie and its reflection as they stood when the last turn began.
    QImage m_frontPicture;
    QRectF m_frontPictureRect;
};
