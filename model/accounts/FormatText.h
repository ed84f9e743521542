#pragma once

#include <QString>
#include <QStringList>

// Fills a format of the program's localized string table: each "%@" or "%d" takes the
// next argument, in order; "%%" is a percent sign. Missing arguments leave empty text.
QString fillFormat(const QString &format, const QStringList &arguments);
