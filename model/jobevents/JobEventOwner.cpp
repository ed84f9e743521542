/*
 * Supplies the owner interface's destructor and its default of no imposed discount.
 */
#include "model/jobevents/JobEventOwner.h"

JobEventOwner::~JobEventOwner() = default;

std::optional<JobEventOwner::Discount> JobEventOwner::discountFor(const JobEventGroup &) const
{
    return std::nullopt;
}
