/*
 * Checks fitToDesktop, which takes stored window bounds, the minimum size 300 × 200, the window
 * manager's frame, the available screen areas and the primary area, and returns the bounds the
 * window gets. The rows show four outcomes. Bounds are kept as stored, a size is cut down to its
 * screen's area, the window is moved to the centre of the primary area, or, with no screens,
 * nothing changes.
 */
#include "ui/DesktopFit.h"

#include <QTest>

#include <climits>

// Lets WindowBounds serve as a QTest data column.
Q_DECLARE_METATYPE(WindowBounds)

class TestDesktopFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsStoredBounds_data();
    void fitsStoredBounds();
};

void TestDesktopFit::fitsStoredBounds_data()
{
    QTest::addColumn<QList<QRect>>("screens"); // available areas, the primary first
    QTest::addColumn<WindowBounds>("stored");
    QTest::addColumn<WindowBounds>("fitted");
    QTest::addColumn<QMargins>("frame"); // the window manager's, around the window
    // A laptop with a panel at the bottom, and a larger screen to its right.
    const QRect laptop(0, 0, 1280, 770);
    // Starts where the laptop ends, at x 1280.
    const QRect monitor(1280, 0, 1920, 1080);
    const QList<QRect> both{laptop, monitor};
    const QList<QRect> laptopOnly{laptop};
    // 4 px at the sides and the bottom, and 24 px above for the title bar.
    const QMargins frame(4, 24, 4, 4);

    QTest::newRow("fits: exactly as stored") << both << WindowBounds{100, 100, 300, 200}
                                             << WindowBounds{100, 100, 300, 200} << QMargins();
    QTest::newRow("fits on the second screen") << both << WindowBounds{1500, 100, 640, 480}
                                               << WindowBounds{1500, 100, 640, 480} << QMargins();
    QTest::newRow("below the minimum size: as stored")
        << both << WindowBounds{100, 100, 10, 10} << WindowBounds{100, 100, 10, 10} << QMargins();
    // x 1216 leaves 64 px of width on the laptop (1280 − 1216), and y 738 leaves 32 px above 770;
    // both still count as on the screen.
    QTest::newRow("title bar just on the screen")
        << laptopOnly << WindowBounds{1216, 738, 300, 200} << WindowBounds{1216, 738, 300, 200}
        << QMargins();
    // The position is kept and the size is cut to the laptop's 1280 × 770, the screen that x 100
    // lies on.
    QTest::newRow("huge size") << both << WindowBounds{100, 100, 100000, 100000}
                               << WindowBounds{100, 100, 1280, 770} << QMargins();
    QTest::newRow("largest size") << both << WindowBounds{100, 100, INT_MAX, INT_MAX}
                                  << WindowBounds{100, 100, 1280, 770} << QMargins();
    QTest::newRow("huge size on the second screen")
        << both << WindowBounds{1400, 50, 100000, 100000} << WindowBounds{1400, 50, 1920, 1080}
        << QMargins();
    // Centred on the primary: (1280 − 300) / 2 = 490 and (770 − 200) / 2 = 285.
    QTest::newRow("far off the top left") << both << WindowBounds{-5000, -5000, 300, 200}
                                          << WindowBounds{490, 285, 300, 200} << QMargins();
    QTest::newRow("only a corner on the screen") << both << WindowBounds{-250, -150, 300, 200}
                                                 << WindowBounds{490, 285, 300, 200} << QMargins();
    // One pixel further right than the row above leaves 63 px, which is too little.
    QTest::newRow("title bar less than 64 wide on the screen")
        << laptopOnly << WindowBounds{1217, 100, 300, 200} << WindowBounds{490, 285, 300, 200}
        << QMargins();
    QTest::newRow("title bar below the screen") << laptopOnly << WindowBounds{100, 739, 300, 200}
                                                << WindowBounds{490, 285, 300, 200} << QMargins();
    // Extreme coordinates must not overflow: a 640 × 480 window centres at (1280 − 640) / 2 = 320
    // and (770 − 480) / 2 = 145.
    QTest::newRow("extreme position") << both << WindowBounds{INT_MAX, INT_MIN, 640, 480}
                                      << WindowBounds{320, 145, 640, 480} << QMargins();
    QTest::newRow("second screen gone") << laptopOnly << WindowBounds{2000, 100, 640, 480}
                                        << WindowBounds{320, 145, 640, 480} << QMargins();
    // Too large for the primary and on no screen, so it gets the primary's whole area.
    QTest::newRow("larger than the primary screen, on no screen")
        << laptopOnly << WindowBounds{5000, 5000, 1600, 1000} << WindowBounds{0, 0, 1280, 770}
        << QMargins();
    // With no screen to fit to, the bounds come back as stored.
    QTest::newRow("no screen at all")
        << QList<QRect>{} << WindowBounds{-5000, -5000, 100000, 100000}
        << WindowBounds{-5000, -5000, 100000, 100000} << QMargins();
    QTest::newRow("framed, fits: exactly as stored")
        << both << WindowBounds{100, 100, 300, 200} << WindowBounds{100, 100, 300, 200} << frame;
    // The frame must fit as well: 1280 − 4 − 4 = 1272 and 770 − 24 − 4 = 742.
    QTest::newRow("framed, the screen's size: the frame fits")
        << laptopOnly << WindowBounds{0, 0, 1280, 770} << WindowBounds{0, 0, 1272, 742} << frame;
    QTest::newRow("framed, huge size") << both << WindowBounds{100, 100, 100000, 100000}
                                       << WindowBounds{100, 100, 1272, 742} << frame;
    QTest::newRow("framed, on no screen") << laptopOnly << WindowBounds{5000, 5000, 1600, 1000}
                                          << WindowBounds{0, 0, 1272, 742} << frame;
}

void TestDesktopFit::fitsStoredBounds()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(WindowBounds, stored);
    QFETCH(WindowBounds, fitted);
    QFETCH(QMargins, frame);
    // The first area stands for the primary; with no screens, a null rect.
    const WindowBounds result =
        fitToDesktop(stored, QSize(300, 200), frame, screens, screens.value(0, QRect()));
    QCOMPARE(result, fitted);
}

QTEST_GUILESS_MAIN(TestDesktopFit)
#include "tst_desktop_fit.moc"
