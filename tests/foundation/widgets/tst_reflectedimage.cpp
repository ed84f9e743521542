#include "foundation/widgets/ReflectedImage.h"

#include <QPainter>
#include <QTest>

namespace {

// Opaque rows: row y has red = 10 × y, so a row tells where it came from.
QImage striped(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(10 * y, 0, 200));
    return image;
}

QImage filled(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Alpha and un-premultiplied red of a pixel.
QColor pixel(const QImage &image, int x, int y)
{
    return image.convertToFormat(QImage::Format_ARGB32).pixelColor(x, y);
}

} // namespace

class TestReflectedImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reflection_data();
    void reflection();
    void clippedReflectionMatchesFullOne();
    void degenerateInput();
    void combine_data();
    void combine();
};

void TestReflectedImage::reflection_data()
{
    QTest::addColumn<bool>("clip");
    QTest::addColumn<int>("expectedHeight");

    QTest::newRow("full size") << false << 20;
    QTest::newRow("clipped") << true << 10;
}

void TestReflectedImage::reflection()
{
    QFETCH(bool, clip);
    QFETCH(int, expectedHeight);

    const QImage source = striped(4, 20);
    const QImage reflection = zyrmReflectedImage(source, 0.5, clip);
    QCOMPARE(reflection.size(), QSize(4, expectedHeight));

    // Top row: the source's bottom row at about half opacity.
    const QColor top = pixel(reflection, 2, 0);
    QVERIFY2(std::abs(top.alpha() - 128) <= 8, qPrintable(QString::number(top.alpha())));
    QVERIFY(std::abs(top.red() - 190) <= 4);
    QCOMPARE(top.blue(), 200);
    // Row 5 shows source row 14, fainter.
    const QColor middle = pixel(reflection, 2, 5);
    QVERIFY(std::abs(middle.red() - 140) <= 4);
    QVERIFY(middle.alpha() < top.alpha() && middle.alpha() > 0);
    // Nothing below the reflected part.
    for (int y = 10; y < reflection.height(); ++y)
        QCOMPARE(pixel(reflection, 2, y).alpha(), 0);
    QCOMPARE(zyrmReflectedImage(source, 0.5), zyrmReflectedImage(source, 0.5, false));
}

void TestReflectedImage::clippedReflectionMatchesFullOne()
{
    const QImage source = striped(3, 12);
    const QImage full = zyrmReflectedImage(source, 0.25, false);
    const QImage clipped = zyrmImageWithReflectionFromImage(source, 0.25);
    QCOMPARE(clipped.size(), QSize(3, 3));
    QCOMPARE(clipped, full.copy(0, 0, 3, 3));
}

void TestReflectedImage::degenerateInput()
{
    QVERIFY(zyrmReflectedImage(QImage(), 0.5, false).isNull());
    QVERIFY(zyrmReflectedImage(striped(2, 10), 0, true).isNull());
    QCOMPARE(zyrmReflectedImage(striped(2, 10), 3.0, true).size(), QSize(2, 10)); // the amount stops at 1
    QVERIFY(zyrmCombineImage(QImage(), QImage()).isNull());
}

void TestReflectedImage::combine_data()
{
    QTest::addColumn<QSize>("topSize");
    QTest::addColumn<QSize>("bottomSize");
    QTest::addColumn<QSize>("resultSize");

    QTest::newRow("wider than high") << QSize(40, 10) << QSize(40, 5) << QSize(40, 15);
    QTest::newRow("as wide as high") << QSize(20, 10) << QSize(20, 10) << QSize(20, 20);
    QTest::newRow("wider bottom is cut") << QSize(30, 10) << QSize(50, 10) << QSize(30, 20);
    QTest::newRow("higher than wide becomes square") << QSize(10, 10) << QSize(10, 6) << QSize(16, 16);
}

void TestReflectedImage::combine()
{
    QFETCH(QSize, topSize);
    QFETCH(QSize, bottomSize);
    QFETCH(QSize, resultSize);

    const QImage combined = zyrmCombineImage(filled(topSize.width(), topSize.height(), Qt::red), filled(bottomSize.width(), bottomSize.height(), Qt::blue));
    QCOMPARE(combined.size(), resultSize);
    const int midX = resultSize.width() / 2;
    const int topHeight = topSize.height() * resultSize.height() / (topSize.height() + bottomSize.height());
    QCOMPARE(pixel(combined, midX, 1), QColor(Qt::red));
    QCOMPARE(pixel(combined, midX, topHeight - 2), QColor(Qt::red));
    QCOMPARE(pixel(combined, midX, topHeight + 1), QColor(Qt::blue));
    QCOMPARE(pixel(combined, midX, resultSize.height() - 1), QColor(Qt::blue));
}

QTEST_GUILESS_MAIN(TestReflectedImage)
#include "tst_reflectedimage.moc"
