/*
 * Sends the application's default template folders to the data service. The work is done one
 * folder at a time: the service's current list is fetched anew, each subfolder that belongs to the
 * defaults becomes a template, and it goes out as a dictionary with an index and a fresh
 * identifier. Nothing is kept between calls, and a folder whose list cannot be fetched adds 0
 * without stopping the next.
 */
#include "shell/setup/DefaultTemplateLoader.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/ShellLogging.h"

#include <QDir>

#include <algorithm>

namespace {

// Both names present and equal, and the same kind.
bool templateExistsFromTemplate(const QList<JUVTemplatePtr> &listed, const JUVTemplate &candidate)
{
    return std::any_of(listed.cbegin(), listed.cend(), [&candidate](const JUVTemplatePtr &item) {
        return item && !item->name().isEmpty() && item->name() == candidate.name() && item->templateType() == candidate.templateType();
    });
}

} // namespace

int DefaultTemplateLoader::loadAllTemplates(bool ignoreExistingTemplates)
{
    int sent = 0;
    for (const int kind : {JUVTemplate::ReportType, JUVTemplate::InvoiceType, JUVTemplate::StatementType})
        sent += loadTemplatesFromDirectory(JUVTemplate::defaultTemplatesFolder(kind), ignoreExistingTemplates);
    return sent;
}

int DefaultTemplateLoader::loadTemplatesFromDirectory(const QString &folder, bool ignoreExistingTemplates)
{
    const NetClientGateway &gateway = NetClientController::sharedInstance().gateway();
    const std::optional<QList<JUVTemplatePtr>> listed = gateway.templates();
    if (!listed) {
        // Without the service's list, nothing could tell which templates it holds already.
        qCWarning(lcShell).noquote() << "couldn't get the templates to add the default ones of" << folder;
        return 0;
    }
    const QDir directory(folder);
    // Places continue behind the listed templates: with 5 listed, three defaults get 5, 6 and 7,
    // and the third keeps 7 even if the second is skipped.
    int index = int(listed->size());
    int sent = 0;
    for (const QString &name : directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = directory.filePath(name);
        if (!JUVTemplate::templateAtPathIsPartOfDefaults(path))
            continue;
        const JUVTemplatePtr made = JUVTemplate::initWithTemplateAtPath(path);
        // Counted whether sent or not, so that each default keeps its place.
        const int place = index++;
        // The list is the one fetched before the loop, so templates sent during this run are not
        // compared with each other.
        if (!ignoreExistingTemplates && templateExistsFromTemplate(*listed, *made))
            continue;
        made->setIndex(place);
        made->setUniqueIdentifier(generateUniqueId());
        if (gateway.insertNewTemplate(made->dictionaryToSendToServer()))
            ++sent;
        else
            qCWarning(lcShell).noquote() << "the service did not take the default template" << made->name();
    }
    return sent;
}
