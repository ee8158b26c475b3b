#pragma once
// The VTK message bridge: VTK's warnings and errors reach the module logger with the prefix
// "[vtk] " instead of VTK's own output window.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lc_echo_relay)

namespace kestrel {

// Makes an EchoRelayOutputWindow VTK's global output window unless one is installed already
// (then nothing changes). Also silences vtkLogger's stderr sink, which would print every VTK
// error and warning a second time.
void install_echo_relay_bridge();

}  // namespace kestrel
