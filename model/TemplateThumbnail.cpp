#include "model/TemplateThumbnail.h"

namespace {

TemplateThumbnail::HtmlRenderer &renderer()
{
    static TemplateThumbnail::HtmlRenderer installed;
    return installed;
}

} // namespace

const TemplateThumbnail::HtmlRenderer &TemplateThumbnail::htmlRenderer()
{
    return renderer();
}

void TemplateThumbnail::setHtmlRenderer(HtmlRenderer installed)
{
    renderer() = std::move(installed);
}
