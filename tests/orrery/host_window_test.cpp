// The host window: the workspace list, loading the extension (real, stand-in and broken
// libraries) and handing files to the extension window as drops.
#include "orrery/app/host_window.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include "kestrel_support/module_descriptor.h"
#include "orrery/app/extension_loader.h"
#include "orrery/app/file_drop.h"
#include "orrery/app/workspace_dock.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"
#include "support/fixtures.h"

namespace {

using kestrel::test::build_dir;

QString real_extension() { return build_dir() + "/orrery_ext_kestrel/ui/libhub_window.so"; }
QString fake_extension() { return build_dir() + "/tests/orrery/libtest_orrery_fake_extension.so"; }

QString write_file(const QString& name, const QByteArray& content = "x") {
  const QString path = kestrel::test::temp_dir() + "/" + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(content);
  return path;
}

TEST(HostWindow, WorkspaceDockListsVariablesAfterAnUpdate) {
  orrery::HostWindow window;
  ASSERT_NE(window.workspace_manager(), nullptr);
  EXPECT_EQ(window.app_context()->get_component("workspace_manager"), window.workspace_manager());
  EXPECT_TRUE(window.workspace_dock()->rows().isEmpty());

  orrery::WorkspaceData data = window.workspace_manager()->get_workspace_data();
  data.insert_or_assign("head", orrery::NdArray::zeros(orrery::DType::UInt16, {4, 5, 6}));
  data.insert_or_assign("count", std::int64_t{3});
  window.workspace_manager()->update_workspace_data(data, "kestrel");

  const QList<QStringList> expected = {{"count", "()", "int64"}, {"head", "(4, 5, 6)", "uint16"}};
  EXPECT_EQ(window.workspace_dock()->rows(), expected);
  window.workspace_manager()->remove_variable("count");
  EXPECT_EQ(window.workspace_dock()->rows().size(), 1);
}

TEST(HostWindow, BrokenExtensionLibrariesGiveAnErrorNotACrash) {
  const QString not_a_library = write_file("libnot_a_library.so", "plain text");
  struct Case {
    QString path;
    QString error_contains;
  };
  const Case cases[] = {
      {"/nonexistent/libhub_window.so", "not found"},
      {"", "No extension library"},
      {not_a_library, "Could not load"},
      {build_dir() + "/lib/liborrery_core.so", "no entry point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    orrery::ScopedLogCapture capture;
    orrery::HostWindow window;
    EXPECT_FALSE(window.load_extension(c.path));
    EXPECT_FALSE(window.extension_loaded());
    EXPECT_TRUE(window.extension_error().contains(c.error_contains)) << window.extension_error().toStdString();
    auto* label = qobject_cast<QLabel*>(window.centralWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->objectName(), "extension_error");
    EXPECT_TRUE(label->text().contains(window.extension_error()));
    EXPECT_EQ(capture.records(QtCriticalMsg, "orrery.host").size(), 1u);
    EXPECT_EQ(window.deliver_files({not_a_library}), 0);
    EXPECT_EQ(capture.count_containing("Could not deliver"), 1);
  }
}

TEST(HostWindow, LoadsTheRealExtensionFromTheBuildTree) {
  const orrery::ExtensionLoad load = orrery::load_extension(real_extension());
  ASSERT_TRUE(load.ok()) << load.error.toStdString();
  EXPECT_STREQ(load.descriptor->name, "hub_window");

  orrery::HostWindow window;
  ASSERT_TRUE(window.load_extension(real_extension())) << window.extension_error().toStdString();
  EXPECT_TRUE(window.extension_error().isEmpty());
  if (load.descriptor->create_main_window) {
    ASSERT_NE(window.extension_window(), nullptr);
    EXPECT_EQ(window.centralWidget(), window.extension_window());
    EXPECT_EQ(orrery::app_context_of(window.extension_window()), window.app_context());
  } else {
    EXPECT_EQ(window.extension_window(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), "extension_placeholder");
  }
}

TEST(HostWindow, HostsTheExtensionWindowAndDropsEachFileOntoIt) {
  const QString a = write_file("a.tif");
  const QString b = write_file("b.tif");
  orrery::ScopedLogCapture capture;
  orrery::HostWindow window;
  ASSERT_TRUE(window.load_extension(fake_extension())) << window.extension_error().toStdString();
  QWidget* extension = window.extension_window();
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->objectName(), "fake_extension_window");
  EXPECT_EQ(window.centralWidget(), extension);
  EXPECT_EQ(orrery::app_context_of(extension), window.app_context());

  EXPECT_EQ(window.deliver_files({a, "/nonexistent/c.tif", b}), 2);
  EXPECT_EQ(extension->property("dropped").toStringList(), (QStringList{a, b})) << "one drop per file";
  EXPECT_EQ(capture.count_containing("/nonexistent/c.tif"), 1);
  EXPECT_TRUE(window.load_extension(fake_extension())) << "loading twice is harmless";
  EXPECT_EQ(window.extension_window(), extension);
}

TEST(HostWindow, ClosingTheHostClosesTheExtensionWindowFirst) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "extension refuses" : "extension agrees");
    if (refuse) qputenv("KESTREL_FAKE_WINDOW", "refuse_close");
    orrery::HostWindow window;
    ASSERT_TRUE(window.load_extension(fake_extension()));
    qunsetenv("KESTREL_FAKE_WINDOW");
    QWidget* extension = window.extension_window();
    window.show();
    EXPECT_EQ(window.close(), !refuse);
    EXPECT_EQ(extension->property("close_events").toInt(), 1) << "the extension hears of the quit";
    EXPECT_EQ(window.isVisible(), refuse);
  }
}

TEST(HostWindow, AFailingWindowFactoryIsReportedNotFatal) {
  struct Case {
    const char* mode;
    QString error_contains;
    int error_records;
  };
  for (const Case& c :
       {Case{"throw", "std::runtime_error: no OpenGL context", 1}, Case{"null", "could not be created", 1}}) {
    SCOPED_TRACE(c.mode);
    qputenv("KESTREL_FAKE_WINDOW", c.mode);
    orrery::ScopedLogCapture capture;
    orrery::HostWindow window;
    EXPECT_FALSE(window.load_extension(fake_extension()));
    qunsetenv("KESTREL_FAKE_WINDOW");
    EXPECT_TRUE(window.extension_loaded());
    EXPECT_EQ(window.extension_window(), nullptr);
    EXPECT_TRUE(window.extension_error().contains(c.error_contains)) << window.extension_error().toStdString();
    EXPECT_EQ(window.centralWidget()->objectName(), "extension_error");
    EXPECT_EQ(capture.records(QtCriticalMsg, "orrery.host").size(), static_cast<std::size_t>(c.error_records));
  }
}

TEST(FileDrop, OnlyWidgetsThatAcceptTheDragReceiveTheDrop) {
  QWidget refuses;
  EXPECT_FALSE(orrery::deliver_file_drop(&refuses, "/tmp/x.tif")) << "drops not enabled";
  refuses.setAcceptDrops(true);
  EXPECT_FALSE(orrery::deliver_file_drop(&refuses, "/tmp/x.tif")) << "enter ignored by default";
  EXPECT_FALSE(orrery::deliver_file_drop(nullptr, "/tmp/x.tif"));
}

// The orrery executable itself, run offscreen: it loads the extension beside it in the build
// tree and reports a missing one through its exit status and log.
TEST(OrreryExecutable, LoadsTheExtensionOfItsBuildTree) {
  const QString program = build_dir() + "/bin/orrery";
  ASSERT_TRUE(QFile::exists(program));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove(orrery::kExtensionPathVariable);
  env.insert("LSAN_OPTIONS", "suppressions=" + kestrel::test::source_dir() + "/tests/lsan.supp:print_suppressions=0");

  struct Case {
    QStringList arguments;
    int exit_code;
    QString log_contains;
  };
  const Case cases[] = {
      {{"--quit-after-start"}, 0, "Loaded the Kestrel extension"},
      {{"--quit-after-start", "--extension", "/nonexistent/libhub_window.so"},
       1,
       "Failed to load the Kestrel extension"},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, c.arguments);
    ASSERT_TRUE(process.waitForFinished(kestrel::test::hang_limit_ms));
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), c.exit_code) << log.toStdString();
    EXPECT_TRUE(log.contains(c.log_contains)) << log.toStdString();
  }
}

}  // namespace
