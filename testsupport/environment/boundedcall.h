#pragma once

// A call that may never return (a read of a FIFO or of /dev/zero before it was
// refused) must not hang the test run: returnsWithin runs it in a forked copy
// of the test process and waits at most `timeoutMs` for it. A copy still
// running then is killed. Nothing the call changes reaches the test process,
// so a test first shows that the call returns and then makes it again in
// place to check what it did.

#include <QtGlobal>

#include <functional>

namespace sentreltest {

// True when the call returned (and the copy exited normally) in time.
bool returnsWithin(int timeoutMs, const std::function<void()>& call);

// The processor time of the calling thread. A bound on the time on the clock
// only guards against a hang: a busy machine stretches it many times over. A
// cost is told by comparing two of these measures taken in one run, which
// neither a busy machine nor a slow one changes much.
qint64 threadMilliseconds();

} // namespace sentreltest
