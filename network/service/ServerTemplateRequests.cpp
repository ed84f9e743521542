// The requests that serve the document templates kept in the data folder. Templates arrive
// as plain archives of their dictionary and go back as keyed archives of the templates;
// every change is written at once and answered to the requester only.

#include "network/service/ServerController.h"

#include "foundation/io/PathSafety.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "network/NetLogging.h"

#include <QFileInfo>

namespace {

const QString TemplateIdentifierKey = QStringLiteral("uniqueIdentifier");

JUVTemplateList &templateList()
{
    return JUVTemplateList::sharedTemplateList();
}

// The dictionary a peer sent; nothing when the data is no plain archive of one.
std::optional<QVariantMap> templateInfo(const QByteArray &data)
{
    QString error;
    std::optional<QVariantMap> info = data.isEmpty() ? std::nullopt : KeyedUnarchiver::unarchivedDictionary(data, &error);
    if (!info)
        qCInfo(lcNetServer).noquote() << "server: a template's information does not read:" << error;
    return info;
}

qsizetype templatePosition(const QString &identifier)
{
    return identifier.isEmpty() ? -1 : indexOfObjectWithIdentifier(templateList().templates(), identifier);
}

// The position of the stored template the dictionary names by its identifier.
qsizetype namedTemplatePosition(const QVariantMap &info)
{
    const QVariant identifier = info.value(TemplateIdentifierKey);
    const qsizetype position = identifier.typeId() == QMetaType::QString ? templatePosition(identifier.toString()) : -1;
    if (position < 0)
        qCInfo(lcNetServer).noquote() << "server: no template with the identifier" << identifier.toString().left(100);
    return position;
}

// A template made from the whole dictionary: one with a key it does not know, a value of
// the wrong type or unsafe supporting files is not made at all.
JUVTemplatePtr templateFromInfo(const QVariantMap &info)
{
    const JUVTemplatePtr made = JUVTemplate::create();
    if (!made->setValuesFromDictionary(info)) {
        qCInfo(lcNetServer) << "server: refused a template that does not read whole";
        return nullptr;
    }
    made->updateURLRequest();
    return made;
}

QByteArray archivedTemplate(const JUVTemplate &item)
{
    JUVTemplate::registerArchiveClass();
    return KeyedArchiver::archivedData(item);
}

} // namespace

void ServerController::registerTemplateRequests()
{
    namespace Ops = NetServerOps;

    m_dispatch.handle<Ops::templatesForRequestingClient>([](NetRequestContext &, const QString &) { return templateList().archivedTemplates(); });

    m_dispatch.handle<Ops::refetchTemplatesForRequestingClient>(
        [this](NetRequestContext &context, const QString &) { requester(context).answering(context).setTemplates(templateList().archivedTemplates()); });

    m_dispatch.handle<Ops::reloadTemplatesFromDiskFrom>([](NetRequestContext &, const QString &) { templateList().reloadTemplatesFromDisk(); });

    // The new template's identifier names its folder: only a fresh identifier of the form
    // the program makes is taken, never one that a template or a folder already has.
    m_dispatch.handle<Ops::insertNewTemplate>([this](NetRequestContext &context, const QByteArray &data, const QString &) {
        const std::optional<QVariantMap> info = templateInfo(data);
        const JUVTemplatePtr made = info ? templateFromInfo(*info) : nullptr;
        if (!made)
            return;
        const QString identifier = made->uniqueIdentifier();
        const std::optional<QString> folder = made->folderPath();
        if (!PathSafety::isUniqueIdentifierForm(identifier) || !folder || templatePosition(identifier) >= 0 || QFileInfo::exists(*folder)) {
            qCInfo(lcNetServer).noquote() << "server: refused a new template with the identifier" << identifier.left(100);
            return;
        }
        if (!made->writeToDisk())
            return;
        templateList().insertObjectInTemplatesAtIndex(made, templateList().templates().size());
        requester(context).answering(context).insertTemplateWithData(archivedTemplate(*made));
    });

    // The dictionary's identifier names the template, whatever the id argument says.
    m_dispatch.handle<Ops::replaceTemplateWithId>([this](NetRequestContext &context, const QString &, const QByteArray &data, const QString &) {
        const std::optional<QVariantMap> info = templateInfo(data);
        const qsizetype position = info ? namedTemplatePosition(*info) : -1;
        const JUVTemplatePtr made = position < 0 ? nullptr : templateFromInfo(*info);
        if (!made)
            return false;
        JUVTemplateList &list = templateList();
        const JUVTemplatePtr old = list.templates().at(position);
        list.removeObjectFromTemplatesAtIndex(position);
        list.insertObjectInTemplatesAtIndex(made, position);
        if (!made->writeToDisk()) {
            // The folder was left as it was; so is the list.
            list.removeObjectFromTemplatesAtIndex(position);
            list.insertObjectInTemplatesAtIndex(old, position);
            return false;
        }
        requester(context).replaceTemplateWithData(archivedTemplate(*made));
        return true;
    });

    m_dispatch.handle<Ops::deleteTemplateWithInfo>([this](NetRequestContext &context, const QByteArray &data, const QString &) {
        const std::optional<QVariantMap> info = templateInfo(data);
        const qsizetype position = info ? namedTemplatePosition(*info) : -1;
        if (position < 0)
            return;
        JUVTemplateList &list = templateList();
        // A folder that stays keeps its template listed, and the requester is told so.
        if (list.templates().at(position)->writeToDeleteDirectory())
            list.removeObjectFromTemplatesAtIndex(position);
        requester(context).answering(context).setTemplates(list.archivedTemplates());
    });

    // Changes the template in memory only. Its identifier is its folder's name and stays.
    m_dispatch.handle<Ops::templateWithId>([](NetRequestContext &, const QString &identifier, const QByteArray &data, const QString &key, const QString &) {
        const qsizetype position = templatePosition(identifier);
        const std::optional<QVariant> value = data.isEmpty() ? std::optional<QVariant>(QVariant()) : KeyedUnarchiver::unarchivedValue(data);
        if (position < 0 || !value || key.isEmpty() || key == TemplateIdentifierKey
            || !templateList().templates().at(position)->setValuesFromDictionary({{key, *value}})) {
            qCInfo(lcNetServer).noquote() << "server: refused to set" << key.left(100) << "on the template" << identifier.left(100);
        }
    });
}
