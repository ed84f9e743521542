#pragma once

#include <QLoggingCategory>

// The model layer's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
