/*
 * Checks three window-placement helpers against fixed numbers. placementcentre centres a window of
 * a given size on a screen, all in twips, and returns single-precision Top and Left. twips::pixels
 * converts twips to whole pixels at a given dpi. cadreexterieur picks a window's outer size from
 * the frame the window system reports. Each slot pairs a _data function of rows with a function
 * that fetches and compares one row.
 */
#include "platform/placement.h"
#include "platform/twips.h"

#include <QTest>

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void centre_data();
    void centre();
    void pixels_data();
    void pixels();
    void cadre_data();
    void cadre();
};

// Left is half the width left over: (15360 - 6705) / 2 = 4327.5. Top is half the height left over
// plus 250: (11520 - 2670) / 2 + 250 = 4675. Neither is clamped, so a window larger than the
// screen gets negative values.
void TestPlacement::centre_data()
{
    QTest::addColumn<double>("largeur");
    QTest::addColumn<double>("hauteur");
    QTest::addColumn<double>("largeurecran");
    QTest::addColumn<double>("hauteurecran");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("left");

    // 1024 x 768 pixels at 96 dpi: 15360 x 11520 twips.
    QTest::newRow("main window") << 6705.0 << 2670.0 << 15360.0 << 11520.0 << 4675.0f << 4327.5f;
    QTest::newRow("as high as the screen")
        << 6000.0 << 11520.0 << 15360.0 << 11520.0 << 250.0f << 4680.0f;
    QTest::newRow("as wide as the screen")
        << 15360.0 << 3000.0 << 15360.0 << 11520.0 << 4510.0f << 0.0f;
    QTest::newRow("odd height keeps its half twip")
        << 6001.0 << 2071.0 << 15360.0 << 11520.0 << 4974.5f << 4679.5f;
    QTest::newRow("wider than the screen, not pulled back")
        << 16000.0 << 3000.0 << 15360.0 << 11520.0 << 4510.0f << -320.0f;
    QTest::newRow("higher than the screen, not pulled back")
        << 6000.0 << 20000.0 << 15360.0 << 11520.0 << -3990.0f << 4680.0f;
    // 16777467 is not a single-precision number: the stored Top is the nearest one.
    QTest::newRow("narrowed to single precision")
        << 0.0 << 0.0 << 0.0 << 33554434.0 << 16777468.0f << 0.0f;
}

void TestPlacement::centre()
{
    QFETCH(double, largeur);
    QFETCH(double, hauteur);
    QFETCH(double, largeurecran);
    QFETCH(double, hauteurecran);
    QFETCH(float, top);
    QFETCH(float, left);
    const Placement p = placementcentre(largeur, hauteur, largeurecran, hauteurecran);
    QCOMPARE(p.Top, top);
    QCOMPARE(p.Left, left);
}

// Pixels are twips times dpi over 1440, rounded half away from zero. For example, 6615 * 120 /
// 1440 = 551.25 gives 551, and -7.5 * 96 / 1440 = -0.5 gives -1.
void TestPlacement::pixels_data()
{
    QTest::addColumn<double>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("one pixel at 96 dpi") << 15.0 << 96.0 << 1;
    QTest::newRow("main window's client width") << 6615.0 << 96.0 << 441;
    QTest::newRow("main window's client height") << 2070.0 << 96.0 << 138;
    QTest::newRow("half a pixel rounds up") << 7.5 << 96.0 << 1;
    QTest::newRow("just under half rounds down") << 7.4 << 96.0 << 0;
    QTest::newRow("negative half rounds away from zero") << -7.5 << 96.0 << -1;
    QTest::newRow("120 dpi") << 6615.0 << 120.0 << 551;
    QTest::newRow("144 dpi") << 1440.0 << 144.0 << 144;
}

void TestPlacement::pixels()
{
    QFETCH(double, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(twips::pixels(twips, dpi), pixels);
}

// Only a frame slightly larger than the window is taken as the outer size. A frame equal to the
// window, of zero size, as large as the screen or smaller than the window gives the window's own
// 441 by 138.
void TestPlacement::cadre_data()
{
    // The window at (100, 80), 441 by 138 pixels; what the window system says of its frame.
    QTest::addColumn<QRect>("cadre");
    QTest::addColumn<QSize>("exterieur");
    const QRect f(100, 80, 441, 138);
    QTest::newRow("a title bar and borders") << QRect(96, 57, 449, 165) << QSize(449, 165);
    QTest::newRow("no frame yet") << f << QSize(441, 138);
    QTest::newRow("a frame of no size, as while being reparented")
        << QRect(100, 80, 0, 0) << QSize(441, 138);
    QTest::newRow("a frame as large as the screen") << QRect(0, 0, 1024, 768) << QSize(441, 138);
    QTest::newRow("a frame smaller than the window") << QRect(102, 82, 400, 100) << QSize(441, 138);
}

void TestPlacement::cadre()
{
    QFETCH(QRect, cadre);
    QFETCH(QSize, exterieur);
    QCOMPARE(cadreexterieur(QRect(100, 80, 441, 138), cadre), exterieur);
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
