// The list header's commands: search, fold, show and hide all with the summary line; sorting;
// and the rendering order that follows the list.
#include <vtkActorCollection.h>
#include <vtkRenderer.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "routing_fixture.h"
#include "ui/drag_column/drag_column.h"
#include "ui/roster_bar/roster_bar.h"

namespace {

using kestrel::RosterBar;
using kestrel::ScanCard;
using kestrel::test::RoutingTest;

class VolumeListTest : public RoutingTest {
 protected:
  void SetUp() override {
    RoutingTest::SetUp();
    window->resize(900, 600);
    window->show();  // "shown" counts what Qt reports as visible
  }
  QString summary() const { return window->roster_bar->summary_label->text(); }
  QStringList list_names() const {
    QStringList names;
    for (QWidget* widget : window->volume_list_container->get_ordered_widgets())
      names << qobject_cast<ScanCard*>(widget)->volume_name;
    return names;
  }
  // Names of the painters whose surface actors the renderer holds, in drawing order.
  QStringList drawing_order() const {
    QStringList names;
    vtkActorCollection* actors = window->renderer_3d->GetActors();
    actors->InitTraversal();
    while (vtkActor* actor = actors->GetNextActor()) {
      for (const auto& [index, p] : window->volume_renderers)
        if (p->_surface_actor.GetPointer() == actor)
          names << dynamic_cast<kestrel::test::RecordingPainter*>(p.get())->tag;
    }
    return names;
  }
  // Names in the joint ray caster's port order.
  QStringList ray_caster_order() const {
    std::map<int, QString> by_port;
    for (const auto& [index, p] : window->volume_renderers)
      if (auto port = window->mv_renderer->port_of(p->_mv_key))
        by_port[*port] = dynamic_cast<kestrel::test::RecordingPainter*>(p.get())->tag;
    QStringList names;
    for (const auto& [port, name] : by_port) names << name;
    return names;
  }
};

TEST_F(VolumeListTest, SearchFiltersCardsAndTheSummaryCountsShownOnes) {
  add({"head_ct", "Head_MR", "liver2", "lung"});
  EXPECT_EQ(summary(), "4 volumes · 4 visible");

  window->roster_bar->search_edit->setText("HEAD");
  EXPECT_EQ(window->_volume_search_query, "HEAD");
  EXPECT_TRUE(card(0)->isVisible());
  EXPECT_TRUE(card(1)->isVisible());
  EXPECT_FALSE(card(2)->isVisible());
  EXPECT_EQ(summary(), "2 shown · 4/4 visible");
  EXPECT_FALSE(render_pending()) << "a search never touches the 3D view";

  // The digit 2 lets through volume index 2 and every name holding a 2.
  window->roster_bar->search_edit->setText(" 2 ");
  EXPECT_EQ(window->_volume_search_query, "2");
  EXPECT_EQ(summary(), "1 shown · 4/4 visible");

  // A new volume is filtered at once against the stored query.
  add({"brain"});
  EXPECT_FALSE(card(4)->isVisible());
  EXPECT_EQ(summary(), "1 shown · 5/5 visible");

  // Matching every card gives the plain line; spaces only clear the query.
  window->roster_bar->search_edit->setText("   ");
  EXPECT_EQ(window->_volume_search_query, "");
  EXPECT_EQ(summary(), "5 volumes · 5 visible");
  for (const auto& [index, c] : window->scan_cards) EXPECT_TRUE(c->isVisible());
}

TEST_F(VolumeListTest, EmptyListWithAQueryShowsThePlainLine) {
  window->_on_volume_list_search("x");
  EXPECT_EQ(summary(), "0 volumes · 0 visible");
}

TEST_F(VolumeListTest, FoldButtonFoldsAndUnfoldsEveryCardAndNothingElse) {
  add({"A", "B"});
  window->roster_bar->fold_toggle_button->click();  // expand all
  window->roster_bar->fold_toggle_button->click();  // collapse all
  for (int i : {0, 1}) EXPECT_TRUE(card(i)->is_folded());
  window->roster_bar->fold_toggle_button->click();
  for (int i : {0, 1}) EXPECT_FALSE(card(i)->is_folded());
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_FALSE(render_pending());
}

TEST_F(VolumeListTest, ShowAndHideAllClickOnlyTheCardsThatNeedIt) {
  add({"A", "B", "C"});
  card(1)->visibility_button->click();
  window->roster_bar->search_edit->setText("A");  // B and C are hidden from the list
  calls->clear();

  window->_on_volume_list_hide_all();
  EXPECT_EQ(*calls, (QStringList{"A.set_visible(false)", "C.set_visible(false)"}));
  EXPECT_EQ(summary(), "1 shown · 0/3 visible");
  for (int i : {0, 1, 2}) EXPECT_EQ(card(i)->visibility_button->text(), QStringLiteral("○"));

  settle();
  window->_on_volume_list_hide_all();
  EXPECT_TRUE(calls->isEmpty()) << "nothing left to hide";
  EXPECT_FALSE(render_pending());

  window->roster_bar->visibility_toggle_button->click();  // show all
  EXPECT_EQ(calls->size(), 3);
  for (int i : {0, 1, 2}) EXPECT_TRUE(painter(i)->is_visible());
  EXPECT_EQ(summary(), "1 shown · 3/3 visible");
  EXPECT_TRUE(render_pending());
}

TEST_F(VolumeListTest, SortOrdersTheListTheActorsAndTheRayCaster) {
  add({"bob", "Alice", "Bob", "carol10", "carol2"});
  struct Case {
    QString sort_id;
    QStringList expected;
  };
  const Case cases[] = {
      {RosterBar::SORT_NAME_ASC, {"Alice", "bob", "Bob", "carol10", "carol2"}},
      // Equal keys keep their current relative order in both directions.
      {RosterBar::SORT_NAME_DESC, {"carol2", "carol10", "bob", "Bob", "Alice"}},
      {RosterBar::SORT_LOAD_ORDER, {"bob", "Alice", "Bob", "carol10", "carol2"}},
      {"no_such_sort", {"bob", "Alice", "Bob", "carol10", "carol2"}},
  };
  for (const Case& c : cases) {
    settle();
    window->_on_volume_list_sort(c.sort_id);
    EXPECT_EQ(list_names(), c.expected) << c.sort_id.toStdString();
    EXPECT_EQ(drawing_order(), c.expected) << c.sort_id.toStdString();
    EXPECT_EQ(ray_caster_order(), c.expected) << c.sort_id.toStdString();
    EXPECT_TRUE(render_pending());
  }

  // Visible first, chosen in the header: checked cards first, each group by name.
  card(0)->visibility_button->click();  // bob hidden
  card(1)->visibility_button->click();  // Alice hidden
  window->roster_bar->sort_combo->setCurrentIndex(3);
  EXPECT_EQ(list_names(), (QStringList{"Bob", "carol10", "carol2", "Alice", "bob"}));
}

TEST_F(VolumeListTest, LoadOrderSurvivesARemoval) {
  add({"A", "B", "C"});
  window->_on_volume_list_sort(RosterBar::SORT_NAME_DESC);
  window->scan_registry->remove_volume(0);
  EXPECT_EQ(window->_volume_load_order, (std::map<int, int>{{0, 2}, {1, 3}}));
  window->_on_volume_list_sort(RosterBar::SORT_LOAD_ORDER);
  EXPECT_EQ(list_names(), (QStringList{"B", "C"}));
  EXPECT_EQ(drawing_order(), (QStringList{"B", "C"}));
}

TEST_F(VolumeListTest, EmptySortChangesNothing) {
  window->_on_volume_list_sort(RosterBar::SORT_NAME_ASC);
  window->_sync_volume_render_order({});
  EXPECT_FALSE(render_pending());
}

TEST_F(VolumeListTest, DraggingTheFirstCardToTheEndReordersTheDrawing) {
  add({"A", "B", "C"});
  kestrel::DragColumn* column = window->volume_list_container;
  column->reorder_widgets({card(1), card(2), card(0)});
  orrery::ScopedLogCapture log;
  emit column->order_changed(0, 2);
  EXPECT_EQ(log.count_containing("Volume order changed: 0 -> 2"), 1);
  EXPECT_EQ(log.count_containing("New rendering order (volume indices): [1, 2, 0]"), 1);
  EXPECT_EQ(drawing_order(), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(ray_caster_order(), (QStringList{"B", "C", "A"}));
  EXPECT_TRUE(render_pending());

  // A volume added later goes to the end of all three.
  add({"D"});
  EXPECT_EQ(list_names(), (QStringList{"B", "C", "A", "D"}));
  EXPECT_EQ(drawing_order(), (QStringList{"B", "C", "A", "D"}));
  EXPECT_EQ(ray_caster_order(), (QStringList{"B", "C", "A", "D"}));
}

}  // namespace
