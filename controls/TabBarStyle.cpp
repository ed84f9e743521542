/*
 * Makes a tab style from its name; an unknown name gives null, which callers must check.
 */
#include "controls/TabBarStyle.h"

#include "controls/UnifiedGradientTabStyle.h"

std::unique_ptr<TabBarStyle> TabBarStyle::create(const QString &name)
{
    if (name == UnifiedGradientTabStyle::StyleName)
        return std::make_unique<UnifiedGradientTabStyle>();
    return nullptr;
}
