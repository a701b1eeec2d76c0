#pragma once

#include "configurator_core/values/vxerror.h"

namespace nimbar {
namespace config_toolkit {

// Outcome of save, saveAs and the manager's internal write.
//
// status: 0 saved; 1 not saved; 2 saved, but the code generator failed.
// The main window adds 3 (its own design file was not saved) and 4 (the
// Save As dialog was cancelled); the manager never produces those two.
// error: success, or the failure of the step that the status names.
struct VxSaveResult
{
    static constexpr int Saved = 0;
    static constexpr int NotSaved = 1;
    static constexpr int CodeGenerationFailed = 2;

    int status = Saved;
    VxError error = VxError::success();
};

} // namespace config_toolkit
} // namespace nimbar
