/*
 * Adapts the toolkit's status types to Qt Test. statusOf reduces a VxError or a VxResult to its
 * error, and describe formats the code and message. The macros bind the expression once and then
 * test for success or failure. The toString overloads in the types' namespace let QCOMPARE print
 * errors and versions.
 */
#pragma once

// Checks that read as a sentence when they fail: the status's code and
// message are printed, and the checked expression is evaluated once.
//
//   QVERIFY_VX(manager.open(path));          // VxError or VxResult<T>
//   QVERIFY_VX_FAILS(manager.open(missing));
//   QCOMPARE(version, VxVersion(1, 40, 0));  // prints "1.40.0" on failure

#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxresult.h"
#include "configurator_core/values/vxversion.h"
#include "testsupport/environment/versionchecks.h"

#include <QtTest/QTest>

namespace vxtest {

inline const nimbar::config_toolkit::VxError& statusOf(const nimbar::config_toolkit::VxError& error)
{
    return error;
}

// Returns a reference into the result, valid only as long as the result itself lives.
template <typename T> const nimbar::config_toolkit::VxError& statusOf(const nimbar::config_toolkit::VxResult<T>& result)
{
    return result.error();
}

inline QByteArray describe(const nimbar::config_toolkit::VxError& error)
{
    // For example, code 3 with message "missing" gives "code 3: missing".
    return QStringLiteral("code %1: %2").arg(error.code()).arg(error.message()).toUtf8();
}

} // namespace vxtest

// The do-while makes the macro a single statement, so it behaves correctly after an unbraced if or
// before an else.
#define QVERIFY_VX(expr)                                                                                               \
    do {                                                                                                               \
        const auto& vxCheckedStatus_ = (expr);                                                                         \
        const nimbar::config_toolkit::VxError& vxStatus_ = vxtest::statusOf(vxCheckedStatus_);                         \
        QVERIFY2(vxStatus_.isSuccess(),                                                                                \
                 (QByteArray(#expr " failed with ") + vxtest::describe(vxStatus_)).constData());                       \
    } while (false)

#define QVERIFY_VX_FAILS(expr)                                                                                         \
    do {                                                                                                               \
        const auto& vxCheckedStatus_ = (expr);                                                                         \
        QVERIFY2(vxtest::statusOf(vxCheckedStatus_).isFailure(), #expr " succeeded, but was expected to fail");        \
    } while (false)

namespace nimbar {
namespace config_toolkit {

// Found by argument-dependent lookup when QCOMPARE prints a failing value; Qt Test deletes the
// returned string.
inline char* toString(const VxError& error)
{
    return QTest::toString(QString::fromUtf8(vxtest::describe(error)));
}

inline char* toString(const VxVersion& version)
{
    return QTest::toString(version.toString(true));
}

} // namespace config_toolkit
} // namespace nimbar
