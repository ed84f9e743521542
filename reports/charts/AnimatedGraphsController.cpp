/*
 * Builds a small fixed tree of categories in the constructor and serves it to a pie chart through
 * the delegate calls. Items travel as QVariants holding bare CategoryObject pointers; an invalid
 * QVariant stands for the root when children are counted or fetched. The tree stays owned here, so
 * a pointer handed out must not be used after this controller is gone. Call setGraphView before
 * update, which does nothing without a view.
 */
#include "reports/charts/AnimatedGraphsController.h"

#include "foundation/numbers/Decimal.h"
#include "reports/charts/ZYRPieGraphContainerView.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace {
const QString kLabel = QStringLiteral("label");
// CategoryObject spells this key out itself when it sums, so a change here alone would leave the
// totals at zero.
const QString kValue = QStringLiteral("value");
const QString kFillColor = QStringLiteral("fillColor");
const QString kFillImage = QStringLiteral("fillImage");
const QString kTransactions = QStringLiteral("transactions");

void fillCategory(CategoryObject &category, int number, bool withImage)
{
    // Hue grows by 0.04 per number: 1 gives 0.04 and 5 gives 0.20, so neighbours differ in colour.
    const QColor color = QColor::fromHsvF(float(number) * 0.04f, 1.0f, 0.9f, 1.0f).toRgb();
    category.setValue(QStringLiteral("test %1").arg(number), kLabel);
    category.setValue(number, kValue);
    category.setValue(color, kFillColor);
    if (withImage)
        category.setValue(AnimatedGraphsController::fillImage(color), kFillImage);
}

CategoryObject *categoryOf(const QVariant &item)
{
    return item.value<CategoryObject *>();
}
} // namespace

AnimatedGraphsController::AnimatedGraphsController(QObject *parent)
    : ZYRGraphingContainerViewDelegate(parent)
{
    for (int i = 1; i <= 5; ++i) {
        auto category = std::make_unique<CategoryObject>();
        fillCategory(*category, i, i % 2 == 1);
        category->setValue(QVariantList(), kTransactions);
        // The fifth category keeps its own 5 beside children of 1, 2 and 3, so it reads back as
        // 11.
        if (i == 5) {
            for (int j = 1; j <= 3; ++j)
                fillCategory(*category->addChild(), j, false);
        }
        m_values.push_back(std::move(category));
    }
}

AnimatedGraphsController::~AnimatedGraphsController() = default;

CategoryObject *AnimatedGraphsController::categoryAt(int index) const
{
    return index >= 0 && index < categoryCount() ? m_values[std::size_t(index)].get() : nullptr;
}

void AnimatedGraphsController::update()
{
    if (!m_graphView)
        return;
    m_graphView->setDelegate(this);
    m_graphView->reloadData();
}

QImage AnimatedGraphsController::fillImage(const QColor &color)
{
    // Diagonal stripes of the colour over white.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 6));
    // The three lines lie where x + y is 24, 0 and 48. That spacing equals the side of the
    // picture, so the stripes run on unbroken from tile to tile.
    painter.drawLine(-6, 30, 30, -6);
    painter.drawLine(-18, 18, 18, -18);
    painter.drawLine(6, 42, 42, 6);
    return image;
}

int AnimatedGraphsController::graphContainerViewNumberOfChildrenOfItem(ZYRGraphingContainerView *, const QVariant &item)
{
    // Must come before the pointer is taken out: the root carries none and would otherwise count
    // as a category without children.
    if (!item.isValid())
        return categoryCount();
    const CategoryObject *category = categoryOf(item);
    return category ? category->childCount() : 0;
}

QVariant AnimatedGraphsController::graphContainerViewChildAtIndex(ZYRGraphingContainerView *, int index, const QVariant &item)
{
    // Stays null for an index out of range or an item holding no category, and the caller then
    // gets an invalid QVariant.
    CategoryObject *child = nullptr;
    if (!item.isValid())
        child = categoryAt(index);
    else if (const CategoryObject *category = categoryOf(item))
        child = category->childAt(index);
    return child ? QVariant::fromValue(child) : QVariant();
}

QVariant AnimatedGraphsController::graphContainerViewObjectValueForKey(ZYRGraphingContainerView *, const QString &key, const QVariant &item)
{
    const CategoryObject *category = categoryOf(item);
    return category ? category->valueForKey(key) : QVariant();
}

QVariantList AnimatedGraphsController::graphContainerViewIndividualItemsForItem(ZYRGraphingContainerView *, const QVariant &item)
{
    const CategoryObject *category = categoryOf(item);
    // Sub-categories never get this key; the missing value converts to an empty list.
    return category ? category->valueForKey(kTransactions).toList() : QVariantList();
}
