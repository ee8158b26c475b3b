// A stand-in for the extension's main-window module: the same entry point, a window that
// accepts dropped files and records them. The host tests load it through QLibrary.
#include <QCloseEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <stdexcept>

#include "kestrel_support/module_descriptor.h"

namespace {

class DropRecorder : public QLabel {
 public:
  explicit DropRecorder(QWidget* parent) : QLabel(QStringLiteral("fake extension"), parent) {
    setObjectName(QStringLiteral("fake_extension_window"));
    setAcceptDrops(true);
  }

 private:
  const bool refuse_close_ = qgetenv("KESTREL_FAKE_WINDOW") == "refuse_close";

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void closeEvent(QCloseEvent* event) override {
    setProperty("close_events", property("close_events").toInt() + 1);
    if (refuse_close_) {
      event->ignore();
      return;
    }
    event->accept();
  }
  void dropEvent(QDropEvent* event) override {
    QStringList dropped = property("dropped").toStringList();
    for (const QUrl& url : event->mimeData()->urls()) dropped << url.toLocalFile();
    setProperty("dropped", dropped);
    event->acceptProposedAction();
  }
};

// KESTREL_FAKE_WINDOW=throw or =null makes the factory fail the way a broken extension could.
QWidget* create_window(QWidget* parent) {
  const QByteArray mode = qgetenv("KESTREL_FAKE_WINDOW");
  if (mode == "throw") throw std::runtime_error("no OpenGL context");
  if (mode == "null") return nullptr;
  return new DropRecorder(parent);
}

}  // namespace

KESTREL_MODULE_ENTRY(hub_window) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "hub_window", &create_window};
  return &descriptor;
}
