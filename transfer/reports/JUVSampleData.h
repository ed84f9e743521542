#pragma once

#include <QList>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class JobEventGroupSpec;
class ProjectSpec;

// The client a template preview is filled with: the user's own card, two projects of
// three timed job events each and two invoices for statements. Every call makes new
// objects; nothing is stored or sent.
class JUVSampleData
{
public:
    static std::shared_ptr<ClientSpec> clientSpecForPreview();
    static std::shared_ptr<ProjectSpec> projectSpecForPreview();
    static std::shared_ptr<ProjectSpec> projectSpecForPreview2();
    static QList<std::shared_ptr<JobEventGroupSpec>> jobEventSpecsForPreview();
    static QList<QVariantMap> sampleStatementInfo();
};
