#pragma once
// What the host sets up before it loads any extension.

class QApplication;

namespace orrery {

// The message handler, the file readers and the application style and palette.
void install_host_services(QApplication& app);

// The host's dark Fusion palette, set on the whole application.
void apply_host_palette(QApplication& app);

}  // namespace orrery
