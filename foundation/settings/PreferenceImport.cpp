/*
 * Copies the entries of another property list from the user's configuration folder into the given
 * defaults, on top of what they already hold.
 */
#include "foundation/settings/PreferenceImport.h"

#include "foundation/Logging.h"
#include "foundation/io/PathSafety.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
const QString kCouldNotUpdate = u"Couldn't update preferences with %1 bundle"_s;
}

bool updateStandardDefaultsWithBundleIdentifier(Defaults &defaults, const QString &fileName)
{
    const std::optional<QString> path = PathSafety::childPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), fileName);
    QString error;
    // Without an accepted path nothing is read and the error text stays empty, so the warning
    // below appears without a detail line.
    const std::optional<QVariant> preferences = path ? PropertyList::readFile(*path, &error) : std::nullopt;
    if (!preferences || preferences->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcFoundation).noquote() << kCouldNotUpdate.arg(fileName);
        if (!error.isEmpty())
            qCDebug(lcFoundation).noquote() << error;
        return false;
    }
    const QVariantMap values = preferences->toMap();
    // Each entry goes through setValue, so listeners hear of every key stored, and a value the
    // settings file cannot hold is skipped with a warning. Keys missing from the list keep their
    // values.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        defaults.setValue(it.key(), it.value());
    return true;
}
