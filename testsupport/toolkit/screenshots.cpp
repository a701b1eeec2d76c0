/*
 * Grabs pictures of widgets or the screen, judges them and writes them as PNG files. The widget
 * overload of keepScreenshot runs the whole path. It shows a hidden window and waits until it is
 * exposed, then flushes events. It refuses the picture when clippedTexts finds a text wider than
 * its widget. Otherwise it grabs with grabWidget and hands the image to the other overload, which
 * rejects null, undersized or blank pictures through screenshotProblem before saveScreenshot
 * writes into screensFolder. waitForShownToolTip reuses grabScreen and screenshotProblem to poll
 * until a tool tip is actually painted.
 */
#include "testsupport/toolkit/screenshots.h"

#include "app_framework/utilities/fileutilities.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

namespace vxtest {

QImage grabWidget(QWidget* widget)
{
    return widget ? widget->grab().toImage() : QImage();
}

QImage grabScreen(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    // A default QRect is null (zero width and height), so it means the whole screen rather than an
    // empty grab.
    if (area.isNull())
        return screen->grabWindow(0).toImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QWidget* waitForShownToolTip(int timeoutMs)
{
    QWidget* tip = nullptr;
    const bool shown = QTest::qWaitFor(
        [&tip] {
            // Reset on every poll so that a tip hidden since the last try is not returned; if
            // several tips are visible, the last one in the list wins.
            tip = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QTipLabel") && widget->isVisible())
                    tip = widget;
            }
            // The 1x1 minimum only rules out a null grab; the real test is that the tip's area is
            // no longer nearly one flat colour.
            return tip && tip->windowHandle() && tip->windowHandle()->isExposed()
                && screenshotProblem(grabScreen(tip->frameGeometry()), QSize(1, 1)).isEmpty();
        },
        timeoutMs);
    return shown ? tip : nullptr;
}

QString screenshotProblem(const QImage& image, const QSize& minimumSize)
{
    if (image.isNull())
        return QStringLiteral("no image");
    if (image.width() < minimumSize.width() || image.height() < minimumSize.height()) {
        return QStringLiteral("%1x%2 is smaller than %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(minimumSize.width())
            .arg(minimumSize.height());
    }
    // Converting to RGB32 lets each scanline be read as an array of QRgb, whatever the input
    // format was.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[line[x]];
    }
    int dominant = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        dominant = qMax(dominant, it.value());
    const double total = double(pixels.width()) * pixels.height();
    // Text, frames and icons make up far more than half a percent of any real window.
    if (counts.size() < 4 || dominant > 0.995 * total)
        return QStringLiteral("blank (%1 colours, %2% one colour)").arg(counts.size()).arg(100.0 * dominant / total);
    return QString();
}

QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    // Only what shows in root's own window: a dialog parented to it has its own picture.
    const auto check = [&clipped, root](QWidget* widget, int needed) {
        // isVisibleTo(window) skips widgets hidden by themselves or by an ancestor.
        if (widget->window() == root->window() && widget->isVisibleTo(widget->window()) && widget->width() < needed)
            clipped << QStringLiteral("%1 (%2 < %3)").arg(widget->objectName()).arg(widget->width()).arg(needed);
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Rich text is measured by its layout, not by its markup.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!label->wordWrap() && !label->text().isEmpty() && !rich)
            check(label, label->fontMetrics().horizontalAdvance(label->text()));
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // For these buttons the minimum size hint already includes text, indicator and margins, so
        // it serves as the needed width.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)
            || qobject_cast<QPushButton*>(button))
            check(button, button->minimumSizeHint().width());
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>())
        check(combo, combo->sizeHint().width());
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // The field of a combo or spin box shows what its owner measures.
        QWidget* owner = edit->parentWidget();
        if (edit->text().isEmpty() || qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner))
            continue;
        // The text, the field's text margins (2 each side) and its frame.
        const int frame = 2 * (edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) + 2);
        check(edit, edit->fontMetrics().horizontalAdvance(edit->text()) + frame);
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>())
        check(group, group->fontMetrics().horizontalAdvance(group->title()) + (group->isCheckable() ? 20 : 0));
    return clipped;
}

bool saveScreenshot(const QImage& image, const QString& folder, const QString& name, QString* error)
{
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding into memory first means a failed encode returns before any file is touched.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot encode %1 as PNG").arg(name);
        return false;
    }
    const nimbar::config_toolkit::VxError written
        = nimbar::config_toolkit::saveFileWithDirectory(png, QDir(folder).filePath(name + QStringLiteral(".png")));
    if (written.isFailure()) {
        if (error)
            *error = written.message();
        return false;
    }
    return true;
}

QString screensFolder()
{
    const QString configured = qEnvironmentVariable("SENTREL_SCREENS_DIR");
    // Only an unset or empty variable falls back to the folder beside the program.
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/screens")
                                : configured;
}

QString keepScreenshot(const QImage& image, const QString& name, const QSize& minimumSize)
{
    const QString problem = screenshotProblem(image, minimumSize);
    if (!problem.isEmpty())
        return name + QStringLiteral(": ") + problem;
    QString error;
    if (!saveScreenshot(image, screensFolder(), name, &error))
        return name + QStringLiteral(": ") + error;
    return QString();
}

QString keepScreenshot(QWidget* widget, const QString& name, const QSize& minimumSize)
{
    if (!widget)
        return name + QStringLiteral(": no widget");
    if (widget->isWindow() && !widget->isVisible()) {
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            return name + QStringLiteral(": the window was not shown");
    }
    // Lets pending layout and paint events run, so that the widths measured and the pixels grabbed
    // are those that would show.
    QApplication::processEvents();
    const QStringList clipped = clippedTexts(widget);
    // A clipped text stops here, before the grab, so no picture is written for that widget.
    if (!clipped.isEmpty())
        return name + QStringLiteral(": clipped ") + clipped.join(QStringLiteral(", "));
    return keepScreenshot(grabWidget(widget), name, minimumSize);
}

} // namespace vxtest
