// Without the H.264 encoder in libavcodec no movie can be written: both movie commands say so
// in a "Missing dependency" box once a folder is chosen, and write nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "support/fixtures.h"
#include "ui/flight_planner/anchor_record.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::MovieWriter;

// Takes the encoder away for the life of the object.
class NoEncoder {
 public:
  // The current lookup is kept, and one is installed that reports every encoder missing.
  NoEncoder() : previous_(MovieWriter::encoder_lookup) {
    MovieWriter::encoder_lookup = [](const char*) { return false; };
  }
  // Restoring in the destructor puts the real lookup back even when an assertion ends the test
  // early; copying is deleted so that the restore happens only once.
  ~NoEncoder() { MovieWriter::encoder_lookup = previous_; }
  NoEncoder(const NoEncoder&) = delete;
  NoEncoder& operator=(const NoEncoder&) = delete;

 private:
  MovieWriter::EncoderLookup previous_;
};

TEST(MissingEncoder, BothMovieCommandsShowTheMissingDependencyBoxAndWriteNothing) {
  // This checks that the real lookup finds the encoder, so that the box seen later comes from the
  // substitute lookup alone.
  EXPECT_EQ(MovieWriter::missing_dependency(), std::nullopt) << "this machine has the encoder";

  const QString folder = QDir(kestrel::test::temp_dir()).filePath(QStringLiteral("missing_encoder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  kestrel::AnchorRecord anchor;
  anchor.set_position({0, 0, 10});
  anchor.set_focal_point({0, 0, 0});
  anchor.set_view_up({0, 1, 0});

  struct Case {
    const char* name;
    std::function<void(KestrelExtensionWidget&)> run;
  };
  const Case cases[] = {
      {"preset movie", [](KestrelExtensionWidget& w) { w._on_export_movie(QStringLiteral("spin")); }},
      {"camera-path movie",
       [&](KestrelExtensionWidget& w) {
         w.on_camera_path_generate({anchor, anchor}, nullptr);
       }},
  };
  NoEncoder no_encoder;
  // Built directly, the writer throws instead of creating the file.
  EXPECT_THROW(MovieWriter(QDir(folder).filePath(QStringLiteral("direct.mp4"))), std::runtime_error);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KestrelExtensionWidget window;
    kestrel::test::ScopedScriptedDialogs dialogs;
    dialogs->paths.push_back(folder);
    c.run(window);
    // Exactly two dialogs: the folder is asked for first, and only then is the missing dependency
    // reported.
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[0].kind, "directory");
    EXPECT_EQ(dialogs->asked[1].title, "Missing dependency");
    EXPECT_EQ(dialogs->asked[1].text,
              "The movie writer and the array support are required to export a movie:\n"
              "The H.264 encoder libx264 was not found in libavcodec");
    EXPECT_FALSE(window._recording_movie);
  }
  // Nothing was written by the direct construction or by either command.
  EXPECT_TRUE(QDir(folder).isEmpty());
}

}  // namespace
