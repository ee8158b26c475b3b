// Saving and loading camera paths through the dialogs; preview playback and the movie hand-off.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "planner_fixture.h"
#include "support/disk_budget.h"
#include "support/fixtures.h"
#include "ui/flight_planner/camera_path_file.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/flight_planner/volume_state_editor.h"

namespace kestrel::test {
namespace {

// The QFile closes when it goes out of scope, which flushes the bytes before the path is used; the
// path is returned even if opening failed, with only the expectation marking it.
QString write_file(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(temp_dir()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// ScopedScriptedDialogs answers file dialogs from its queue of paths and records each dialog
// shown; the test saves, clears, loads and compares anchors, rows and selection.
TEST(PathFiles, SaveAndLoadRoundTripThroughTheDialogs) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  // One painter with default state, so each anchor captures exactly one volume state.
  h.scene.painters[0] = {};
  h.add_at(1.0);
  h.add_at(2.0);
  h.planner->_insert_preset_movie("rock_lr");
  const auto saved = h.planner->_anchors;
  QStringList rows;
  for (int i = 0; i < h.planner->_list->count(); ++i) rows << h.row(i);

  const QString path = QDir(temp_dir()).filePath("round_trip.json");
  // The queued path answers the save dialog; the save then reports it in a message.
  dialogs->paths.push_back(path);
  h.planner->_save_anchors();
  ASSERT_EQ(dialogs->asked.size(), 2u);
  EXPECT_EQ(dialogs->asked[0].kind, "save_file");
  EXPECT_EQ(dialogs->asked[0].title, "Save Camera Path");
  EXPECT_EQ(dialogs->asked[1].title, "Saved");
  EXPECT_EQ(dialogs->asked[1].text, "Saved to:\n" + path);

  h.planner->_remove_all();
  dialogs->paths.push_back(path);
  h.planner->_load_anchors();
  EXPECT_EQ(dialogs->asked.back().title, "Loaded");
  // The two added anchors plus the five the preset inserted make 7.
  EXPECT_EQ(dialogs->asked.back().text, "Loaded 7 anchors.");
  ASSERT_EQ(h.planner->_anchors.size(), saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(h.planner->_anchors[i].position(), saved[i].position());
    EXPECT_EQ(h.planner->_anchors[i].group(), saved[i].group());
    EXPECT_EQ(h.planner->_anchors[i].volume_states().size(), 1u);
  }
  QStringList loaded_rows;
  for (int i = 0; i < h.planner->_list->count(); ++i) loaded_rows << h.row(i);
  EXPECT_EQ(loaded_rows, rows);
  // A load selects the first row, which enables the detail tabs.
  EXPECT_EQ(h.planner->_list->currentRow(), 0);
  EXPECT_TRUE(h.planner->_detail_tabs->isEnabled());
}

TEST(PathFiles, NothingToSaveAndCancelledDialogsDoNothing) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  // With no anchors the save shows a message and asks for no file.
  h.planner->_save_anchors();
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].title, "Nothing to save");
  h.add_at(1.0);
  h.planner->_save_anchors();  // cancelled: no path queued
  h.planner->_load_anchors();
  // Only the first message exists: a cancelled save and a cancelled load show nothing and keep the
  // one anchor.
  EXPECT_EQ(dialogs->count("message"), 1);
  EXPECT_EQ(h.planner->_anchors.size(), 1u);
}

TEST(PathFiles, ASaveOnAFullDiskFailsAndKeepsTheOldFile) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  const QByteArray old = "[{\"position\": [1, 2, 3]}]";
  // Each case names itself for the trace, says whether an older file sits at the path, and gives
  // the bytes the budget allows.
  struct Case {
    const char* what;
    bool old_file;
    std::int64_t space;
  };
  // Zero bytes with and without an older file, and 300 bytes, where the tail of the file does not
  // fit, over an older file.
  for (const Case& c : {Case{"nothing fits", false, 0}, Case{"nothing fits, over a path", true, 0},
                        Case{"the tail does not fit, over a path", true, 300}}) {
    SCOPED_TRACE(c.what);
    // The static counter gives each case a folder of its own, so a file left by one case cannot be
    // counted in another.
    static int serial = 0;
    const QString folder = QDir(temp_dir()).filePath(QString("full_disk_%1").arg(++serial));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("path.json");
    if (c.old_file) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(old);
    }
    {
      // The budget covers only this block and ends before the file and folder are inspected;
      // refusals() above zero shows the save really hit the limit.
      const ScopedDiskBudget disk(folder, c.space);
      dialogs->paths.push_back(path);
      h.planner->_save_anchors();
      EXPECT_GT(disk.refusals(), 0);
    }
    EXPECT_EQ(dialogs->asked.back().title, "Save Failed");
    EXPECT_EQ(dialogs->asked.back().text, "Cannot save camera path 'path.json': No space left on device");
    QFile file(path);
    // Reads the file back, or "(none)" when it does not exist: an older file must keep its bytes,
    // and no file must appear where there was none.
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"),
              c.old_file ? old : QByteArray("(none)"));
    // Counting hidden files too, the folder holds only the older file or nothing.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), c.old_file ? 1 : 0) << "no leftover file";
  }
  EXPECT_EQ(h.planner->_anchors.size(), 2u);
}

// Each bad file must be refused whole: anchors, row text, row count and selection stay, and the
// list's signals are not left blocked.
TEST(PathFiles, AFailedLoadKeepsTheAnchorsRowsAndSelection) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  h.planner->_list->setCurrentRow(0);
  const auto before = h.planner->_anchors;
  const QString first_row = h.row(0);

  // The entries mix syntax errors, wrong shapes and types, and numbers that overflow or are out of
  // range; the entry with a NUL is built with an explicit length of 10 so the bytes after the NUL
  // are kept.
  const QByteArray bad_files[] = {
      "\xEF\xBB\xBF[]",
      "[{\"position\": [1, 2]}]",
      "[{\"position\": [1, 2, 3], \"duration\": 1e400}]",
      "[{\"position\": [1, 2, 3], \"duration\": 1e9}]",
      "[{\"position\": [1, 2, 3], \"volume_states\": {\"x\": {}}}]",
      "[{\"position\": [1, 2, 3], \"dwell\": \"long\"}]",
      "[1, 2",
      QByteArray("[]\0garbage", 10),
      "[{\"volume_states\": {\"+-5\": {}}}]",
      "[{\"position\": [1, 2, 3], \"view_angle\": 0}]",
      "[{\"position\": [1, 2, 3], \"clipping_range\": [1e300, 1e301]}]",
      "[{\"position\": [1.7e308, 0, 0], \"focal_point\": [-1.7e308, 0, 0]}]",
      "x",  // last: its message is checked below
  };
  int n = 0;
  for (const QByteArray& bytes : bad_files) {
    SCOPED_TRACE(bytes.toStdString());
    // n gives each file its own name, so the final message can name the last one.
    dialogs->paths.push_back(write_file(QString("bad_%1.json").arg(n++), bytes));
    h.planner->_load_anchors();
    EXPECT_EQ(dialogs->asked.back().title, "Load Failed");
    EXPECT_EQ(h.planner->_anchors, before);
    EXPECT_EQ(h.planner->_list->count(), 2);
    EXPECT_EQ(h.row(0), first_row);
    EXPECT_EQ(h.planner->_list->currentRow(), 0);
    // Signals left blocked would silence every later selection change in the list.
    EXPECT_FALSE(h.planner->_list->signalsBlocked());
  }
  // The parser's report in the viewer's words, without the library's tag.
  EXPECT_EQ(dialogs->asked.back().text,
            QString("Cannot load camera path 'bad_%1.json': not valid JSON at line 1, column 1: syntax error while "
                    "parsing value - invalid literal; last read: 'x'")
                .arg(n - 1));

  // An object without "anchors" loads zero anchors.
  dialogs->paths.push_back(write_file("empty.json", "{\"name\": \"none\"}"));
  h.planner->_load_anchors();
  EXPECT_EQ(dialogs->asked.back().text, "Loaded 0 anchors.");
  EXPECT_TRUE(h.planner->_anchors.empty());
  EXPECT_EQ(h.planner->_list->count(), 0);
}

// Saves a real path, then loads each 5-byte prefix of the file and 300 copies with one bit
// flipped; each load must either succeed with rows matching anchors or fail leaving everything as
// before.
TEST(PathFiles, TruncatedOrFlippedFilesLoadWholeOrChangeNothing) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  // A painter with its plane on makes the saved anchors carry plane state too.
  h.scene.painters[0] = {.plane_on = true};
  h.add_at(1.0);
  h.planner->_insert_preset_movie("spin");
  const QString path = QDir(temp_dir()).filePath("mutation_source.json");
  dialogs->paths.push_back(path);
  h.planner->_save_anchors();
  QFile source(path);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray valid = source.readAll();

  std::vector<QByteArray> mutants;
  // Prefixes of 0, 5, 10 ... bytes, all shorter than the whole, starting with an empty file.
  for (qsizetype cut = 0; cut < valid.size(); cut += 5) mutants.push_back(valid.left(cut));
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    // A fixed-seed linear congruential step, wrapping modulo 2^32, so every run makes the same
    // mutants; from 12345 the first step gives 87,628,868.
    seed = seed * 1664525u + 1013904223u;
    QByteArray flipped = valid;
    const auto at = static_cast<qsizetype>(seed % static_cast<std::uint32_t>(valid.size()));
    // seed % size picks the byte and seed >> 29, from 0 to 7, picks the bit; for 87,628,868 the
    // top three bits are 0, so bit 0 flips.
    flipped[at] = static_cast<char>(flipped[at] ^ static_cast<char>(1 << (seed >> 29)));
    mutants.push_back(flipped);
  }
  int loaded = 0, refused = 0;
  for (std::size_t i = 0; i < mutants.size(); ++i) {
    // Row 1 is selected before each try so every load starts from the same selection.
    h.planner->_list->setCurrentRow(1);
    const auto before = h.planner->_anchors;
    dialogs->paths.push_back(write_file(QString("mutant_%1.json").arg(i), mutants[i]));
    h.planner->_load_anchors();
    if (dialogs->asked.back().title == "Loaded") {
      ++loaded;
      EXPECT_EQ(h.planner->_list->count(), static_cast<int>(h.planner->_anchors.size()));
      // Go back to the path the next mutant is tried against.
      h.planner->_anchors = before;
      // Rebuilds the rows from the restored anchors so the list matches them again.
      h.planner->_refresh_list();
    } else {
      ++refused;
      ASSERT_EQ(dialogs->asked.back().title, "Load Failed") << i;
      EXPECT_EQ(h.planner->_anchors, before) << i;
      EXPECT_EQ(h.planner->_list->count(), static_cast<int>(before.size())) << i;
    }
  }
  // Both counts above zero show the mutants reached both the success path and the refusal path.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

// A file of a few kilobytes or a megabyte can name thousands of volumes: every state is kept
// and saved again, and an editor is made only for the volumes the window has.
TEST(PathFiles, ManyVolumeStatesLoadWithEditorsOnlyForTheVolumesLoaded) {
  // One thousand and one hundred thousand states, while the window has just two painters, 0 and 1.
  for (const int count : {1'000, 100'000}) {
    SCOPED_TRACE(count);
    ScopedScriptedDialogs dialogs;
    PlannerHarness h;
    FlightPlanner& p = *h.planner;
    h.scene.painters[0] = {};
    h.scene.painters[1] = {};
    std::string text = R"([{"position": [0, -10, 0], "volume_states": {)";
    // Keys run from "0" to count-1, each with an empty object; only the first key has no leading
    // comma.
    for (int i = 0; i < count; ++i) text += (i == 0 ? "\"" : ", \"") + std::to_string(i) + "\": {}";
    text += "}}]";
    dialogs->paths.push_back(write_file("many_states.json", QByteArray::fromStdString(text)));
    p._load_anchors();
    ASSERT_EQ(dialogs->asked.back().title, "Loaded");
    EXPECT_EQ(p._anchors.at(0).volume_states().size(), static_cast<std::size_t>(count));
    // Only volumes 0 and 1 exist in the window, so only two editors are made, whatever the file
    // names.
    EXPECT_EQ(p._vol_editors.size(), 2u);
    EXPECT_EQ(p._vol_container->findChildren<_VolumeStateEditor*>(Qt::FindDirectChildrenOnly).size(), 2);

    // An edit writes the shown volumes' states and leaves the others as they were read.
    p._vol_editors.at(1)->_opacity_sp->setValue(0.25);
    // The edit reaches the state stored under key 1 in the anchor.
    EXPECT_EQ(p._anchors[0].volume_states().at(1).get_number(VolumeStateRecord::OPACITY), 0.25);
    const QString saved = QDir(temp_dir()).filePath("many_states_saved.json");
    dialogs->paths.push_back(saved);
    p._save_anchors();
    ASSERT_EQ(dialogs->asked.back().title, "Saved");
    // load_camera_path reads the saved file directly, without the editor.
    const VolumeStates reread = load_camera_path(saved).at(0).volume_states();
    EXPECT_EQ(reread.size(), static_cast<std::size_t>(count));
    // The last key belongs to no painter, so it is saved as empty as it was read.
    EXPECT_TRUE(reread.at(count - 1).empty());
  }
}

// The longest anchor the timing controls make: a 600 s transition and a 60 s hold.
constexpr std::size_t kLongestAnchorFrames = 600 * 30 + 60 * 30;

// kLongestAnchorFrames is 18,000 transition frames plus 1,800 hold frames, 19,800 in all, at 30
// frames a second.
TEST(PathLength, WhatTheTimingControlsBuildSavesLoadsPreviewsAndExports) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  p._duration_sp->setValue(p._duration_sp->maximum());
  p._dwell_sp->setValue(p._dwell_sp->maximum());
  // 52 anchors at x = 0 to 51, each with the largest duration and dwell.
  for (int i = 0; i < 52; ++i) h.add_at(i);
  ASSERT_EQ(p._anchors.back().duration(), 600.0);
  ASSERT_EQ(p._anchors.back().dwell(), 60.0);

  const QString path = QDir(temp_dir()).filePath("longest.json");
  dialogs->paths.push_back(path);
  p._save_anchors();
  EXPECT_EQ(dialogs->asked.back().title, "Saved");
  dialogs->paths.push_back(path);
  p._load_anchors();
  EXPECT_EQ(dialogs->asked.back().text, "Loaded 52 anchors.");

  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    p._loop_cb->setChecked(loop);
    p._on_preview();
    EXPECT_TRUE(p._preview_timer->isActive());
    // Without loop 51 anchors lead on, 51 × 19,800 = 1,009,800 frames; the loop adds the way back
    // to the first, 52 × 19,800 = 1,029,600.
    EXPECT_EQ(p._preview_frames.size(), (loop ? 52 : 51) * kLongestAnchorFrames);
    // Stops playback so the next setting starts afresh.
    p._stop_preview();
  }
  p._on_generate();
  ASSERT_EQ(h.scene.generated.size(), 1u);
  // The loop box is still checked, so the first anchor is sent again at the end: 52 + 1 = 53.
  EXPECT_EQ(h.scene.generated[0].size(), 53u);
  EXPECT_EQ(dialogs->count("message"), 2);  // "Saved" and "Loaded" only
}

TEST(PathLength, APathPastTheCapIsRefusedWithAMessageOnEveryCommand) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  p._duration_sp->setValue(p._duration_sp->maximum());
  p._dwell_sp->setValue(p._dwell_sp->maximum());
  h.add_at(0.0);
  // The load message below names a cap of 2,592,000 frames, and 2,592,000 / 19,800 is 130 in
  // integer division; 132 copies are well past the cap, as 131 × 19,800 = 2,593,800 already
  // exceeds it.
  const std::size_t too_many = static_cast<std::size_t>(MAX_PATH_FRAMES) / kLongestAnchorFrames + 2;
  // Every copy is anchor 0 with the largest duration and dwell; the list is rebuilt to match.
  p._anchors.assign(too_many, p._anchors[0]);
  p._refresh_list();
  const auto before = p._anchors;
  // Each refusal must name its command, mention frames, and leave the anchors unchanged.
  const auto refused = [&](const char* title) {
    EXPECT_EQ(dialogs->asked.back().title, title);
    EXPECT_TRUE(dialogs->asked.back().text.contains("frames")) << dialogs->asked.back().text.toStdString();
    EXPECT_EQ(p._anchors, before);
  };

  const QString path = QDir(temp_dir()).filePath("too_long.json");
  dialogs->paths.push_back(path);
  p._save_anchors();
  refused("Save Failed");
  // A refused save writes no file at all.
  EXPECT_FALSE(QFile::exists(path));

  // A file of it, written by hand: the editor writes none.
  nlohmann::ordered_json document = nlohmann::ordered_json::array();
  // Builds the file from each anchor's members, since the editor refuses to save it.
  for (const AnchorRecord& anchor : before) document.push_back(anchor.members());
  dialogs->paths.push_back(write_file("too_long.json", QByteArray::fromStdString(document.dump())));
  p._load_anchors();
  refused("Load Failed");

  p._on_preview();
  refused("Preview Failed");
  // A refused preview leaves the timer stopped.
  EXPECT_FALSE(p._preview_timer->isActive());
}

// One count for every command: a path exactly at the frame cap passes them all, one frame more
// passes none. The frames are in the final hold, which the preview does not play.
TEST(PathLength, AtTheCapEveryCommandAcceptsAndOneFrameMoreEveryCommandRefuses) {
  // A 0.5 s transition with no hold is 15 frames; with the last anchor's final hold of 2,591,985
  // frames the total is exactly 2,592,000.
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  AnchorRecord first;
  first.set_duration(0.5);
  first.set_dwell(0.0);
  first.set_position({0, -10, 0});
  AnchorRecord last;
  last.set_dwell(86399.5);  // a final hold of 2,591,985 frames
  last.set_position({1, -10, 0});
  p._anchors = {first, last};
  p._refresh_list();
  // count_path_frames without loop must land on MAX_PATH_FRAMES itself.
  ASSERT_EQ(count_path_frames(p._anchors, false), MAX_PATH_FRAMES);

  const QString path = QDir(temp_dir()).filePath("at_cap.json");
  dialogs->paths.push_back(path);
  p._save_anchors();
  EXPECT_EQ(dialogs->asked.back().title, "Saved");
  dialogs->paths.push_back(path);
  p._load_anchors();
  EXPECT_EQ(dialogs->asked.back().text, "Loaded 2 anchors.");
  p._on_preview();
  EXPECT_TRUE(p._preview_timer->isActive());
  // The preview plays only the 15 transition frames, not the final hold.
  EXPECT_EQ(p._preview_frames.size(), 15u);
  p._on_generate();
  EXPECT_EQ(h.scene.generated.size(), 1u);

  // A hold of one frame after the first transition.
  p._anchors[0].set_dwell(0.04);
  p._refresh_list();
  const auto before = p._anchors;
  const QString over = QDir(temp_dir()).filePath("over_cap.json");
  dialogs->paths.push_back(over);
  p._save_anchors();
  EXPECT_EQ(dialogs->asked.back().title, "Save Failed");
  EXPECT_FALSE(QFile::exists(over));
  nlohmann::ordered_json document = nlohmann::ordered_json::array();
  for (const AnchorRecord& anchor : before) document.push_back(anchor.members());
  dialogs->paths.push_back(write_file("over_cap.json", QByteArray::fromStdString(document.dump())));
  p._anchors = {first};
  p._refresh_list();
  p._load_anchors();
  EXPECT_EQ(dialogs->asked.back().title, "Load Failed");
  EXPECT_EQ(dialogs->asked.back().text,
            "Cannot load camera path 'over_cap.json': the path would have more than 2592000 frames");
  // Puts the over-cap path back in the editor so the preview itself must refuse it.
  p._anchors = before;
  p._refresh_list();
  // Stops the preview still running from the at-cap check, so the timer check below concerns the
  // refused start.
  p._stop_preview();
  p._on_preview();
  EXPECT_EQ(dialogs->asked.back().title, "Preview Failed");
  EXPECT_FALSE(p._preview_timer->isActive());
}

// Runs the preview's ticks by hand until it stops; returns the frames shown.
int play_to_end(FlightPlanner& p) {
  int shown = 0;
  while (p._preview_timer->isActive() && shown < 100000) {
    const std::size_t before = p._preview_index;
    p._preview_step();
    if (p._preview_index > before) ++shown;
  }
  return shown;
}

TEST(PreviewControls, PlaysEveryFrameThenStopsOnTheLastPose) {
  PlannerHarness h;
  h.add_at(1.0);
  h.add_at(2.0);
  h.planner->_anchors[0].set_dwell(1.0);
  h.add_at(3.0);
  h.planner->_on_preview();
  EXPECT_TRUE(h.planner->_preview_timer->isActive());
  // 33 ms per tick, close to 30 frames a second.
  EXPECT_EQ(h.planner->_preview_timer->interval(), 33);
  // 2 s + 1 s hold + 2 s at 30 frames a second.
  EXPECT_EQ(h.planner->_preview_frames.size(), 150u);
  const int renders = h.scene.renders;
  EXPECT_EQ(play_to_end(*h.planner), 150);
  // One render per frame shown.
  EXPECT_EQ(h.scene.renders, renders + 150);
  EXPECT_TRUE(h.planner->_preview_frames.empty());
  // Playback clears its frames and rewinds the index when it ends.
  EXPECT_EQ(h.planner->_preview_index, 0u);
  double position[3];
  h.scene.camera->GetPosition(position);
  // The camera rests on the last anchor, at x = 3.
  EXPECT_NEAR(position[0], 3.0, 1e-9);
}

// The missing anchors are reported before the missing camera; one anchor without loop plays
// nothing and shows no message.
TEST(PreviewControls, RefusesWithoutAnchorsOrA3DView) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  h.planner->_on_preview();
  EXPECT_EQ(dialogs->asked.back().title, "No anchors");
  EXPECT_EQ(dialogs->asked.back().text, "Add at least one anchor first.");
  h.add_at(1.0);
  h.scene.has_camera = false;
  h.planner->_on_preview();
  EXPECT_EQ(dialogs->asked.back().title, "No 3D view");
  EXPECT_EQ(dialogs->asked.back().text, "Main 3D view not available.");
  EXPECT_FALSE(h.planner->_preview_timer->isActive());

  // A planner with no parent scene has no 3D view either.
  FlightPlanner lone;
  lone._add_anchor();
  lone._on_preview();
  EXPECT_EQ(dialogs->asked.back().title, "No 3D view");
  // One anchor without loop plays nothing and says nothing.
  h.scene.has_camera = true;
  const std::size_t asked = dialogs->asked.size();
  // The harness holds one anchor and the loop is off, so there is no transition to play.
  h.planner->_on_preview();
  EXPECT_FALSE(h.planner->_preview_timer->isActive());
  EXPECT_EQ(dialogs->asked.size(), asked);
}

TEST(MovieHandOff, SendsTheAnchorsWithTheLoopClosedAndStopsAPreviewFirst) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0}) h.add_at(x);
  // Without loop the three anchors are sent as they are.
  h.planner->_on_generate();
  ASSERT_EQ(h.scene.generated.size(), 1u);
  EXPECT_EQ(h.scene.generated[0].size(), 3u);

  h.planner->_loop_cb->setChecked(true);
  h.planner->_on_preview();
  ASSERT_TRUE(h.planner->_preview_timer->isActive());
  bool preview_ran_during_export = true;
  // The hook runs inside the export, so it sees whether the preview timer was stopped before the
  // hand-off.
  h.scene.on_generate = [&] { preview_ran_during_export = h.planner->_preview_timer->isActive(); };
  h.planner->_on_generate();
  EXPECT_FALSE(preview_ran_during_export);
  ASSERT_EQ(h.scene.generated.size(), 2u);
  // With loop on, a copy of the first anchor closes the path: 3 + 1 = 4.
  ASSERT_EQ(h.scene.generated[1].size(), 4u);
  EXPECT_EQ(h.scene.generated[1][3], h.planner->_anchors[0]);

  // An error that escapes the export is shown with its own text.
  h.scene.on_generate = [] { throw std::runtime_error("encoder missing"); };
  h.planner->_on_generate();
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  // The exception's what() text is shown under the title Error.
  EXPECT_EQ(dialogs->asked.back().text, "encoder missing");
}

TEST(MovieHandOff, NoAnchorsOrNoMainWindow) {
  ScopedScriptedDialogs dialogs;
  PlannerHarness h;
  h.planner->_on_generate();
  EXPECT_EQ(dialogs->asked.back().title, "No anchors");
  EXPECT_TRUE(h.scene.generated.empty());
  // A planner without a main window ignores Generate silently: the one dialog so far is the
  // earlier "No anchors" message.
  FlightPlanner lone;
  lone._add_anchor();
  lone._on_generate();
  EXPECT_EQ(dialogs->asked.size(), 1u);
  // The accessor hands out a copy of the list.
  std::vector<AnchorRecord> copy = lone.anchors();
  copy.push_back(AnchorRecord());
  EXPECT_EQ(lone._anchors.size(), 1u);
}

}  // namespace
}  // namespace kestrel::test
