#pragma once

#include "reports/charts/ZYRSlice.h"

#include <QRectF>

#include <functional>

#include <memory>
#include <vector>

class QPainter;

// The main layer of the pie: it holds the slices in their order, knows the pie's centre and
// radius, gives every slice its angles, decides which labels show, and draws the "No Data"
// ring when it holds no slice. Rectangles are in the view's coordinates.
class ZYRGraphMainLayerHelper
{
public:
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &bounds) { m_bounds = bounds; }

    qreal circleRadius() const;
    // The circle touches the bottom of the layer.
    QPointF circleCenter() const;
    // The lower left corner of the square around the circle.
    QPointF sliceSubviewOrigin() const;

    const std::vector<std::unique_ptr<ZYRSlice>> &slices() const { return m_slices; }
    ZYRSlice *sliceAt(int index) const { return m_slices.at(std::size_t(index)).get(); }
    int count() const { return int(m_slices.size()); }
    int indexOf(const ZYRSlice *slice) const;
    void appendSlice(std::unique_ptr<ZYRSlice> slice);
    void insertSlice(int index, std::unique_ptr<ZYRSlice> slice);
    std::unique_ptr<ZYRSlice> takeSlice(int index);
    void removeAllSlices();

    // The sum of what the angles are drawn from.
    double totalShare() const;
    bool drawNoDataIndicator() const { return m_slices.empty(); }

    // Angles in slice order from 3 o'clock counter-clockwise, then the labels: a slice's
    // label hides when the next slice's label (the first after the last) comes within 4
    // points of it and the slice is not selected, and shows above 6 percent.
    void updateSublayers();
    // After a selection change of the slice: its neighbours' labels.
    void checkIfLabelOverlapsNeighbors(ZYRSlice &slice);

    // The slices, a selected one last (it rises over the others), or the "No Data" ring.
    void paint(QPainter &painter) const;
    // Readies the slices that `which` takes for paintSlices (ZYRSlice::prepareToDraw).
    void prepareSlices(const std::function<bool(const ZYRSlice &)> &which) const;
    // Those of the slices that `which` takes, in the same order, as last prepared. Changes
    // nothing: threads may paint parts of one picture at once.
    void paintSlices(QPainter &painter, const std::function<bool(const ZYRSlice &)> &which) const;
    void drawNoDataIndication(QPainter &painter) const;
    static QString noDataString();

private:
    QRectF m_bounds;
    std::vector<std::unique_ptr<ZYRSlice>> m_slices;
};
