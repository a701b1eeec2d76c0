#pragma once

#include "environment/errors_and_log/logginglevels.h"
#include "environment/installation/inimbarraenv.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::LoggingLevels;

// Gives an environment back to whoever made it (destroyNimbarraEnv, or a
// test's own function).
using EnvDeleter = void (*)(nbkqueryapi::INimbarraEnv*);
// The owning pointer inside the shared holder.
using EnvHolder = std::unique_ptr<nbkqueryapi::INimbarraEnv, EnvDeleter>;
// The environment holder as the creator and change wrappers see it: they can
// reach the environment but not replace it. EnvWrapper keeps the same holder
// writable, so that it can empty it when it goes; a copy then holds null.
using SharedEnvPtr = std::shared_ptr<const EnvHolder>;

// The environment in a holder, or null when the holder is empty or its
// environment is gone.
inline nbkqueryapi::INimbarraEnv* environmentOf(const SharedEnvPtr& holder)
{
    return holder ? holder->get() : nullptr;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro

// The optional application or project name of the wrappers' errorsOccurred.
Q_DECLARE_METATYPE(std::optional<QString>)
