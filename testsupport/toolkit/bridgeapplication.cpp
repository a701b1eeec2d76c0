/*
 * Writes the response file a VxApplication reads at start, and runs a body or a QTest object while
 * such an application lives. The application gets a two-word command line, the program name and
 * "@" followed by the response file path, and it is destroyed when the body returns.
 */
#include "testsupport/toolkit/bridgeapplication.h"

#include "app_framework/vxapplication.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QtTest>

namespace vxtest {

void writeResponseFile(const tessaro::nbk::nbkqueryapi::FixtureInstallation& installation, const QString& path,
                       const QString& toolsDir)
{
    // An empty `toolsDir` falls back to the installation's own tools folder. Each of the three
    // lines ends in a newline, and the text is written in the local 8-bit encoding.
    installation.writeFile(path, QStringLiteral("TEST_TOOLS_DIR=%1\nTEST_CVN_USER_DIR=%2\nTEST_CVN_ALL_DIR=%3\n")
                                     .arg(toolsDir.isEmpty() ? installation.toolsDir() : toolsDir,
                                          installation.userRegistryDir(), installation.allUsersRegistryDir())
                                     .toLocal8Bit());
}

int runInBridgeApplication(const QString& responseFile, const char* program, const std::function<int()>& body)
{
    // The application's argv points into these byte arrays and this stack array, so all of them
    // must outlive `app`. The array ends with a null pointer after its two entries.
    QByteArray name(program);
    QByteArray response = "@" + responseFile.toLocal8Bit();
    int appArgc = 2;
    char* appArgv[] = {name.data(), response.data(), nullptr};
    nimbar::config_toolkit::VxApplication app(appArgc, appArgv);
    // `body` runs while `app` exists. Its result is returned after `app` is destroyed at the end
    // of the scope.
    return body();
}

int execInBridgeApplication(QObject* tests, const QString& responseFile, int argc, char** argv)
{
    // Only argv[0] goes to the application. QTest::qExec gets the program's own argc and argv,
    // without the response file argument.
    return runInBridgeApplication(responseFile, argv[0], [&] { return QTest::qExec(tests, argc, argv); });
}

} // namespace vxtest
