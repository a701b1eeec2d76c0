#pragma once

namespace tessaro {
namespace nbk {
namespace shared_toolkit {
class ErrorFrame;
}
} // namespace nbk
} // namespace tessaro

namespace nimbar {
namespace config_toolkit {

// Stores valid in the frame and shows it: no border when valid, a red one
// when not.
void setErrorFrameStyle(tessaro::nbk::shared_toolkit::ErrorFrame* frame, bool valid);

} // namespace config_toolkit
} // namespace nimbar
