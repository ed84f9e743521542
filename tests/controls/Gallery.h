#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

// Renders controls into PNG files in the build folder ($JUVO_GALLERY_DIR, one file a
// state) so their look can be reviewed by eye.
namespace Gallery {

inline QString folder()
{
    QString dir = qEnvironmentVariable("JUVO_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("juvo-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Renders the widget at its current size, writes "<name>.png" and answers the image.
inline QImage grab(QWidget &widget, const QString &name)
{
    widget.ensurePolished();
    QApplication::sendPostedEvents();
    const QImage image = widget.grab().toImage();
    image.save(QDir(folder()).filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace Gallery
