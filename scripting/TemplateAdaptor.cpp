/*
 * Answers D-Bus reads about one library template by searching the gateway's list afresh on each
 * read of the name or kind, so no template pointer is kept between calls.
 */
#include "scripting/TemplateAdaptor.h"

#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "scripting/ScriptObject.h"

using namespace Qt::StringLiterals;

TemplateAdaptor::TemplateAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

std::shared_ptr<JUVTemplate> TemplateAdaptor::templateOf() const
{
    const auto templates = NetClientController::sharedInstance().gateway().templates();
    if (templates) {
        for (const auto &each : *templates) {
            if (each->uniqueIdentifier() == m_object.identifier())
                return each;
        }
    }
    // Reached both when the gateway has no list and when no entry matches; the callers then return
    // an empty string.
    m_object.gone(u"template"_s);
    return nullptr;
}

QString TemplateAdaptor::uniqueID() const
{
    return m_object.identifier();
}

QString TemplateAdaptor::name() const
{
    const auto found = templateOf();
    return found ? found->name() : QString();
}

QString TemplateAdaptor::kind() const
{
    const auto found = templateOf();
    return found ? found->templateTypeName() : QString();
}
