#pragma once

#include <KFileMetaData/ExtractorPlugin>

// The desktop search's extractor for the projects' search item files. The indexer loads it
// from Qt 5's plug-in folder (kf5/kfilemetadata) and owns the instance.
class JuvoItemExtractor : public KFileMetaData::ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kde.kf5.kfilemetadata.ExtractorPlugin" FILE "juvoitemextractor.json")
    Q_INTERFACES(KFileMetaData::ExtractorPlugin)

public:
    explicit JuvoItemExtractor(QObject *parent = nullptr);

    QStringList mimetypes() const override;
    // Adds the name as title, the description, each keyword and contributor as metadata
    // and the notes and the keywords (the job events' names) as text, as far as the
    // result's flags ask; a file that is no item adds nothing.
    void extract(KFileMetaData::ExtractionResult *result) override;
};
