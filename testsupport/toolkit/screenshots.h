#pragma once

// Pictures of widgets for review: grabbed, checked and written as PNG.
//
//   const QImage image = vxtest::grabWidget(&window);
//   QVERIFY2(vxtest::screenshotProblem(image, QSize(300, 200)).isEmpty(), ...);
//   QVERIFY(vxtest::saveScreenshot(image, folder, "window", &error));
//
// grabWidget renders the widget itself (any platform, also offscreen);
// grabScreen takes what the windowing system shows, which is what a menu
// popup needs (under Xvfb).

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace vxtest {

QImage grabWidget(QWidget* widget);
// The area of the primary screen (in its coordinates); the whole screen for a null rectangle.
QImage grabScreen(const QRect& area = QRect());

// Why the image is no usable screenshot, or empty: null, smaller than
// minimumSize, or blank (one colour covers nearly all of it).
QString screenshotProblem(const QImage& image, const QSize& minimumSize);

// The visible labels, check boxes, radio and push buttons, combo boxes and
// group boxes below root, in root's own window, that are narrower than
// their text needs, as "objectName (width < needed)".
QStringList clippedTexts(QWidget* root);

// Writes <folder>/<name>.png, creating the folder; the reason in error on failure.
bool saveScreenshot(const QImage& image, const QString& folder, const QString& name, QString* error);

} // namespace vxtest
