#pragma once

// What the application tests share: the standard two-project application,
// a canonical dump of an AppInfo, and an environment made as clients make it.

#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/environmentfactory.h"
#include "environment/installation/inimbarraenv.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace apptest {

using namespace tessaro::nbk::nbkqueryapi;

struct EnvDeleter
{
    void operator()(INimbarraEnv* env) const { destroyNimbarraEnv(env); }
};
using EnvPtr = std::unique_ptr<INimbarraEnv, EnvDeleter>;

// An environment from the factory with these "@" arguments (TESTVAR
// warnings expected and silenced).
EnvPtr createEnvironment(const QStringList& arguments);

// Lays out in `root`: tools_3.1 with the system's make, and app/ with
//   Makefile       APPLICATION listing "proj_b proj_a"
//   proj_a/        components, disabled ones, additional devices, MPNs,
//                  a search folder, NBK_IGNORE, a ".vxignore" (comment,
//                  padded name, asset line), a local asset with opt rules
//                  and an indirect shared asset read from libs/
//   proj_b/        the plain answer; its target KIT1 has a BSP
//   bsps/TARGET_KIT1/
void buildStandardApplication(const QString& root);
AppFixture standardFixture(const QString& root);

// Every field of the application and its projects, one per line, with
// `root` written as "<root>".
QString dumpApplication(const AppInfo& app, const QString& root);

} // namespace apptest
