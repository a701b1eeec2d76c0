#pragma once

// Pictures of widgets for review: grabbed, checked and written as PNG.
//
//   QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&window, "window", QSize(300, 200)));
//
// keepScreenshot checks and keeps in one call and answers what is wrong;
// QVERIFY_SCREENSHOT fails the test function itself with that text, so a bad
// picture stops the test where it was taken. The pieces (grab, check, save)
// stay available for pictures that need more.
//
// grabWidget renders the widget itself (any platform, also offscreen);
// grabScreen takes what the windowing system shows, which is what a menu
// popup needs (under Xvfb).

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

class QWidget;

namespace vxtest {

QImage grabWidget(QWidget* widget);
// The area of the primary screen (in its coordinates); the whole screen for a null rectangle.
QImage grabScreen(const QRect& area = QRect());
// Waits until a tool tip is on the screen, painted: its window is exposed
// and a grab of it is no longer blank. The tip's window, or null when none
// showed within `timeoutMs`.
QWidget* waitForShownToolTip(int timeoutMs = 30000);

// Why the image is no usable screenshot, or empty: null, smaller than
// minimumSize, or blank (one colour covers nearly all of it).
QString screenshotProblem(const QImage& image, const QSize& minimumSize);

// The visible labels, check boxes, radio and push buttons, combo boxes,
// group boxes and text fields below root, in root's own window, that are
// narrower than their text needs, as "objectName (width < needed)".
QStringList clippedTexts(QWidget* root);

// Writes <folder>/<name>.png, creating the folder; the reason in error on failure.
bool saveScreenshot(const QImage& image, const QString& folder, const QString& name, QString* error);

// Where the screenshot tests write: SENTREL_SCREENS_DIR (which CMake sets),
// else "artifacts/screens" beside the test program.
QString screensFolder();

// Checks the picture (screenshotProblem) and writes it as <name>.png into
// screensFolder(); empty when kept, else "<name>: <what is wrong>".
QString keepScreenshot(const QImage& image, const QString& name, const QSize& minimumSize);
// The same for a widget: shows it first when it is a hidden window, then
// checks that no text below it is clipped, then grabs it (grabWidget).
QString keepScreenshot(QWidget* widget, const QString& name, const QSize& minimumSize);

} // namespace vxtest

// Fails the test function when `problem` (what keepScreenshot answered) is
// not empty, with that text.
#define QVERIFY_SCREENSHOT(problem)                                                                                    \
    do {                                                                                                               \
        const QString vxScreenshotProblem_ = (problem);                                                                \
        QVERIFY2(vxScreenshotProblem_.isEmpty(), qPrintable(vxScreenshotProblem_));                                    \
    } while (false)
