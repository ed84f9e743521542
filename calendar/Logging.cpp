/*
 * Defines the logging category juvo.calendar that the calendar code writes its messages to.
 */
#include "calendar/Logging.h"

Q_LOGGING_CATEGORY(lcCalendar, "juvo.calendar")
