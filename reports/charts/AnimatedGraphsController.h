#pragma once

#include "reports/charts/CategoryObject.h"
#include "reports/charts/ZYRGraphingContainerViewDelegate.h"

#include <QPointer>

class ZYRPieGraphContainerView;

// The chart gallery's data source: five fixed categories valued 1 to 5, the odd ones tiled
// with a picture, the fifth with three sub-categories valued 1 to 3, so that drawing,
// opening and the transactions list can be tried without report data.
class AnimatedGraphsController : public ZYRGraphingContainerViewDelegate
{
    Q_OBJECT

public:
    explicit AnimatedGraphsController(QObject *parent = nullptr);
    ~AnimatedGraphsController() override;

    int categoryCount() const { return int(m_values.size()); }
    CategoryObject *categoryAt(int index) const;

    ZYRPieGraphContainerView *graphView() const { return m_graphView; }
    void setGraphView(ZYRPieGraphContainerView *view) { m_graphView = view; }
    // Becomes the chart's data source and has it reload.
    void update();

    // The picture the odd categories are tiled with.
    static QImage fillImage(const QColor &color);

    int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *view, const QVariant &item) override;
    QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *view, int index, const QVariant &item) override;
    QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *view, const QString &key, const QVariant &item) override;
    QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *view, const QVariant &item) override;

private:
    std::vector<std::unique_ptr<CategoryObject>> m_values;
    QPointer<ZYRPieGraphContainerView> m_graphView;
};
