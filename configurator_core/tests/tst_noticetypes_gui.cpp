// The standard notice types built in a widgets application: every type has an
// icon and an icon HTML carrying a 16x16 PNG.
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/notices/vxnoticetype.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

// Runs under QTEST_MAIN, so a GUI application exists, icons can be rendered and each type's image
// tag carries real PNG data.
class TstNoticeTypesGui : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void iconsAndHtml_data();
    void iconsAndHtml();
    void sideEffectIsFadedWarning();
    void copyKeepsIconHtml();
};

void TstNoticeTypesGui::initTestCase()
{
    // A desktop theme would replace the bundle's images; keep the test machine-independent.
    QIcon::setThemeSearchPaths({});
    // initTestCase runs once before any data or test function, so every row sees the emptied theme
    // setup.
    QIcon::setThemeName(QString());
}

void TstNoticeTypesGui::iconsAndHtml_data()
{
    QTest::addColumn<int>("order");
    // One row per standard order, named after its number.
    for (int order : {10, 20, 30, 40, 50})
        QTest::newRow(qPrintable(QString::number(order))) << order;
}

void TstNoticeTypesGui::iconsAndHtml()
{
    QFETCH(int, order);
    const VxNoticeType& type = VxNoticeType::fromKind(order);
    QCOMPARE(type.order(), order);
    QVERIFY(!type.icon().isNull());

    const QString prefix = QStringLiteral("<img src='data:image/png;base64, ");
    QVERIFY(type.iconHtml().startsWith(prefix));
    QVERIFY(type.iconHtml().endsWith(QStringLiteral("'>")));
    // The data sits between the prefix and the closing "'>", which is two characters; e.g. "<img
    // src='data:image/png;base64, QUJD'>" leaves "QUJD".
    const QByteArray base64 = type.iconHtml().mid(prefix.size()).chopped(2).toLatin1();
    QImage image;
    QVERIFY(image.loadFromData(QByteArray::fromBase64(base64), "PNG"));
    QCOMPARE(image.size(), QSize(16, 16));
}

void TstNoticeTypesGui::sideEffectIsFadedWarning()
{
    const QImage warning = warningNoticeIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // The Disabled mode pixmap of the side-effect icon is compared against the plain warning icon
    // at the same 16x16 size.
    const QImage faded = VxNoticeType::sideEffect()
                             .icon()
                             .pixmap(QSize(16, 16), QIcon::Disabled, QIcon::On)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(faded.size(), warning.size());
    // Compare at an opaque pixel of the warning icon (the middle of the triangle).
    int x = -1, y = -1;
    // Rows are scanned top down; the inner break and the x < 0 test on the outer loop stop the
    // scan at the first fully opaque pixel.
    for (int j = 0; j < 16 && x < 0; ++j)
        for (int i = 0; i < 16; ++i)
            if (qAlpha(warning.pixel(i, j)) == 255) {
                x = i;
                y = j;
                break;
            }
    QVERIFY(x >= 0);
    // A faded pixel should have about half opacity, alpha near 128; a difference of 2 allows for
    // rounding.
    QVERIFY(qAbs(qAlpha(faded.pixel(x, y)) - 128) <= 2);
}

void TstNoticeTypesGui::copyKeepsIconHtml()
{
    // Copy construction and move construction must both carry the icon HTML and the names along.
    VxNoticeType copy = policyErrorNoticeType();
    QCOMPARE(copy.iconHtml(), policyErrorNoticeType().iconHtml());
    VxNoticeType moved = std::move(copy);
    QCOMPARE(moved.iconHtml(), policyErrorNoticeType().iconHtml());
    QCOMPARE(moved.pluralName(), QStringLiteral("Errors"));
}

QTEST_MAIN(TstNoticeTypesGui)
#include "tst_noticetypes_gui.moc"
