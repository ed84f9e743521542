// Writes one window of the X server in $DISPLAY as a PNG, for tests that drive programs in
// processes of their own: screen-grab <window id> <file>.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool number = false;
    const WId window = arguments.size() == 3 ? WId(arguments.at(1).toULongLong(&number)) : 0;
    if (!number || !QGuiApplication::primaryScreen())
        return 2;
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    return !image.isNull() && image.save(arguments.at(2)) ? 0 : 1;
}
