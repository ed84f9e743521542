/*
 * Builds a style from its exact, case-sensitive name; a further style needs its own branch.
 */
#include "controls/tabs/TabBarStyle.h"

#include "controls/tabs/UnifiedGradientTabStyle.h"

std::unique_ptr<TabBarStyle> TabBarStyle::create(const QString &name)
{
    if (name == UnifiedGradientTabStyle::StyleName)
        return std::make_unique<UnifiedGradientTabStyle>();
    return nullptr;
}
