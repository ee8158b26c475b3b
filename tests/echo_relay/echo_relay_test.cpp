// The VTK message bridge: levels, cleaning, literal per-cent signs, one install, and no second
// copy of VTK's messages on stderr.
#include "echo_relay/echo_relay.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include <QFile>
#include <QLibrary>
#include <QTemporaryFile>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "echo_relay/echo_relay_output_window.h"
#include "kestrel_support/module_descriptor.h"
#include "orrery/core/logging.h"
#include "support/fixtures.h"
#include "support/stderr_capture.h"

// Entry point of the echo_relay module, resolved at link time.
extern "C" const KestrelModuleDescriptor* kestrel_init_echo_relay();

namespace {

using kestrel::EchoRelayOutputWindow;
using orrery::ScopedLogCapture;

// Every record the bridge logs must carry this category.
const QString kCategory = QStringLiteral("orrery_ext_kestrel.echo_relay");

using Display = void (EchoRelayOutputWindow::*)(const char*);

struct DisplayCase {
  const char* name;
  Display call;
  const char* message;
  // Which message level the call should log.
  std::optional<QtMsgType> level;  // none: nothing is logged
  // The exact text expected in the one record, when a level is set.
  QString record;
};

TEST(EchoRelayOutputWindow, EachDisplayCallLogsOneCleanedRecordAtItsLevel) {
  // A white-space-only DisplayText logs nothing, while DisplayErrorText logs "[vtk] " even for
  // spaces or null. "ERROR" or "interrupted" selects critical, and error wins over warning.
  // Leading and trailing white space, Unicode included, is trimmed, and inner white space is kept.
  const std::vector<DisplayCase> cases = {
      {"text of white space only", &EchoRelayOutputWindow::DisplayText, " \n\r\n\t \n", std::nullopt, {}},
      {"warning with trailing newlines", &EchoRelayOutputWindow::DisplayText,
       "Warning: In file.cxx, line 7\nvtkThing (0x1): odd input\n\n", QtWarningMsg,
       "[vtk] Warning: In file.cxx, line 7\nvtkThing (0x1): odd input"},
      {"interrupted is an error", &EchoRelayOutputWindow::DisplayText, "Rendering interrupted", QtCriticalMsg,
       "[vtk] Rendering interrupted"},
      {"error beats warning", &EchoRelayOutputWindow::DisplayText, "ERROR: bad Warning too", QtCriticalMsg,
       "[vtk] ERROR: bad Warning too"},
      {"plain progress text", &EchoRelayOutputWindow::DisplayText, "  Loaded 12 slices\n", QtInfoMsg,
       "[vtk] Loaded 12 slices"},
      {"per-cent sequences stay literal", &EchoRelayOutputWindow::DisplayText, "at 50%s%d%n of %%", QtInfoMsg,
       "[vtk] at 50%s%d%n of %%"},
      {"unicode white space trimmed", &EchoRelayOutputWindow::DisplayText, "\u00a0\u2003mid\u00a0text\u3000", QtInfoMsg,
       "[vtk] mid\u00a0text"},
      {"error text of spaces still logs", &EchoRelayOutputWindow::DisplayErrorText, "   ", QtCriticalMsg, "[vtk] "},
      {"error text", &EchoRelayOutputWindow::DisplayErrorText, "ERROR: In x.cxx\nfailed %s\n\n", QtCriticalMsg,
       "[vtk] ERROR: In x.cxx\nfailed %s"},
      {"warning text", &EchoRelayOutputWindow::DisplayWarningText, "\tcareful\n", QtWarningMsg, "[vtk] careful"},
      {"generic warning text", &EchoRelayOutputWindow::DisplayGenericWarningText, "Generic Warning: x\n\n",
       QtWarningMsg, "[vtk] Generic Warning: x"},
      {"debug text", &EchoRelayOutputWindow::DisplayDebugText, "  Debug: detail  ", QtDebugMsg, "[vtk] Debug: detail"},
      {"null text from the error path", &EchoRelayOutputWindow::DisplayErrorText, nullptr, QtCriticalMsg, "[vtk] "},
  };
  vtkNew<EchoRelayOutputWindow> bridge;
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture per case keeps one case's records out of the next.
    ScopedLogCapture capture;
    (bridge.GetPointer()->*c.call)(c.message);
    const auto records = capture.records();
    if (!c.level) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, *c.level);
    EXPECT_EQ(records[0].category, kCategory);
    EXPECT_EQ(records[0].message, c.record);
  }
}


TEST(EchoRelayBridge, RealVtkErrorReachesTheLogOnceAndNotStderr) {
  kestrel::install_echo_relay_bridge();
  // Installing the bridge leaves VTK's own logger with its verbosity cut off.
  EXPECT_EQ(vtkLogger::GetCurrentVerbosityCutoff(), vtkLogger::VERBOSITY_OFF);

  vtkNew<vtkObject> source;
  ScopedLogCapture capture;
  // Whatever reaches stderr between here and restore() is collected as bytes.
  kestrel::test::StderrToFile redirect;
  // The per-cent sequences in this message must arrive literally, not as format specifiers.
  vtkErrorWithObjectMacro(source, << "volume broke at 100%s%d");
  vtkGenericWarningMacro(<< "generic trouble");
  const QByteArray console = redirect.restore();

  const auto errors = capture.records(QtCriticalMsg, kCategory);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.startsWith(QStringLiteral("[vtk] ERROR: In ")));
  EXPECT_TRUE(errors[0].message.endsWith(QStringLiteral("volume broke at 100%s%d")));
  // Exactly one record mentions the message, so it was not logged twice.
  EXPECT_EQ(capture.count_containing(QStringLiteral("volume broke")), 1);
  const auto warnings = capture.records(QtWarningMsg, kCategory);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("generic trouble")));
  // The bridge does not also print VTK's messages to the console.
  EXPECT_FALSE(console.contains("volume broke")) << console.toStdString();
  EXPECT_FALSE(console.contains("generic trouble")) << console.toStdString();
}

TEST(EchoRelayBridge, InstallReplacesAnotherWindowOnceAndASecondInstallChangesNothing) {
  vtkNew<vtkOutputWindow> plain;
  vtkOutputWindow::SetInstance(plain);

  ScopedLogCapture capture;
  kestrel::install_echo_relay_bridge();
  vtkOutputWindow* first = vtkOutputWindow::GetInstance();
  EXPECT_NE(first, plain.GetPointer());
  EXPECT_NE(dynamic_cast<EchoRelayOutputWindow*>(first), nullptr);
  // A first install replacing another window logs one debug record announcing itself.
  EXPECT_EQ(capture.count_containing(QStringLiteral("Installed VTK\u2192logging bridge")), 1);
  ASSERT_EQ(capture.records(QtDebugMsg, kCategory).size(), 1u);

  kestrel::install_echo_relay_bridge();
  // A second install keeps the same instance and adds no record at all.
  EXPECT_EQ(vtkOutputWindow::GetInstance(), first);
  EXPECT_EQ(capture.count_containing(QStringLiteral("Installed VTK\u2192logging bridge")), 1);
  EXPECT_EQ(capture.records().size(), 1u);
}

TEST(EchoRelayBridge, LoadingEchoRelayAloneChangesNothingAndThePainterModuleInstalls) {
  vtkNew<vtkOutputWindow> plain;
  vtkOutputWindow::SetInstance(plain);
  // Initialising echo_relay on its own must leave the existing output window in place.
  ASSERT_NE(kestrel_init_echo_relay(), nullptr);
  EXPECT_EQ(vtkOutputWindow::GetInstance(), plain.GetPointer());

  QLibrary painter(kestrel::test::build_dir() + QStringLiteral("/orrery_ext_kestrel/libdepth_painter.so"));
  // Skips rather than fails when the library is missing or cannot be loaded.
  if (!painter.load()) GTEST_SKIP() << "depth_painter not built: " << painter.errorString().toStdString();
  auto entry = reinterpret_cast<KestrelModuleEntry>(painter.resolve("kestrel_init_depth_painter"));
  ASSERT_NE(entry, nullptr);
  // Running the painter module's entry point is what installs the bridge.
  entry();
  EXPECT_NE(dynamic_cast<EchoRelayOutputWindow*>(vtkOutputWindow::GetInstance()), nullptr);
}

TEST(EchoRelayBridge, WorkerThreadsReportConcurrently) {
  kestrel::install_echo_relay_bridge();
  constexpr int kThreads = 6;
  constexpr int kMessages = 50;
  ScopedLogCapture capture;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // Six threads each send 50 texts through the shared instance, 300 calls in all.
    workers.emplace_back([t] {
      for (int i = 0; i < kMessages; ++i) {
        // Each text holds the lowercase word "warning", which the final check expects to be logged
        // at warning level, and a literal " %s".
        const std::string text = "worker " + std::to_string(t) + " warning " + std::to_string(i) + " %s\n";
        vtkOutputWindow::GetInstance()->DisplayText(text.c_str());
      }
    });
  }
  // All workers are joined before counting, so every record has been logged.
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(capture.records(QtWarningMsg, kCategory).size(), static_cast<size_t>(kThreads * kMessages));
  EXPECT_EQ(capture.count_containing(QStringLiteral(" %s")), kThreads * kMessages);
}

}  // namespace
