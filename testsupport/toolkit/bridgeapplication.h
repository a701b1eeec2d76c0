#pragma once

// Tests and benchmarks of the environment bridge run in a VxApplication whose
// command line names a response file; the bridge creates the environment
// from it as the application object is made, so the installation and the
// response file exist first:
//
//   FixtureInstallation installation(root);
//   installation.buildStandard();
//   vxtest::writeResponseFile(installation, responseFile);
//   return vxtest::execInBridgeApplication(&tests, responseFile, argc, argv);

#include <QString>

#include <functional>

class QObject;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class FixtureInstallation;
}
} // namespace nbk
} // namespace tessaro

namespace vxtest {

// "TEST_TOOLS_DIR=", "TEST_CVN_USER_DIR=" and "TEST_CVN_ALL_DIR=" lines for
// the installation; `toolsDir` replaces its tools folder when given.
void writeResponseFile(const tessaro::nbk::nbkqueryapi::FixtureInstallation& installation, const QString& path,
                       const QString& toolsDir = QString());

// Makes the VxApplication with "@<responseFile>" and runs the test object
// with the program's own arguments; answers QTest::qExec's result.
int execInBridgeApplication(QObject* tests, const QString& responseFile, int argc, char** argv);

// The same for a program that is no test: runs `body` while the application lives.
int runInBridgeApplication(const QString& responseFile, const char* program, const std::function<int()>& body);

} // namespace vxtest
