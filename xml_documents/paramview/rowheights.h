#pragma once

class QTreeWidget;

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// Fits the rows of a parameter tree to its width: wrapped value texts (with a
// VxItemDelegate) and widgets whose height follows their width get a size
// hint for their cell. Writes a hint only when it changed, so an unchanged
// resize does not lay the rows out again.
void updateRowHeights(QTreeWidget* tree);

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
