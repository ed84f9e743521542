/*
 * Defines the logging category that report code writes to, named juvo.reports.
 */
#include "reports/ReportsLogging.h"

Q_LOGGING_CATEGORY(lcReports, "juvo.reports")
