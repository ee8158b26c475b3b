// The camera-path movie's refusal of a path too long to record, before any folder is asked for.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/preset_tables.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace {

using kestrel::AnchorRecord;

TEST(CameraPathLength, WhatTheEditorBuildsIsRecordedAndALongerPathIsRefusedFirst) {
  kestrel::KestrelExtensionWidget window;
  kestrel::test::ScopedScriptedDialogs dialogs;
  // The longest anchor the editor's timing controls make: a 600 s transition and a 60 s hold.
  AnchorRecord longest;
  longest.set_dwell(60.0);
  longest.set_duration(600.0);
  longest.set_position({0, -10, 0});
  longest.set_focal_point({0, 0, 0});
  longest.set_view_up({0, 0, 1});

  // 52 such anchors with the loop closed: the folder is asked for (and the dialog cancelled).
  std::vector<AnchorRecord> path(53, longest);
  window.on_camera_path_generate(path, nullptr);
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].kind, "directory");

  path.resize(static_cast<std::size_t>(kestrel::MAX_PATH_FRAMES) / (600 * 30 + 60 * 30) + 2, longest);
  window.on_camera_path_generate(path, nullptr);
  ASSERT_EQ(dialogs->asked.size(), 2u);
  EXPECT_EQ(dialogs->asked[1].kind, "message");
  EXPECT_EQ(dialogs->asked[1].title, "Error");
  EXPECT_EQ(dialogs->asked[1].text, "Failed to export camera-path movie:\nthe camera path would take more than " +
                                        QString::number(kestrel::MAX_PATH_FRAMES) + " frames");
}

// The movie counts a path as the editor's load, save and preview do: a path exactly at the cap is
// recorded (the folder is asked for), one frame more is refused before anything is asked.
TEST(CameraPathLength, TheCapIsTheEditorsToTheFrame) {
  kestrel::KestrelExtensionWidget window;
  kestrel::test::ScopedScriptedDialogs dialogs;
  AnchorRecord first;
  first.set_duration(0.5);
  first.set_position({0, -10, 0});
  first.set_focal_point({0, 0, 0});
  first.set_view_up({0, 0, 1});
  AnchorRecord last = first;
  last.set_dwell(86399.5);  // a final hold of 2,591,985 frames after a transition of 15

  const std::pair<double, QString> cases[] = {{0.0, "directory"}, {0.04, "message"}};
  for (const auto& [hold, asked] : cases) {
    SCOPED_TRACE(hold);
    first.set_dwell(hold);
    const std::size_t before = dialogs->asked.size();
    window.on_camera_path_generate({first, last}, nullptr);
    ASSERT_EQ(dialogs->asked.size(), before + 1);
    EXPECT_EQ(dialogs->asked.back().kind, asked);
  }
  EXPECT_EQ(dialogs->asked.back().text, "Failed to export camera-path movie:\nthe camera path would take more than " +
                                            QString::number(kestrel::MAX_PATH_FRAMES) + " frames");
}

}  // namespace
