#pragma once
// VTK's global output window replaced by one that hands every message to the module logger.

#include <vtkOutputWindow.h>

namespace kestrel {

// Stateless, so VTK may call it from any thread; the text is only ever an argument, never a format.
class EchoRelayOutputWindow : public vtkOutputWindow {
 public:
  static EchoRelayOutputWindow* New();
  vtkTypeMacro(EchoRelayOutputWindow, vtkOutputWindow)

      void DisplayText(const char* msg) override;
  void DisplayErrorText(const char* msg) override;
  void DisplayWarningText(const char* msg) override;
  void DisplayGenericWarningText(const char* msg) override;
  void DisplayDebugText(const char* msg) override;

 protected:
  EchoRelayOutputWindow() = default;
  ~EchoRelayOutputWindow() override = default;

 private:
  EchoRelayOutputWindow(const EchoRelayOutputWindow&) = delete;
  void operator=(const EchoRelayOutputWindow&) = delete;
};

}  // namespace kestrel
