// Entry of every test program: one QApplication for the whole run, the host's log handler,
// then GoogleTest. The platform (offscreen or xcb) comes from QT_QPA_PLATFORM, set by ctest.
#include "orrery/core/logging.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

// Sanitizer defaults of every test program; environment variables still override them.
// GCC 12's runtime takes a dynamic TLS block that happens to start 16 bytes into a page for a
// pre-2.25 glibc block and reads a bogus range from before it; with Mesa's threads that made
// LeakSanitizer's tracer crash at exit after every test had passed. Glibc's own blocks are heap
// blocks reached from each thread's static TLS, so the leak check still sees them.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:detect_odr_violation=0:allocator_may_return_null=1:intercept_tls_get_addr=0";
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
