#pragma once

#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"

#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// What a test of git work sets up once in its temporary folder: the
// installation's shell folder with the recording git wrapper, the fixture's
// repositories in "<root>/repos" and a git:// server for them, whose URLs
// the fixture's submodules name.
//
//     GitTestBed bed;
//     QVERIFY(bed.setUp(m_dir.path()));
//     const QString url = bed.daemon->url("lib.git");
struct GitTestBed
{
    // False when the server cannot start (the repositories are then not built).
    bool setUp(const QString& root);

    QString tools; // FixtureInstallation(root).toolsDir()
    std::unique_ptr<GitDaemon> daemon;
    std::unique_ptr<GitFixture> fixture;
};

// "<test function>" or "<test function>-<data tag>" with blanks as '-': a
// folder name of its own for the running test case.
QString currentTestCaseName();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
