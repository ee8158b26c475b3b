// Entry of every test program: one QApplication for the whole run, the host's log handler,
// then GoogleTest. The platform (offscreen or xcb) comes from QT_QPA_PLATFORM, set by ctest.
#include "orrery/core/logging.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

// Sanitizer defaults of every test program; environment variables still override them.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:detect_odr_violation=0:allocator_may_return_null=1";
}
extern "C" const char* __lsan_default_options() {
  return "suppressions=" KESTREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:suppressions=" KESTREL_SOURCE_DIR "/tests/ubsan.supp";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setAlphaBufferSize(8);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  orrery::install_message_handler();
  return RUN_ALL_TESTS();
}
