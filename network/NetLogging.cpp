#include "network/NetLogging.h"

Q_LOGGING_CATEGORY(lcNetServer, "juvo.network.server")
Q_LOGGING_CATEGORY(lcNetClient, "juvo.network.client")
