// The host toolkit's colour maps, colour bar and colour button as the card uses them.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "orrery/graphics/color_button.h"
#include "orrery/graphics/colorbar_item.h"
#include "orrery/graphics/colormap.h"
#include "orrery/graphics/colormap_catalogue.h"
#include "orrery/graphics/colormap_menu.h"

namespace {

// Every catalogue name resolves to a map that reports the same name. An unknown name throws
// out_of_range and does not fall back to another map.
TEST(ColorMapCatalogueTest, NamedMapsExistAndReadAsPublished) {
  for (const QString& name : orrery::colormap_names()) {
    EXPECT_TRUE(orrery::has_colormap(name));
    EXPECT_EQ(orrery::get_colormap(name).name(), name);
  }
  EXPECT_TRUE(orrery::colormap_names().contains("gray"));
  EXPECT_THROW(orrery::get_colormap("no-such-map"), std::out_of_range);

  // The linear grey map runs black to white with mid lightness (L* 50) at sRGB 119.
  const orrery::ColorMap cet = orrery::get_colormap("CET-L1");
  EXPECT_EQ(cet.map(0.0), QColor(0, 0, 0));
  EXPECT_EQ(cet.map(1.0), QColor(255, 255, 255));
  // One level of tolerance is allowed for the midpoint.
  EXPECT_NEAR(cet.map(0.5).red(), 119, 1);
  EXPECT_EQ(orrery::get_colormap("viridis").map(0.0), QColor("#440154"));
  EXPECT_EQ(orrery::get_colormap("viridis").map(1.0), QColor("#fde725"));
}

// The constructor rejects empty stops, a mismatch between the position and colour counts,
// positions out of order, and NaN in either a position or a colour channel.
TEST(ColorMapTest, RejectsMalformedStopsAndReadsSafely) {
  using Rgba = orrery::ColorMap::Rgba;
  const double nan = std::nan("");
  EXPECT_THROW(orrery::ColorMap("x", {}, {}), std::invalid_argument);
  EXPECT_THROW(orrery::ColorMap("x", {0.0, 1.0}, {Rgba{0, 0, 0, 1}}), std::invalid_argument);
  EXPECT_THROW(orrery::ColorMap("x", {0.6, 0.2}, {Rgba{0, 0, 0, 1}, Rgba{1, 1, 1, 1}}), std::invalid_argument);
  EXPECT_THROW(orrery::ColorMap("x", {nan}, {Rgba{0, 0, 0, 1}}), std::invalid_argument);
  EXPECT_THROW(orrery::ColorMap("x", {0.0}, {Rgba{nan, 0, 0, 1}}), std::invalid_argument);
  // A default-built map reads as grey. NaN and negative infinity give the low end, 5.0 clamps to
  // the high end, and 0.5 gives 128.
  const orrery::ColorMap gray;
  EXPECT_EQ(gray.map(nan), QColor(0, 0, 0));
  EXPECT_EQ(gray.map(-std::numeric_limits<double>::infinity()), QColor(0, 0, 0));
  EXPECT_EQ(gray.map(5.0), QColor(255, 255, 255));
  EXPECT_EQ(gray.map(0.5), QColor(128, 128, 128));
}

// The listener is connected after the bar, yet it already sees "magma", so the bar switches before
// the menu's signal reaches other listeners. An unknown pick returns false and leaves the current
// map in place.
TEST(ColorBarTest, MenuSwitchesTheBarBeforeReporting) {
  orrery::ColorMapMenu menu;
  orrery::ColorBarItem bar({.colormap = orrery::get_colormap("CET-L1"), .colormap_menu = &menu});
  QString seen_by_listener;
  QObject::connect(&menu, &orrery::ColorMapMenu::colormap_triggered,
                   [&](const orrery::ColorMap&) { seen_by_listener = bar.colormap().name(); });
  EXPECT_TRUE(menu.pick("magma"));
  EXPECT_EQ(seen_by_listener, "magma");
  EXPECT_FALSE(menu.pick("nope"));
  EXPECT_EQ(bar.colormap().name(), "magma");
  // A NaN bound makes set_values do nothing, leaving the default 0..1.
  bar.set_values(-5.0, std::nan(""));  // ignored
  EXPECT_EQ(bar.values(), std::make_pair(0.0, 1.0));
}

// Neither set_color nor a rejected dialog emits anything; only accepting the dialog reports, once,
// passing the button itself.
TEST(ColorButtonTest, ReportsOnlyColoursAcceptedInItsDialog) {
  orrery::ColorButton button;
  QSignalSpy spy(&button, &orrery::ColorButton::color_changed);
  button.set_color(QColor(1, 2, 3));
  button.set_color(QColor());  // invalid: ignored
  EXPECT_EQ(button.color(), QColor(1, 2, 3));
  button.color_dialog()->setCurrentColor(QColor(9, 9, 9));
  button.color_dialog()->reject();
  EXPECT_EQ(spy.size(), 0);
  button.color_dialog()->setCurrentColor(QColor(10, 20, 30));
  button.color_dialog()->accept();
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].value<orrery::ColorButton*>(), &button);
  EXPECT_EQ(button.color(), QColor(10, 20, 30));
}

}  // namespace
