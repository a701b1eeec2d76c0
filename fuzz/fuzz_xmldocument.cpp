// Loads arbitrary bytes as an XML configuration document (the tests' document
// with its two sections). Beyond crashes, leaks and undefined behaviour it
// aborts when a document that loads is not written as one that loads again,
// or writing is not stable (vxtest::TestDocument::roundTripProblem).

#include "testsupport/toolkit/testdocument.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString problem = vxtest::TestDocument::roundTripProblem(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
