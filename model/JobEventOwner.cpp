#include "model/JobEventOwner.h"

JobEventOwner::~JobEventOwner() = default;
