#pragma once
// Height of the tool-bar row: the list header's fixed height, which the main window also gives
// its tool-bar tab widget so the two line up.

namespace kestrel {
inline constexpr int TOOLBAR_CONTROL_HEIGHT = 100;
}  // namespace kestrel
