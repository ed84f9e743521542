/*
 * Defines the logging category lcServer under the name juvo.server.
 */
#include "app/server/ServerLogging.h"

Q_LOGGING_CATEGORY(lcServer, "juvo.server")
