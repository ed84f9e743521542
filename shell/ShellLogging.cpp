/*
 * Defines the shell's logging category, which Qt's filter rules address as "juvo.shell".
 */
#include "shell/ShellLogging.h"

Q_LOGGING_CATEGORY(lcShell, "juvo.shell")
