#pragma once

namespace nimbar {
namespace config_toolkit {

// Change ids carried with a description by the configuration's
// configurationChanged and the file manager's configFileChanged.
namespace VxChangeId {
constexpr int Edit = 0; // an edit described in words
constexpr int Ignored = -1; // not recorded by the undo history
constexpr int Import = -8000; // a file was imported into the document
constexpr int Opened = -8010; // a file was opened
constexpr int SavedAs = -8020; // saved under another name
constexpr int Saved = -8030; // saved
constexpr int Closed = -8040; // closed or cleared (also new documents)
constexpr int Pasted = -8050; // pasted from the clipboard
constexpr int ModifiedChanged = -9000;
constexpr int Collector = -9010; // takes the id of the first real change folded into it
constexpr int RenameStep = -9020; // rename the current undo step
constexpr int ReplaceState = -9030; // replace the current undo step's state
constexpr int ClearHistory = -9090; // clear the undo history
} // namespace VxChangeId

} // namespace config_toolkit
} // namespace nimbar
