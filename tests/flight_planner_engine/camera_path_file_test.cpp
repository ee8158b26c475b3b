// The camera-path file: layout, round trip, accepted forms, refusals and a mutation sweep.
#include "ui/flight_planner/camera_path_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <random>

#include "anchor_fixtures.h"
#include "fake_scene.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/flight_planner/scene_ops.h"

namespace kestrel {
namespace {

using Json = nlohmann::ordered_json;
using test::camera_anchor;

std::vector<AnchorRecord> two_anchors() {
  AnchorRecord first;
  first.set_dwell(0.0);
  first.set_duration(2.0);
  first.set_easing("Linear");
  first.set_position({0, -10, 0.5});
  first.set_focal_point({0, 0, 0});
  first.set_view_up({0, 0, 1});
  first.set_parallel_projection(0);
  first.volume_states().emplace(2, VolumeStateRecord(Json{{"visible", true}, {"opacity", 0.25}}));
  AnchorRecord second;
  second.set_duration(1.5);
  second.set_group("spin#1 \xC3\xBC");
  second.set_position({1, 2, 3});
  return {first, second};
}

// Two-blank indentation, volume states last by decimal name, floats keep their point, integers
// do not, non-ASCII escaped, no final line break; a missing camera vector is written with its
// default after the anchor's own members.
constexpr char GOLDEN[] = R"([
  {
    "dwell": 0.0,
    "duration": 2.0,
    "easing": "Linear",
    "position": [
      0.0,
      -10.0,
      0.5
    ],
    "focal_point": [
      0.0,
      0.0,
      0.0
    ],
    "view_up": [
      0.0,
      0.0,
      1.0
    ],
    "parallel_projection": 0,
    "volume_states": {
      "2": {
        "visible": true,
        "opacity": 0.25
      }
    }
  },
  {
    "duration": 1.5,
    "group": "spin#1 \u00fc",
    "position": [
      1.0,
      2.0,
      3.0
    ],
    "focal_point": [
      0.0,
      0.0,
      0.0
    ],
    "view_up": [
      0.0,
      0.0,
      1.0
    ],
    "volume_states": {}
  }
])";

class CameraPathFile : public ::testing::Test {
 protected:
  QString write(const QByteArray& bytes, const QString& name = QStringLiteral("path.json")) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(CameraPathFile, TwoAnchorsWriteTheGoldenText) { EXPECT_EQ(camera_path_to_text(two_anchors()), GOLDEN); }

TEST_F(CameraPathFile, SaveAndLoadGiveTheSameAnchorsAndUnknownMembersSurvive) {
  std::vector<AnchorRecord> anchors = two_anchors();
  anchors[0].set("note", Json{{"by", "hand"}, {"n", 3}});
  anchors.push_back(camera_anchor({5, 5, 5}));
  anchors.back().volume_states().emplace(0, test::full_record(0.5, 10, 20));
  anchors.back().volume_states().emplace(11, test::full_record(1, 0, 255));
  const QString path = dir.filePath(QStringLiteral("round.json"));
  save_camera_path(path, anchors);
  const std::vector<AnchorRecord> loaded = load_camera_path(path);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0], anchors[0]);
  EXPECT_EQ(loaded[2], anchors[2]);
  // the second anchor gained its default vectors on save
  EXPECT_EQ(loaded[1].view_up(), (Vec3{0, 0, 1}));
  EXPECT_EQ(loaded[2].volume_states().begin()->first, 0);
  EXPECT_EQ(std::prev(loaded[2].volume_states().end())->first, 11);
  // saved again: byte for byte the same
  EXPECT_EQ(camera_path_to_text(loaded), camera_path_to_text(load_camera_path(path)));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("\"note\": {"));
  EXPECT_FALSE(text.endsWith('\n'));
}

TEST_F(CameraPathFile, AcceptedFormsAndDefaults) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const auto repeated = [](std::string_view part, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += part;
    return text;
  };
  const Case cases[] = {
      {R"({"anchors": [{"duration": 3, "position": [0, -1, 0]}], "version": 2})", 1},
      {"[" + std::string(1 << 20, ' ') + "{\"position\": [0, -1, 0]}]", 1},
      // texts of 1 MiB as they decode, however long their escapes are in the file
      {"[{\"position\": [0, -1, 0], \"" + std::string(1 << 20, 'k') + "\": 1}]", 1},
      {"[{\"position\": [0, -1, 0], \"note\": \"" + repeated("\\u00e9", 1 << 19) + "\"}]", 1},
      {"[{\"position\": [0, -1, 0], \"note\": \"" + repeated("\\ud83d\\ude00", 1 << 18) + "\"}]", 1},
      {"[{\"position\": [0, -1, 0], \"note\": \"" + repeated("\\\"", 1 << 20) + "\"}]", 1},
      {R"({"other": 1})", 0},
      {R"("")", 0},
      {R"([])", 0},
      {R"({"anchors": {}})", 0},
      {"[{\"position\": [0, -1, 0]}] \r\n\t ", 1},
      {R"([{"position": [1, 2, 3, 4], "dwell": -5, "duration": -1, "volume_states": {"2": {}, "-1": {"x": 1}}}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::vector<AnchorRecord> anchors = camera_path_from_text(c.text);
    EXPECT_EQ(anchors.size(), c.count);
  }
  // Position and focal point both absent would put the camera on its focal point.
  const std::vector<AnchorRecord> bare =
      camera_path_from_text(R"([{"easing": "EaseIn", "position": [0, -1, 0]}, {"focal_point": [0, 1, 0]}])");
  EXPECT_EQ(bare.at(0).focal_point(), (Vec3{0, 0, 0}));
  EXPECT_EQ(bare.at(0).view_up(), (Vec3{0, 0, 1}));
  EXPECT_TRUE(bare.at(0).volume_states().empty());
  EXPECT_EQ(bare.at(1).position(), (Vec3{0, 0, 0}));
  const AnchorRecord keyed =
      camera_path_from_text(R"([{"position": [0, -1, 0], "volume_states": {"2": {"opacity": 1}}}])").at(0);
  ASSERT_EQ(keyed.volume_states().size(), 1u);
  EXPECT_EQ(keyed.volume_states().begin()->first, 2);

  // States between other members: the members after them keep their order and values, and
  // the missing camera vectors follow the file's own members.
  const AnchorRecord middle =
      camera_path_from_text(
          R"([{"dwell": 1, "volume_states": {"3": {"opacity": 0.5}}, "note": "kept", "view_up": [0, 1, 0], "focal_point": [1, 0, 0]}])")
          .at(0);
  std::vector<std::string> names;
  for (const auto& [name, value] : middle.members().items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"dwell", "note", "view_up", "focal_point", "position"}));
  EXPECT_EQ(*middle.find("note"), "kept");
  EXPECT_EQ(middle.view_up(), (Vec3{0, 1, 0}));
  EXPECT_EQ(middle.dwell(), 1.0);
  ASSERT_EQ(middle.volume_states().size(), 1u);
  EXPECT_EQ(middle.volume_states().at(3).get_number("opacity"), 0.5);
}

TEST_F(CameraPathFile, RefusalsNameTheFileAndReturnNothing) {
  const std::vector<std::pair<const char*, QByteArray>> cases{
      {"byte-order mark", QByteArray("\xEF\xBB\xBF[]")},
      {"not JSON", QByteArray("[{")},
      {"not UTF-8", QByteArray("[{\"group\": \"\xFF\"}]")},
      {"top level number", QByteArray("3")},
      {"top level truth value", QByteArray("true")},
      {"top level null", QByteArray("null")},
      {"top level text", QByteArray("\"abc\"")},
      {"anchors member null", QByteArray("{\"anchors\": null}")},
      {"element not object", QByteArray("[[1, 2, 3]]")},
      {"infinite duration", QByteArray("[{\"duration\": 1e999}]")},
      {"infinite dwell", QByteArray("[{\"dwell\": -1e999}]")},
      {"text duration", QByteArray("[{\"duration\": \"2\"}]")},
      {"truth-value dwell", QByteArray("[{\"dwell\": true}]")},
      {"over the frame cap", QByteArray("[{\"duration\": 1e9}, {}]")},
      {"huge dwell", QByteArray("[{\"dwell\": 1e300}]")},
      {"vector of 2", QByteArray("[{\"position\": [1, 2]}]")},
      {"vector with text", QByteArray("[{\"focal_point\": [1, \"2\", 3]}]")},
      {"vector null", QByteArray("[{\"view_up\": null}]")},
      {"vector as text", QByteArray("[{\"view_up\": \"abc\"}]")},
      {"states not object", QByteArray("[{\"volume_states\": [1]}]")},
      {"state key not integer", QByteArray("[{\"volume_states\": {\"x\": {}}}]")},
      {"state key fractional", QByteArray("[{\"volume_states\": {\"1.5\": {}}}]")},
      {"state key out of range", QByteArray("[{\"volume_states\": {\"99999999999\": {}}}]")},
      {"state not object", QByteArray("[{\"volume_states\": {\"1\": 3}}]")},
      {"nested too deep", QByteArray(200, '[') + QByteArray(200, ']')},
      {"NUL and garbage after the value", QByteArray("[]\0garbage", 10)},
      {"NUL after the value", QByteArray("[]\0", 3)},
      {"text after the value", QByteArray("[] x")},
      {"state key with two signs", QByteArray("[{\"volume_states\": {\"+-5\": {}}}]")},
      // frames that cannot be computed in finite numbers
      {"distance overflows", QByteArray("[{\"position\": [1e154, 1e154, 1e154]}]")},
      {"coordinates near the limit",
       QByteArray("[{\"position\": [1.7e308, 0, 0], \"focal_point\": [-1.7e308, 0, 0]}]")},
      {"opposite clipping ranges",
       QByteArray("[{\"clipping_range\": [1e308, 1.7e308]}, {\"clipping_range\": [-1e308, -1.7e308]}]")},
      {"opposite view angles", QByteArray("[{\"view_angle\": 1e308}, {\"view_angle\": -1e308}]")},
  };
  const std::vector<AnchorRecord> current = two_anchors();
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::vector<AnchorRecord> anchors = current;
    const QString path = write(bytes, QStringLiteral("bad.json"));
    try {
      anchors = load_camera_path(path);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("bad.json"), std::string::npos) << error.what();
    }
    EXPECT_EQ(anchors, current);
  }
  EXPECT_THROW(load_camera_path(dir.filePath(QStringLiteral("missing.json"))), std::runtime_error);
}

TEST_F(CameraPathFile, RefusalsSayWhy) {
  const std::string open_text = "[{\"position\": [0, -1, 0], \"note\": \"" + std::string((1 << 20) + 1, 'a');
  const std::pair<std::string, const char*> cases[] = {
      {"[{}, {\"position\": [1.7e308, 0, 0]}, {}]",
       "the frames from anchor 1 to anchor 2 cannot be computed in finite numbers"},
      {"[{\"position\": [1.7e308, -1, 0], \"focal_point\": [1.7e308, 0, 0]}, {\"position\": [0, -1, 0]}, "
       "{\"position\": [-1.7e308, -1, 0], \"focal_point\": [-1.7e308, 0, 0]}]",
       "the frames from anchor 3 to anchor 1 cannot be computed in finite numbers"},
      {"[{\"volume_states\": {\"+-5\": {}}}]", "anchor 1: volume state name '+-5' is not a whole number"},
      {"[{\"duration\": 50000}, {\"duration\": 50000}, {}]", "anchor 3: the path would have more than 2592000 frames"},
      {"[{}, {\"dwell\": 1e6}]", "anchor 2: 'dwell' asks for more than 2592000 frames"},
      // refused as the anchors are read, before the fault that follows them
      {"[{\"duration\": 50000}, {\"duration\": 50000}, {}, x",
       "anchor 3: the path would have more than 2592000 frames"},
      {"{\"anchors\": [{}, {\"view_angle\": 0}, 1.5.5]}",
       "anchor 2: 'view_angle' is not a number between 0 and 180 degrees"},
      // a text that never closes, and a member name, past 1 MiB
      {open_text, "a text starting at offset 34 is longer than 1 MiB, far more than any camera path holds"},
      {"[{\"" + std::string((1 << 19) + 1, 'k') + std::string(1 << 19, 'k') + "\": 1}]",
       "a text starting at offset 2 is longer than 1 MiB"},
      {"[{\"note\": \"" + std::string((1 << 20) - 1, 'a') + "\\u00e9\"}]", "a text starting at offset 10 is longer"},
      // a number or white space that runs on
      {"[{\"dwell\": 1" + std::string(1 << 20, '0'),
       "a number starting at offset 11 is longer than 1 MiB, far more than any camera path holds"},
      {"[\n" + std::string(1 << 20, ' ') + "]",
       "white space starting at offset 1 runs on for more than 1 MiB, far more than any camera path holds"},
      // lenses the view cannot draw with
      {"[{\"view_angle\": 0}]", "anchor 1: 'view_angle' is not a number between 0 and 180 degrees"},
      {"[{}, {\"view_angle\": -30}]", "anchor 2: 'view_angle' is not a number between 0 and 180 degrees"},
      {"[{\"view_angle\": 180}]", "anchor 1: 'view_angle' is not a number between 0 and 180 degrees"},
      {"[{\"view_angle\": \"30\"}]", "anchor 1: 'view_angle' is not a number between 0 and 180 degrees"},
      {"[{\"clipping_range\": [1e300, 1e301]}]",
       "anchor 1: 'clipping_range' holds a distance that is not between 0 and 1e+15 mm"},
      {"[{\"clipping_range\": [0, 10]}]", "anchor 1: 'clipping_range' holds a distance that is not between 0 and"},
      {"[{\"clipping_range\": [-5, -1]}]", "anchor 1: 'clipping_range' holds a distance that is not between 0 and"},
      {"[{\"clipping_range\": [1, 1.5e15]}]", "anchor 1: 'clipping_range' holds a distance that is not between 0 and"},
      {"[{\"clipping_range\": [5]}]", "anchor 1: 'clipping_range' is not a list of at least 2 numbers"},
      {"[{\"clipping_range\": null}]", "anchor 1: 'clipping_range' is not a list of at least 2 numbers"},
      {"[{\"parallel_scale\": 0}]", "anchor 1: 'parallel_scale' is not a number greater than 0"},
      {"[{\"parallel_scale\": -2, \"parallel_projection\": 1}]",
       "anchor 1: 'parallel_scale' is not a number greater than 0"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    try {
      (void)camera_path_from_text(text);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
  // Counted as the frame list builds the path without the loop, which the file does not hold.
  EXPECT_EQ(camera_path_from_text(
                R"([{"duration": 80000, "position": [0, -1, 0]}, {"duration": 80000, "position": [1, 0, 0]}])")
                .size(),
            2u);
  // Far apart but finite frames load.
  EXPECT_EQ(camera_path_from_text(
                "[{\"position\": [1e150, 0, 0]}, {\"position\": [1, 0, 0], \"clipping_range\": [1e14, 1e15]}]")
                .size(),
            2u);
  // Lenses the view draws with load, near and far in either order.
  for (const char* lens : {R"("view_angle": 179.9, "clipping_range": [1000, 0.01], "parallel_scale": 1e-9)",
                           R"("view_angle": 1e-6, "clipping_range": [1e-20, 1e15], "parallel_scale": 1e15)"}) {
    SCOPED_TRACE(lens);
    EXPECT_EQ(camera_path_from_text(std::string(R"([{"position": [0, -1, 0], )") + lens + "}]").size(), 1u);
  }
  // A saved path holds the lens of the view's own camera, whatever the view showed: those lenses
  // load again. The renderer fits the clipping range to what lies in front of the camera, and
  // gives tiny distances when nothing does.
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkSphereSource> sphere;
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(sphere->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  renderer->AddActor(actor);
  vtkCamera* camera = renderer->GetActiveCamera();
  struct Pose {
    const char* what;
    Vec3 position, focal_point;
    bool parallel;
  };
  const Pose poses[] = {
      {"in front", {0, 0, 10}, {0, 0, 0}, false}, {"inside", {0, 0, 0.2}, {0, 0, 20}, false},
      {"behind", {0, 0, 10}, {0, 0, 20}, false},  {"far away", {0, 0, 1e12}, {0, 0, 0}, false},
      {"parallel", {0, 0, 10}, {0, 0, 0}, true},  {"parallel, behind", {0, 0, 10}, {0, 0, 20}, true},
  };
  std::vector<AnchorRecord> anchors;
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.what);
    camera->SetParallelProjection(pose.parallel);
    renderer->ResetCamera();  // fits the parallel scale to the scene
    camera->SetPosition(pose.position.data());
    camera->SetFocalPoint(pose.focal_point.data());
    camera->SetViewUp(0, 1, 0);
    renderer->ResetCameraClippingRange();
    AnchorRecord anchor = camera_anchor(pose.position, pose.focal_point, {0, 1, 0});
    std::array<double, 2> range{};
    camera->GetClippingRange(range.data());
    anchor.set_clipping_range(range);
    anchor.set_view_angle(camera->GetViewAngle());
    anchor.set_parallel_scale(camera->GetParallelScale());
    anchor.set_parallel_projection(pose.parallel ? 1 : 0);
    anchors.push_back(anchor);
    EXPECT_EQ(camera_path_from_text(camera_path_to_text({anchor})).at(0), anchor);
  }
  vtkNew<vtkCamera> fresh;
  anchors.push_back(camera_anchor({0, -1, 0}));
  anchors.back().set_clipping_range({fresh->GetClippingRange()[0], fresh->GetClippingRange()[1]});
  EXPECT_EQ(camera_path_from_text(camera_path_to_text(anchors)).size(), anchors.size());
}

// A pipe would hold the open until some other program writes, a device never ends, and a file
// far larger than any path would be read to the end before it failed: all are refused unread.
// Any other file is read no further than its first fault: the NUL byte far past it is never seen.
TEST_F(CameraPathFile, WhatIsNoRegularFileOrFarTooLargeIsRefusedUnread) {
  const QString fifo = dir.filePath(QStringLiteral("pipe.json"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString zeros = dir.filePath(QStringLiteral("zeros.json"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeros));
  const QString huge = dir.filePath(QStringLiteral("huge.json"));
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(static_cast<qint64>(MAX_PATH_FILE_BYTES) + 1));  // sparse: nothing is written
  }
  QByteArray lines;
  for (int i = 0; i < 100'000; ++i) lines += " \n";
  const QString bad_start =
      write(lines + "x" + QByteArray(1 << 20, ' ') + QByteArray(1, '\0'), QStringLiteral("notes.json"));
  const std::pair<QString, std::string> cases[] = {
      {bad_start,
       "'notes.json': not valid JSON at line 100001, column 1: syntax error while parsing value - invalid literal; "
       "last read: ' <U+000A> <U+000A>"},
      {fifo, "'pipe.json': Not a regular file"},
      {zeros, "'zeros.json': Not a regular file"},
      {dir.path(), "Not a regular file"},
      {huge, "'huge.json': the file is larger than 4 GiB, far more than any camera path holds"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(reason);
    try {
      (void)load_camera_path(path);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
      // what the parser read of the failing token, here the 200,000 bytes of white space before
      // it, is shortened for the message box
      EXPECT_LT(std::string(error.what()).size(), 300u);
    }
  }
}

// The view is built from the direction from position to focal point and the view-up across it.
// A view-up whose length overflows would turn into (0, 0, 0), one of zero length gives no
// direction, and a camera on its focal point or a view-up along the direction gives a black view.
TEST_F(CameraPathFile, AViewWithoutAUsableDirectionIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("view_up": [1.5e308, 1.5e308, 1.5e308])",
       "anchor 1: 'view_up' is so long that its length cannot be computed in finite numbers"},
      {R"("view_up": [1.5e308, 0, 0])",
       "anchor 1: 'view_up' is so long that its length cannot be computed in finite numbers"},
      {R"("view_up": [0, 0, 0])", "anchor 1: 'view_up' has zero length and gives no direction"},
      {R"("view_up": [1e999, 0, 1])", "not valid JSON at line 1, column 19: number overflow parsing '1e999'"},
      {R"("view_up": [NaN, 0, 1])", "not valid JSON"},
      {R"("position": [0, 0, 10], "view_up": [0, 0, 1])", "anchor 1: 'view_up' lies along the viewing direction"},
      {R"("position": [0, 0, 10], "view_up": [0, 0, -1e-200])", "anchor 1: 'view_up' lies along the viewing direction"},
      {R"("position": [0, 0, 10], "view_up": [1e-7, 0, 1])", "anchor 1: 'view_up' lies along the viewing direction"},
      {R"("position": [2, 3, 4], "focal_point": [2, 3, 4], "view_up": [0, 1, 0])",
       "anchor 1: 'position' and 'focal_point' are the same point and give no viewing direction"},
      {R"("duration": 1)", "anchor 1: 'position' and 'focal_point' are the same point and give no viewing direction"},
      {R"("position": [0, 0, 1e-300], "view_up": [1, 0, 0])",
       "anchor 1: 'position' and 'focal_point' are too close together to give a viewing direction"},
  };
  for (const auto& [members, reason] : cases) {
    SCOPED_TRACE(members);
    try {
      (void)camera_path_from_text(std::string("[{") + members + "}]");
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
  // Short but not zero, or nearly along: still a direction. The path plays with the view-up
  // across the viewing direction, and the view takes it as it is.
  struct Accepted {
    const char* members;
    Vec3 up;  // the view-up the frames and the view show
  };
  const Accepted accepted[] = {
      {R"("position": [0, 0, 10], "view_up": [1e-200, 0, 0])", {1, 0, 0}},
      {R"("position": [0, -10, 0], "view_up": [0, 0, 1e-150])", {0, 0, 1}},
      {R"("position": [0, -10, 0], "view_up": [1e-170, 0, -1e-170])",
       {std::numbers::sqrt2 / 2, 0, -std::numbers::sqrt2 / 2}},
      {R"("position": [0, -10, 0], "view_up": [1e-7, 0, 0])", {1, 0, 0}},
      {R"("position": [0, -10, 0], "view_up": [1e150, 1e150, 0])", {1, 0, 0}},
      {R"("position": [0, 0, 10], "view_up": [1e-5, 0, 1])", {1, 0, 0}},
      {R"("position": [0, 0, 1e-150], "view_up": [1, 0, 0])", {1, 0, 0}},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.members);
    const std::vector<AnchorRecord> anchors = camera_path_from_text(std::string("[{") + c.members + "}]");
    for (const PreviewFrame& frame : build_frame_list({anchors[0], anchors[0]}, false, PREVIEW_INTERVAL_MS)) {
      ASSERT_TRUE(is_finite(frame.cam_params));
      EXPECT_NEAR(vec_dot(frame.cam_params.view_up, c.up), 1.0, 1e-6);
    }
    // the second row of the view's matrix is the up direction the view shows
    vtkNew<vtkCamera> camera;
    apply_camera_params(*camera, anchor_camera(anchors[0]));
    vtkMatrix4x4* view = camera->GetViewTransformMatrix();
    EXPECT_NEAR(vec_dot(Vec3{view->GetElement(1, 0), view->GetElement(1, 1), view->GetElement(1, 2)}, c.up), 1.0, 1e-6);
  }
}

// Files of a few MB, shaped to find work that grows faster than the text: each is read in one
// pass (its time is measured in bench/flight_planner).
TEST_F(CameraPathFile, LargeFilesLoadOrAreRefusedWhole) {
  const auto repeated = [](std::size_t n, const auto& item) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "" : ",") + item(i);
    return text;
  };

  // A million empty anchors: 60 frames each, far past the cap.
  const std::string empty_anchors = "[" + repeated(1'000'000, [](std::size_t) { return std::string("{}"); }) + "]";
  EXPECT_GT(empty_anchors.size(), 2'999'999u);
  EXPECT_THROW(
      {
        try {
          (void)camera_path_from_text(empty_anchors);
        } catch (const std::runtime_error& error) {
          EXPECT_NE(std::string(error.what()).find("frames"), std::string::npos) << error.what();
          throw;
        }
      },
      std::runtime_error);

  // One anchor of 100,000 members of its own: kept in order; a repeated name keeps its first
  // place and its last value.
  const std::string members =
      "[{" + repeated(100'000, [](std::size_t i) { return "\"m" + std::to_string(i) + "\": " + std::to_string(i); }) +
      ", \"m5\": -5, \"focal_point\": [0, 1, 0]}]";
  const AnchorRecord wide = camera_path_from_text(members).at(0);
  const Json& own = wide.members();
  ASSERT_EQ(own.size(), 100'000u + 3u);  // the focal point and the two default camera vectors
  EXPECT_EQ(own.begin().key(), "m0");
  EXPECT_EQ(std::next(own.begin(), 99'999).key(), "m99999");
  EXPECT_EQ(own.at("m5"), -5);
  EXPECT_EQ(std::next(own.begin(), 5).key(), "m5");
  EXPECT_EQ(camera_path_from_text(R"([{"dwell": 1, "easing": "EaseIn", "focal_point": [0, 1, 0], "dwell": 2}])")
                .at(0)
                .members()
                .dump(),
            R"({"dwell":2,"easing":"EaseIn","focal_point":[0,1,0],"position":[0.0,0.0,0.0],"view_up":[0.0,0.0,1.0]})");

  // 100,000 volume states.
  const std::string states =
      "[{\"focal_point\": [0, 1, 0], \"volume_states\": {" +
      repeated(100'000, [](std::size_t i) { return "\"" + std::to_string(i) + "\": {\"opacity\": 0.5}"; }) + "}}]";
  const AnchorRecord many = camera_path_from_text(states).at(0);
  ASSERT_EQ(many.volume_states().size(), 100'000u);
  EXPECT_EQ(many.volume_states().rbegin()->first, 99'999);
}

TEST_F(CameraPathFile, SaveRefusesValuesWithoutAJsonFormAndKeepsTheOldFile) {
  const QString path = dir.filePath(QStringLiteral("keep.json"));
  save_camera_path(path, two_anchors());
  std::vector<AnchorRecord> bad = two_anchors();
  bad[0].set_duration(std::numeric_limits<double>::infinity());
  EXPECT_THROW(save_camera_path(path, bad), std::runtime_error);
  EXPECT_EQ(load_camera_path(path), load_camera_path(path));
  EXPECT_EQ(camera_path_to_text(load_camera_path(path)), GOLDEN);
  EXPECT_THROW(save_camera_path(dir.filePath(QStringLiteral("no/such/dir/x.json")), two_anchors()), std::runtime_error);
}

TEST_F(CameraPathFile, TruncationsAndByteFlipsEitherLoadOrAreRefused) {
  std::vector<AnchorRecord> anchors = two_anchors();
  anchors.push_back(camera_anchor({3, 1, 4}, {1, 5, 9}));
  anchors.back().volume_states().emplace(1, test::full_record(0.3, 5, 250));
  const std::string valid = camera_path_to_text(anchors);
  std::mt19937 random(20261212);
  std::uniform_int_distribution<std::size_t> position(0, valid.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = valid;
    if (round % 4 == 0) {
      text.resize(position(random));
    } else {
      for (int flips = 1 + round % 3; flips > 0; --flips) text[position(random)] = static_cast<char>(byte(random));
    }
    try {
      const std::vector<AnchorRecord> result = camera_path_from_text(text);
      ++loaded;
      // whatever loads can be shown, saved and previewed without undefined behaviour
      try {
        (void)camera_path_to_text(result);
        (void)build_frame_list(result, true, 33);
      } catch (const std::exception&) {
      }
    } catch (const std::runtime_error&) {
      ++refused;
    }
  }
  EXPECT_EQ(loaded + refused, 400);
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace kestrel
