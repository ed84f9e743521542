/*
 * Defines the category "juvo.spec" that the transfer code logs to.
 */
#include "transfer/Logging.h"

Q_LOGGING_CATEGORY(lcSpec, "juvo.spec")
