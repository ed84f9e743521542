#pragma once

#include <QLoggingCategory>

// One logging category a layer.
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
