#include "model/Logging.h"

Q_LOGGING_CATEGORY(lcModel, "juvo.model")
