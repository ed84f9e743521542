#pragma once

#include <QLoggingCategory>

// Calendar synchronisation's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
