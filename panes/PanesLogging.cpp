/*
 * Defines lcPanes, the category BillingFilterModel logs an unknown filter key to.
 */
#include "panes/PanesLogging.h"

Q_LOGGING_CATEGORY(lcPanes, "juvo.panes")
