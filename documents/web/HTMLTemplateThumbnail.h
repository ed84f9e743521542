#pragma once

#include "model/templates/TemplateThumbnail.h"

// The thumbnails of HTML templates: page 1 of the template printed in the page host,
// its files from its own folder alone, rendered by Qt PDF. Done before renderHtml()
// returns; main thread only.
class HTMLTemplateThumbnail : public TemplateThumbnail
{
public:
    bool rendersHtml() const override { return true; }
    bool renderHtml(const std::shared_ptr<JUVTemplate> &documentTemplate) const override;
};
