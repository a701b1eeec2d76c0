/*
 * Tests VxExcludeUserInputsEventFilter: which event types its eventFilter swallows, that an
 * installed filter blocks key presses until it is removed or destroyed, and that it pushes the
 * wait override cursor only when no override is active and pops only what it pushed. A KeyCounter
 * widget shows which presses get through, and overrideShape reads the current override cursor.
 * cleanup pops every override so no test leaves a cursor for the next.
 */
#include "app_framework/bridge/vxexcludeuserinputseventfilter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

// Counts the key presses that reach it.
class KeyCounter : public QWidget
{
public:
    // Read directly by the tests; each widget starts at zero.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        // Accepting ends propagation, so one press is counted by this widget only.
        event->accept();
    }
};

void sendKeyPress(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent delivers synchronously through the application's event filters, so an installed
    // filter sees the press before keyPressEvent does.
    QCoreApplication::sendEvent(widget, &press);
}

Qt::CursorShape overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // BitmapCursor serves as the "no override" value because no test ever sets it.
    return cursor ? cursor->shape() : Qt::BitmapCursor; // no override: a shape never set here
}

} // namespace

class TstVxExcludeUserInputsEventFilter : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void swallowsUserInputOnly_data();
    void swallowsUserInputOnly();
    void installedFilterBlocksUntilRemoved();
    void cursorIsSetOnlyWhenNoneIsActive();
};

void TstVxExcludeUserInputsEventFilter::cleanup()
{
    // Overrides stack, and a failed test may leave several, so they are popped until none remains.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TstVxExcludeUserInputsEventFilter::swallowsUserInputOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("swallowed");
    // Every type in this list must be swallowed: mouse button presses, releases and double clicks
    // (plain, graphics-scene and non-client), keys, close and shortcuts.
    const QList<QEvent::Type> blocked {QEvent::MouseButtonPress,
                                       QEvent::MouseButtonRelease,
                                       QEvent::MouseButtonDblClick,
                                       QEvent::KeyPress,
                                       QEvent::KeyRelease,
                                       QEvent::Close,
                                       QEvent::ShortcutOverride,
                                       QEvent::Shortcut,
                                       QEvent::GraphicsSceneMousePress,
                                       QEvent::GraphicsSceneMouseRelease,
                                       QEvent::GraphicsSceneMouseDoubleClick,
                                       QEvent::NonClientAreaMouseButtonPress,
                                       QEvent::NonClientAreaMouseButtonRelease,
                                       QEvent::NonClientAreaMouseButtonDblClick};
    // Row names carry the numeric event type, so each row has a unique name.
    for (QEvent::Type type : blocked)
        QTest::addRow("blocked %d", int(type)) << int(type) << true;
    // These must pass: movement, wheel, touch, input method, paint, timers and meta calls are not
    // blocked.
    const QList<QEvent::Type> passed {QEvent::MouseMove, QEvent::Wheel,       QEvent::Paint,      QEvent::Timer,
                                      QEvent::HoverMove, QEvent::InputMethod, QEvent::TouchBegin, QEvent::MetaCall};
    for (QEvent::Type type : passed)
        QTest::addRow("passed %d", int(type)) << int(type) << false;
}

void TstVxExcludeUserInputsEventFilter::swallowsUserInputOnly()
{
    QFETCH(int, type);
    QFETCH(bool, swallowed);
    // eventFilter is called directly with a bare QObject, so the verdict depends on the event type
    // alone, with no installation involved.
    VxExcludeUserInputsEventFilter filter;
    QObject target;
    QEvent event(static_cast<QEvent::Type>(type));
    QCOMPARE(filter.eventFilter(&target, &event), swallowed);
}

void TstVxExcludeUserInputsEventFilter::installedFilterBlocksUntilRemoved()
{
    KeyCounter widget;
    {
        // install returns an owning pointer, and the filter is active from this point.
        const auto blocker = VxExcludeUserInputsEventFilter::install();
        sendKeyPress(&widget);
        QCOMPARE(widget.presses, 0);

        // remove detaches the filter while the object still exists, so the next press gets through
        // and the count becomes 1.
        blocker->remove();
        sendKeyPress(&widget);
        QCOMPARE(widget.presses, 1);

        // Installed again and then destroyed without an explicit removal.
        auto second = VxExcludeUserInputsEventFilter::install();
        sendKeyPress(&widget);
        QCOMPARE(widget.presses, 1);
        // Destroying the second filter must uninstall it as remove does; otherwise the press below
        // would be swallowed and the count would stay 1.
        second.reset();
    }
    sendKeyPress(&widget);
    QCOMPARE(widget.presses, 2);
    // No override is left, so every blocker that pushed the wait cursor also popped it.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TstVxExcludeUserInputsEventFilter::cursorIsSetOnlyWhenNoneIsActive()
{
    // No cursor before: the blocker shows the wait cursor and takes it back.
    auto outer = VxExcludeUserInputsEventFilter::install();
    // cursorSet reports whether this blocker pushed the override; it did, since cleanup left none
    // active.
    QVERIFY(outer->cursorSet());
    QCOMPARE(overrideShape(), Qt::WaitCursor);

    // A second blocker (a lookup from inside the nested loop) leaves it alone.
    auto inner = VxExcludeUserInputsEventFilter::install();
    QVERIFY(!inner->cursorSet());
    // Destroying the inner blocker must not pop the outer blocker's wait cursor.
    inner.reset();
    QCOMPARE(overrideShape(), Qt::WaitCursor);

    outer->remove();
    // remove clears the flag, so the later reset pops nothing; the flag keeps a second removal
    // from popping a cursor someone else set.
    QVERIFY(!outer->cursorSet());
    QVERIFY(!QGuiApplication::overrideCursor());
    outer.reset(); // a second removal restores nothing more

    // Someone else's cursor is neither changed nor restored.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    auto blocker = VxExcludeUserInputsEventFilter::install();
    QVERIFY(!blocker->cursorSet());
    QCOMPARE(overrideShape(), Qt::CrossCursor);
    // With cursorSet false, destruction leaves the foreign cross cursor on the stack.
    blocker.reset();
    QCOMPARE(overrideShape(), Qt::CrossCursor);
}

QTEST_MAIN(TstVxExcludeUserInputsEventFilter)
#include "tst_vxexcludeuserinputseventfilter.moc"
