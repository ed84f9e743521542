#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The permission rules of the user who checked the work of the data folder out, and the
// restricted flag the service held for that user, as they stood at the check-out, kept with
// that work (the file "Checkout Rules"): the in-process service that serves the work offline
// applies them, so that offline answers hide and refuse what online ones do.
class CheckoutRules
{
public:
    static const QString FileName;
    // The flag's key beside the rules; a file without it is restricted, as a network user
    // the administrator never set is.
    static const QString RestrictedKey;

    QVariantMap rules;
    bool restricted = true;

    static QString filePath();
    static bool write(const CheckoutRules &kept, QString *error = nullptr);
    // None when the file is missing or does not read; `error` tells which.
    static std::optional<CheckoutRules> read(QString *error = nullptr);
};
