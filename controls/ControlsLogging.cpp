/*
 * Defines the logging category whose messages are filtered as "juvo.controls".
 */
#include "controls/ControlsLogging.h"

Q_LOGGING_CATEGORY(lcControls, "juvo.controls")
