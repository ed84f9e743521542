#pragma once

#include <functional>
#include <memory>

class JUVTemplate;

// Who makes the thumbnails of HTML templates. Rich text is laid out by the installed
// picture hooks; HTML pages need the document renderer, which installs itself here and
// later hands its picture to JUVTemplate::setThumbnailFromPicture.
class TemplateThumbnail
{
public:
    // Starts rendering; false when it cannot (the template then has no new thumbnail).
    using HtmlRenderer = std::function<bool(const std::shared_ptr<JUVTemplate> &)>;

    static const HtmlRenderer &htmlRenderer();
    // An empty renderer removes it.
    static void setHtmlRenderer(HtmlRenderer renderer);
};
