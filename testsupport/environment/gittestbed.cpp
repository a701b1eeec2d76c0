#include "testsupport/environment/gittestbed.h"

#include "testsupport/environment/fixtureinstallation.h"

#include <QDir>
#include <QtTest>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool GitTestBed::setUp(const QString& root)
{
    GitFixture::installShell(root);
    tools = FixtureInstallation(root).toolsDir();
    const QString repositories = QDir(root).filePath(QStringLiteral("repos"));
    daemon = std::make_unique<GitDaemon>(repositories);
    // The fixture is built only after the server runs, because build() takes the server's base URL
    // for the submodule URLs; on failure the fixture stays null.
    if (!daemon->start())
        return false;
    fixture = std::make_unique<GitFixture>(repositories);
    fixture->build(daemon->baseUrl());
    return true;
}

QString currentTestCaseName()
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    // Test function "clone" with data tag "two words" gives "clone-two-words".
    if (QTest::currentDataTag())
        name += QLatin1Char('-')
            + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
