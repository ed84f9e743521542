/*
 * Checks item delegates that place an image beside text: where the image sits, how much room it
 * takes, and when selected text turns white. Geometry is compared with plain numbers. For colour,
 * the delegate paints into an image whose dark pixels are counted, but a real window is shown as
 * well because the outcome depends on keyboard focus.
 */
#include "Gallery.h"
#include "controls/ImageAndTextCell.h"
#include "controls/ZYRMTextFieldCell.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A QPixmap needs the running application, so call this from inside a test and not from a static
// initialiser.
QPixmap square(int side)
{
    QPixmap image(side, side);
    image.fill(QColor(200, 120, 40));
    return image;
}

// Dark pixels in the image: black text leaves many, white text on the selection none.
int darkPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 60;
    return count;
}

} // namespace

class TestCells : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageFrame_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("no image") << QSize() << QRect();
        // x is 10 + 3 = 13 and y is 20 + (30 - 16) / 2 = 27.
        QTest::newRow("centred, 3 in") << QSize(16, 16) << QRect(13, 27, 16, 16);
        // The 15 spare pixels halve to 7.5, which becomes 8, so y is 28.
        QTest::newRow("odd space rounds down the page") << QSize(16, 15) << QRect(13, 28, 16, 15);
    }
    void imageFrame()
    {
        QFETCH(QSize, image);
        QFETCH(QRect, frame);
        QCOMPARE(ImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 30), image), frame);
    }

    void sizeAndEditorMakeRoomForTheImage()
    {
        QStandardItemModel model;
        auto *plain = new QStandardItem(u"Acme"_s);
        auto *withImage = new QStandardItem(u"Acme"_s);
        withImage->setData(square(16), Qt::DecorationRole);
        model.appendRow(plain);
        model.appendRow(withImage);
        QListView list;
        list.setModel(&model);
        ImageAndTextCell cell;
        QStyledItemDelegate platform;
        QStyleOptionViewItem option;
        option.initFrom(&list);
        // The extra 3 apply even without an image. Both delegates get the same option, so the font
        // cannot cause the difference.
        QCOMPARE(cell.sizeHint(option, model.index(0, 0)).width(), platform.sizeHint(option, model.index(0, 0)).width() + 3);
        QLineEdit editor;
        option.rect = QRect(0, 0, 200, 20);
        cell.updateEditorGeometry(&editor, option, model.index(1, 0));
        // The image takes 3 + 16 = 19 on the left, which leaves the editor 200 - 19 = 181.
        QCOMPARE(editor.geometry(), QRect(19, 0, 181, 20));
    }

    void whiteTextOnTheSelection_data()
    {
        QTest::addColumn<bool>("clientCell");
        QTest::addColumn<bool>("sourcelist");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("white");
        QTest::newRow("list with the keyboard") << false << false << true << true;
        QTest::newRow("list without it") << false << false << false << false;
        QTest::newRow("source list without it") << false << true << false << true;
        QTest::newRow("client cell with the keyboard") << true << false << true << true;
    }
    void whiteTextOnTheSelection()
    {
        QFETCH(bool, clientCell);
        QFETCH(bool, sourcelist);
        QFETCH(bool, focused);
        QFETCH(bool, white);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(u"Acme Industries\nSan Francisco"_s));
        QWidget window;
        auto *list = new QListView(&window);
        // Takes the focus in the rows where the list must not have it, while the window stays
        // active.
        auto *other = new QLineEdit(&window);
        other->move(0, 100);
        list->setModel(&model);
        std::unique_ptr<ImageAndTextCell> cell(clientCell ? new ZYRMTextFieldCell : new ImageAndTextCell);
        cell->setIsSourcelist(sourcelist);
        QFont detail = list->font();
        detail.setItalic(true);
        cell->setSecondLineFont(detail);
        window.show();
        window.activateWindow();
        // A widget reports focus only in an active window, so the focus is set after this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? static_cast<QWidget *>(list) : other)->setFocus();
        QCOMPARE(list->hasFocus(), focused);

        QStyleOptionViewItem option;
        option.initFrom(list);
        option.widget = list;
        option.rect = QRect(0, 0, 220, 40);
        // initFrom has already copied the list's focus into the state. Selected and active are
        // added for every row, so they do not tell the rows apart.
        option.state |= QStyle::State_Selected | QStyle::State_Active;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        // A new image has undefined content; white keeps pixels the cell leaves alone from
        // counting as dark.
        image.fill(Qt::white);
        QPainter painter(&image);
        cell->paint(&painter, option, model.index(0, 0));
        painter.end();
        // This works both ways: a row that expects no white text must leave at least one dark
        // pixel.
        QCOMPARE(darkPixels(image) == 0, white);
        QCOMPARE(model.index(0, 0).data().toString(), u"Acme Industries\nSan Francisco"_s);
        image.save(QDir(Gallery::folder()).filePath(u"cell-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
    }
};

QTEST_MAIN(TestCells)
#include "tst_cells.moc"
