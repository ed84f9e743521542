#include "model/ProjectDelegate.h"

ProjectDelegate::~ProjectDelegate() = default;
