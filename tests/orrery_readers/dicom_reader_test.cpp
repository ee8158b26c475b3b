// DICOM files and series, from files written byte by byte here: valid ones, and ones whose
// headers lie, which must fail with a reason and without touching memory they do not hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "dicom_writer.h"
#include "orrery/core/logging.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

using orrery::NdArray;
using test::DicomBytes;
using test::DicomImageSpec;

// Each frame, row and column adds its own decimal digit while y and x stay below 10, so a value
// names its voxel: pixel(1, 2, 3) is 1000 + 100 + 20 + 3 = 1123.
int pixel(int f, int y, int x) { return 1000 + 100 * f + 10 * y + x; }

// A 2-frame, 3-row, 4-column file must come back as unsigned 16-bit values shaped frames, rows,
// columns, with each voxel holding what pixel() wrote there.
TEST(DicomReader, ReadsFramesValuesAndRescale) {
  const QString path = test::reader_path("frames.dcm");
  test::write_file(path, test::dicom_image({.rows = 3, .columns = 4, .frames = 2}, pixel));
  const NdArray volume = orrery::readers::read_dicom(path, false);
  EXPECT_EQ(volume.dtype(), orrery::DType::UInt16);
  EXPECT_EQ(volume.shape(), (orrery::Shape{2, 3, 4}));
  EXPECT_EQ(volume.at({1, 2, 3}), pixel(1, 2, 3));
  // With the second argument true, the smallest stored value, pixel(0, 0, 0) = 1000, is expected
  // at 0 and the largest, pixel(1, 2, 3) = 1123, at 255.
  const NdArray bytes = orrery::readers::read_dicom(path, true);
  EXPECT_EQ(bytes.at({0, 0, 0}), 0.0);
  EXPECT_EQ(bytes.at({1, 2, 3}), 255.0);

  const QString ct = test::reader_path("ct.dcm");
  // Rescale is slope 2, intercept -1024, so each stored value v reads back as 2v - 1024: at (0, 0)
  // v is -1 and gives -1026; at (1, 1) v is 2 and gives -1020, and the type becomes Float32.
  test::write_file(ct, test::dicom_image({.rows = 2, .columns = 2, .is_signed = true, .rescale = {{2.0, -1024.0}}},
                                         [](int, int y, int x) { return y * 2 + x - 1; }));
  const NdArray hounsfield = orrery::readers::read_dicom(ct, false);
  EXPECT_EQ(hounsfield.dtype(), orrery::DType::Float32);
  EXPECT_EQ(hounsfield.at({0, 0, 0}), -1026.0);  // stored -1 as signed 16 bits
  EXPECT_EQ(hounsfield.at({0, 1, 1}), -1020.0);

  // The same file loaded through ScanGrid must keep the reader's frames, rows, columns shape.
  EXPECT_EQ(ScanGrid::load_from_file(path)->shape(), (Shape3{2, 3, 4}));
}

// Slices are written in the order 2, 0, 1 with z from the loop count, so slice 2 sits at z 10,
// slice 0 at 12.5 and slice 1 at 15. Stacking by position therefore puts slice 2 first: voxel (0,
// 2, 1) holds 200 + 20 + 1 = 221.
TEST(DicomSeries, StacksFilesWithTheirSpacingAndOrigin) {
  std::vector<QString> paths;
  for (int slice : {2, 0, 1}) {
    const QString path = test::reader_path(QStringLiteral("series_%1.dcm").arg(slice));
    DicomImageSpec spec{
        .rows = 3, .columns = 2, .position = {{-5.0, 7.5, 10.0 + 2.5 * (paths.size())}}, .pixel_spacing = {{0.8, 0.5}}};
    test::write_file(path, test::dicom_image(spec, [&](int, int y, int x) { return 100 * slice + 10 * y + x; }));
    paths.push_back(path);
  }
  const auto series = orrery::readers::read_dicom_series(paths);
  EXPECT_EQ(series.voxels.shape(), (orrery::Shape{3, 3, 2}));
  EXPECT_EQ(series.voxels.dtype(), orrery::DType::Float32);
  EXPECT_EQ(series.voxels.at({0, 2, 1}), 221.0);
  EXPECT_EQ(series.voxels.at({1, 0, 0}), 0.0);
  EXPECT_EQ(series.voxels.at({2, 1, 1}), 111.0);
  // Pixel Spacing {0.8, 0.5} comes out as x 0.5, y 0.8: the second value is expected first, and
  // the 2.5 mm gap between positions gives z.
  EXPECT_EQ(series.spacing, (std::array<double, 3>{0.5, 0.8, 2.5}));
  // The origin is the position of the first stacked slice, slice 2 at z 10, not of the first file
  // given.
  EXPECT_EQ(series.origin, (std::array<double, 3>{-5.0, 7.5, 10.0}));

  // paths[1] is slice 0 at z 12.5; a lone file has no neighbour to measure, so its z spacing is
  // expected to be 1.
  const auto one = orrery::readers::read_dicom_series({paths[1]});
  EXPECT_EQ(one.voxels.shape(), (orrery::Shape{1, 3, 2}));
  EXPECT_EQ(one.spacing, (std::array<double, 3>{0.5, 0.8, 1.0}));
  EXPECT_EQ(one.origin, (std::array<double, 3>{-5.0, 7.5, 12.5}));
}

TEST(DicomSeries, FailsNamingTheFileThatBreaksIt) {
  const QString good = test::reader_path("good.dcm");
  test::write_file(good, test::dicom_image({.rows = 3, .columns = 2}, pixel));
  const QString wide = test::reader_path("wide.dcm");
  test::write_file(wide, test::dicom_image({.rows = 3, .columns = 5}, pixel));
  const QString notes = test::reader_path("notes.dcm");
  test::write_file(notes, "these are notes, not a DICOM file\n");
  // Returns the exception text, or "(loaded)" so that a series that should have failed shows up
  // plainly in the comparison.
  const auto failure = [](const std::vector<QString>& paths) {
    try {
      orrery::readers::read_dicom_series(paths);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  };
  // A mismatched file is reported by base name, against the first file's rows and columns.
  EXPECT_EQ(failure({good, wide}),
            "wide.dcm: 3 rows and 5 columns, where the first file, good.dcm, has 3 rows and 2 "
            "columns");
  EXPECT_TRUE(failure({good, notes}).starts_with("notes.dcm: Not a DICOM file (no DICM marker; "))
      << failure({good, notes});
  // An empty list fails outright rather than giving an empty volume.
  EXPECT_EQ(failure({}), "No DICOM files given");
}

// Slice k of a test series: 100 * k + 10 * y + x.
int slice_pixel(int k, int y, int x) { return 100 * k + 10 * y + x; }

// Writes one file per spec, slice k holding slice_pixel(k, ...); files are named by UID-like
// numbers that say nothing of their order.
std::vector<QString> write_series(const QString& label, const std::vector<DicomImageSpec>& specs) {
  // File names carry (k * 7919) % 1000, which gives 0, 919, 838, 757 and so on for k = 0, 1, 2, 3,
  // so the names sort in no relation to k.
  std::vector<QString> paths;
  for (std::size_t k = 0; k < specs.size(); ++k) {
    // Every call with the same label and count writes over the same paths, so later cases replace
    // earlier files.
    const QString path = test::reader_path(QStringLiteral("%1_1.2.840.%2.dcm").arg(label).arg((k * 7919) % 1000));
    test::write_file(
        path, test::dicom_image(specs[k], [k](int, int y, int x) { return slice_pixel(static_cast<int>(k), y, x); }));
    paths.push_back(path);
  }
  return paths;
}

// out[i] is paths[order[i]]; each index must be below paths.size(), and a repeated index repeats
// its file.
std::vector<QString> reordered(const std::vector<QString>& paths, const std::vector<std::size_t>& order) {
  std::vector<QString> out;
  for (std::size_t i : order) out.push_back(paths[i]);
  return out;
}

// Every slice k of the volume holds slice_pixel(k, ...): the slices are in order.
void expect_slices_in_order(const orrery::NdArray& voxels, std::size_t count) {
  // On a wrong shape ASSERT_EQ returns from this helper before the loop indexes the volume.
  ASSERT_EQ(voxels.shape(), (orrery::Shape{count, 4, 4}));
  // One voxel per slice is enough: slice_pixel(k, 3, 2) is 100k + 32, a different value for every
  // k.
  for (std::size_t k = 0; k < count; ++k)
    EXPECT_EQ(voxels.at({k, 3, 2}), slice_pixel(static_cast<int>(k), 3, 2)) << "slice " << k;
}

void expect_near(const std::array<double, 3>& actual, const std::array<double, 3>& expected) {
  // Spacings and origins come from floating arithmetic (a mean such as 8/3), so components are
  // compared within 1e-9.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

TEST(DicomSeries, SlicesStackInPositionOrderWhateverTheFilesOrder) {
  // Eleven axial slices 2 mm apart; named slice1 to slice11, a dialog lists slice10 after slice1.
  std::vector<DicomImageSpec> specs;
  // Positions run from z 10 to z 30 in steps of 2, with instance numbers 1 to 11 and a single
  // series UID.
  for (int k = 0; k < 11; ++k)
    specs.push_back({.rows = 4,
                     .columns = 4,
                     .position = {{-5.0, 7.5, 10.0 + 2.0 * k}},
                     .pixel_spacing = {{0.8, 0.5}},
                     .orientation = {{1, 0, 0, 0, 1, 0}},
                     .instance_number = k + 1,
                     .series_uid = "1.2.3.4"});
  const std::vector<QString> paths = write_series("axial", specs);
  struct Case {
    const char* label;
    std::vector<std::size_t> order;
  };
  // Order entries are slice indices: {0, 9, 10, 1, …} hands over slice1, slice10, slice11, slice2,
  // as names sort character by character.
  const Case cases[] = {
      {"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"names in character order", {0, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"shuffled, as UID names list", {7, 2, 10, 0, 5, 8, 3, 1, 9, 6, 4}},
      {"positions counting down", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  // Every ordering must give the same volume, spacing and origin, and no warning, since each file
  // has a position and an orientation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto series = orrery::readers::read_dicom_series(reordered(paths, c.order));
    expect_slices_in_order(series.voxels, 11);
    expect_near(series.spacing, {0.5, 0.8, 2.0});
    expect_near(series.origin, {-5.0, 7.5, 10.0});
    EXPECT_TRUE(series.warnings.empty());
  }
}

TEST(DicomSeries, TiltedSlicesOrderAlongTheirNormal) {
  // Normal (0, 0.8, 0.6); each odd slice is shifted within its plane, so neither y nor z alone
  // rises from slice to slice.
  const std::array<double, 3> normal{0.0, 0.8, 0.6};
  // column is a unit vector orthogonal to normal, so a shift along it moves a slice within its
  // plane without changing its distance along the normal.
  const std::array<double, 3> column{0.0, 0.6, -0.8};
  std::vector<DicomImageSpec> specs;
  for (int k = 0; k < 5; ++k) {
    // Odd slices shift 6 mm in-plane: slice 1 lands at y 5.6, z -3.3 and slice 2 at y 4, z 3, so y
    // and z each rise then fall.
    const double shift = k % 2 ? 6.0 : 0.0;
    std::array<double, 3> position{};
    for (int i = 0; i < 3; ++i) position[i] = 2.5 * k * normal[i] + shift * column[i];
    // Row (1, 0, 0) crossed with column (0, 0.6, -0.8) is (0, 0.8, 0.6), the normal, along which
    // slices lie 2.5 mm apart.
    specs.push_back({.rows = 4, .columns = 4, .position = position, .orientation = {{1, 0, 0, 0, 0.6, -0.8}}});
  }
  const std::vector<QString> paths = write_series("tilted", specs);
  const auto series = orrery::readers::read_dicom_series(reordered(paths, {3, 0, 4, 1, 2}));
  expect_slices_in_order(series.voxels, 5);
  EXPECT_NEAR(series.spacing[2], 2.5, 1e-9);
  // Slice 0 has no shift and sits at 2.5 * 0 along the normal, hence the origin at zero.
  expect_near(series.origin, {0.0, 0.0, 0.0});
  EXPECT_TRUE(series.warnings.empty());

  // Without an orientation, the slices order along the line their positions lie on.
  std::vector<DicomImageSpec> sagittal;
  // No orientation here; the positions lie 3 mm apart along x and are handed over last to first.
  for (int k = 0; k < 4; ++k) sagittal.push_back({.rows = 4, .columns = 4, .position = {{3.0 * k, 1.0, 2.0}}});
  const auto unoriented =
      orrery::readers::read_dicom_series(reordered(write_series("sagittal", sagittal), {3, 2, 1, 0}));
  expect_slices_in_order(unoriented.voxels, 4);
  EXPECT_NEAR(unoriented.spacing[2], 3.0, 1e-9);
  expect_near(unoriented.origin, {0.0, 1.0, 2.0});
}

TEST(DicomSeries, WithoutEveryPositionTheWarningSaysWhatOrderAndSpacingWereUsed) {
  struct Case {
    const char* label;
    std::function<DicomImageSpec(int k)> spec;
    std::vector<std::size_t> stacked;  // file k of each slice, first slice first
    double spacing;
    std::array<double, 3> origin;
    QString warning;
  };
  // Files get instance numbers 10 to 13 and, from this base, no position.
  const auto base = [](int k) { return DicomImageSpec{.rows = 4, .columns = 4, .instance_number = 10 + k}; };
  // Files numbered k = 0 to 3, with a position at `heights[k]` along z where it is a number.
  const auto at = [&](std::vector<double> heights) {
    return [=](int k) {
      DicomImageSpec spec = base(k);
      if (!std::isnan(heights[k])) spec.position = {{0.0, 0.0, heights[k]}};
      return spec;
    };
  };
  const double none = std::nan("");
  const std::vector<std::size_t> by_number{0, 1, 2, 3};
  // Every case hands the files over in this order; the cases without a usable ordering expect the
  // slices in exactly this order.
  const std::vector<std::size_t> given{2, 0, 3, 1};
  // In "the first position missing", the three positions give 0.75 mm steps and the origin is
  // stepped back from 10.75 to 10 for file 0, which has none. In "positions that give no one
  // spacing", heights 0 and 1 differ by 1 per file but 1 and 5 by 2 per file, so 1 mm is assumed.
  const Case cases[] = {
      {"no positions",
       base,
       by_number,
       1.0,
       {0, 0, 0},
       "No file carries a position: ordered by instance number; slice spacing 1 mm assumed."},
      {"no positions, spacing between slices",
       [&](int k) {
         // Spacing Between Slices supplies the z spacing when no file has a position.
         DicomImageSpec spec = base(k);
         spec.slice_spacing = 2.5;
         return spec;
       },
       by_number,
       2.5,
       {0, 0, 0},
       "No file carries a position: ordered by instance number; slice spacing 2.5 mm from Spacing Between Slices."},
      {"the first position missing",
       at({none, 10.75, 11.5, 12.25}),
       by_number,
       0.75,
       {0, 0, 10},
       "1 of 4 files carries no position: ordered by instance number; slice spacing 0.75 mm from the 3 positions "
       "present."},
      // Numbered from the top down: stacked as a series with every position would be.
      {"one position missing, numbered downwards",
       at({0, -3, none, -9}),
       {3, 2, 1, 0},
       3.0,
       {0, 0, -9},
       "1 of 4 files carries no position: ordered by instance number, highest first as the positions present run; "
       "slice spacing 3 mm from the 3 positions present."},
      {"one position not a number",
       [&](int k) {
         DicomImageSpec spec = base(k);
         // Positions as text joined by backslashes; file 1's third value is "nan", which is
         // expected to count as no position rather than a number.
         spec.position_text = k == 1 ? "0\\0\\nan" : "0\\0\\" + std::to_string(-3 * k);
         return spec;
       },
       {3, 2, 1, 0},
       3.0,
       {0, 0, -9},
       "1 of 4 files carries no position: ordered by instance number, highest first as the positions present run; "
       "slice spacing 3 mm from the 3 positions present."},
      {"positions that give no one spacing",
       at({0, 1, none, 5}),
       by_number,
       1.0,
       {0, 0, 0},
       "1 of 4 files carries no position: ordered by instance number; slice spacing 1 mm assumed (the positions "
       "present do not give one spacing)."},
      {"two positions at one place",
       at({4, none, none, 4}),
       by_number,
       1.0,
       {0, 0, 4},
       "2 of 4 files carry no position: ordered by instance number; slice spacing 1 mm assumed (the positions "
       "present do not give one spacing)."},
      {"no positions and no instance numbers",
       [](int) { return DicomImageSpec{.rows = 4, .columns = 4}; },
       given,
       1.0,
       {0, 0, 0},
       "No file carries a position or an instance number: ordered by file name; slice spacing 1 mm assumed."},
      {"a position and an instance number missing",
       [&](int k) {
         // Positions 0, 2 and 6 over instance numbers give no single spacing, and with file 1's
         // instance number removed the order falls back to the files as given.
         DicomImageSpec spec = at({0, 2, none, 6})(k);
         if (k == 1) spec.instance_number.reset();
         return spec;
       },
       given,
       1.0,
       {0, 0, 0},
       "1 of 4 files carries no position and 1 of 4 files carries no instance number: ordered by file name; slice "
       "spacing 1 mm assumed (the positions present do not give one spacing)."},
  };
  // Each case writes the four "numbered" files over those of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DicomImageSpec> specs;
    for (int k = 0; k < 4; ++k) specs.push_back(c.spec(k));
    const auto series = orrery::readers::read_dicom_series(reordered(write_series("numbered", specs), given));
    ASSERT_EQ(series.voxels.shape(), (orrery::Shape{4, 4, 4}));
    for (std::size_t z = 0; z < 4; ++z)
      EXPECT_EQ(series.voxels.at({z, 3, 2}), slice_pixel(static_cast<int>(c.stacked[z]), 3, 2)) << "slice " << z;
    EXPECT_NEAR(series.spacing[2], c.spacing, 1e-9);
    expect_near(series.origin, c.origin);
    // Exactly one warning is expected per case, with the full text.
    EXPECT_EQ(series.warnings, std::vector<QString>{c.warning});
  }

  // A single file has no order to take: no warning, unless its Pixel Spacing cannot be used.
  const auto one = orrery::readers::read_dicom_series(write_series("single", {base(0)}));
  // A single file has no order to explain, so no warning is expected.
  EXPECT_TRUE(one.warnings.empty());
  DicomImageSpec unspaced = base(0);
  // "0\\0" is two zeros, which are not usable spacings, so 1 mm in-plane is assumed with a
  // warning.
  unspaced.pixel_spacing_text = "0\\0";
  EXPECT_EQ(
      orrery::readers::read_dicom_series(write_series("single_unspaced", {unspaced})).warnings,
      std::vector<QString>{"The Pixel Spacing does not hold two positive numbers: in-plane spacing 1 mm assumed."});
}

TEST(DicomSeries, UnevenGapsAndMixedSeriesWarnButLoad) {
  struct Case {
    const char* label;
    std::vector<double> heights;
    std::vector<std::string> uids;
    std::vector<QString> warnings;
    // Left empty in the first three cases, so their files keep the default Pixel Spacing and give
    // no spacing warning.
    std::optional<std::string> pixel_spacing;  // every file's, as written
  };
  const std::vector<std::string> one_series(5, "1.2");
  const QString no_pixel_spacing =
      "The Pixel Spacing does not hold two positive numbers: in-plane spacing 1 mm assumed.";
  // In "a slice missing", heights 0, 2, 4, 8, 10 give gaps 2, 2, 4, 2: range 2 to 4 mm, mean 10 /
  // 4 = 2.5 mm.
  const Case cases[] = {
      {"a slice missing",
       {0, 2, 4, 8, 10},
       {"1.2", "1.2", "1.2", "1.2", "1.2"},
       {"The slices are unevenly spaced: the gaps between neighbouring slices range from 2 mm to 4 mm; the "
        "volume uses their mean, 2.5 mm."}},
      {"two series",
       {0, 2, 4, 6, 8},
       {"1.2", "1.2", "1.3", "1.3", "1.2"},
       {"The files come from 2 different series; they were stacked as one volume."}},
      {"two series at the same positions",
       {0, 0, 2, 2, 4},
       {"1.2", "1.3", "1.2", "1.3", "1.2"},
       {"The slices are unevenly spaced: the gaps between neighbouring slices range from 0 mm to 2 mm; the "
        "volume uses their mean, 1 mm.",
        "The files come from 2 different series; they were stacked as one volume."}},
      {"pixel spacing zero", {0, 2, 4, 6, 8}, one_series, {no_pixel_spacing}, "0\\0.5"},
      {"pixel spacing negative", {0, 2, 4, 6, 8}, one_series, {no_pixel_spacing}, "-0.5\\-0.5"},
      {"pixel spacing not a number", {0, 2, 4, 6, 8}, one_series, {no_pixel_spacing}, "nan\\0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DicomImageSpec> specs;
    for (std::size_t k = 0; k < c.heights.size(); ++k)
      specs.push_back({.rows = 4,
                       .columns = 4,
                       .position = {{0.0, 0.0, c.heights[k]}},
                       .series_uid = c.uids[k],
                       .pixel_spacing_text = c.pixel_spacing});
    // Slices at one position keep the order given.
    const auto series = orrery::readers::read_dicom_series(reordered(write_series("uneven", specs), {4, 2, 0, 3, 1}));
    // Files 0 and 1 share a height in the "same positions" case; file 0 comes before file 1 in the
    // order given, so it stays slice 0.
    expect_slices_in_order(series.voxels, 5);
    // The expected z spacing is the mean gap, total height over four gaps: (4 - 0) / 4 = 1 mm for
    // heights 0, 0, 2, 2, 4.
    expect_near(series.spacing, {1.0, 1.0, (c.heights.back() - c.heights.front()) / 4});
    EXPECT_EQ(series.warnings, c.warnings);
  }
}

// One file of 4 x 4 frames; frame f holds slice_pixel(stored[f], ...): the slice it is in space.
QString write_multi_frame(const QString& name, DicomImageSpec spec, const std::vector<int>& stored) {
  // Rows, columns and frame count are forced, so every case yields the 4 x 4 frames that
  // expect_slices_in_order checks.
  spec.rows = spec.columns = 4;
  spec.frames = static_cast<std::uint16_t>(stored.size());
  const QString path = test::reader_path(name);
  // Frame f holds the values of spatial slice stored[f], so a correct stack must reorder frames by
  // where they lie.
  test::write_file(path, test::dicom_image(spec, [&](int f, int y, int x) { return slice_pixel(stored[f], y, x); }));
  return path;
}

// Per-frame groups placing slice stored[f] at `start` + `step` * stored[f] along z.
std::vector<test::DicomFrameGroup> frames_along_z(const std::vector<int>& stored, std::array<double, 3> start,
                                                  double step, const test::DicomFrameGroup& each = {}) {
  std::vector<test::DicomFrameGroup> groups;
  for (const int slice : stored) {
    // Each group starts as a copy of `each`, so fields such as Pixel Measures carry over to every
    // frame.
    test::DicomFrameGroup group = each;
    // Slice s goes to start z + step * s: with start z 4 and step 1.25, slice 2 sits at 6.5.
    group.position = {{start[0], start[1], start[2] + step * slice}};
    groups.push_back(group);
  }
  return groups;
}

TEST(DicomSeries, MultiFrameFilesStackTheirFramesWhereTheFileSaysTheyLie) {
  const std::vector<int> in_order{0, 1, 2, 3};
  const std::vector<int> shuffled{2, 0, 3, 1};
  const std::array<double, 6> axial{1, 0, 0, 0, 1, 0};
  // Shared head of the three warnings where neither frames nor file give a position or a spacing.
  const QString no_spacing = "The frames carry no positions and no slice spacing: ";
  // Builds four frames 2 mm apart and drops one frame's Plane Position, leaving 3 of 4 positioned.
  const auto with_position_removed = [&](std::size_t frame) {
    auto groups = frames_along_z(in_order, {0, 0, 0}, 2);
    groups[frame].position.reset();
    return groups;
  };
  struct Case {
    const char* label;
    DicomImageSpec spec;
    std::vector<int> stored;
    std::array<double, 3> spacing;
    std::array<double, 3> origin;
    std::vector<QString> warnings;
  };
  // The RT Dose cases place frames by the Image Position plus each Grid Frame Offset: offsets 10,
  // 15, 20, 25 from z 10 are expected to give the same origin, z 10, as offsets 0, 5, 10, 15,
  // while 0, -3, -6, -9 stack last frame first with origin z -9. Unevenly spaced frames at 0, 2,
  // 4, 8 give a mean of 8 / 3 mm.
  const Case cases[] = {
      {"enhanced: shared Pixel Measures and orientation, a position per frame",
       {.shared_group = {{.orientation = axial, .pixel_spacing = {{0.5, 0.5}}}},
        .frame_groups = frames_along_z(in_order, {-10, 20, 30}, 2.5)},
       in_order,
       {0.5, 0.5, 2.5},
       {-10, 20, 30},
       {}},
      {"per-frame Pixel Measures",
       {.frame_groups = frames_along_z(in_order, {0, 0, 4}, 1.25, {.pixel_spacing = {{0.8, 0.4}}})},
       in_order,
       {0.4, 0.8, 1.25},
       {0, 0, 4},
       {}},
      {"frames stored out of spatial order",
       {.shared_group = {{.orientation = axial}}, .frame_groups = frames_along_z(shuffled, {1, 2, 3}, 2)},
       shuffled,
       {1, 1, 2},
       {1, 2, 3},
       {}},
      {"frames stored counting down",
       {.frame_groups = frames_along_z({3, 2, 1, 0}, {0, 0, -6}, 2)},
       {3, 2, 1, 0},
       {1, 1, 2},
       {0, 0, -6},
       {}},
      {"unevenly spaced frames",
       {.frame_groups = {{.position = {{0, 0, 0}}},
                         {.position = {{0, 0, 2}}},
                         {.position = {{0, 0, 4}}},
                         {.position = {{0, 0, 8}}}}},
       in_order,
       {1, 1, 8.0 / 3},
       {0, 0, 0},
       {"The slices are unevenly spaced: the gaps between neighbouring slices range from 2 mm to 4 mm; the volume "
        "uses their mean, 2.667 mm."}},
      {"RT Dose: Grid Frame Offset Vector from the Image Position",
       {.position = {{-5, 7, 10}}, .pixel_spacing = {{10, 10}}, .orientation = axial, .frame_offsets = {0, 5, 10, 15}},
       in_order,
       {10, 10, 5},
       {-5, 7, 10},
       {}},
      {"RT Dose: offsets given as heights",
       {.position = {{-5, 7, 10}}, .orientation = axial, .frame_offsets = {10, 15, 20, 25}},
       in_order,
       {1, 1, 5},
       {-5, 7, 10},
       {}},
      {"RT Dose: offsets counting down",
       {.position = {{0, 0, 0}}, .orientation = axial, .frame_offsets = {0, -3, -6, -9}},
       {3, 2, 1, 0},
       {1, 1, 3},
       {0, 0, -9},
       {}},
      {"RT Dose: fewer offsets than frames place nothing",
       {.position = {{1, 2, 3}}, .orientation = axial, .frame_offsets = {0, 5, 10}},
       in_order,
       {1, 1, 1},
       {1, 2, 3},
       {"The Grid Frame Offset Vector holds 3 values for 4 frames: slice spacing 1 mm assumed."}},
      {"RT Dose: an offset that is not a number",
       {.position = {{1, 2, 3}}, .slice_spacing = 2, .frame_offsets_text = "0\\5\\x\\15"},
       in_order,
       {1, 1, 2},
       {1, 2, 3},
       {"The Grid Frame Offset Vector holds a value that is not a number: slice spacing 2 mm from Spacing Between "
        "Slices."}},
      {"RT Dose: offsets without an Image Position",
       {.frame_offsets = {0, 5, 10, 15}},
       in_order,
       {1, 1, 1},
       {0, 0, 0},
       {"The Grid Frame Offset Vector has no Image Position to start from: slice spacing 1 mm assumed."}},
      {"Plane Positions missing from one frame",
       {.frame_groups = with_position_removed(2)},
       in_order,
       {1, 1, 1},
       {0, 0, 0},
       {"The Plane Position is given for 3 of 4 frames: slice spacing 1 mm assumed."}},
      {"more Per-frame Functional Groups items than frames",
       {.frame_groups = frames_along_z({0, 1, 2, 3, 4}, {0, 0, 0}, 2)},
       in_order,
       {1, 1, 1},
       {0, 0, 0},
       {"The Per-frame Functional Groups Sequence holds 5 items for 4 frames: slice spacing 1 mm assumed."}},
      {"Spacing Between Slices in Pixel Measures",
       {.shared_group = {{.slice_spacing = 1.5, .slice_thickness = 3}}},
       in_order,
       {1, 1, 1.5},
       {0, 0, 0},
       {}},
      {"Slice Thickness only",
       {.slice_thickness = 3},
       in_order,
       {1, 1, 3},
       {0, 0, 0},
       {no_spacing + "slice spacing 3 mm from Slice Thickness."}},
      {"Slice Thickness in Pixel Measures, an Image Position",
       {.position = {{4, 5, 6}}, .shared_group = {{.slice_thickness = 0.75}}},
       in_order,
       {1, 1, 0.75},
       {4, 5, 6},
       {no_spacing + "slice spacing 0.75 mm from Slice Thickness."}},
      {"nothing at all", {}, in_order, {1, 1, 1}, {0, 0, 0}, {no_spacing + "slice spacing 1 mm assumed."}},
  };
  // Every case overwrites multi_frame.dcm and reads it as a one-file series.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto series = orrery::readers::read_dicom_series({write_multi_frame("multi_frame.dcm", c.spec, c.stored)});
    expect_slices_in_order(series.voxels, 4);
    expect_near(series.spacing, c.spacing);
    expect_near(series.origin, c.origin);
    EXPECT_EQ(series.warnings, c.warnings);
  }
}

// upper.dcm, holding slices 3 to 5 at z 6 to 10, is given before lower.dcm, yet the frames must
// interleave by position across files.
TEST(DicomSeries, SeveralMultiFrameFilesStackFrameByFrame) {
  // Slices 0 to 2 in one file, 3 to 5 in the other, 2 mm apart; the second file chosen first.
  const std::vector<QString> enhanced = {
      write_multi_frame("upper.dcm", {.frame_groups = frames_along_z({3, 4, 5}, {0, 0, 0}, 2)}, {3, 4, 5}),
      write_multi_frame("lower.dcm", {.frame_groups = frames_along_z({0, 1, 2}, {0, 0, 0}, 2)}, {0, 1, 2})};
  const auto stacked = orrery::readers::read_dicom_series(enhanced);
  expect_slices_in_order(stacked.voxels, 6);
  expect_near(stacked.spacing, {1, 1, 2});
  EXPECT_TRUE(stacked.warnings.empty());

  // Each file placed by its own Image Position and Slice Thickness; the note counts the files.
  const auto thick = [](double z) { return DicomImageSpec{.position = {{0, 0, z}}, .slice_thickness = 3}; };
  // Each file starts at its own Image Position, z 9 and z 0, and steps 3 mm by Slice Thickness, so
  // frames land at 0, 3, 6 and 9, 12, 15.
  const auto placed = orrery::readers::read_dicom_series(
      {write_multi_frame("thick_b.dcm", thick(9), {3, 4, 5}), write_multi_frame("thick_a.dcm", thick(0), {0, 1, 2})});
  expect_slices_in_order(placed.voxels, 6);
  expect_near(placed.spacing, {1, 1, 3});
  EXPECT_EQ(placed.warnings, std::vector<QString>{"2 of 2 files: the frames carry no positions and no slice spacing: "
                                                  "slice spacing 3 mm from Slice Thickness."});
}

TEST(DicomReader, EachFrameTakesItsOwnRescaleAndAnUnusableOneKeepsTheStoredValues) {
  using Rescales = std::vector<std::pair<double, double>>;  // slope, intercept of each frame
  // Slope 1, intercept 0 for each frame: the stored values unchanged.
  const Rescales identity(4, {1.0, 0.0});
  // Starts from four frames 2 mm apart and gives the listed frames their own rescale, which the
  // test expects to override any shared one.
  const auto placed = [](const std::map<std::size_t, std::pair<double, double>>& own) {
    auto groups = frames_along_z({0, 1, 2, 3}, {0, 0, 0}, 2);
    for (const auto& [frame, rescale] : own) groups[frame].rescale = rescale;
    return groups;
  };
  struct Case {
    const char* label;
    DicomImageSpec spec;
    Rescales expected;
    QString note;
  };
  // In "a Rescale Slope of 0 in one frame", frame 3's own slope 0 is refused and frame 3 keeps its
  // stored values, slope 1 and intercept 0, rather than falling back to the Shared -1024.
  const Case cases[] = {
      {"an enhanced CT's Shared Pixel Value Transformation",
       {.shared_group = {{.rescale = {{1, -1024}}}}, .frame_groups = placed({})},
       Rescales(4, {1.0, -1024.0}),
       {}},
      {"frames' own rescales that differ, over the Shared one",
       {.shared_group = {{.rescale = {{1, -1024}}}}, .frame_groups = placed({{0, {2, 0}}, {1, {0.5, 10}}})},
       {{2, 0}, {0.5, 10}, {1, -1024}, {1, -1024}},
       {}},
      {"a top-level Rescale Slope of 0",
       {.rescale = {{0, -1024}}, .frame_groups = placed({})},
       identity,
       "The Rescale Slope is 0, so the rescale was not used: the stored values are kept."},
      {"a Rescale Slope of 0 in one frame",
       {.shared_group = {{.rescale = {{1, -1024}}}}, .frame_groups = placed({{3, {0, 5}}})},
       {{1, -1024}, {1, -1024}, {1, -1024}, {1, 0}},
       "The Rescale Slope is 0 for 1 of 4 frames, so their rescale was not used: their stored values are kept."},
      {"a Rescale Intercept that is not a number",
       {.rescale = {{2, std::nan("")}}, .frame_groups = placed({})},
       identity,
       "The Rescale Intercept is not a number, so the rescale was not used: the stored values are kept."},
      {"a Rescale Slope that is not a number",
       {.rescale = {{std::nan(""), 0}}, .frame_groups = placed({})},
       identity,
       "The Rescale Slope is not a number, so the rescale was not used: the stored values are kept."},
      {"a rescale beyond 32-bit floats",
       {.rescale = {{1e36, 0}}, .frame_groups = placed({})},
       identity,
       "The Rescale Slope and Intercept take the values beyond 32-bit floating point, so the rescale was not used: "
       "the stored values are kept."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same file is read both as a series and as a single file, and both must agree voxel for
    // voxel.
    const QString path = write_multi_frame("rescaled.dcm", c.spec, {0, 1, 2, 3});
    const auto series = orrery::readers::read_dicom_series({path});
    // The capture starts after the series read, so only what the single-file read logs is counted.
    orrery::ScopedLogCapture log;
    const NdArray single = orrery::readers::read_dicom(path, false);
    for (std::size_t k = 0; k < 4; ++k) {
      // Frame k's voxel (3, 2) stored 100k + 32; with slope 1 and intercept -1024, frame 0 expects
      // 32 - 1024 = -992.
      const double expected = slice_pixel(static_cast<int>(k), 3, 2) * c.expected[k].first + c.expected[k].second;
      EXPECT_EQ(series.voxels.at({k, 3, 2}), expected) << "series, frame " << k;
      EXPECT_EQ(single.at({k, 3, 2}), expected) << "single file, frame " << k;
    }
    EXPECT_EQ(series.warnings, c.note.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.note});
    // The single-file path has no box: the log says it.
    if (c.note.isEmpty())
      EXPECT_EQ(log.count_containing("was not used"), 0);
    else
      EXPECT_EQ(log.count_containing(c.note), 1);
  }

  // Classic files of one series keep their own rescales.
  const auto classic = [](double z, std::pair<double, double> rescale) {
    return DicomImageSpec{.rows = 4, .columns = 4, .position = {{0, 0, z}}, .rescale = rescale};
  };
  const auto two =
      orrery::readers::read_dicom_series(write_series("rescales", {classic(0, {1, -1000}), classic(2, {2, 0})}));
  // Slice 0 stored 32 and reads 32 - 1000 = -968; slice 1 stored 132 and reads 132 * 2 = 264.
  EXPECT_EQ(two.voxels.at({0, 3, 2}), slice_pixel(0, 3, 2) - 1000);
  EXPECT_EQ(two.voxels.at({1, 3, 2}), slice_pixel(1, 3, 2) * 2);
}

TEST(DicomSeries, AFileWhoseFramesRepeatPositionsIsRefused) {
  // Two echoes of two slices each, as an enhanced file and as an RT Dose grid.
  const auto failure = [](const QString& path) {
    try {
      orrery::readers::read_dicom_series({path});
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  };
  // Frames at slice 0, 1, 0, 1 fall on only z 0 and z 2, two positions for four frames.
  EXPECT_EQ(failure(write_multi_frame("echoes.dcm", {.frame_groups = frames_along_z({0, 1, 0, 1}, {0, 0, 0}, 2)},
                                      {0, 1, 2, 3})),
            "echoes.dcm: its 4 frames lie at only 2 positions: a file of several stacks, echoes or time points is "
            "not read");
  // Offsets 0, 4, 0, 4 likewise put four frames on two positions.
  EXPECT_EQ(
      failure(write_multi_frame("dose.dcm", {.position = {{0, 0, 0}}, .frame_offsets = {0, 4, 0, 4}}, {0, 1, 2, 3})),
      "dose.dcm: its 4 frames lie at only 2 positions: a file of several stacks, echoes or time points is "
      "not read");
  // A Plane Position in the shared group gives all four frames one place.
  EXPECT_EQ(failure(write_multi_frame("cine.dcm", {.shared_group = {{.position = {{1, 2, 3}}}}}, {0, 1, 2, 3})),
            "cine.dcm: its 4 frames lie at only 1 position: a file of several stacks, echoes or time points is "
            "not read");
}

TEST(DicomReader, ImplicitPixelDataThatLooksLikeAnItemStillLoads) {
  // Implicit VR: tag, 4-byte length, value. The first pixels read FE FF 00 E0, an item's tag.
  DicomBytes d = test::dicom_start("1.2.840.10008.1.2");
  // Writes a group 0028 element: tag, a 4-byte length of 2, then the 16-bit value.
  const auto us = [&](std::uint16_t element, std::uint16_t value) { d.u16(0x0028).u16(element).u32(2).u16(value); };
  // One sample, 2 rows, 2 columns, 16 bits allocated and stored, high bit 15, unsigned
  // representation.
  us(0x0002, 1), us(0x0010, 2), us(0x0011, 2), us(0x0100, 16), us(0x0101, 16), us(0x0102, 15), us(0x0103, 0);
  // Pixel Data of 8 bytes, four 16-bit values; a reader that took the first two as an item tag
  // would misparse the image.
  d.u16(0x7FE0).u16(0x0010).u32(8).u16(0xFFFE).u16(0xE000).u16(7).u16(9);
  const QString path = test::reader_path("implicit.dcm");
  test::write_file(path, d.bytes());
  const NdArray image = orrery::readers::read_dicom(path, false);
  EXPECT_EQ(image.shape(), (orrery::Shape{1, 2, 2}));
  // Voxel (0, 1) is the second stored value, 0xE000, and (1, 1) the fourth, 9.
  EXPECT_EQ(image.at({0, 0, 1}), 0xE000);
  EXPECT_EQ(image.at({0, 1, 1}), 9.0);
}

// Each level opens a sequence and an item of undefined length and never closes them, so depth
// grows by one per loop.
QByteArray nested_sequences(int depth) {
  DicomBytes d = test::dicom_start();
  for (int i = 0; i < depth; ++i)
    d.long_header(0x0008, 0x1140, "SQ", 0xFFFFFFFF).u16(0xFFFE).u16(0xE000).u32(0xFFFFFFFF);
  return d.bytes();
}

TEST(DicomReader, MalformedFilesFailWithTheirReason) {
  // A valid 8 x 8 file, whose halves and first 140 bytes serve as files cut short.
  const QByteArray valid = test::dicom_image({.rows = 8, .columns = 8}, pixel);
  // A header of a hundred 4096 x 4096 frames, with eight pixels behind it.
  DicomBytes huge = test::dicom_header({.rows = 4096, .columns = 4096, .frames = 100});
  // 100 x 4096 x 4096 frames of 16 bits declare 3355443200 bytes, but only 16 follow.
  huge.long_header(0x7FE0, 0x0010, "OW", 16).raw(QByteArray(16, '\x01'));
  DicomBytes short_pixels = test::dicom_header({.rows = 8, .columns = 8});
  // 8 x 8 pixels of 16 bits need 128 bytes; 20 are given.
  short_pixels.long_header(0x7FE0, 0x0010, "OW", 20).raw(QByteArray(20, '\x01'));
  DicomBytes long_element = test::dicom_start();
  // A length of 0xFFFFFFF0 with only 64 bytes behind it.
  long_element.long_header(0x0009, 0x0010, "OB", 0xFFFFFFF0).raw(QByteArray(64, '\0'));
  DicomBytes no_pixels = test::dicom_header({});
  DicomBytes colour = test::dicom_start();
  // Three samples per pixel on a 2 x 2 image of 8 bits.
  colour.us(0x0028, 0x0002, 3).us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 2).us(0x0028, 0x0100, 8);
  colour.long_header(0x7FE0, 0x0010, "OB", 12).raw(QByteArray(12, '\0'));

  // Each case gives a file name, its bytes and the text expected in the failure.
  const std::vector<test::BadFile> cases = {
      {"magic_only.dcm", QByteArray(128, '\0') + "DICM", ""},
      {"half.dcm", valid.left(valid.size() / 2), ""},
      {"cut_in_header.dcm", valid.left(140), ""},
      {"nested.dcm", nested_sequences(20000), "nested more than 64 deep"},
      {"huge.dcm", huge.bytes(), "declares 3355443200 bytes of pixels (100 x 4096 x 4096)"},
      {"short_pixels.dcm", short_pixels.bytes(),
       "declares 128 bytes of pixels (1 x 8 x 8) but the pixel data holds 20 bytes"},
      {"long_element.dcm", long_element.bytes(), "runs past the end of the file"},
      {"no_pixels.dcm", no_pixels.bytes(), "no pixel data"},
      {"colour.dcm", colour.bytes(), "3 components per pixel"},
  };
  test::expect_load_failures(cases);
}

}  // namespace
}  // namespace kestrel
