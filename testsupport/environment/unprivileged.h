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
//
// The checkout may lie below a folder the other user cannot enter (a clone in
// a private temporary folder): files the case reads from it are named in the
// macro, SENTREL_RUN_UNPRIVILEGED(path, ...), copied into the child's folder,
// and read through readableInput(path).

#include <QString>
#include <QStringList>
#include <QtTest/QTest>

namespace sentreltest {

struct UnprivilegedRun
{
    bool passed = false;
    bool skipped = false;
    QString output; // the child's output on failure, the reason of a skip
};

bool runsAsRoot();

// Runs the current test function and data row in the child, with copies of
// `inputs` (files); see above.
UnprivilegedRun rerunUnprivileged(const QStringList& inputs = {});

// In the unprivileged child, the copy of an input named to the macro; the
// path itself everywhere else.
QString readableInput(const QString& path);

} // namespace sentreltest

#define SENTREL_RUN_UNPRIVILEGED(...)                                                                                  \
    do {                                                                                                               \
        if (::sentreltest::runsAsRoot()) {                                                                             \
            const ::sentreltest::UnprivilegedRun unprivilegedRun_                                                      \
                = ::sentreltest::rerunUnprivileged(QStringList {__VA_ARGS__});                                         \
            if (unprivilegedRun_.skipped)                                                                              \
                QSKIP(qPrintable(unprivilegedRun_.output));                                                            \
            QVERIFY2(unprivilegedRun_.passed, qPrintable(unprivilegedRun_.output));                                    \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
