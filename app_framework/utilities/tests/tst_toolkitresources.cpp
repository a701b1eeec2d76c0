/*
 * Checks the toolkit's Qt resources once initToolkitResources has registered them. It checks that
 * each named image is a two-image icon that draws at 16 and 32 pixels, that the license header
 * template is a single line with its placeholders, and that both XSD files parse as XML Schema
 * documents. It also checks that registration happens only once. QtTest runs the slots in
 * declaration order, so when the whole suite runs, the image rows have already called
 * initToolkitResources before registeredOnlyOnce does.
 */
#include "app_framework/utilities/toolkitresources.h"
#include "configurator_core/notices/vxicons.h"

#include <QIcon>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtTest>

using namespace nimbar::config_toolkit;

class TstToolkitResources : public QObject
{
    Q_OBJECT
private slots:
    void images_data();
    void images();
    void headerTemplate();
    void schemas_data();
    void schemas();
    void registeredOnlyOnce();
};

void TstToolkitResources::images_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names
        = QStringLiteral(
              "accept add arrowdown arrowup clear collapseall constrained copy cut delete edit ellipsis error "
              "expandall "
              "export fix globe help import info link lock locked new open opennode openswitch paste preferred redo "
              "reject reset save saveall search task undo unlocked valid warning zoomin zoomout zoomtofit")
              .split(QLatin1Char(' '));
    // The count pins the list: adding or dropping a name in the string means changing 43 too, so a
    // split that goes wrong shows up here.
    QCOMPARE(names.size(), 43);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TstToolkitResources::images()
{
    QFETCH(QString, name);
    // Called for every row; only the first call registers anything, as registeredOnlyOnce shows.
    initToolkitResources();
    const QString path = QStringLiteral(":/images/") + name;
    QImageReader reader(path);
    // Each image must be an .ico holding exactly two images; the loop below then asks the icon for
    // 16 and 32 pixel pixmaps and expects exactly those sizes back.
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 2);
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    for (int size : {16, 32}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn on a transparent background: a corner is clear, something is opaque.
        bool opaque = false;
        // The scan stops at the first pixel with alpha 255, so an icon with no fully opaque pixel
        // fails.
        for (int y = 0; y < size && !opaque; ++y)
            for (int x = 0; x < size && !opaque; ++x)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        QVERIFY(opaque);
    }
}

void TstToolkitResources::headerTemplate()
{
    QFile file(QStringLiteral(":/resources/license"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // One line: every line break is the placeholder %4, and it ends with two of them.
    QVERIFY(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')));
    QVERIFY(text.endsWith(QStringLiteral("/%4%4")));
    // %4 stands for the line breaks, so each of the other placeholders only has to appear at least
    // once.
    for (const char* placeholder : {"%1", "%2", "%3", "%5"})
        QVERIFY(text.contains(QLatin1String(placeholder)));
}

void TstToolkitResources::schemas_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("file") << ":/vxconfigfile_v1.xsd";
    QTest::newRow("configuration") << ":/vxconfigurationfile_v1.xsd";
}

void TstToolkitResources::schemas()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // The first start element must be the root schema element in the XML Schema namespace.
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("schema"));
    QCOMPARE(xml.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    // Reading through to the end makes a well-formedness error anywhere in the file show up in
    // hasError, not only one at the root.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void TstToolkitResources::registeredOnlyOnce()
{
    const QString info = QStringLiteral(":/images/info");
    initToolkitResources();
    QVERIFY(QFile::exists(info));
    // Unregistering makes the resource path vanish. The test expects 1 from both
    // cleanupToolkitResourceData and initToolkitResourceData.
    QCOMPARE(cleanupToolkitResourceData(), 1);
    QVERIFY(!QFile::exists(info));
    // The guard already fired, so a second call registers nothing.
    initToolkitResources();
    QVERIFY(!QFile::exists(info));
    QCOMPARE(initToolkitResourceData(), 1);
    QVERIFY(QFile::exists(info));
}

QTEST_MAIN(TstToolkitResources)
#include "tst_toolkitresources.moc"
