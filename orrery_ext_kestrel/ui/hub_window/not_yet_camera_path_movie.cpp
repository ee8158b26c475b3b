// NOT YET AVAILABLE: the camera-path movie export; the key-frame editor's "Generate Video" reaches
// this stand-in, which only reports that it does nothing so far.
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::on_camera_path_generate(const std::vector<AnchorRecord>& anchors,
                                                     vtkRenderWindow* render_window) {
  _report_not_available(QStringLiteral("Camera-path movie export"), true);
}

}  // namespace kestrel
