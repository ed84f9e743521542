#pragma once

#include "foundation/PageSetup.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>

class JUVTemplate;

// The small picture of a template's first page. Rich text is laid out here on the
// template's page; HTML pages need the document renderer, which installs itself as
// the HTML renderer and later hands its picture to JUVTemplate::setThumbnailFromPicture.
class TemplateThumbnail
{
public:
    // Starts rendering; false when it cannot (the template then has no new thumbnail).
    using HtmlRenderer = std::function<bool(const std::shared_ptr<JUVTemplate> &)>;

    // The first page of the RTF laid out on the page set-up.
    static QImage renderRichText(const QByteArray &rtf, const PageSetup &pageSetup);
    // The picture scaled to fit 128 × 128 keeping its proportions, centred in an image of
    // that size; an empty picture gives a blank one.
    static QImage fitted(const QImage &picture);

    static const HtmlRenderer &htmlRenderer();
    // An empty renderer removes it.
    static void setHtmlRenderer(HtmlRenderer renderer);
};
