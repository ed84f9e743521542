/*
 * Holds the single out-of-line definition of the delegate interface's virtual destructor.
 */
#include "model/projects/ProjectDelegate.h"

ProjectDelegate::~ProjectDelegate() = default;
