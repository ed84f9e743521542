/*
 * Keeps each thread's current locale in one pointer; nested holds must end in reverse order, each
 * restoring the one before.
 */
#include "model/jobevents/RoundingLocale.h"

#include <utility>

namespace {
thread_local const QLocale *heldLocale = nullptr;
} // namespace

RoundingLocale::RoundingLocale()
    : m_outer(std::exchange(heldLocale, &m_locale))
{
}

RoundingLocale::~RoundingLocale()
{
    heldLocale = m_outer;
}

const QLocale *RoundingLocale::held()
{
    return heldLocale;
}
