/*
 * Gives the chart's data source interface its out-of-line destructor.
 */
#include "reports/charts/ZYRGraphingContainerViewDelegate.h"

ZYRGraphingContainerViewDelegate::~ZYRGraphingContainerViewDelegate() = default;
