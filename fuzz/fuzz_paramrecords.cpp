// Reads arbitrary bytes as a parameter record through the one door for
// outside records; the first byte picks the protocol and the record. Beyond
// crashes, leaks and undefined behaviour it aborts when a record that reads
// does not write and read back the same (vxtest::recordRoundTripProblem).

#include "testsupport/toolkit/recordroundtrip.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString problem
        = vxtest::recordRoundTripProblem(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
