#include "foundation/widgets/ColorArrays.h"
#include "foundation/widgets/ColorPalette.h"
#include "foundation/widgets/GradientFill.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// QColor keeps 16 bits a component.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-4;
}

} // namespace

class TestColorHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorValue_data();
    void colorValue();
    void arrayWithColor();
    void rainbow();
    void lightening_data();
    void lightening();
    void gradientBands();
    void gradientThinRectDrawsNothing();
};

void TestColorHelpers::colorValue_data()
{
    QTest::addColumn<QVariantList>("array");
    QTest::addColumn<QColor>("color");

    QTest::newRow("three numbers are opaque") << QVariantList{1.0, 0, 0} << QColor(255, 0, 0, 255);
    QTest::newRow("fourth is alpha") << QVariantList{0, 0, 1.0f, 0.0} << QColor(0, 0, 255, 0);
    QTest::newRow("extra elements ignored") << QVariantList{0, 1, 0, 1, 0.5} << QColor(0, 255, 0);
    QTest::newRow("out of range clamped") << QVariantList{2.0, -1.0, 1} << QColor(255, 0, 255);
    QTest::newRow("numeric texts") << QVariantList{u"1"_s, u"0"_s, u"0"_s} << QColor(255, 0, 0);
    QTest::newRow("too short") << QVariantList{1, 0} << QColor();
    QTest::newRow("not a number") << QVariantList{1, u"red"_s, 0} << QColor();
}

void TestColorHelpers::colorValue()
{
    QFETCH(QVariantList, array);
    QFETCH(QColor, color);

    QCOMPARE(::colorValue(array), color);
}

void TestColorHelpers::arrayWithColor()
{
    const QVariantList array = ::arrayWithColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    QCOMPARE(array.size(), 4);
    QCOMPARE(array.at(0).typeId(), QMetaType::Float);
    QVERIFY(near(array.at(0).toDouble(), 0.25));
    QVERIFY(near(array.at(1).toDouble(), 0.5));
    QVERIFY(near(array.at(2).toDouble(), 0.75));
    QVERIFY(near(array.at(3).toDouble(), 0.5));
    QCOMPARE(::colorValue(array), QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));

    // Other colour models are converted to RGB first.
    const QVariantList fromHsv = ::arrayWithColor(QColor::fromHsvF(0, 1, 1));
    QVERIFY(near(fromHsv.at(0).toDouble(), 1) && near(fromHsv.at(1).toDouble(), 0) && near(fromHsv.at(2).toDouble(), 0));
    QVERIFY(::arrayWithColor(QColor()).isEmpty());
}

void TestColorHelpers::rainbow()
{
    QVERIFY(rainbowOfColorsOfLength(0).isEmpty());
    QVERIFY(rainbowOfColorsOfLength(-3).isEmpty());

    const QList<QColor> colors = rainbowOfColorsOfLength(22);
    QCOMPARE(colors.size(), 22);
    QCOMPARE(colors.at(21), colors.at(0)); // the hues repeat after 21
    QCOMPARE(colors.at(0).spec(), QColor::Rgb);
    // Hue 0 at brightness 0.9 is a pure red at 0.9.
    QVERIFY(near(colors.at(0).redF(), 0.9) && near(colors.at(0).greenF(), 0) && near(colors.at(0).blueF(), 0));
    for (int i = 0; i < 21; ++i) {
        QVERIFY(near(colors.at(i).hsvHueF(), i * 0.04));
        QVERIFY(near(colors.at(i).hsvSaturationF(), 1.0));
        QVERIFY(near(colors.at(i).valueF(), 0.9));
        QCOMPARE(colors.at(i).alphaF(), 1.0f);
    }
}

void TestColorHelpers::lightening_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("lightened");

    QTest::newRow("colour") << QColor::fromRgbF(0.5f, 0.6f, 0.7f, 0.4f) << QColor::fromRgbF(0.276f, 0.426f, 0.576f, 0.4f);
    QTest::newRow("dark colour stops at 0") << QColor::fromRgbF(0.1f, 0.1f, 0.2f) << QColor::fromRgbF(0, 0, 0.076f);
    QTest::newRow("grey") << QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.3f) << QColor::fromRgbF(0.79f, 0.79f, 0.79f, 1.0f);
    QTest::newRow("white") << QColor(Qt::white) << QColor::fromRgbF(0.79f, 0.79f, 0.79f);
}

void TestColorHelpers::lightening()
{
    QFETCH(QColor, color);
    QFETCH(QColor, lightened);

    const QColor result = colorByLightening(color);
    QVERIFY2(near(result.redF(), lightened.redF()) && near(result.greenF(), lightened.greenF()) && near(result.blueF(), lightened.blueF())
                 && near(result.alphaF(), lightened.alphaF()),
             qPrintable(result.name(QColor::HexArgb)));
}

void TestColorHelpers::gradientBands()
{
    // 10.7 units high: 10 bands from the bottom edge at 11.7 up to 1.7.
    QImage image(3, 13, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawGradientInRect(painter, QRectF(0, 1, 3, 10.7), QColor::fromRgbF(0, 0, 0, 1), QColor::fromRgbF(1, 0, 0.5f, 1));
    painter.end();

    QCOMPARE(image.pixelColor(1, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0); // the 0.7 left over at the top
    QCOMPARE(image.pixelColor(1, 12).alpha(), 0);
    for (int band = 0; band < 10; ++band) {
        const QColor pixel = image.pixelColor(1, 11 - band);
        QCOMPARE(pixel.alpha(), 255);
        QCOMPARE(pixel.red(), qRound(band * 0.1 * 255));
        QCOMPARE(pixel.blue(), qRound(band * 0.05 * 255));
        QCOMPARE(image.pixelColor(0, 11 - band), pixel); // across the full width
    }
}

void TestColorHelpers::gradientThinRectDrawsNothing()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawGradientInRect(painter, QRectF(0, 0, 4, 0.9), Qt::black, Qt::white);
    painter.end();
    for (int y = 0; y < 4; ++y)
        QCOMPARE(image.pixelColor(0, y).alpha(), 0);
}

QTEST_GUILESS_MAIN(TestColorHelpers)
#include "tst_colorhelpers.moc"
