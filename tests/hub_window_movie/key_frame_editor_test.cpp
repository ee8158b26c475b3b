// "Create Advanced Movie..." opens one more editor window each time, owned by the main window.
#include <gtest/gtest.h>

#include "ui/flight_planner/flight_planner.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/ribbon_tabs/ribbon_tabs.h"

namespace {

TEST(KeyFrameEditor, EachCommandOpensAnotherEditorOwnedByTheWindow) {
  kestrel::KestrelExtensionWidget window;
  // The first editor is opened through the ribbon's signal, the second by calling the slot
  // directly, so both routes are covered.
  emit window.file_tab->create_camera_path_clicked();
  // The pointer is guarded, so it would read as null if the first editor were deleted when the
  // second opens.
  QPointer<QWidget> first = window._flight_planner;
  ASSERT_TRUE(first);
  window._on_create_camera_path();
  ASSERT_TRUE(window._flight_planner);
  EXPECT_NE(window._flight_planner, first);
  for (QWidget* editor : {first.data(), window._flight_planner.data()}) {
    EXPECT_TRUE(qobject_cast<kestrel::FlightPlanner*>(editor));
    EXPECT_EQ(editor->parent(), &window);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Advanced Movie Editor");
  }
}

}  // namespace
