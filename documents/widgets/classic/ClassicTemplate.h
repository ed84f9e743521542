#pragma once

#include <QString>
#include <QVariantMap>

// The classic templates that ship with the program: a folder each, holding its head, its
// snippets as RTF files and its name and page settings in "Attributes". They are read
// into the dictionary the classic windows build from.
namespace ClassicTemplate {

inline const QString InvoiceFolder = QStringLiteral(":/classic/Invoice.classic");
inline const QString ReportFolder = QStringLiteral(":/classic/Report.classic");

inline const QString NameKey = QStringLiteral("Invoice Template Name");
inline const QString PrintAttributesKey = QStringLiteral("Invoice Print Attributes");
inline const QString ClientLineKey = QStringLiteral("RTF Client Line");
inline const QString ProjectLineKey = QStringLiteral("RTF Project Line");

// The folder's template; the entries of files it lacks stay out.
QVariantMap dictionary(const QString &folder);

} // namespace ClassicTemplate
