/*
 * Finds a pixmap in the cache, then in the Qt resources, then among the registered painters, and
 * caches what it finds. Both tables use the name without extension as key, so "edit_mode.tif" and
 * "edit_mode.png" share one entry.
 */
#include "controls/shared/ImageLookup.h"

#include "controls/ControlsLogging.h"
#include "controls/shared/ControlImages.h"

#include <QFile>
#include <QHash>

namespace ImageLookup {

namespace {
    QHash<QString, std::function<QPixmap()>> &painters()
    {
        static QHash<QString, std::function<QPixmap()>> table;
        return table;
    }

    QHash<QString, QPixmap> &cache()
    {
        static QHash<QString, QPixmap> table;
        return table;
    }
} // namespace

QString baseName(const QString &name)
{
    // A dot in first place is kept as part of the name, so ".tif" does not become empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

void registerImage(const QString &name, std::function<QPixmap()> painter)
{
    painters().insert(baseName(name), std::move(painter));
    // Drops the picture made earlier, so the next lookup can use the new painter.
    cache().remove(baseName(name));
}

QPixmap imageNamed(const QString &name)
{
    // Runs once, at the first lookup. registerAll must not look up an image itself, as that would
    // re-enter this initialisation.
    static const bool kitImages = (ControlImages::registerAll(), true);
    Q_UNUSED(kitImages);

    const QString base = baseName(name);
    if (const auto it = cache().constFind(base); it != cache().constEnd())
        return *it;

    QPixmap image;
    const QStringList paths = {QStringLiteral(":/images/") + name, QStringLiteral(":/images/") + base + QStringLiteral(".png")};
    for (const QString &path : paths) {
        if (QFile::exists(path) && image.load(path))
            break;
    }
    if (image.isNull()) {
        if (const auto it = painters().constFind(base); it != painters().constEnd())
            image = (*it)();
    }
    if (image.isNull()) {
        // A miss is not cached: the name is searched for and logged again each time, and can still
        // be registered later.
        qCWarning(lcControls).noquote() << QStringLiteral("No image named ") + name;
        return image;
    }
    cache().insert(base, image);
    return image;
}

} // namespace ImageLookup
