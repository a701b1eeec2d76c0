#pragma once

// Lets QCOMPARE print the environment library's values as text.

#include "environment/versions/version.h"

#include <QtTest/QTest>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Found by argument-dependent lookup from QTest's own toString.
inline char* toString(const Version& version)
{
    return QTest::toString(version.text(true));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
