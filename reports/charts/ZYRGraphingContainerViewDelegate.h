#pragma once

#include <QObject>
#include <QVariant>

class ZYRGraphingContainerView;

// The data source of a chart. Items are opaque to the chart: an invalid QVariant stands for
// the top level, and the chart hands each item back in later questions about it.
//
// Keys asked of graphContainerViewObjectValueForKey: "value" (a Decimal or a number),
// "label" and "valueLabel" (texts), "fillColor" (a QColor), "fillImage" (a QImage).
// Line items are maps the transactions list shows by the keys of GraphTransactionsModel.
class ZYRGraphingContainerViewDelegate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ZYRGraphingContainerViewDelegate() override;

    virtual int graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *view, const QVariant &item) = 0;
    // An invalid answer is left out.
    virtual QVariant graphContainerViewChildAtIndex(ZYRGraphingContainerView *view, int index, const QVariant &item) = 0;
    virtual QVariant graphContainerViewObjectValueForKey(ZYRGraphingContainerView *view, const QString &key, const QVariant &item) = 0;
    virtual QVariantList graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *view, const QVariant &item) = 0;
};
