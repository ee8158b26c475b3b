// Anchors of the key-frame editor keep volume states by volume index: a removal in the main
// window moves them as it moves the window's own maps.
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "routing_fixture.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/reorder_list.h"
#include "ui/flight_planner/volume_state_editor.h"

namespace {

using kestrel::AnchorRecord;
using kestrel::FlightPlanner;
using kestrel::VolumeStateRecord;
using kestrel::test::RoutingTest;

class EditorAnchorsTest : public RoutingTest {
 protected:
  // Three volumes told apart by their opacity, and an editor owned by the window.
  void SetUp() override {
    RoutingTest::SetUp();
    add({"A", "B", "C"});
    for (const auto& [index, opacity] : {std::pair{0, 0.2}, {1, 0.5}, {2, 0.7}})
      painter(index)->update_render_state({.opacity = opacity});
    editor = new FlightPlanner(window.get());
  }

  static std::vector<int> state_indices(const AnchorRecord& anchor) {
    std::vector<int> indices;
    for (const auto& [index, state] : anchor.volume_states()) indices.push_back(index);
    return indices;
  }
  static double opacity(const AnchorRecord& anchor, int index) {
    return anchor.volume_states().at(index).get_number(VolumeStateRecord::OPACITY).value_or(-1.0);
  }
  std::vector<QString> editor_titles() const {
    std::vector<QString> titles;
    for (int i = 0; i < editor->_vol_container_layout->count(); ++i) {
      if (auto* box = qobject_cast<QGroupBox*>(editor->_vol_container_layout->itemAt(i)->widget()))
        titles.push_back(box->title());
    }
    return titles;
  }

  FlightPlanner* editor = nullptr;  // a child of the window
};

TEST_F(EditorAnchorsTest, ARemovalBetweenTwoAnchorsMovesTheLaterStatesDown) {
  editor->_add_anchor();
  window->scan_registry->remove_volume(1);
  painter(1)->update_render_state({.opacity = 0.9});  // C, now at index 1
  editor->_add_anchor();

  const std::vector<AnchorRecord> anchors = editor->anchors();
  ASSERT_EQ(anchors.size(), 2u);
  for (const AnchorRecord& anchor : anchors) EXPECT_EQ(state_indices(anchor), (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(opacity(anchors[0], 0), 0.2);
  EXPECT_DOUBLE_EQ(opacity(anchors[0], 1), 0.7) << "C's state, not B's";
  EXPECT_EQ(editor->_list->item(0)->text().section("vols=", 1), "2");

  editor->_list->setCurrentRow(0);
  EXPECT_EQ(editor_titles(), (std::vector<QString>{"Vol 0: A", "Vol 1: C"}));

  // The preview's first frame starts C from its own state of the first anchor.
  editor->_on_preview();
  ASSERT_FALSE(editor->_preview_frames.empty());
  editor->_preview_step();
  EXPECT_GE(painter(1)->render_state.opacity, 0.7);
  EXPECT_LT(painter(1)->render_state.opacity, 0.75);
  EXPECT_DOUBLE_EQ(painter(0)->render_state.opacity, 0.2);
  editor->_stop_preview();
}

TEST_F(EditorAnchorsTest, APreviewUnderWayAndTheDetailPanelFollowTheRemoval) {
  editor->_add_anchor();
  editor->_add_anchor();
  ASSERT_EQ(editor_titles(), (std::vector<QString>{"Vol 0: A", "Vol 1: B", "Vol 2: C"}));
  editor->_on_preview();
  ASSERT_FALSE(editor->_preview_frames.empty());

  window->scan_registry->remove_volume(1);
  EXPECT_EQ(editor_titles(), (std::vector<QString>{"Vol 0: A", "Vol 1: C"}));
  editor->_preview_step();
  EXPECT_DOUBLE_EQ(painter(1)->render_state.opacity, 0.7);
  editor->_stop_preview();

  // An edit in the panel afterwards writes C's state under C's new index only.
  editor->_vol_editors.at(1)->_opacity_sp->setValue(0.4);
  const AnchorRecord current = editor->anchors().back();
  EXPECT_EQ(state_indices(current), (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(opacity(current, 1), 0.4);
}

}  // namespace
