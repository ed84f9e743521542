#pragma once

#include <QLoggingCategory>

// The document layer's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
