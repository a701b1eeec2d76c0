#pragma once

#include <QMetaType>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// How an application is laid out, as its make data tells: the data version
// of AppEnvironment, with 0 for a load that failed. Travels through queued
// signals; registered by AppEnvironment.
enum AppStructure : int {
    AppStructureFailed = 0,
    // Make data without NBK_TYPE: the application folder is its only project.
    AppStructureCombined = 1,
    // Typed make data: one folder per project.
    AppStructureProjects = 2
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::AppStructure)
