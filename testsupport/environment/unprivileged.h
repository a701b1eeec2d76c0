#pragma once

// Cases that need a permission to bite (a read-only file, a folder that is not
// writable) cannot fail for root, and CI runs the tests as root. Such a case
// starts with
//
//   SENTREL_RUN_UNPRIVILEGED();
//
// As root, this runs the same test function (with the same data row) again in
// a child process of the test executable as the unprivileged user 65534 (via
// setpriv), with its own HOME, TMPDIR and XDG folders that the child owns, and
// takes the child's outcome as the case's own; the rest of the function runs
// only in the child. Not as root, it does nothing and the case runs in place.
// The child is waited for at most 90 seconds.

#include <QString>
#include <QtTest/QTest>

namespace sentreltest {

struct UnprivilegedRun
{
    bool passed = false;
    bool skipped = false;
    QString output; // the child's output on failure, the reason of a skip
};

bool runsAsRoot();

// Runs the current test function and data row in the child; see above.
UnprivilegedRun rerunUnprivileged();

} // namespace sentreltest

#define SENTREL_RUN_UNPRIVILEGED()                                                                                     \
    do {                                                                                                               \
        if (::sentreltest::runsAsRoot()) {                                                                             \
            const ::sentreltest::UnprivilegedRun unprivilegedRun_ = ::sentreltest::rerunUnprivileged();                \
            if (unprivilegedRun_.skipped)                                                                              \
                QSKIP(qPrintable(unprivilegedRun_.output));                                                            \
            QVERIFY2(unprivilegedRun_.passed, qPrintable(unprivilegedRun_.output));                                    \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
