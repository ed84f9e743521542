/*
 * Gives lcDocuments its single definition and the name logging rules filter it by.
 */
#include "documents/Logging.h"

Q_LOGGING_CATEGORY(lcDocuments, "juvo.documents")
