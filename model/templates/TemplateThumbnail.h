#pragma once

#include "foundation/Hook.h"

#include <memory>

class JUVTemplate;

// Who makes the thumbnails of HTML templates. Rich text is laid out by the installed
// picture hooks; HTML pages need the document renderer, which installs its own hooks
// here and later hands its picture to JUVTemplate::setThumbnailFromPicture. Headless,
// there is no renderer.
class TemplateThumbnail : public Hook<TemplateThumbnail>
{
public:
    virtual ~TemplateThumbnail() = default;

    virtual bool rendersHtml() const { return false; }
    // Starts rendering; false when it cannot (the template then has no new thumbnail).
    virtual bool renderHtml(const std::shared_ptr<JUVTemplate> &) const { return false; }
};
