/*
 * Checks how text, image, badge and header cells place and paint their contents. Geometry and line
 * cutting are tested by calling static functions with fixed rectangles and comparing exact
 * results. Painting is tested by drawing into a white image, or grabbing a widget, and then
 * counting or comparing pixels; paintCell is the shared route for delegates that need no keyboard
 * focus. Where focus decides the colours, the window has to be active before focus is set, because
 * a widget reports focus only in an active window. Painted images are also saved in the gallery
 * folder, but no check reads them back.
 */
#include "Gallery.h"
#include "controls/cells/HeaderCells.h"
#include "controls/cells/ImageAndTextCell.h"
#include "controls/cells/SourceListCells.h"
#include "controls/cells/TextCells.h"
#include "controls/cells/ZYRMTextFieldCell.h"
#include "controls/cells/ZYRTitledImageCell.h"
#include "controls/drawing/Drawing.h"
#include "controls/views/EtchedTextField.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// textOnImage repeats this colour as the one to look for, so the two have to be changed together.
QPixmap square(int side)
{
    QPixmap image(side, side);
    image.fill(QColor(200, 120, 40));
    return image;
}

// Dark pixels in the image: black text leaves many, white text on the selection none.
int darkPixels(const QImage &image)
{
    // Each comparison adds 0 or 1. qGray runs from 0 for black to 255 for white, so the limit of
    // 60 takes in black text and the darkest of its smoothed edges, but not white.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 60;
    return count;
}

// Paints one cell of a one-row model into a white image and writes it to the gallery.
QImage paintCell(QStyledItemDelegate &cell, const QString &value, bool selected, const QString &name, QSize size = QSize(120, 24))
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(value));
    QListView list;
    list.setModel(&model);
    QStyleOptionViewItem option;
    // Takes palette, font metrics and state from a real view, though the list is never shown. It
    // also sets the rectangle to the widget's, so option.rect must be assigned afterwards.
    option.initFrom(&list);
    option.widget = &list;
    option.rect = QRect(QPoint(), size);
    if (selected)
        option.state |= QStyle::State_Selected;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.paint(&painter, option, model.index(0, 0));
    // The painter has to let go of the image before it is saved and returned.
    painter.end();
    // The result of save is not looked at, so a file that cannot be written does not fail a test.
    image.save(QDir(Gallery::folder()).filePath(name + u".png"_s));
    return image;
}

} // namespace

// The class has no members, so tests share nothing but the gallery files. A name used twice, as
// for the selected vertically aligned cell, leaves only the later picture.
class TestCells : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageFrame_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("frame");
        // A default QSize is invalid, and the expected frame is then a null rectangle.
        QTest::newRow("no image") << QSize() << QRect();
        // In the cell at (10, 20) of 100 by 30, x is 10 + 3 = 13 and y is 20 + (30 - 16) / 2 = 27.
        // With a height of 15 in the next row, the spare 15 splits into 8 above and 7 below,
        // giving y 28.
        QTest::newRow("centred, 3 in") << QSize(16, 16) << QRect(13, 27, 16, 16);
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
        // For a row without an image the cell asks for 3 pixels more than the stock delegate does.
        QCOMPARE(cell.sizeHint(option, model.index(0, 0)).width(), platform.sizeHint(option, model.index(0, 0)).width() + 3);
        QLineEdit editor;
        option.rect = QRect(0, 0, 200, 20);
        // This only positions the editor, so a line edit with no parent that is never shown is
        // enough.
        cell.updateEditorGeometry(&editor, option, model.index(1, 0));
        // The editor starts after the gap of 3 and the image of 16, at 19, and keeps the remaining
        // 200 - 19 = 181.
        QCOMPARE(editor.geometry(), QRect(19, 0, 181, 20));
    }

    void whiteTextOnTheSelection_data()
    {
        // 0 the name cell, 1 the client cell, 2 the white-selection cell
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sourcelist");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("white");
        // Selected text is white when the list has the keyboard focus or the cell is marked as a
        // source list. With neither it stays dark.
        QTest::newRow("list with the keyboard") << 0 << false << true << true;
        QTest::newRow("list without it") << 0 << false << false << false;
        QTest::newRow("source list without it") << 0 << true << false << true;
        QTest::newRow("client cell with the keyboard") << 1 << false << true << true;
        QTest::newRow("white-selection cell with the keyboard") << 2 << false << true << true;
        QTest::newRow("white-selection cell without it") << 2 << false << false << false;
        QTest::newRow("white-selection source list") << 2 << true << false << true;
    }
    void whiteTextOnTheSelection()
    {
        QFETCH(int, kind);
        QFETCH(bool, sourcelist);
        QFETCH(bool, focused);
        QFETCH(bool, white);
        QStandardItemModel model;
        // Two lines, so that a second line left dark would show up in the pixel count too.
        model.appendRow(new QStandardItem(u"Acme Industries\nSan Francisco"_s));
        QWidget window;
        auto *list = new QListView(&window);
        // Takes the keyboard focus in the rows where the list must not have it.
        auto *other = new QLineEdit(&window);
        other->move(0, 100);
        list->setModel(&model);
        // Held through the shared base class, so the settings and the painting below are the same
        // for all three kinds.
        std::unique_ptr<ImageAndTextCell> cell(kind == 2 ? new ZYRWhiteSelectionTextFieldCell : kind == 1 ? new ZYRMTextFieldCell : new ImageAndTextCell);
        cell->setIsSourcelist(sourcelist);
        QFont detail = list->font();
        detail.setItalic(true);
        cell->setSecondLineFont(detail);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? static_cast<QWidget *>(list) : other)->setFocus();
        // Stops here, and not at the pixel count, when focus did not go where the row wants it.
        QCOMPARE(list->hasFocus(), focused);

        QStyleOptionViewItem option;
        // Records whether the list has focus at this moment, so it must come after setFocus.
        // Selected and active are added by hand further down because no view is painting the cell.
        option.initFrom(list);
        option.widget = list;
        option.rect = QRect(0, 0, 220, 40);
        option.state |= QStyle::State_Selected | QStyle::State_Active;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell->paint(&painter, option, model.index(0, 0));
        painter.end();
        // White text is shown by the absence of dark pixels: one dark pixel from either line is
        // enough to make the left side false.
        QCOMPARE(darkPixels(image) == 0, white);
        // Painting must leave the model's text whole, line break included.
        QCOMPARE(model.index(0, 0).data().toString(), u"Acme Industries\nSan Francisco"_s);
        // The row's tag becomes the file name with dashes for spaces, as in
        // cell-list-with-the-keyboard.png.
        image.save(QDir(Gallery::folder()).filePath(u"cell-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
    }

    void selectionStrip_data()
    {
        QTest::addColumn<bool>("extends");
        QTest::addColumn<QRect>("strip");
        QTest::newRow("the cell") << false << QRect(30, 40, 100, 20);
        // The start moves from 30 back to 0 and the width grows by the same 30, so the right edge
        // stays at 130.
        QTest::newRow("back to the row's start") << true << QRect(0, 40, 130, 20);
    }
    void selectionStrip()
    {
        QFETCH(bool, extends);
        QFETCH(QRect, strip);
        QCOMPARE(SourceListSelection::stripRect(QRect(30, 40, 100, 20), extends), strip);
    }

    void verticallyAlignedFrame_data()
    {
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<QRect>("frame");
        // Text 20 high in a frame 40 high leaves 20. Half of that plus 4 is 14, so y goes from 10
        // to 24 and the height drops to 26, which keeps the lower edge at 50. For text 21 high, 19
        // / 2 gives 9 and the shift is 13.
        QTest::newRow("taller frame moves down 4 past the middle") << 20 << QRect(0, 24, 100, 26);
        QTest::newRow("odd difference rounds down") << 21 << QRect(0, 23, 100, 27);
        // With no height to spare the extra 4 is dropped as well, and the frame comes back
        // unchanged.
        QTest::newRow("text as tall as the frame") << 40 << QRect(0, 10, 100, 40);
        QTest::newRow("text taller than the frame") << 50 << QRect(0, 10, 100, 40);
    }
    void verticallyAlignedFrame()
    {
        QFETCH(int, textHeight);
        QFETCH(QRect, frame);
        QCOMPARE(ZYRVerticallyAlignedTextCell::centredFrame(QRect(0, 10, 100, 40), textHeight), frame);
    }

    void clippedLines_data()
    {
        // A font whose characters are all the same width keeps the cuts exact.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("widthInCharacters");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << u"abc"_s << 10 << u"abc"_s;
        // The cut does not fill the line: of twelve characters in a width of ten, five remain.
        QTest::newRow("long line cut by pairs") << u"abcdefghijkl"_s << 10 << u"abcde"_s;
        QTest::newRow("each line on its own") << u"abcdefghijkl\nxy"_s << 10 << u"abcde\nxy"_s;
        // The break at the end is not in the input; a last line of one character gets one added.
        // The next row shows the same, and that even a width of 0 leaves a single character in
        // place.
        QTest::newRow("a last line of one character keeps its break") << u"ab\nc"_s << 10 << u"ab\nc\n"_s;
        QTest::newRow("single characters are never cut") << u"w"_s << 0 << u"w\n"_s;
    }
    void clippedLines()
    {
        QFETCH(QString, text);
        QFETCH(int, widthInCharacters);
        QFETCH(QString, shown);
        QFont font(u"Monospace"_s);
        // Where no family is called Monospace, the hint and the fixed pitch steer font matching
        // towards another font with equal widths, on which the expected cuts depend.
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        const QFontMetricsF metrics(font);
        // With equal widths the advance of one character serves as the unit for all of them.
        const qreal character = metrics.horizontalAdvance(u'x');
        // Four points of spare room, then whole characters.
        QCOMPARE(ZYRVerticallyAlignedTextCell::clippedLines(text, metrics, 4 + widthInCharacters * character), shown);
    }

    void verticallyAlignedCellKeepsThePreviousColour()
    {
        // One cell is painted three times, and the colour it reports lags one paint behind: none
        // after the first, the muted colour of the first after the second, and the white of the
        // second after the third. A new cell for each paint would lose this.
        ZYRVerticallyAlignedTextCell cell;
        paintCell(cell, u"Design review"_s, false, u"vertically_aligned_cell"_s, QSize(140, 50));
        QCOMPARE(cell.previousTextColor(), QColor());
        paintCell(cell, u"Design review"_s, true, u"vertically_aligned_cell_selected"_s, QSize(140, 50));
        // Unselected, the text is muted as far as it stays legible on the list's ground.
        const QPalette palette = QListView().palette();
        QCOMPARE(cell.previousTextColor(), Drawing::mutedText(palette.color(QPalette::Text), palette.color(QPalette::Base)));
        // Paints the same thing again, so that the white used last time becomes the previous
        // colour.
        paintCell(cell, u"Design review"_s, true, u"vertically_aligned_cell_selected"_s, QSize(140, 50));
        QCOMPARE(cell.previousTextColor(), QColor(Qt::white));
    }

    void badgeRect_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRect>("badge");
        // Text 20 wide gives a badge 26 wide at the cell's full height. Centred, x is 10 + (100 -
        // 26) / 2 = 47; on the right it is 110 - 26 = 84.
        QTest::newRow("left") << int(Qt::AlignLeft) << QRect(10, 5, 26, 18);
        QTest::newRow("centred") << int(Qt::AlignHCenter) << QRect(47, 5, 26, 18);
        QTest::newRow("right") << int(Qt::AlignRight) << QRect(84, 5, 26, 18);
    }
    void badgeRect()
    {
        QFETCH(int, alignment);
        QFETCH(QRect, badge);
        QCOMPARE(BadgedTextFieldCell::badgeRect(QRect(10, 5, 100, 18), 20, Qt::Alignment(alignment)), badge);
    }

    void badgeColours_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        // On a background without a tint, both badge colours are the same grey.
        QTest::newRow("grey background") << QColor(Qt::white) << Drawing::white(0.79) << Drawing::white(0.79);
        // The dark colour lies 0.305, 0.255 and 0.205 below the background's red, green and blue,
        // and the light one 0.224, 0.174 and 0.124 below. For red that is 0.8 - 0.305 = 0.495 and
        // 0.8 - 0.224 = 0.576.
        QTest::newRow("tinted background") << QColor::fromRgbF(0.8f, 0.85f, 0.9f) << QColor::fromRgbF(0.495f, 0.595f, 0.695f)
                                           << QColor::fromRgbF(0.576f, 0.676f, 0.776f);
        // The same amounts are taken off here, and a channel that would fall below 0 stops there:
        // 0.1 - 0.305 becomes 0, while blue keeps 0.3 - 0.205 = 0.095.
        QTest::newRow("dark tint stays black, not negative")
            << QColor::fromRgbF(0.1f, 0.2f, 0.3f) << QColor::fromRgbF(0, 0, 0.095f) << QColor::fromRgbF(0, 0.026f, 0.176f);
    }
    void badgeColours()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        const auto [badgeDark, badgeLight] = BadgedTextFieldCell::badgeColours(background);
        // QColor stores its channels with limited precision, so each channel may differ by just
        // under 0.01, about two and a half steps of 255.
        auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01 && std::abs(a.blueF() - b.blueF()) < 0.01;
        };
        QVERIFY2(near(badgeDark, dark), qPrintable(badgeDark.name()));
        QVERIFY2(near(badgeLight, light), qPrintable(badgeLight.name()));
    }

    void badgeCellWithoutValueDrawsPlain()
    {
        BadgedTextFieldCell badged;
        QStyledItemDelegate plain;
        const QImage empty = paintCell(badged, QString(), false, u"badge_cell_empty"_s);
        // Without a value the cell must match the stock delegate pixel for pixel. Both go through
        // paintCell at the same size, so whole images can be compared.
        QCOMPARE(empty, paintCell(plain, QString(), false, u"plain_cell_empty"_s));
        const QImage counted = paintCell(badged, u"12"_s, false, u"badge_cell"_s);
        QVERIFY(counted != empty);
    }

    void textOnImage_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<bool>("drawsImage");
        QTest::newRow("a count") << u"3"_s << false << true;
        // A zero hides only the ordinary image; with the alternate image in use it is still drawn,
        // as the next row expects.
        QTest::newRow("zero shows nothing") << u"0"_s << false << false;
        QTest::newRow("zero on the alternate image") << u"0"_s << true << true;
    }
    void textOnImage()
    {
        QFETCH(QString, value);
        QFETCH(bool, alternate);
        QFETCH(bool, drawsImage);
        TextOnImageCell cell;
        cell.setImage(square(16));
        QPixmap other(16, 16);
        other.fill(QColor(40, 120, 200));
        cell.setAlternateImage(other);
        cell.setUsesAlternateImage(alternate);
        const QString name = u"text_on_image_cell-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QImage image = paintCell(cell, value, true, name, QSize(40, 20));
        // Follows the image in use, so a row that expects an image also fails when the other one
        // is drawn.
        const QRgb expected = (alternate ? QColor(40, 120, 200) : QColor(200, 120, 40)).rgb();
        // The image's corner, clear of the centred count.
        QCOMPARE(image.pixel(2, 3) == expected, drawsImage);
        // Selected: the strip is always drawn.
        QVERIFY(image.pixel(39, 10) != QColor(Qt::white).rgb());
    }

    void sourceListDetailOnlyUnderAWholeName_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("detailShown");
        QTest::newRow("wide cell") << 200 << true;
        QTest::newRow("name cut short") << 40 << false;
    }
    void sourceListDetailOnlyUnderAWholeName()
    {
        QFETCH(int, width);
        QFETCH(bool, detailShown);
        SourceListTextCell cell;
        const QString name = u"source_list_cell-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        // The image is 40 high and is split 2 pixels below one line of the default font. With a
        // line height of 17, for example, the lower part is rows 19 to 39.
        const QImage image = paintCell(cell, u"Acme Industries\nSan Francisco"_s, false, name, QSize(width, 40));
        // Dark pixels in the lower half belong to the detail line.
        const QImage lower = image.copy(0, QFontMetrics(QFont()).height() + 2, width, 40 - QFontMetrics(QFont()).height() - 2);
        QCOMPARE(darkPixels(lower) > 0, detailShown);
        // Selected, both lines are white on the strip.
        paintCell(cell, u"Acme Industries\nSan Francisco"_s, true, name + u"-selected"_s, QSize(width, 40));
    }

    void layoutRectangles()
    {
        // The title is centred across the cell, at 10 + (100 - 40) / 2 = 40, and rests on its
        // lower edge, at 70 - 14 = 56.
        QCOMPARE(ZYRTitledImageCell::titleRect(QRect(10, 10, 100, 60), QSize(40, 14)), QRect(40, 56, 40, 14));
        // A width of 0 keeps the column's own 80, while 300 in the next call replaces it; the
        // origin stays in both.
        QCOMPARE(ZYRTableColumnHeaderCell::titleFrame(QRect(50, 0, 80, 17), 0), QRect(50, 0, 80, 17));
        QCOMPARE(ZYRTableColumnHeaderCell::titleFrame(QRect(50, 0, 80, 17), 300), QRect(50, 0, 300, 17));
    }

    void etchedTextPlacement_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("x");
        // Text 40 wide in 100 leaves 60: none of it goes before the text on the left, all of it on
        // the right, half in the centre.
        QTest::newRow("left") << int(Qt::AlignLeft) << 0;
        QTest::newRow("right") << int(Qt::AlignRight) << 60;
        QTest::newRow("centre") << int(Qt::AlignHCenter) << 30;
    }
    void etchedTextPlacement()
    {
        QFETCH(int, alignment);
        QFETCH(int, x);
        QCOMPARE(EtchedTextField::textX(100, 40, Qt::Alignment(alignment)), x);
    }

    // A title is drawn in the header's own font, inside the header as it is sized for
    // that font: neither cut off below nor larger than the list's text.
    void headerTitlesFollowTheHeadersFont_data()
    {
        QTest::addColumn<bool>("metal");
        QTest::addColumn<int>("points");
        for (const int points : {7, 9, 13, 16}) {
            QTest::addRow("graphite, %d pt", points) << false << points;
            QTest::addRow("metal, %d pt", points) << true << points;
        }
    }
    void headerTitlesFollowTheHeadersFont()
    {
        QFETCH(bool, metal);
        QFETCH(int, points);
        // Builds a new header for each title with the same font and size, so two grabs differ only
        // where the title is drawn. The metrics returned belong to the font as it was set.
        auto inkOf = [&](const QString &title) {
            QStandardItemModel model(1, 1);
            model.setHorizontalHeaderLabels({title});
            std::unique_ptr<ZYRTableColumnHeaderCell> header(metal ? new iTableColumnHeaderCell(Qt::Horizontal) : new ZYRTableColumnHeaderCell(Qt::Horizontal));
            QFont font = header->font();
            font.setPointSize(points);
            header->setFont(font);
            header->setModel(&model);
            // Has to follow setFont, because the height under test is the one the header asks for
            // with that font.
            header->resize(160, header->sizeHint().height());
            return std::pair(header->grab().toImage(), QFontMetrics(font));
        };
        const auto [titled, metrics] = inkOf(u"Hours"_s);
        // The empty title gives the bare background to compare against. The second name is there
        // only because a structured binding must name every element.
        const auto [plain, unused] = inkOf(QString());
        titled.save(QDir(Gallery::folder()).filePath(u"header-%1-%2pt.png"_s.arg(metal ? u"metal"_s : u"graphite"_s).arg(points)));
        // Both start beyond the image on the far side, so the first differing pixel replaces them.
        // If bottom is still -1 after the loop, no title was drawn.
        int top = titled.height(), bottom = -1;
        for (int y = 0; y < titled.height(); ++y) {
            for (int x = 0; x < titled.width(); ++x) {
                if (titled.pixel(x, y) != plain.pixel(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY(bottom >= 0);
        // Measures the drawn shape of this word and not the line height, so it can be compared
        // with the rows of ink.
        const int expected = metrics.tightBoundingRect(u"Hours"_s).height();
        // Both end rows count, hence the + 1. Ink in rows 5 to 14 makes 10, or 9 for metal after
        // the extra row is taken off.
        const int ink = bottom - top + 1 - (metal ? 1 : 0); // the engraving's light copy
        QVERIFY2(ink >= expected - 2 && ink <= expected + 2, qPrintable(u"ink %1 px, the header's font %2 px"_s.arg(ink).arg(expected)));
        QVERIFY2(bottom < titled.height() - 1, "the title runs into the header's bottom edge");
    }

    void blueHeaderFollowsTheKeyboard()
    {
        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({u"Client"_s, u"Amount"_s});
        QWidget window;
        auto *header = new ZYRBlueHeaderView(Qt::Horizontal, &window);
        header->setModel(&model);
        header->resize(200, header->sizeHint().height());
        // Gives the focus somewhere else to be while the unfocused picture is taken.
        auto *other = new QLineEdit(&window);
        other->move(0, 60);
        // Position and width come from the section, but the height is expected to be 50 whatever
        // height the header was given.
        QCOMPARE(header->headerRectOfColumn(1), QRect(header->sectionViewportPosition(1), 0, header->sectionSize(1), 50));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        const QImage grey = Gallery::grab(*header, u"blue_header_view-unfocused"_s);
        header->setFocus();
        QVERIFY(header->hasFocus());
        const QImage blue = Gallery::grab(*header, u"blue_header_view-focused"_s);
        // The same point is read in both pictures, so a difference in colour comes from the focus.
        // With focus, blue must exceed red by more than 40 of 255.
        const QColor top = blue.pixelColor(blue.width() - 2, 10);
        QVERIFY2(top.blue() > top.red() + 40, qPrintable(top.name()));
        const QColor dimmed = grey.pixelColor(grey.width() - 2, 10);
        // Equal red and blue is taken as grey; how light it is does not matter.
        QCOMPARE(dimmed.red(), dimmed.blue());
    }
};

QTEST_MAIN(TestCells)
#include "tst_cells.moc"
