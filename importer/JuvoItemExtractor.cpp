#include "JuvoItemExtractor.h"

#include "JuvoItemReader.h"

using namespace KFileMetaData;

JuvoItemExtractor::JuvoItemExtractor(QObject *parent)
    : ExtractorPlugin(parent)
{
}

QStringList JuvoItemExtractor::mimetypes() const
{
    return {QStringLiteral("application/x-juvomditem")};
}

void JuvoItemExtractor::extract(ExtractionResult *result)
{
    const ExtractionResult::Flags flags = result->inputFlags();
    if (!(flags & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)))
        return;
    const std::optional<JuvoItem> item = JuvoItemReader::readFile(result->inputUrl());
    if (!item)
        return;
    if (flags & ExtractionResult::ExtractMetaData) {
        if (item->title)
            result->add(Property::Title, *item->title);
        if (item->description)
            result->add(Property::Description, *item->description);
        for (const QString &keyword : item->keywords)
            result->add(Property::Keywords, keyword);
        for (const QString &author : item->authors)
            result->add(Property::Author, author);
    }
    if (flags & ExtractionResult::ExtractPlainText) {
        if (item->text)
            result->append(*item->text);
        // Baloo indexes a keyword under its prefix alone ("keywords:Meeting"): the job
        // events' names are the project's text too, so that a plain word finds it.
        for (const QString &keyword : item->keywords)
            result->append(keyword);
    }
}
