/*
 * Checks the icon helpers: guidance icons picked by value, icons composed from a base, a main icon
 * and a badge, tinted, faded and empty icons, deferred icons built on first use, and resource
 * icons loaded by path and cached. The local helpers build solid-colour icons and read icons back
 * as ARGB32 images, so pixels can be compared with qRgba values. The resource tests check each
 * size against Qt's own loading of the same file.
 */
#include "configurator_core/notices/vxicons.h"
#include "xml_documents/params/vxparams_types.h"

#include <QPainter>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

QIcon solidIcon(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    // An icon with one pixmap of one colour, so every pixel it draws can be predicted.
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QImage imageOf(const QIcon& icon, int size = 32)
{
    // Converting to ARGB32 keeps pixel values comparable whatever the pixmap's native format; the
    // size defaults to 32.
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool allPixels(const QImage& image, const std::function<bool(int, int, QRgb)>& test)
{
    // Walks row by row and stops at the first pixel that fails.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!test(x, y, image.pixel(x, y)))
                return false;
    return true;
}

} // namespace

class TstVxIcons : public QObject
{
    Q_OBJECT
private slots:
    void guidance_data();
    void guidance();
    void composedWithoutIcons();
    void composedBadgeOnly();
    void composedBaseAndMain();
    void tinted();
    void faded();
    void empty();
    void deferredMadeAtFirstUse();
    void resourceIconAsQtLoadsIt_data();
    void resourceIconAsQtLoadsIt();
    void resourceIconDecodedOnce();
    void resourceIconRetriesAMissingImage();
};

void TstVxIcons::guidance_data()
{
    QTest::addColumn<int>("guidance");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<qint64>("expected");
    // Values 0 to 2 map to the three shared icons, compared by cacheKey; an expected value of 0
    // means a null icon.
    QTest::newRow("preferred") << 0 << true << preferredIcon().cacheKey();
    QTest::newRow("valid") << 1 << true << validIcon().cacheKey();
    QTest::newRow("constrained") << 2 << true << constrainedIcon().cacheKey();
    // A value that is not marked as set gives no icon, even one that would otherwise map to an
    // icon.
    QTest::newRow("not set") << 2 << false << qint64(0);
    QTest::newRow("unknown") << 3 << true << qint64(0);
    QTest::newRow("negative") << -1 << true << qint64(0);
}

void TstVxIcons::guidance()
{
    QFETCH(int, guidance);
    QFETCH(bool, isSet);
    QFETCH(qint64, expected);
    // The same through a parameter choice, whose guidance counts only when its setter marked it.
    nimbar::thrift::VxParamChoice choice;
    if (isSet)
        choice.__set_guidance(static_cast<nimbar::thrift::VxChoiceGuidance::type>(guidance));
    else
        choice.guidance = static_cast<nimbar::thrift::VxChoiceGuidance::type>(guidance);
    // Both overloads must give the same result for each row.
    for (const QIcon& icon : {guidanceIcon(guidance, isSet), guidanceIcon(choice)}) {
        if (expected == 0) {
            QVERIFY(icon.isNull());
        } else {
            QVERIFY(!icon.isNull());
            QCOMPARE(icon.cacheKey(), expected);
        }
    }
}

void TstVxIcons::composedWithoutIcons()
{
    // Even with every input null, the result is a 32x32 canvas, fully transparent.
    const QImage image = imageOf(composedIcon(QIcon(), QIcon(), QIcon()));
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(allPixels(image, [](int, int, QRgb p) { return qAlpha(p) == 0; }));
}

void TstVxIcons::composedBadgeOnly()
{
    const QImage image = imageOf(composedIcon(QIcon(), QIcon(), solidIcon(Qt::red, 16)));
    QCOMPARE(image.size(), QSize(32, 32));
    // The badge is 11x11 in the top-left corner, the rest stays transparent.
    QVERIFY(allPixels(
        image, [](int x, int y, QRgb p) { return (x < 11 && y < 11) ? p == qRgba(255, 0, 0, 255) : qAlpha(p) == 0; }));
}

void TstVxIcons::composedBaseAndMain()
{
    const QImage image = imageOf(composedIcon(solidIcon(Qt::blue, 32), solidIcon(Qt::green, 32), QIcon()));
    // Solid 32px icons show where each layer is drawn.
    QCOMPARE(image.pixel(4, 4), qRgba(0, 0, 255, 255)); // base, 24x24
    QCOMPARE(image.pixel(20, 20), qRgba(0, 255, 0, 255)); // main, bottom-right quarter
    QCOMPARE(qAlpha(image.pixel(28, 4)), 0); // right of the base, above main
    // A 16px main icon alone is scaled to reach the far corner of the canvas.
    QCOMPARE(imageOf(composedIcon(QIcon(), solidIcon(Qt::green, 16), QIcon())).pixel(31, 31),
             qRgba(0, 255, 0, 255)); // a lone main icon fills the canvas
}

void TstVxIcons::tinted()
{
    // A null icon stays null.
    QVERIFY(tintedIcon(QIcon(), 8, Qt::red).isNull());

    const QIcon transparent = solidIcon(Qt::transparent, 16);
    const QImage plain = imageOf(tintedIcon(transparent, 0, Qt::red));
    QCOMPARE(plain.size(), QSize(32, 32));
    // With 0, the transparent input comes out as 32x32 opaque white.
    QVERIFY(allPixels(plain, [](int, int, QRgb p) { return p == qRgba(255, 255, 255, 255); }));

    // With 8, an 8x8 red square appears in the top-left corner on the white.
    const QImage square = imageOf(tintedIcon(transparent, 8, Qt::red));
    QVERIFY(allPixels(square, [](int x, int y, QRgb p) {
        return p == ((x < 8 && y < 8) ? qRgba(255, 0, 0, 255) : qRgba(255, 255, 255, 255));
    }));
}

void TstVxIcons::faded()
{
    const QIcon faded = fadedIcon(solidIcon(Qt::black, 16), QSize(16, 16));
    const QImage image
        = faded.pixmap(QSize(16, 16), QIcon::Disabled, QIcon::On).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(16, 16));
    // The disabled pixmap of a black icon has alpha near 128; the test allows 1 either way for
    // rounding.
    QVERIFY(allPixels(image, [](int, int, QRgb p) { return qAbs(qAlpha(p) - 128) <= 1; }));
    QVERIFY(fadedIcon(QIcon(), QSize(16, 16)).isNull());
}

void TstVxIcons::empty()
{
    const QIcon icon = emptyIcon();
    // The empty icon is not null, though every pixel is transparent.
    QVERIFY(!icon.isNull());
    const QImage image = imageOf(icon, 16);
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(allPixels(image, [](int, int, QRgb p) { return qAlpha(p) == 0; }));
}

void TstVxIcons::deferredMadeAtFirstUse()
{
    int made = 0;
    const QIcon red = solidIcon(Qt::red, 16);
    QIcon icon = deferredIcon([&made, red] {
        ++made;
        return red;
    });
    // Neither creating the icon nor copying it runs the factory.
    const QIcon copy = icon;
    QCOMPARE(made, 0);

    QCOMPARE(imageOf(icon, 16), imageOf(red, 16));
    QCOMPARE(icon.availableSizes(), red.availableSizes());
    QCOMPARE(icon.actualSize(QSize(32, 32)), red.actualSize(QSize(32, 32)));
    QVERIFY(!copy.isNull());
    // Pixmap, sizes, actual size and the copy's null check together run the factory once, so
    // copies share the one result.
    QCOMPARE(made, 1);

    // A deferred null icon is null, and a painted one paints what it made.
    QVERIFY(deferredIcon([] { return QIcon(); }).isNull());
    QImage painted(16, 16, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    deferredIcon([] { return solidIcon(Qt::blue, 16); }).paint(&painter, painted.rect());
    painter.end();
    QVERIFY(allPixels(painted, [](int, int, QRgb p) { return p == qRgb(0, 0, 255); }));
}

void TstVxIcons::resourceIconAsQtLoadsIt_data()
{
    QTest::addColumn<QString>("path");
    // The toolkit resources are registered before a row uses the ":/images/add" path.
    initToolkitResources();
    // A bundle alias has no suffix; its .ico holds a 16x16 and a 32x32 image.
    QTest::newRow("ico resource without suffix") << QStringLiteral(":/images/add");

    // Static, so the files outlive the data function and are still there when the rows run.
    static QTemporaryDir dir;
    QImage image(24, 20, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    const QString bare = dir.filePath(QStringLiteral("icon"));
    // The bare file is forced to PNG, because its name gives no format.
    QVERIFY(image.save(png) && image.save(bare, "PNG"));
    QTest::newRow("png file") << png;
    QTest::newRow("png file without suffix") << bare;
}

// The same images as Qt's own loading of the file gives, size for size.
void TstVxIcons::resourceIconAsQtLoadsIt()
{
    QFETCH(QString, path);
    const QIcon expected(path);
    const QIcon icon = resourceIcon(path);
    QVERIFY(!expected.availableSizes().isEmpty());
    QCOMPARE(icon.availableSizes(), expected.availableSizes());
    // Sizes in between and beyond too, asked for before the files' own:
    // the icon picks the same image as one with every image decoded.
    QList<QSize> sizes {QSize(8, 8), QSize(20, 20), QSize(40, 40), QSize(300, 300)};
    sizes += expected.availableSizes();
    for (const QSize& size : qAsConst(sizes)) {
        const QImage want = expected.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), want);
    }
}

void TstVxIcons::resourceIconDecodedOnce()
{
    initToolkitResources();
    const QIcon first = resourceIcon(QStringLiteral(":/images/delete"));
    QVERIFY(!first.isNull());
    // Loading the same path again gives the same cached icon, and another path gives a different
    // one.
    QCOMPARE(resourceIcon(QStringLiteral(":/images/delete")).cacheKey(), first.cacheKey());
    QVERIFY(resourceIcon(QStringLiteral(":/images/add")).cacheKey() != first.cacheKey());
}

// An image that cannot be read yet (a bundle registered later, a file still
// to be written) is read again on the next call.
void TstVxIcons::resourceIconRetriesAMissingImage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("later"));
    // A missing file gives a null icon, and that null is not cached, as the next call shows.
    QVERIFY(resourceIcon(path).isNull());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "PNG"));
    const QIcon icon = resourceIcon(path);
    QVERIFY(!icon.isNull());
    // The second call reads the file written after the first.
    QCOMPARE(icon.pixmap(16, 16).toImage().pixel(3, 3), qRgba(255, 0, 0, 255));
}

QTEST_MAIN(TstVxIcons)
#include "tst_vxicons.moc"
