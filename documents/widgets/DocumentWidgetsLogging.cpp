/*
 * Defines the logging category for messages from the document widgets.
 */
#include "documents/widgets/DocumentWidgetsLogging.h"

Q_LOGGING_CATEGORY(lcDocumentWidgets, "juvo.documents.widgets")
