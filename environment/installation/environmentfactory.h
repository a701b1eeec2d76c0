#pragma once

#include <QDir>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class INimbarraEnv;

// Entry points of the environment library.

// A new environment for interface version `apiVersion` (only 0 is served),
// with the "@" arguments of `argv`; null when the version is not served or
// the construction failed (logged at FATAL). The caller owns the result and
// gives it back to destroyNimbarraEnv. Never throws.
INimbarraEnv* createNimbarraEnv(int32_t apiVersion, int32_t argc, char** argv);
// The same with the application's own command line.
INimbarraEnv* createNimbarraEnv(int32_t apiVersion);
// Deletes the environment; null is ignored.
void destroyNimbarraEnv(INimbarraEnv* env);
// Whether objects the environment made and hands out by shared pointer (its
// application and projects, the global content manager, the local content
// store) are still held outside it. They keep raw pointers into the
// environment (its logger, error list, the environment itself), so it must
// not be destroyed while they are. False for null.
bool isNimbarraEnvHeld(const INimbarraEnv* env);

// The folder holds a file "makefile" in any letter case.
bool isApplicationDirectory(const QDir& dir);
// The folder exists, is named "TARGET_<name>" and holds "<name>.mk" or "bsp.mk".
bool isBspDirectory(const QDir& dir);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
