#pragma once

#include <QMap>
#include <QString>

// XML entity conversion. The standard table maps "&", "<", ">" and the double
// quote to their entities; extra pairs (string to entity, an apostrophe for
// example) are added to it and win over a standard pair of the same string.
// Each occurrence in the given text is replaced once, so what a replacement
// produces is never converted again.

QString zyrfStringByEscapingStandardXMLEntities(const QString &text);
QString zyrfStringByUnescapingStandardXMLEntities(const QString &text);

// Escaping first removes illegal and control characters (tab and line breaks
// included).
QString zyrfStringByEscapingEntities(const QString &text, const QMap<QString, QString> &extraEntities);
QString zyrfStringByUnescapingEntities(const QString &text, const QMap<QString, QString> &extraEntities);
