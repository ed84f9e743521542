/*
 * Stores a set of permission rules and a restricted flag as one XML property list in the data
 * folder, and splits them apart again on reading.
 */
#include "network/rules/CheckoutRules.h"

#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString CheckoutRules::FileName = u"Checkout Rules"_s;
const QString CheckoutRules::RestrictedKey = u"restrictedPermission"_s;

QString CheckoutRules::filePath()
{
    return QDir(DataFolder::savePath()).filePath(FileName);
}

bool CheckoutRules::write(const CheckoutRules &kept, QString *error)
{
    QDir().mkpath(DataFolder::savePath());
    QVariantMap stored = kept.rules;
    // Inserted last and into a copy, so the flag wins over a rule of the same key and the caller's
    // rules stay unchanged.
    stored.insert(RestrictedKey, kept.restricted);
    return PropertyList::writeFile(filePath(), stored, PropertyList::Format::Xml, error);
}

std::optional<CheckoutRules> CheckoutRules::read(QString *error)
{
    if (!QFileInfo::exists(filePath())) {
        if (error)
            *error = u"no rules were kept with the check-out"_s;
        return std::nullopt;
    }
    QString reason;
    const std::optional<QVariant> stored = PropertyList::readFile(filePath(), &reason);
    if (!stored || stored->typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = u"the rules kept with the check-out do not read (%1)"_s.arg(reason.isEmpty() ? u"not a dictionary"_s : reason);
        return std::nullopt;
    }
    CheckoutRules kept;
    kept.rules = stored->toMap();
    const QVariant restricted = kept.rules.take(RestrictedKey);
    // Only a stored boolean false lifts the restriction; a missing flag, or one of another type
    // such as the text "false", reads as restricted.
    kept.restricted = restricted.typeId() != QMetaType::Bool || restricted.toBool();
    return kept;
}
