/*
 * Defines the logging category that the scripting code writes to.
 */
#include "scripting/ScriptingLogging.h"

Q_LOGGING_CATEGORY(lcScripting, "juvo.scripting")
