#include "model/jobevents/JobEventOwner.h"

JobEventOwner::~JobEventOwner() = default;
