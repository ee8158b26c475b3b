// The slice view: each orientation's plane against a volume whose values encode their index,
// the slider and label across volumes of other shapes, levels and colour maps on the image item.

#include "plane_scope/plane_scope.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <functional>
#include <set>

#include "orrery/graphics/colormap_sources.h"
#include "orrery/graphics/graphics_layout_widget.h"
#include "orrery/graphics/image_item.h"
#include "orrery/graphics/plot_area.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using orrery::NdArray;

// Voxel (z, y, x) holds 36 z + 6 y + x: every value names its place in a (4, 5, 6) volume.
std::shared_ptr<ScanGrid> indexed_volume(std::size_t nz = 4, std::size_t ny = 5, std::size_t nx = 6) {
  // The generator fills the flat buffer in row-major (z, y, x) order, so the running counter i is
  // the element index for shape {nz, ny, nx}. The modulo keeps each value within uint8: with the
  // default (4, 5, 6) shape the largest value is 36·3 + 6·4 + 5 = 137, so nothing wraps.
  const NdArray data = NdArray::generate<std::uint8_t>({nz, ny, nx}, [&](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < nz; ++z)
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x) out[i++] = static_cast<std::uint8_t>((36 * z + 6 * y + x) % 256);
  });
  return std::make_shared<ScanGrid>(data);
}

// The expected value without the modulo; the tests compare it only at voxels whose value stays
// below 256, e.g. voxel(4, 1, 1) = 151.
int voxel(std::size_t z, std::size_t y, std::size_t x) { return static_cast<int>(36 * z + 6 * y + x); }

// The view must slice along the axis its orientation names, and it must read the plane in place
// rather than copy it.
TEST(PlaneScope, EachOrientationShowsItsPlaneTransposed) {
  auto grid = indexed_volume();
  ASSERT_EQ(grid->get_np_array().dtype(), orrery::DType::UInt8);
  struct Case {
    int orientation;
    const char* name;
    int highest;
    std::size_t width, height;
    std::function<int(std::size_t x, std::size_t y, std::size_t slice)> expected;
  };
  // Each case gives the slider maximum (slice axis length minus one), the picture's size and the
  // voxel behind picture pixel (x, y) of slice s. For AXIAL the slices run along x, so 6 gives a
  // highest index of 5, and the picture is 5 (ny) wide and 4 (nz) tall, with pixel (x, y) =
  // voxel(z = y, y = x, x = s).
  const std::vector<Case> cases = {
      {PlaneScope::AXIAL, "X-Y", 5, 5, 4, [](auto x, auto y, auto s) { return voxel(y, x, s); }},
      {PlaneScope::SAGITTAL, "Y-Z", 3, 6, 5, [](auto x, auto y, auto s) { return voxel(s, y, x); }},
      {PlaneScope::CORONAL, "X-Z", 4, 6, 4, [](auto x, auto y, auto s) { return voxel(y, s, x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaneScope view(grid, c.orientation);
    EXPECT_EQ(view._get_orientation_name(), c.name);
    EXPECT_EQ(view.slice_slider->maximum(), c.highest);
    EXPECT_EQ(view.slice_label->text(), QStringLiteral("0/%1").arg(c.highest));
    // Both the first and the last slice are checked, so a wrong slicing axis or an off-by-one at
    // either end fails.
    for (int slice : {0, c.highest}) {
      view.set_slice_index(slice);
      const orrery::ImagePlane& picture = view.image_item->plane();
      ASSERT_EQ(picture.width, c.width);
      ASSERT_EQ(picture.height, c.height);
      for (std::size_t y = 0; y < c.height; ++y)
        for (std::size_t x = 0; x < c.width; ++x)
          ASSERT_EQ(picture.value(x, y), c.expected(x, y, static_cast<std::size_t>(slice))) << x << "," << y;
      // The plane is read in place: the picture shares the display array's buffer.
      EXPECT_EQ(picture.array.data(), grid->get_np_array().data());
    }
  }
}

TEST(PlaneScope, SliderLabelAndSignalFollowTheIndex) {
  // A SAGITTAL view of the default (4, 5, 6) volume has slices 0..3.
  PlaneScope view(indexed_volume(), PlaneScope::SAGITTAL);
  QSignalSpy changed(&view, &PlaneScope::slice_changed);
  view.set_slice_index(2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
  EXPECT_EQ(view.get_slice_index(), 2);
  EXPECT_EQ(view.slice_label->text(), "2/3");
  // Indices -1 and 4 lie outside 0..3, and 2 is already the current index, so none of these calls
  // may emit slice_changed.
  for (int ignored : {-1, 4, 2}) view.set_slice_index(ignored);
  EXPECT_EQ(changed.count(), 1);

  // A volume of another shape: the range, the label and the picture all follow it.
  view.update_scan_grid(indexed_volume(9, 5, 6));
  // With 9 slices the highest index is 8. The label "4/8" shows the view moved to the middle
  // slice, 8 / 2 = 4. That move from 2 is the second signal, and pixel (1, 1) now comes from slice
  // 4.
  EXPECT_EQ(view.slice_slider->maximum(), 8);
  EXPECT_EQ(view.slice_label->text(), "4/8");
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(view.image_item->plane().value(1, 1), voxel(4, 1, 1));
}

TEST(PlaneScope, ANewVolumeIsShownEvenWhenItsMiddleIsTheCurrentIndex) {
  PlaneScope view(indexed_volume(4, 5, 6), PlaneScope::SAGITTAL);
  view.set_slice_index(2);
  QSignalSpy changed(&view, &PlaneScope::slice_changed);
  auto other = indexed_volume(5, 3, 2);  // highest index 4, middle 2: the slider does not move
  view.update_scan_grid(other);
  // The new volume's middle slice, 4 / 2 = 2, equals the current index, so no signal fires. The
  // picture must still be rebuilt: its width of 2 is the new nx, and its buffer is the new grid's
  // array.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(view.slice_label->text(), "2/4");
  EXPECT_EQ(view.image_item->plane().width, 2u);
  EXPECT_EQ(view.image_item->plane().array.data(), other->get_np_array().data());
}

TEST(PlaneScope, OneSliceVolumesAndUnknownOrientations) {
  orrery::ScopedLogCapture log;
  // With a single slice the slider range is 0..0, yet a 6-wide picture is still drawn and nothing
  // is logged.
  PlaneScope thin(indexed_volume(1, 5, 6), PlaneScope::SAGITTAL);
  EXPECT_EQ(thin.slice_label->text(), "0/0");
  EXPECT_EQ(thin.image_item->plane().width, 6u);
  EXPECT_TRUE(log.records().empty());

  // Orientation 3 is none the view accepts. Construction does not throw; instead it logs exactly
  // one critical record under the plane_scope category, leaves the slider maximum at 0 and shows
  // an empty plane.
  PlaneScope unknown(indexed_volume(), 3);
  EXPECT_EQ(unknown.slice_slider->maximum(), 0);
  EXPECT_TRUE(unknown.image_item->plane().empty());
  ASSERT_EQ(log.records(QtCriticalMsg, "orrery_ext_kestrel.plane_scope").size(), 1u);
  EXPECT_EQ(log.records()[0].message, "Error updating image: Invalid orientation: 3");

  // The index a view holds is checked against the volume it reads.
  PlaneScope axial(indexed_volume(4, 5, 6), PlaneScope::AXIAL);
  // Index 5 is valid while x has 6 entries. Assigning scan_grid directly skips update_scan_grid,
  // so after the swap nx is 2 and index 5 points past the last slice.
  axial.set_slice_index(5);
  axial.scan_grid = indexed_volume(4, 5, 2);  // swapped behind the view's back
  // _extract_slice throws for the stale index. _update_image returns normally and leaves an empty
  // plane.
  EXPECT_THROW(axial._extract_slice(), std::out_of_range);
  axial._update_image();
  EXPECT_TRUE(axial.image_item->plane().empty());
}

TEST(PlaneScope, WindowLevelAndColourMapsReachTheImageItem) {
  orrery::ScopedLogCapture log;
  auto grid = indexed_volume();
  PlaneScope view(grid, PlaneScope::AXIAL);
  // A new view starts with levels equal to the grid's data range.
  EXPECT_EQ(view.image_item->levels(), grid->data_range());
  // The levels are level ∓ window/2. Window 100 with level 50 gives 0..100. Window -10 with level
  // 0 gives 5..-5, so a negative window is passed on reversed rather than refused.
  view.set_window_level(100, 50);
  EXPECT_EQ(view.image_item->levels(), (std::pair{0.0, 100.0}));
  view.set_window_level(-10, 0);
  EXPECT_EQ(view.image_item->levels(), (std::pair{5.0, -5.0}));
  // Window and level last only until the next redraw.
  view.set_slice_index(1);  // a redraw puts the data range back
  EXPECT_EQ(view.image_item->levels(), grid->data_range());

  // A colour table: rows evenly spaced, components to 8 bits by dropping the fraction.
  view.set_colormap(std::nullopt, NdArray::from_vector<double>({3, 3}, {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1}));
  const auto& table = view.image_item->lookup_table();
  EXPECT_EQ(table.front(), qRgba(0, 0, 0, 255));
  // The middle row's 0.5 scales to 127.5, and dropping the fraction gives 127 where rounding would
  // give 128.
  EXPECT_EQ(table[127], qRgba(127, 127, 127, 255));
  EXPECT_EQ(table.back(), qRgba(255, 255, 255, 255));
  // A named map from lookup_colormap: "hot" ends at white, and its middle entry has full red and
  // no blue.
  view.set_colormap(std::nullopt, orrery::lookup_colormap("hot"));
  EXPECT_EQ(view.image_item->lookup_table().back(), qRgba(255, 255, 255, 255));
  EXPECT_EQ(qRed(view.image_item->lookup_table()[128]), 255);
  EXPECT_EQ(qBlue(view.image_item->lookup_table()[128]), 0);
  view.set_colormap(QStringLiteral("CET-L1"), NdArray::from_vector<double>({1, 3}, {1, 0, 0}));  // the name wins
  // CET-L1 starts at black, not at the single row's red. When both a name and a table are given,
  // the table is ignored.
  EXPECT_EQ(view.image_item->lookup_table()[0], qRgba(0, 0, 0, 255));
  EXPECT_TRUE(log.records().empty());

  // Three failing calls follow: an unknown name, neither a name nor a table, and rows of 2
  // components. Each logs one warning and leaves the lookup table as it was.
  const auto before = view.image_item->lookup_table();
  view.set_colormap(QStringLiteral("no-such-map"));
  view.set_colormap();
  view.set_colormap(std::nullopt, NdArray::from_vector<double>({2, 2}, {0, 0, 1, 1}));
  EXPECT_EQ(view.image_item->lookup_table(), before);
  const auto warnings = log.records(QtWarningMsg, "orrery_ext_kestrel.plane_scope");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].message, "Could not set colormap no-such-map: Unknown colour map 'no-such-map'");
  // When no name is given, the message shows "None" in its place.
  EXPECT_TRUE(warnings[1].message.startsWith("Could not set colormap None: ")) << warnings[1].message.toStdString();
  EXPECT_TRUE(warnings[2].message.contains("rows of 3 or 4 components")) << warnings[2].message.toStdString();
}

TEST(PlaneScope, TheHeadSampleRendersThroughTheWidget) {
  const QString phantom = QDir(test::build_dir()).filePath("samples/head_phantom.tif");
  // The sample lives in the build directory; without it the test skips instead of failing.
  if (!QFile::exists(phantom)) GTEST_SKIP() << "no sample volume at " << phantom.toStdString();
  // Holds the file readers for this scope, so load_from_file can read the TIFF.
  orrery::ScopedReaderProvider readers(orrery::make_file_readers());
  PlaneScope view(ScanGrid::load_from_file(phantom), PlaneScope::SAGITTAL);
  view.resize(420, 460);
  view.set_slice_index(view.slice_slider->maximum() / 2);
  view.set_colormap(QStringLiteral("CET-L1"));
  view.show();
  view.reset_view();
  const QImage shot = view.grab().toImage();
  // The screenshot is saved only for inspection; nothing below compares it.
  shot.save(QDir(test::build_dir()).filePath("plane_scope_head.png"));
  // The picture fills the canvas's middle, and it is not one flat colour.
  const QImage picture = view.image_item->image();
  ASSERT_FALSE(picture.isNull());
  // Sampling every 7th pixel each way and requiring more than 10 distinct colours shows that
  // varied values reached the colour map, not one flat level.
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 10u);
  // The widget's centre pixel must differ from the corner at (2, 2), so the picture is drawn on
  // the canvas, not only held by the item.
  const QPoint middle = view.graphics_widget->geometry().center();
  EXPECT_NE(shot.pixel(middle), shot.pixel(2, 2));
}

}  // namespace
}  // namespace kestrel
