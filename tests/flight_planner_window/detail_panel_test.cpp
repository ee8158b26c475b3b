// The detail panel: the volume state editor, loading an anchor, timing and volume edits with
// their live preview, and re-capture from the scene.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QVBoxLayout>

#include "planner_fixture.h"
#include "support/fixtures.h"
#include "ui/flight_planner/volume_state_editor.h"

namespace kestrel::test {
namespace {

using Json = nlohmann::ordered_json;

TEST(VolumeStateEditor, EmptyRecordShowsDefaultsAndSavesSixteenKeys) {
  _VolumeStateEditor editor("Vol 0: head");
  // Only the crop bounds are given, so every other control keeps its default.
  editor.load(Json{{"free_box_crop_bounds", {1, 2, 3, 4, 5, 6}}});
  const Json saved = editor.save();
  std::vector<std::string> keys;
  for (auto& [key, value] : saved.items()) keys.push_back(key);
  // save writes all sixteen keys in this fixed order, whatever the loaded record held.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"visible", "opacity", "threshold_low", "threshold_high", "clip_plane_enabled",
                                      "clip_plane_origin", "clip_plane_normal", "axis_clip_enabled", "axis_clip_bounds",
                                      "interp_opacity", "interp_threshold", "interp_clip_plane", "interp_axis_clip",
                                      "free_box_clip_enabled", "free_box_crop_bounds", "interp_free_box_clip"}));
  EXPECT_EQ(saved["visible"], true);
  EXPECT_EQ(saved["opacity"], 1.0);
  EXPECT_EQ(saved["threshold_high"], 255.0);
  EXPECT_EQ(saved["clip_plane_normal"], Json::array({1.0, 0.0, 0.0}));
  EXPECT_EQ(saved["axis_clip_bounds"], Json::array({0.0, 1.0, 0.0, 1.0, 0.0, 1.0}));
  EXPECT_EQ(saved["free_box_crop_bounds"], Json::array({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(saved["interp_free_box_clip"], true);
  // The clip plane checkbox defaults to unchecked.
  EXPECT_FALSE(editor._cp_enabled->isChecked());
}

TEST(VolumeStateEditor, ValuesComeBackRoundedAndClampedByTheControls) {
  _VolumeStateEditor editor("v");
  // Trace: opacity 1.7 is clamped to 1.0, 127.46 is rounded to 127.5 by the one-decimal threshold
  // box, 1 reads as true, null reads as false, the normal's fourth element is ignored, and the
  // unknown key is dropped.
  editor.load(Json{{"opacity", 1.7},
                   {"threshold_low", 127.46},
                   {"clip_plane_enabled", 1},
                   {"clip_plane_normal", {0.70710678, 0.70710678, 0.0, 99.0}},
                   {"axis_clip_enabled", nullptr},
                   {"unknown", "kept out"}});
  const Json saved = editor.save();
  EXPECT_DOUBLE_EQ(saved["opacity"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(saved["threshold_low"].get<double>(), 127.5);
  EXPECT_EQ(saved["clip_plane_enabled"], true);
  EXPECT_EQ(saved["axis_clip_enabled"], false);
  // The normal is kept to three decimals, so 0.70710678 becomes 0.707.
  EXPECT_DOUBLE_EQ(saved["clip_plane_normal"][0].get<double>(), 0.707);
  EXPECT_FALSE(saved.contains("unknown"));
}

TEST(VolumeStateEditor, ShortVectorStopsTheLoadPartWay) {
  _VolumeStateEditor editor("v");
  // The two-element origin throws, but the checkbox and the y value are already set, so a failed
  // load leaves the editor partly updated.
  EXPECT_THROW(editor.load(Json{{"clip_plane_enabled", true}, {"clip_plane_origin", {4.0, 5.0}}}),
               std::invalid_argument);
  EXPECT_TRUE(editor._cp_enabled->isChecked());
  EXPECT_DOUBLE_EQ(editor._cp_oy->value(), 5.0);
  // A text opacity and scalar crop bounds also throw std::invalid_argument.
  EXPECT_THROW(editor.load(Json{{"opacity", "half"}}), std::invalid_argument);
  EXPECT_THROW(editor.load(Json{{"free_box_crop_bounds", 3}}), std::invalid_argument);
}

TEST(VolumeStateEditor, EveryChangedControlNotifiesOnce) {
  _VolumeStateEditor editor("v");
  int changes = 0;
  // This counts change notifications. Each control whose value actually changes should notify
  // once.
  editor.connect_changed([&] { ++changes; });
  // From a new editor's look, the defaults differ in the opacity, the upper threshold, the
  // normal's x and the three upper box bounds.
  editor.load(Json::object());
  EXPECT_EQ(changes, 6);
  changes = 0;
  // The defaults are already shown, so loading them again notifies nothing.
  editor.load(Json::object());
  EXPECT_EQ(changes, 0);
  editor.load(Json{{"opacity", 0.5}, {"visible", false}});
  // Two controls change (opacity and visible), giving two notifications.
  EXPECT_EQ(changes, 2);
  editor._ax_enabled->setChecked(true);
  editor._interp_fb->setChecked(false);
  // Two direct control toggles give two more notifications, for four in total.
  EXPECT_EQ(changes, 4);
}

// An anchor with states for the given volumes, each at its own opacity.
AnchorRecord anchor_with_states(std::initializer_list<int> volumes) {
  AnchorRecord a;
  // Every anchor built here has the camera at (0, -150, 12.5) looking at the origin. Volume i gets
  // opacity 0.1 * (i + 1), so volume 3 gets 0.4.
  a.set_position({0, -150, 12.5});
  a.set_focal_point({0, 0, 0});
  a.set_view_up({0, 0, 1});
  for (int index : volumes) {
    VolumeStateRecord state;
    state.set_number(VolumeStateRecord::OPACITY, 0.1 * (index + 1));
    state.set_number(VolumeStateRecord::THRESHOLD_LOW, 0.0);
    state.set_number(VolumeStateRecord::THRESHOLD_HIGH, 255.0);
    a.volume_states()[index] = state;
  }
  return a;
}

std::vector<QString> editor_titles(FlightPlanner& p) {
  std::vector<QString> titles;
  for (int i = 0; i < p._vol_container_layout->count(); ++i) {
    // Only group boxes count as editors, so the trailing spacer is skipped.
    if (auto* editor = qobject_cast<QGroupBox*>(p._vol_container_layout->itemAt(i)->widget()))
      titles.push_back(editor->title());
  }
  return titles;
}

TEST(DetailLoading, FillsCameraTabAndOneTitledEditorPerVolumeInIndexOrder) {
  PlannerHarness h;
  for (const int index : {0, 1, 3, 7}) h.scene.painters[index] = {};
  h.scene.names[0] = "head";
  // The name has 41 characters: 10 capitals, then filler, then 12 lower-case letters. The editor
  // title keeps the first 10 and the last 12 around an ellipsis, and the 40-character name is kept
  // whole.
  h.scene.names[1] = QString(41, QChar('n')).replace(0, 10, "ABCDEFGHIJ").replace(29, 12, "abcdefghijkl");
  h.scene.names[3] = QString(40, QChar('x'));
  // Volume 9 is not loaded: its state is kept, without an editor.
  h.planner->_anchors.push_back(anchor_with_states({3, 0, 1, 7, 9}));
  h.planner->_refresh_list();

  FlightPlanner& p = *h.planner;
  EXPECT_EQ(p._cam_pos_label->text(), "(0.00, -150.00, 12.50)");
  EXPECT_EQ(p._cam_up_label->text(), "(0.000, 0.000, 1.000)");
  EXPECT_NEAR(p._qdist->value(), 150.520, 1e-9);  // |(0, -150, 12.5)| = 150.51993
  // Editors follow index order 0, 1, 3, 7, not the order the states were added. Volume 7 has no
  // name, so its title is "Volume 7".
  EXPECT_EQ(editor_titles(p),
            (std::vector<QString>{"Vol 0: head", QString::fromUtf8("Vol 1: ABCDEFGHIJ\u2026abcdefghijkl"),
                                  "Vol 3: " + QString(40, QChar('x')), "Volume 7"}));
  // The editors stand above the trailing stretch and show their records.
  EXPECT_NE(p._vol_container_layout->itemAt(p._vol_container_layout->count() - 1)->spacerItem(), nullptr);
  EXPECT_NEAR(p._vol_editors.at(3)->_opacity_sp->value(), 0.4, 1e-9);
  // Volume 9 has no painter, so it gets no editor, yet the anchor still holds all five states.
  EXPECT_FALSE(p._vol_editors.contains(9));
  EXPECT_EQ(p._anchors[0].volume_states().size(), 5u);

  // Loading again replaces the editors.
  p._load_anchor_to_detail(p._anchors[0]);
  // Four editors and the stretch make five layout items. The reload replaced the old editors
  // rather than adding to them.
  EXPECT_EQ(p._vol_container_layout->count(), 5);
  EXPECT_EQ(p._vol_container->findChildren<_VolumeStateEditor*>(Qt::FindDirectChildrenOnly).size(), 4);
}

TEST(DetailLoading, OutOfRangeTimingAndUnknownEasingLeaveTheAnchorAlone) {
  PlannerHarness h;
  FlightPlanner& p = *h.planner;
  p._easing_cb->setCurrentText("EaseOut");
  AnchorRecord a;
  a.set_dwell(90.0);
  a.set_easing("Bounce");
  p._anchors.push_back(a);
  p._refresh_list();
  // A dwell of 90 is clamped to the spin box maximum of 60, and the unknown easing leaves the
  // combo at EaseOut. Loading writes nothing back, so the anchor keeps 90 and "Bounce".
  EXPECT_DOUBLE_EQ(p._dwell_sp->value(), 60.0);
  EXPECT_EQ(p._easing_cb->currentText(), "EaseOut");
  EXPECT_EQ(p._anchors[0].dwell(), 90.0);
  EXPECT_EQ(p._anchors[0].easing(), "Bounce");
  // With no position set, the distance is 0, and it is clamped to the box minimum 0.001.
  EXPECT_DOUBLE_EQ(p._qdist->value(), 0.001);
  EXPECT_TRUE(p._vol_editors.empty());
  EXPECT_TRUE(p._detail_tabs->isEnabled());
}

TEST(DetailEdits, DurationOrEasingChangesOnlyTheCurrentAnchorAndItsRow) {
  PlannerHarness h;
  for (double x : {1.0, 2.0, 3.0}) h.add_at(x);
  h.planner->_list->setCurrentRow(1);
  const AnchorRecord first = h.planner->_anchors[0];
  const AnchorRecord last = h.planner->_anchors[2];
  const QString first_row = h.row(0);

  // Both edits go to the current anchor 1 only and rewrite only its row.
  h.planner->_duration_sp->setValue(3.5);
  h.planner->_easing_cb->setCurrentText("EaseOut");
  EXPECT_EQ(h.planner->_anchors[1].duration(), 3.5);
  EXPECT_EQ(h.planner->_anchors[1].easing(), "EaseOut");
  EXPECT_EQ(h.row(1), "#2  cam(2.0, -10.0, 0.0)  dur=3.5s  dwell=0.0s  vols=0");
  EXPECT_EQ(h.planner->_anchors[0], first);
  EXPECT_EQ(h.planner->_anchors[2], last);
  EXPECT_EQ(h.row(0), first_row);
  EXPECT_EQ(h.planner->_list->currentRow(), 1);

  // With no current row nothing is written.
  h.planner->_list->setCurrentRow(-1);
  // With no current row, the new duration is not written to any anchor.
  h.planner->_duration_sp->setValue(5.0);
  EXPECT_EQ(h.planner->_anchors[1].duration(), 3.5);
}

TEST(DetailEdits, AVolumeEditWritesEveryEditorAndPreviewsAtOnce) {
  PlannerHarness h;
  h.scene.painters[0] = {};
  h.scene.painters[1] = {};
  h.add_at(1.0);
  // The render count is taken before the edits, so each edit can be checked for one render.
  const int renders = h.scene.renders;
  h.planner->_vol_editors.at(1)->_opacity_sp->setValue(0.25);
  h.planner->_vol_editors.at(0)->_cp_enabled->setChecked(true);
  const VolumeStates& states = h.planner->_anchors[0].volume_states();
  EXPECT_EQ(states.at(1).get_number(VolumeStateRecord::OPACITY), 0.25);
  EXPECT_EQ(states.at(0).get_bool(VolumeStateRecord::CLIP_PLANE_ENABLED), true);
  EXPECT_DOUBLE_EQ(h.scene.painters[1].opacity, 0.25);
  EXPECT_TRUE(h.scene.painters[0].plane_on);
  // Each of the two edits writes its state, updates its painter and renders once.
  EXPECT_EQ(h.scene.renders, renders + 2);
}

TEST(DetailEdits, RecaptureCameraKeepsTimingStatesAndRow) {
  PlannerHarness h;
  h.scene.painters[0] = {};
  h.add_at(1.0);
  h.add_at(2.0);
  h.planner->_list->setCurrentRow(0);
  h.planner->_duration_sp->setValue(7.0);
  h.scene.camera->SetPosition(5, 6, 7);
  // Parallel projection is captured as the integer 1.
  h.scene.camera->ParallelProjectionOn();
  h.planner->_recapture_camera();
  const AnchorRecord& a = h.planner->_anchors[0];
  EXPECT_EQ(a.position(), (Vec3{5, 6, 7}));
  EXPECT_EQ(a.parallel_projection(), 1);
  // The recapture replaces only the camera fields; the duration, the volume states and the current
  // row stay.
  EXPECT_EQ(a.duration(), 7.0);
  EXPECT_EQ(a.volume_states().size(), 1u);
  EXPECT_EQ(h.planner->_list->currentRow(), 0);
  EXPECT_EQ(h.planner->_cam_pos_label->text(), "(5.00, 6.00, 7.00)");
  EXPECT_TRUE(h.row(0).startsWith("#1  cam(5.0, 6.0, 7.0)"));
}

TEST(DetailEdits, RecaptureVolumesCarriesFourFlagsAndRewritesTheRow) {
  PlannerHarness h;
  h.scene.painters[0] = {};
  h.add_at(1.0);
  FlightPlanner& p = *h.planner;
  _VolumeStateEditor* editor = p._vol_editors.at(0);
  for (QCheckBox* box :
       {editor->_interp_opacity, editor->_interp_thresh, editor->_interp_cp, editor->_interp_ax, editor->_interp_fb})
    box->setChecked(false);

  h.scene.painters[0].opacity = 0.3;
  h.scene.painters[2] = {};
  // Painter 5 fails its capture and is left out, so states remain for volumes 0 and 2 only.
  h.scene.painters[5] = {.fail_capture = true};
  p._recapture_volumes();
  const VolumeStates& states = p._anchors[0].volume_states();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states.at(0).get_number(VolumeStateRecord::OPACITY), 0.3);
  // The interpolation flags for opacity and axis clip carry over from editor 0 as false, but the
  // free-box flag comes back true although it was cleared. Volume 2 had no editor, so its flag
  // stays true.
  EXPECT_EQ(states.at(0).get_bool(VolumeStateRecord::INTERP_OPACITY), false);
  EXPECT_EQ(states.at(0).get_bool(VolumeStateRecord::INTERP_AXIS_CLIP), false);
  EXPECT_EQ(states.at(0).get_bool(VolumeStateRecord::INTERP_FREE_BOX_CLIP), true);
  EXPECT_EQ(states.at(2).get_bool(VolumeStateRecord::INTERP_OPACITY), true);
  EXPECT_EQ(p._vol_editors.size(), 2u);
  EXPECT_TRUE(h.row(0).endsWith("vols=2"));

  h.scene.painters.clear();
  p._recapture_volumes();
  // With no painters left, the states, the editors and the row's volume count all drop to zero.
  EXPECT_TRUE(p._anchors[0].volume_states().empty());
  EXPECT_TRUE(p._vol_editors.empty());
  EXPECT_TRUE(h.row(0).endsWith("vols=0"));
}

TEST(DetailEdits, NothingHappensWithoutAnAnchorOrAScene) {
  // A planner built with no scene: the recapture and change commands do nothing.
  FlightPlanner lone;
  lone._recapture_camera();
  lone._recapture_volumes();
  lone._on_vol_state_changed();
  lone._add_anchor();  // a snapshot without a main window holds the defaults
  ASSERT_EQ(lone._anchors.size(), 1u);
  EXPECT_EQ(lone._anchors[0].position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(editor_titles(lone).size(), 0u);
  lone._recapture_volumes();
  EXPECT_TRUE(lone._anchors[0].volume_states().empty());
}

}  // namespace
}  // namespace kestrel::test
