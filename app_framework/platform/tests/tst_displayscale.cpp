/*
 * Checks that only a Windows message carrying the scale-change number is recognised, using a
 * buffer shaped like a MSG record on every platform.
 */
#include "app_framework/platform/displayscale.h"

#include <QtTest>

#include <cstdint>

using namespace nimbar::config_toolkit;

class TstDisplayScale : public QObject
{
    Q_OBJECT
private slots:
    void recognisesOnlyTheScaleMessage();
};

// A buffer laid out like a Windows MSG record: window handle, then the
// message number.
struct FakeMessage
{
    // The fields follow MSG's order, so the message number sits where the cast in the function
    // reads it.
    void* window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

void TstDisplayScale::recognisesOnlyTheScaleMessage()
{
    FakeMessage scale;
    scale.message = 0x02E0;
    FakeMessage other;
    other.message = 0x0005;

    // A wrong event type, a null message and another message number are rejected on every
    // platform.
    QVERIFY(!isDisplayScaleChangeMessage("xcb_generic_event_t", &scale));
    QVERIFY(!isDisplayScaleChangeMessage("windows_generic_MSG", nullptr));
    QVERIFY(!isDisplayScaleChangeMessage("windows_generic_MSG", &other));
#ifdef Q_OS_WIN
    QVERIFY(isDisplayScaleChangeMessage("windows_generic_MSG", &scale));
#else
    // No other platform sends it.
    QVERIFY(!isDisplayScaleChangeMessage("windows_generic_MSG", &scale));
#endif
}

QTEST_GUILESS_MAIN(TstDisplayScale)
#include "tst_displayscale.moc"
