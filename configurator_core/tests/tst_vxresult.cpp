/*
 * Tests VxError and VxResult. The cases cover errors built from a message, from format arguments
 * and from exceptions, with or without a code, and the single shared success value. They also
 * cover a result that holds either a value or an error, where value() on a failure throws with the
 * error's message.
 */
#include "configurator_core/values/vxresult.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

class TstVxResult : public QObject
{
    Q_OBJECT
private slots:
    void errorConstruction_data();
    void errorConstruction();
    void successIsShared();
    void resultValue();
    void failedResultThrowsWithMessage();
};

void TstVxResult::errorConstruction_data()
{
    QTest::addColumn<VxError>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Without an explicit code, an error carries code -1.
    QTest::newRow("message") << VxError(QStringLiteral("boom")) << -1 << "boom";
    QTest::newRow("format") << VxError(QStringLiteral("bad %1"), QStringLiteral("x")) << -1 << "bad x";
    // The two-argument form must not substitute a "%1" found inside the first argument.
    QTest::newRow("format2") << VxError(QStringLiteral("%1 and %2"), QStringLiteral("a%1"), QStringLiteral("b")) << -1
                             << "a%1 and b";
    // The exception's what() text is read as UTF-8.
    QTest::newRow("exception utf8") << VxError(std::runtime_error("Gr\xc3\xbc\xc3\x9f"
                                                                  "e"))
                                    << -1 << QString::fromUtf8("Grüße");
    // An explicit code is kept next to the exception's message.
    QTest::newRow("code+exception") << VxError(7, std::runtime_error("x")) << 7 << "x";
}

void TstVxResult::errorConstruction()
{
    QFETCH(VxError, error);
    QFETCH(int, code);
    QFETCH(QString, message);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.message(), message);
}

void TstVxResult::successIsShared()
{
    QCOMPARE(VxError::success().code(), 0);
    QCOMPARE(VxError::success().message(), QStringLiteral("Success!"));
    // Equal addresses on every call show that one shared success object is returned.
    QCOMPARE(&VxError::success(), &VxError::success());
}

void TstVxResult::resultValue()
{
    // A result built from a value is a success and reports the shared success error.
    VxResult<QString> r(QStringLiteral("v"));
    QVERIFY(r.isSuccess());
    QCOMPARE(r.error().message(), QStringLiteral("Success!"));
    QCOMPARE(r.value(), QStringLiteral("v"));

    VxResult<std::unique_ptr<int>> moved(std::make_unique<int>(3));
    // value() returns a reference that can be moved from, so move-only types such as unique_ptr
    // can be taken out.
    std::unique_ptr<int> taken = std::move(moved.value());
    QCOMPARE(*taken, 3);
}

void TstVxResult::failedResultThrowsWithMessage()
{
    VxResult<int> r(VxError(QStringLiteral("no value here")));
    QVERIFY(!r.isSuccess());
    QVERIFY(!r.hasValue());
    try {
        r.value();
        // Reached only if value() returned normally.
        QFAIL("value() of a failure must throw");
    } catch (const std::runtime_error& e) {
        // The thrown exception carries the error's message text.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no value here"));
    }
}

QTEST_GUILESS_MAIN(TstVxResult)
#include "tst_vxresult.moc"
