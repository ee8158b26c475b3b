// The preset movie command on a real 3D view: a playable movie, the camera given back, and the
// failures that must not be reported as a saved movie.
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "interrupting_writer.h"
#include "probe.h"
#include "support/disk_budget.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::MovieOp;
using kestrel::MovieWriter;

// A writer that records frames but whose closing fails, as a full disk would make it.
class FailingCloseWriter : public MovieWriter {
 public:
  // Builds the base with the NoFile tag and overrides only close, so frames still pass through the
  // base writer's append and the failure comes at the very end.
  FailingCloseWriter() : MovieWriter(NoFile{}, QStringLiteral("unwritable.mp4")) {}
  void close() override { throw std::runtime_error("No space left on device"); }
};

// Each test gets a shown 520x360 extension window with a red sphere in its 3D view and its own
// folder. SetUp stops early when the GL base skips the test.
class PresetMovieGl : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(520, 360);
    window->show();
    // Frames are grabbed from a real render window, so the test waits, up to the hang limit, until
    // the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1, 0, 0);
    window->renderer_3d->AddActor(actor);
    // Resetting the camera frames the sphere, and the one render gives the view content before any
    // recording starts.
    window->renderer_3d->ResetCamera();
    window->viewport_3d->GetRenderWindow()->Render();
    // The folder is named after the running test, so movies from different tests never collide or
    // show up in movies().
    folder = QDir(kestrel::test::temp_dir())
                 .filePath(QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir().mkpath(folder);
  }
  void TearDown() override { window.reset(); }

  // GetPosition hands back the camera's own array, so the three values are copied out to outlast
  // later camera moves. Comparing before and after copies shows the camera was given back.
  std::array<double, 3> position() const {
    const double* p = window->renderer_3d->GetActiveCamera()->GetPosition();
    return {p[0], p[1], p[2]};
  }
  QStringList movies() const { return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name); }

  std::unique_ptr<KestrelExtensionWidget> window;
  vtkNew<vtkActor> actor;
  QString folder;
};

TEST_F(PresetMovieGl, TwoSecondSpinIsAPlayableMovieAndTheCameraComesBack) {
  const auto before = position();
  // Sixty 6-degree azimuth steps make a full 360-degree turn. Sixty frames at 30 frames a second
  // give the 2.0 s checked below.
  std::vector<MovieOp> ops(60, MovieOp{.kind = QStringLiteral("az"), .degrees = 6.0});
  const QString path = QDir(folder).filePath(QStringLiteral("spin.mp4"));
  window->_record_preset_movie(window->renderer_3d->GetActiveCamera(), ops, path);

  const auto movie = kestrel::test::probe_movie(path);
  EXPECT_EQ(movie.codec, "h264");
  EXPECT_EQ(movie.frames, 60);
  EXPECT_NEAR(movie.duration, 2.0, 0.05);
  EXPECT_EQ(movie.width % 16, 0);
  EXPECT_EQ(movie.height % 16, 0);
  const int* size = window->viewport_3d->GetRenderWindow()->GetSize();
  // Each side is expected to be rounded up to a multiple of 16; for example, a 500-pixel side
  // gives (500 + 15) / 16 * 16 = 512.
  EXPECT_EQ(movie.width, (size[0] + 15) / 16 * 16);
  EXPECT_EQ(movie.height, (size[1] + 15) / 16 * 16);
  const auto after = position();
  // After a whole turn the camera must be back where it started, to within 1e-9 in each
  // coordinate.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-9);
  EXPECT_EQ(window->status_bar->currentMessage(), "Recording movie... 100%");
}

TEST_F(PresetMovieGl, CommandSavesUnderAFreeNameAndReportsIt) {
  // Names for the next half minute are taken, so the command's name collides whatever second it runs.
  const QDateTime now = QDateTime::currentDateTime();
  // Each file name carries a timestamp to the second, so creating one for every second from now to
  // now+29 covers whenever the command names its movie.
  for (int s = 0; s < 30; ++s) {
    QFile taken(QDir(folder).filePath(QStringLiteral("movie_rock_ud_") +
                                      now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HHmmss")) + ".mp4"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  }
  kestrel::test::ScopedScriptedDialogs dialogs;
  // The queued path answers the folder dialog. The movie is expected under a name containing (1),
  // with 180 frames for rock_ud.
  dialogs->paths.push_back(folder);
  window->_on_export_movie(QStringLiteral("rock_ud"));

  QStringList made = movies().filter(QStringLiteral("(1)"));
  ASSERT_EQ(made.size(), 1) << movies().join(' ').toStdString();
  const QString path = QDir(folder).filePath(made.front());
  EXPECT_EQ(kestrel::test::probe_movie(path).frames, 180);
  ASSERT_FALSE(dialogs->asked.empty());
  EXPECT_EQ(dialogs->asked.back().title, "Movie Saved");
  EXPECT_EQ(dialogs->asked.back().text, "Movie saved to:\n" + path);
  EXPECT_EQ(window->status_bar->currentMessage(), "Saved movie to " + path);
}

TEST_F(PresetMovieGl, EarlyEndsLeaveNothingBehind) {
  kestrel::test::ScopedScriptedDialogs dialogs;
  window->_on_export_movie(QStringLiteral("spin"));  // folder dialog cancelled
  EXPECT_EQ(dialogs->count("message"), 0);
  dialogs->paths.push_back(folder);
  // Now the folder is given but the preset name is unknown, which must give exactly one message
  // box and no movie.
  window->_on_export_movie(QStringLiteral("zoom"));
  ASSERT_EQ(dialogs->count("message"), 1);
  EXPECT_EQ(dialogs->asked.back().title, "Unknown preset");
  EXPECT_EQ(dialogs->asked.back().text, "Unknown movie preset: zoom");
  EXPECT_TRUE(movies().isEmpty());
}

TEST_F(PresetMovieGl, AFailedCloseIsAnErrorAndTheCameraStillComesBack) {
  const auto before = position();
  // Every writer the command asks for is a FailingCloseWriter, whatever path it is given.
  window->_movie_writer_factory = [](const QString&) { return std::make_unique<FailingCloseWriter>(); };
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  window->_on_export_movie(QStringLiteral("rock_lr"));
  ASSERT_FALSE(dialogs->asked.empty());
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  // The close failure's own text sits between the fixed first line and a last line saying nothing
  // was kept.
  EXPECT_EQ(dialogs->asked.back().text, "Failed to export movie:\nNo space left on device\nNo movie was kept.");
  EXPECT_EQ(dialogs->count("message"), 1) << "no Movie Saved box";
  const auto after = position();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-9);
}

TEST_F(PresetMovieGl, AMovieIsKeptOnlyWhereItsEndCouldBeWritten) {
  kestrel::test::ScopedScriptedDialogs dialogs;
  const QString roomy = QDir(folder).filePath(QStringLiteral("roomy"));
  ASSERT_TRUE(QDir().mkpath(roomy));
  dialogs->paths.push_back(roomy);
  window->_on_export_movie(QStringLiteral("rock_lr"));
  ASSERT_EQ(dialogs->asked.back().title, "Movie Saved");
  // The box text is "Movie saved to:", a newline, then the path. Section 1 takes the path, and
  // that file's size sets the budgets below.
  const qint64 size = QFileInfo(dialogs->asked.back().text.section('\n', 1)).size();

  struct Case {
    const char* what;
    std::int64_t space;
    int interrupt_after;  // 0: no interruption
    bool kept;
  };
  // The interrupted recording closes the window, so it comes last.
  const Case cases[] = {
      {"nothing fits", 0, 0, false},
      {"the end does not fit", size - 64, 0, false},
      {"a frame fails, the end fits", std::int64_t{1} << 40, 3, true},
  };
  const auto before = position();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString sub = QDir(folder).filePath(QString::fromLatin1(c.what));
    ASSERT_TRUE(QDir().mkpath(sub));
    int appended = 0;
    // The factory is cleared on each pass, so the plain writer is used unless the case asks for an
    // interruption.
    window->_movie_writer_factory = nullptr;
    if (c.interrupt_after > 0) {
      // Everything is captured by reference, including this pass's case and counter, so the writer
      // built inside the command sees the current values.
      window->_movie_writer_factory = [&](const QString& path) {
        return std::make_unique<kestrel::test::InterruptingWriter>(
            path, window.get(), c.interrupt_after, [&] { window->close(); }, appended);
      };
    }
    const int boxes_before = dialogs->count("message");
    {
      // The budget covers only the command. Since size is a whole rock_lr movie, size - 64 is just
      // under one, while 1 << 40 bytes is ample.
      const kestrel::test::ScopedDiskBudget disk(sub, c.space);
      dialogs->paths.push_back(sub);
      window->_on_export_movie(QStringLiteral("rock_lr"));
    }
    ASSERT_EQ(dialogs->count("message"), boxes_before + 1) << "no Movie Saved box";
    const QString text = dialogs->asked.back().text;
    EXPECT_EQ(dialogs->asked.back().title, "Error");
    EXPECT_TRUE(text.startsWith("Failed to export movie:\n")) << text.toStdString();
    // A kept movie reports its failure without the closing line and without any no-space text.
    EXPECT_EQ(text.endsWith("\nNo movie was kept."), !c.kept) << text.toStdString();
    EXPECT_EQ(text.contains("No space left on device"), !c.kept) << text.toStdString();
    EXPECT_TRUE(window->status_bar->currentMessage().startsWith("Recording movie... "));
    const QStringList left = QDir(sub).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), c.kept ? 1 : 0) << left.join(' ').toStdString();
    if (c.kept) {
      // The kept movie holds exactly the frames appended before the interruption, 3 here.
      EXPECT_EQ(kestrel::test::probe_movie(QDir(sub).filePath(left.front())).frames, c.interrupt_after);
    }
    const auto after = position();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-9);
  }
}

TEST_F(PresetMovieGl, ASecondRecordingIsRefusedWhileOneRuns) {
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  dialogs->paths.push_back(folder);
  QString busy_message;
  bool tried = false;
  // Runs inside the first recording's event processing, as a user's second click would.
  QTimer::singleShot(0, window.get(), [&] {
    tried = true;
    window->_on_export_movie(QStringLiteral("spin"));
    busy_message = window->status_bar->currentMessage();
  });
  window->_on_export_movie(QStringLiteral("rock_ud"));
  ASSERT_TRUE(tried);
  // The second command must be turned away with this status message. Only one movie is left, and
  // the recording flag is cleared once the first recording ends.
  EXPECT_EQ(busy_message, "A movie is already being recorded");
  EXPECT_EQ(movies().size(), 1);
  EXPECT_FALSE(window->_recording_movie);
}

TEST_F(PresetMovieGl, ClosingTheWindowEndsTheRecordingAsAFailureWithTheCameraBack) {
  const auto before = position();
  int appended = 0;
  // The path is ignored. Three frames get appended before the window is closed, and the error must
  // blame the stopped view rather than report a saved movie.
  window->_movie_writer_factory = [&](const QString&) {
    return std::make_unique<kestrel::test::InterruptingWriter>(
        window.get(), 3, [&] { window->close(); }, appended);
  };
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  window->_on_export_movie(QStringLiteral("spin"));

  EXPECT_EQ(appended, 3) << "frames the view never drew";
  ASSERT_EQ(dialogs->count("message"), 1) << "no Movie Saved box";
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  EXPECT_EQ(dialogs->asked.back().text,
            "Failed to export movie:\nthe 3D view stopped drawing: its window was closed or lost its graphics "
            "context");
  const auto after = position();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i], before[i], 1e-9);
  EXPECT_FALSE(window->_recording_movie);
}

}  // namespace
