/*
 * Keeps one flag for the whole process. Each scope guard saves the value it found, so an inner
 * guard's end leaves additions closed while an outer one lives.
 */
#include "foundation/objects/DataManager.h"

namespace {
bool additionsAllowed = true;
}

bool DataManager::allowAdditionToStaticDictionaries()
{
    return additionsAllowed;
}

void DataManager::setAllowAdditionToStaticDictionaries(bool allow)
{
    additionsAllowed = allow;
}

DataManager::ClosedToAdditions::ClosedToAdditions()
    : m_previous(additionsAllowed)
{
    additionsAllowed = false;
}

DataManager::ClosedToAdditions::~ClosedToAdditions()
{
    additionsAllowed = m_previous;
}
