/*
 * Checks that the shared widgets' icon bundle is registered at program start and again on demand,
 * that each listed icon is an ICO image that draws something, and that it holds the same bytes as
 * the toolkit bundle wherever both carry a name. Both bundles answer paths under ":/images/", so
 * each test unregisters one of them for its reads and registers it again afterwards.
 */
#include "app_framework/utilities/toolkitresources.h"
#include "shared_widgets/widgets/sharedwidgetresources.h"
#include "testsupport/toolkit/sharedwidgeticons.h"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

namespace {

// An unreadable path, such as a name no registered bundle holds, answers an empty array.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstSharedWidgetResources : public QObject
{
    Q_OBJECT
private slots:
    // First: the on-demand registration must not have run yet.
    void registeredAtStartAndOnDemand();
    void icons_data();
    void icons();
    void sharedNamesAreTheSameFiles();
};

void TstSharedWidgetResources::icons_data()
{
    QTest::addColumn<QString>("name");
    // The name list must hold 44 entries before any row is made.
    QCOMPARE(vxtest::sharedWidgetIconNames().size(), 44);
    for (const QString& name : vxtest::sharedWidgetIconNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TstSharedWidgetResources::icons()
{
    QFETCH(QString, name);
    // The bundle's own copy, whatever the toolkit bundle holds.
    cleanupToolkitResourceData();
    const QString path = QStringLiteral(":/images/") + name;
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    const QIcon icon = sharedWidgetIcon(name);
    QVERIFY(!icon.isNull());
    for (int size : {16, 32}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Something is drawn.
        bool opaque = false;
        // The loops stop at the first fully opaque pixel, and both the 16 and the 32 rendering
        // need one.
        for (int y = 0; y < size && !opaque; ++y)
            for (int x = 0; x < size && !opaque; ++x)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        QVERIFY(opaque);
    }
    // Registers the toolkit bundle again so later rows and tests find it.
    initToolkitResourceData();
}

void TstSharedWidgetResources::sharedNamesAreTheSameFiles()
{
    // Every name the toolkit bundle also has comes from the same image file,
    // so either registration answers the same bytes.
    int shared = 0;
    for (const QString& name : vxtest::sharedWidgetIconNames()) {
        const QByteArray file = contents(QStringLiteral(SENTREL_IMAGES_DIR "/") + name + QStringLiteral(".ico"));
        QVERIFY2(!file.isEmpty(), qPrintable(name));
        cleanupToolkitResourceData();
        // With the toolkit bundle gone, the path answers the shared bundle's copy.
        QCOMPARE(contents(QStringLiteral(":/images/") + name), file);
        initToolkitResourceData();
        cleanupSharedWidgetResourceData();
        const QByteArray toolkit = contents(QStringLiteral(":/images/") + name);
        initSharedWidgetResourceData();
        // An empty read means the toolkit bundle lacks this name, so it is not counted.
        if (!toolkit.isEmpty()) {
            QCOMPARE(toolkit, file);
            ++shared;
        }
    }
    // Of the listed names, 36 are also in the toolkit bundle.
    QCOMPARE(shared, 36);
}

void TstSharedWidgetResources::registeredAtStartAndOnDemand()
{
    const QString filter = QStringLiteral(":/images/filter");
    // No test has called initSharedWidgetResources yet, so the file can only come from the
    // registration done at program start.
    QVERIFY(QFile::exists(filter));
    QCOMPARE(cleanupSharedWidgetResourceData(), 1);
    QVERIFY(!QFile::exists(filter));
    // Registers the bundle again: the guard has not fired in this process yet.
    initSharedWidgetResources();
    QVERIFY(QFile::exists(filter));
}

QTEST_MAIN(TstSharedWidgetResources)
#include "tst_sharedwidgetresources.moc"
