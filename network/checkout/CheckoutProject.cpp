/*
 * Copies a project by reading its dictionary into a new object, and registers the copy's class for
 * archiving.
 */
#include "network/checkout/CheckoutProject.h"

#include "foundation/objects/DataManager.h"

using namespace Qt::StringLiterals;

const QString CheckoutProject::ArchiveClassName = u"CheckoutProject"_s;

std::shared_ptr<CheckoutProject> CheckoutProject::copyOfProject(const Project &project)
{
    // Declared before the copy is made, so it covers both construction and reading.
    const DataManager::ClosedToAdditions closed;
    auto copy = std::make_shared<CheckoutProject>();
    copy->readDictionary(project.dictionary());
    return copy;
}

void CheckoutProject::registerArchiveClass()
{
    Project::registerArchiveClass();
    // The check lets repeated calls register the class only once.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<CheckoutProject>(ArchiveClassName, {Project::ArchiveClassName, u"NSObject"_s});
}
