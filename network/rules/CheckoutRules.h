#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The permission rules of the user who checked the work of the data folder out, as the
// service held them at the check-out, kept with that work (the file "Checkout Rules"): the
// in-process service that serves the work offline applies them, so that offline answers
// hide and refuse what online ones do.
class CheckoutRules
{
public:
    static const QString FileName;

    static QString filePath();
    static bool write(const QVariantMap &rules, QString *error = nullptr);
    // None when the file is missing or does not read; `error` tells which.
    static std::optional<QVariantMap> read(QString *error = nullptr);
};
