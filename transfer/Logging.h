#pragma once

#include <QLoggingCategory>

// The transfer model's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcSpec)
