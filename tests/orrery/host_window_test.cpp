// The host window: the workspace list, loading the extension (real, stand-in and broken
// libraries) and handing files to the extension window as drops.
#include "orrery/app/host_window.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <cstdint>
#include <cstdio>

#include "kestrel_support/module_descriptor.h"
#include "orrery/app/extension_loader.h"
#include "orrery/app/file_drop.h"
#include "orrery/app/workspace_dock.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"
#include "support/fixtures.h"

namespace {

using kestrel::test::build_dir;

// Paths in the build tree for the real extension library and for the test extension built from
// fake_extension.cpp, whose window records drops and close events.
QString real_extension() { return build_dir() + "/orrery_ext_kestrel/ui/libhub_window.so"; }
QString fake_extension() { return build_dir() + "/tests/orrery/libtest_orrery_fake_extension.so"; }

// Creates or overwrites name in the shared temp directory; the QFile destructor closes and flushes
// it before the caller uses the returned path. The default content "x" only makes the file
// non-empty. The open result is not checked, so callers rely on the temp directory existing.
QString write_file(const QString& name, const QByteArray& content = "x") {
  const QString path = kestrel::test::temp_dir() + "/" + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(content);
  return path;
}

// The dock's rows are name, shape text and element type name; a scalar int64 shows the empty shape
// "()". The rows come out as count then head although head was inserted first.
TEST(HostWindow, WorkspaceDockListsVariablesAfterAnUpdate) {
  orrery::HostWindow window;
  ASSERT_NE(window.workspace_manager(), nullptr);
  EXPECT_EQ(window.app_context()->get_component("workspace_manager"), window.workspace_manager());
  EXPECT_TRUE(window.workspace_dock()->rows().isEmpty());

  // The edit to data reaches the dock only once it goes back through update_workspace_data.
  orrery::WorkspaceData data = window.workspace_manager()->get_workspace_data();
  data.insert_or_assign("head", orrery::NdArray::zeros(orrery::DType::UInt16, {4, 5, 6}));
  data.insert_or_assign("count", std::int64_t{3});
  window.workspace_manager()->update_workspace_data(data, "kestrel");

  const QList<QStringList> expected = {{"count", "()", "int64"}, {"head", "(4, 5, 6)", "uint16"}};
  EXPECT_EQ(window.workspace_dock()->rows(), expected);
  // Removing a variable refreshes the dock on its own, with no further update call.
  window.workspace_manager()->remove_variable("count");
  EXPECT_EQ(window.workspace_dock()->rows().size(), 1);
}

// Every failed load must leave the same state: extension_loaded false, the central widget replaced
// by a QLabel named extension_error that shows the error text, exactly one critical record under
// orrery.host, and no file delivered afterwards, with "Could not deliver" logged once.
TEST(HostWindow, BrokenExtensionLibrariesGiveAnErrorNotACrash) {
  const QString not_a_library = write_file("libnot_a_library.so", "plain text");
  struct Case {
    QString path;
    QString error_contains;
  };
  // A missing path, an empty path, a file that is not a shared object, and a real shared library
  // that lacks the module entry point.
  const Case cases[] = {
      {"/nonexistent/libhub_window.so", "not found"},
      {"", "No extension library"},
      {not_a_library, "Could not load"},
      {build_dir() + "/lib/liborrery_core.so", "no entry point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // The capture and the window are made per case so that the record counts are per case too.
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

// The descriptor is read directly first, because the real library may or may not provide a window
// factory; the test then checks whichever outcome the host must give: a hosted window or a
// placeholder named extension_placeholder.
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
    // The host hands its own application context to the extension window, so app_context_of finds
    // the host's context from the window.
    EXPECT_EQ(orrery::app_context_of(window.extension_window()), window.app_context());
  } else {
    EXPECT_EQ(window.extension_window(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), "extension_placeholder");
  }
}

// deliver_files returns how many files were dropped; a path that does not exist still counts, so
// three paths give 3 and three drops in the given order.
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

  // A missing file is dropped too: the extension says why it cannot load it, as for any file.
  EXPECT_EQ(window.deliver_files({a, "/nonexistent/c.tif", b}), 3);
  EXPECT_EQ(extension->property("dropped").toStringList(), (QStringList{a, "/nonexistent/c.tif", b}))
      << "one drop per file";
  // A second load of the same library succeeds and keeps the existing window instead of making
  // another.
  EXPECT_TRUE(window.load_extension(fake_extension())) << "loading twice is harmless";
  EXPECT_EQ(window.extension_window(), extension);
}

TEST(HostWindow, ClosingTheHostClosesTheExtensionWindowFirst) {
  // Both answers are tried: with refuse false the host closes; with refuse true the extension
  // ignores its close event, so close() returns false and the host stays visible. Either way the
  // extension gets exactly one close event.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "extension refuses" : "extension agrees");
    // The variable must be set before load_extension because the window reads it once when it is
    // constructed; it is cleared right after so that no later window picks it up.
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

// Both factory failures are checked: a throw must yield the exception's type and text in the
// error, and a null return a "could not be created" error.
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
    // The library itself loaded and only the window failed, so extension_loaded stays true while
    // load_extension returns false.
    EXPECT_TRUE(window.extension_loaded());
    EXPECT_EQ(window.extension_window(), nullptr);
    EXPECT_TRUE(window.extension_error().contains(c.error_contains)) << window.extension_error().toStdString();
    EXPECT_EQ(window.centralWidget()->objectName(), "extension_error");
    EXPECT_EQ(capture.records(QtCriticalMsg, "orrery.host").size(), static_cast<std::size_t>(c.error_records));
  }
}

// deliver_file_drop returns false unless the widget has drops enabled and accepts the drag-enter;
// QWidget's default dragEnterEvent ignores it. A null widget also gives false.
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
  // Removing the variable makes the child find the extension by its own rule instead of any path
  // inherited from the test's environment.
  env.remove(orrery::kExtensionPathVariable);
  env.insert("LSAN_OPTIONS", kestrel::test::child_leak_options());

  struct Case {
    QStringList arguments;
    int exit_code;
    QString log_contains;
  };
  // With no --extension the child must load the library beside it and exit 0; a bad --extension
  // path must make it exit 1 and log the failure.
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
    // waitForFinished returns false once hang_limit_ms passes, so a child that hangs fails the
    // test rather than blocking it.
    ASSERT_TRUE(process.waitForFinished(kestrel::test::hang_limit_ms));
    // The child writes its log lines to stderr, so that stream is what the cases search.
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), c.exit_code) << log.toStdString();
    EXPECT_TRUE(log.contains(c.log_contains)) << log.toStdString();
  }
}

// A file named on the command line whose name is not UTF-8 reaches the extension's reader with
// its bytes: Qt's own argument list and file checks decode the name and lose them.
TEST(OrreryExecutable, OpensAFileWhoseNameIsNotUtf8FromTheCommandLine) {
  // A two-page 4x3 8-bit greyscale TIFF is first written under a plain ASCII name, then renamed
  // with raw bytes. This way Qt's own name decoding never handles the non-UTF-8 name.
  const QString folder = kestrel::test::temp_dir() + "/latin1_argument";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray plain = QFile::encodeName(folder + "/plain.tif");
  TIFF* tif = TIFFOpen(plain.constData(), "w");
  ASSERT_NE(tif, nullptr);
  std::uint8_t row[4] = {1, 2, 3, 4};
  // Each page sets its tags again because TIFFWriteDirectory ends a directory and the next one
  // starts empty.
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{4});
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{3});
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // TIFFWriteScanline returns 1 on success; each of the three rows is the same four bytes.
    for (std::uint32_t y = 0; y < 3; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row, y, 0), 1);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  const QByteArray latin1 = QFile::encodeName(folder) + "/caf\xe9.tif";
  ASSERT_EQ(std::rename(plain.constData(), latin1.constData()), 0);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove(orrery::kExtensionPathVariable);
  env.insert("LSAN_OPTIONS", kestrel::test::child_leak_options());
  // The orrery path is passed to the shell as $0 and the ASCII part of the name as $1. exec
  // replaces the shell, so the exit code and stderr read below belong to orrery.
  QProcess process;
  process.setProcessEnvironment(env);
  // QProcess passes arguments as UTF-8, so the shell writes the name's byte.
  process.start("/bin/sh", {"-c", R"(exec "$0" --quit-after-start "$1$(printf '\351').tif")",
                            build_dir() + "/bin/orrery", folder + "/caf"});
  ASSERT_TRUE(process.waitForFinished(kestrel::test::hang_limit_ms));
  const QString log = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
  EXPECT_FALSE(log.contains("Not opening")) << log.toStdString();
  // Only the ASCII prefix is matched, because the byte that is not UTF-8 may show up in any form
  // once the log is decoded as UTF-8.
  EXPECT_TRUE(log.contains("Added volume: caf")) << log.toStdString();
  std::remove(latin1.constData());
}

}  // namespace
