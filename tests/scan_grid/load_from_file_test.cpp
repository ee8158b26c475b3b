/*
 * Tests ScanGrid::load_from_file against a fake reader provider that each test installs, so every
 * branch can be driven without real files. The fake records which reader the extension chose and
 * returns whatever the test stored in its fields. A Progress recorder captures every percentage
 * and message and can throw at a chosen percentage. Together they show the fixed report sequence,
 * where each kind of failure stops it, and how failures reach the caller as std::invalid_argument
 * carrying the path.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "orrery/utils/file_io.h"
#include "scan_grid/scan_grid.h"
#include "scan_grid_test_util.h"

namespace kestrel {
namespace {

using orrery::NamedValues;
using orrery::NdArray;
using orrery::ReadResult;

// Answers every reader from fields set by the test and records which readers were asked.
struct FakeReaders : orrery::FileReaderProvider {
  // Reader names in call order; tests that check it clear it first, because the fixture's fake
  // lives for the whole test.
  std::vector<std::string> calls;
  std::optional<NdArray> array;  // .foct, .ioct, .octa, .ssada, .dcm
  std::optional<NdArray> mat_oct;
  ReadResult mat;
  ReadResult orb;
  orrery::StackImage stack;
  std::optional<bool> dicom_as_uint8;
  // When set, every reader records its call and then throws "<name> broke", which load_from_file
  // must wrap with the path.
  bool fail = false;

  // Records the call before checking `fail`, so a failing read still shows in `calls`. The readers
  // that return their own field call this only for its record and its throw, and drop `array`.
  std::optional<NdArray> answer(const char* reader) {
    calls.emplace_back(reader);
    if (fail) throw std::runtime_error(std::string(reader) + " broke");
    return array;
  }
  std::optional<NdArray> read_foct_file(const QString&) override { return answer("foct"); }
  std::optional<NdArray> read_ioct_file(const QString&) override { return answer("ioct"); }
  std::optional<NdArray> read_octa_file(const QString&) override { return answer("octa"); }
  std::optional<NdArray> read_ssada_file(const QString&) override { return answer("ssada"); }
  std::optional<NdArray> read_mat_oct_file(const QString&) override {
    answer("mat_oct");
    return mat_oct;
  }
  ReadResult read_mat_file(const QString&) override {
    answer("mat");
    return mat;
  }
  ReadResult read_orb_file(const QString&) override {
    answer("orb");
    return orb;
  }
  orrery::StackImage read_stack_image_file(const QString&) override {
    answer("stack");
    return stack;
  }
  // Keeps the option so a test can check that load_from_file asks for values without the 8-bit
  // conversion.
  std::optional<NdArray> read_dicom_file(const QString&, const orrery::DicomReadOptions& options) override {
    dicom_as_uint8 = options.as_uint8;
    return answer("dicom");
  }
};

struct Progress {
  std::vector<int> percents;
  std::vector<QString> messages;
  int throw_at = -1;
  // The callback captures `this`, so the Progress must outlive it; tests reset with `progress =
  // {}`, which keeps the same object. The throw comes after recording, so the percentage that
  // threw still appears in `percents`.
  ProgressCallback callback() {
    return [this](int percent, const QString& message) {
      percents.push_back(percent);
      messages.push_back(message);
      if (percent == throw_at) throw std::runtime_error("stopped at " + std::to_string(percent));
    };
  }
};

class LoadFromFile : public ::testing::Test {
 protected:
  std::shared_ptr<FakeReaders> readers = std::make_shared<FakeReaders>();
  // Declared after `readers` so the provider exists when it is installed; it stays installed for
  // the whole test.
  orrery::ScopedReaderProvider installed{readers};
  Progress progress;

  // Loads `path` and returns the failure text, or "" on success.
  std::string failure_of(const QString& path) {
    // Only std::invalid_argument is caught; any other exception leaves the test, which the
    // unwrapped case at ten relies on.
    try {
      ScanGrid::load_from_file(path, progress.callback());
      return "";
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
  }
};

// A UInt16 zero cube of side n, the shape every loader accepts unchanged.
NdArray cube(std::size_t n = 2) { return NdArray::zeros(orrery::DType::UInt16, {n, n, n}); }
// A 3×5 Float32 plane; loaders that accept two dimensions turn it into the shape {1, 3, 5}.
NdArray plane() { return NdArray::zeros(orrery::DType::Float32, {3, 5}); }

TEST(VolumeFileExtension, FollowsTheLoaderRuleNotTheSuffixRule) {
  // The cases show the rule: the result is lower-cased, leading dots of the file name are skipped
  // ("..foct" gives nothing, "..x.mat" gives ".mat"), dots in directory names are ignored, and
  // only ".gz" takes the suffix before it as well ("x.orb.gz" gives ".orb.gz", "a..gz" gives
  // "..gz", while "scan.tar.TIFF" gives ".tiff").
  const std::vector<std::pair<QString, QString>> cases = {
      {"/data/.foct", ""},
      {"x.", "."},
      {"..foct", ""},
      {"x.orb.gz", ".orb.gz"},
      {"BRAIN.FOCT", ".foct"},
      {"x.gz", ".gz"},
      {"/a.b/scan", ""},
      {"scan.tar.TIFF", ".tiff"},
      {"/data/..x.mat", ".mat"},
      {"a..gz", "..gz"},
      {"/d/.gz", ""},
      {"dir/vol.Orb.GZ", ".orb.gz"},
      {"", ""},
      {"/", ""},
      {"c:x.dcm", ".dcm"},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(volume_file_extension(path), extension) << path.toStdString();
}

TEST_F(LoadFromFile, SuccessReportsSixStepsAndUsesFixedGeometry) {
  readers->array = cube();
  auto grid = ScanGrid::load_from_file("/scans/BRAIN.FOCT", progress.callback());
  EXPECT_EQ(readers->calls, (std::vector<std::string>{"foct"}));
  // Six reports on success: 10 before reading, 20 with the extension, then 50, 70, 85 and 95.
  EXPECT_EQ(progress.percents, (std::vector<int>{10, 20, 50, 70, 85, 95}));
  EXPECT_EQ(progress.messages,
            (std::vector<QString>{"Reading file: BRAIN.FOCT", "Loading .foct format...", "Processing volume data...",
                                  "Converting data format...", "Preparing volume data...", "Finalizing volume..."}));
  // The name is the file name alone; spacing and origin are fixed values whatever the reader
  // returns.
  EXPECT_EQ(grid->name(), "BRAIN.FOCT");
  EXPECT_EQ(grid->spacing(), (Triple{1.0, 1.0, 1.0}));
  EXPECT_EQ(grid->origin(), (Triple{0.0, 0.0, 0.0}));
  EXPECT_EQ(grid->shape(), (Shape3{2, 2, 2}));

  // Without a callback the result is the same.
  auto quiet = ScanGrid::load_from_file("plain.ioct");
  EXPECT_EQ(quiet->name(), "plain.ioct");
  EXPECT_EQ(quiet->shape(), (Shape3{2, 2, 2}));
}

TEST_F(LoadFromFile, EachExtensionReachesItsReader) {
  readers->array = cube();
  readers->mat_oct = cube();
  readers->orb = cube();
  readers->stack.stack = cube();
  // A ".mat" path stops at the OCT-layout reader when it returns a volume, and the extension match
  // ignores case (".DCM").
  const std::vector<std::pair<QString, std::vector<std::string>>> cases = {
      {"a.foct", {"foct"}}, {"a.ioct", {"ioct"}}, {"a.octa", {"octa"}},  {"a.ssada", {"ssada"}}, {"a.mat", {"mat_oct"}},
      {"a.orb", {"orb"}},   {"a.tif", {"stack"}}, {"a.tiff", {"stack"}}, {"a.DCM", {"dicom"}},
  };
  for (const auto& [path, calls] : cases) {
    readers->calls.clear();
    EXPECT_NO_THROW(ScanGrid::load_from_file(path)) << path.toStdString();
    EXPECT_EQ(readers->calls, calls) << path.toStdString();
  }
  EXPECT_EQ(readers->dicom_as_uint8, false);
}

TEST_F(LoadFromFile, NoVolumeFailuresReportUpToSeventy) {
  const std::string no_volume = "Unable to load volume data from file";
  const std::vector<std::pair<QString, std::string>> cases = {
      {"/data/.foct", "Loading  format..."},  // no extension: two blanks
      {"x.orb.gz", "Loading .orb.gz format..."}, {"x.", "Loading . format..."},
      {"volume.xyz", "Loading .xyz format..."},  {"empty.foct", "Loading .foct format..."},  // the reader found nothing
  };
  for (const auto& [path, message] : cases) {
    readers->calls.clear();
    progress = {};
    EXPECT_EQ(failure_of(path), "Failed to load volume from " + path.toStdString() + ": " + no_volume);
    EXPECT_EQ(progress.percents, (std::vector<int>{10, 20, 50, 70})) << path.toStdString();
    EXPECT_EQ(progress.messages.at(1), QString::fromStdString(message));
  }
  // "empty.foct" reaches its reader, which returns nothing because `array` was never set.
  EXPECT_EQ(readers->calls, (std::vector<std::string>{"foct"}));  // only the last case had a reader
}

TEST_F(LoadFromFile, WithoutReadersEveryLoadFailsAfterTenFiftySeventy) {
  // Installing nullptr hides the fake until this guard is destroyed; the report at 20 is skipped
  // because no reader is chosen.
  orrery::ScopedReaderProvider none{nullptr};
  EXPECT_FALSE(ORRERY_AVAILABLE);
  readers->array = cube();
  EXPECT_EQ(failure_of("/d/a.foct"), "Failed to load volume from /d/a.foct: Unable to load volume data from file");
  EXPECT_EQ(progress.percents, (std::vector<int>{10, 50, 70}));
  EXPECT_TRUE(readers->calls.empty());
}

TEST_F(LoadFromFile, DimensionsAreCheckedAfterSeventy) {
  struct Case {
    NdArray array;
    std::string failure;
    std::vector<int> percents;
  };
  // Two dimensions become one plane. One, four and zero dimensions fail after 70, with the shape
  // printed as a tuple ("(7,)", "()"). An empty three-dimensional array passes every report and
  // fails only after 95, when its range is taken.
  const std::vector<Case> cases = {
      {plane(), "", {10, 20, 50, 70, 85, 95}},
      {NdArray::zeros(orrery::DType::UInt8, {2, 3, 4, 5}),
       "Unsupported data dimensions: (2, 3, 4, 5)",
       {10, 20, 50, 70}},
      {NdArray::zeros(orrery::DType::UInt8, {7}), "Unsupported data dimensions: (7,)", {10, 20, 50, 70}},
      {NdArray::scalar<double>(1.0), "Unsupported data dimensions: ()", {10, 20, 50, 70}},
      {NdArray::zeros(orrery::DType::UInt8, {0, 3, 4}),
       "minimum and maximum of an empty array",
       {10, 20, 50, 70, 85, 95}},
  };
  for (const auto& c : cases) {
    readers->array = c.array;
    progress = {};
    const std::string failure = failure_of("v.octa");
    EXPECT_EQ(failure, c.failure.empty() ? "" : "Failed to load volume from v.octa: " + c.failure);
    EXPECT_EQ(progress.percents, c.percents) << c.failure;
  }
  readers->array = plane();
  auto grid = ScanGrid::load_from_file("v.octa");
  EXPECT_EQ(grid->shape(), (Shape3{1, 3, 5}));
}

TEST_F(LoadFromFile, MatFilesTryTheOctReaderFirst) {
  const NamedValues flat_then_cube = {{"notes", std::nullopt}, {"flat", plane()}, {"vol", cube(3)}, {"v2", cube(4)}};
  struct Case {
    const char* label;
    std::optional<NdArray> mat_oct;
    ReadResult mat;
    std::vector<std::string> calls;
    std::optional<Shape3> shape;  // none: no-volume failure
  };
  // The OCT-layout reader wins with any array, even a plane. Otherwise the generic reader's first
  // three-dimensional named variable is used, skipping unnamed, flat and four-dimensional entries;
  // a bare array must itself have three dimensions.
  const std::vector<Case> cases = {
      {"oct layout wins", cube(2), NamedValues{}, {"mat_oct"}, Shape3{2, 2, 2}},
      {"oct reader plane becomes one plane", plane(), NamedValues{}, {"mat_oct"}, Shape3{1, 3, 5}},
      {"first three-dimensional variable", std::nullopt, flat_then_cube, {"mat_oct", "mat"}, Shape3{3, 3, 3}},
      {"a bare three-dimensional array", std::nullopt, cube(5), {"mat_oct", "mat"}, Shape3{5, 5, 5}},
      {"a bare plane is no volume", std::nullopt, plane(), {"mat_oct", "mat"}, std::nullopt},
      {"four-dimensional variable is passed over",
       std::nullopt,
       NamedValues{{"v", NdArray::zeros(orrery::DType::Float64, {2, 2, 2, 2})}},
       {"mat_oct", "mat"},
       std::nullopt},
      {"nothing", std::nullopt, std::monostate{}, {"mat_oct", "mat"}, std::nullopt},
  };
  for (const auto& c : cases) {
    readers->calls.clear();
    readers->mat_oct = c.mat_oct;
    readers->mat = c.mat;
    const std::string failure = failure_of("m.mat");
    EXPECT_EQ(readers->calls, c.calls) << c.label;
    if (c.shape) {
      EXPECT_EQ(failure, "") << c.label;
      EXPECT_EQ(ScanGrid::load_from_file("m.mat")->shape(), *c.shape) << c.label;
    } else {
      EXPECT_EQ(failure, "Failed to load volume from m.mat: Unable to load volume data from file") << c.label;
    }
  }
}

TEST_F(LoadFromFile, OrbFilesLookUpFixedKeysInOrder) {
  struct Case {
    const char* label;
    ReadResult orb;
    std::optional<Shape3> shape;
  };
  // Only fixed keys are looked up: "data" is taken before "image" whatever their order in the
  // file, and "scan" is never looked at. A bare array must have three dimensions.
  const std::vector<Case> cases = {
      {"volume beats a flat oct", NamedValues{{"oct", plane()}, {"volume", cube(3)}}, Shape3{3, 3, 3}},
      {"key order, not file order", NamedValues{{"image", cube(4)}, {"data", cube(3)}}, Shape3{3, 3, 3}},
      {"other keys are not looked at", NamedValues{{"scan", cube(3)}}, std::nullopt},
      {"bare cube", cube(2), Shape3{2, 2, 2}},
      {"bare plane", plane(), std::nullopt},
      {"nothing", std::monostate{}, std::nullopt},
  };
  for (const auto& c : cases) {
    readers->orb = c.orb;
    const std::string failure = failure_of("s.orb");
    if (c.shape) {
      EXPECT_EQ(failure, "") << c.label;
      EXPECT_EQ(ScanGrid::load_from_file("s.orb")->shape(), *c.shape) << c.label;
    } else {
      EXPECT_EQ(failure, "Failed to load volume from s.orb: Unable to load volume data from file") << c.label;
    }
  }
}

TEST_F(LoadFromFile, TiffStacksNeedTwoDimensions) {
  struct Case {
    std::optional<NdArray> stack;
    std::optional<Shape3> shape;
  };
  const std::vector<Case> cases = {
      {NdArray::zeros(orrery::DType::UInt8, {6}), std::nullopt},
      {std::nullopt, std::nullopt},
      {plane(), Shape3{1, 3, 5}},
      {cube(3), Shape3{3, 3, 3}},
  };
  for (const auto& c : cases) {
    // The pixel size and page count are set to show they change nothing about the shape.
    readers->stack = {c.stack, std::array<double, 2>{0.1, 0.1}, 9};  // the other items have no effect
    const std::string failure = failure_of("s.tif");
    if (c.shape)
      EXPECT_EQ(ScanGrid::load_from_file("s.tif")->shape(), *c.shape);
    else
      EXPECT_EQ(failure, "Failed to load volume from s.tif: Unable to load volume data from file");
  }
  // Unlike the MAT path, a four-dimensional TIFF stack reaches the dimension check and gets its
  // specific message.
  readers->stack = {NdArray::zeros(orrery::DType::UInt8, {2, 2, 2, 2}), std::nullopt, 0};
  EXPECT_EQ(failure_of("s.tif"), "Failed to load volume from s.tif: Unsupported data dimensions: (2, 2, 2, 2)");
}

TEST_F(LoadFromFile, FailuresAreWrappedExceptAtTheFirstReport) {
  readers->array = cube();
  struct Case {
    int throw_at;
    bool reader_fails;
    std::string failure;  // after the path
    std::vector<int> percents;
  };
  // Failures from the reader and from reports at 20 and later are wrapped with the path;
  // `percents` ends at the step that failed. A failing reader stops the sequence after 20.
  const std::vector<Case> cases = {
      {-1, true, "foct broke", {10, 20}},
      {20, false, "stopped at 20", {10, 20}},
      {50, false, "stopped at 50", {10, 20, 50}},
      {95, false, "stopped at 95", {10, 20, 50, 70, 85, 95}},
  };
  for (const auto& c : cases) {
    progress = {};
    progress.throw_at = c.throw_at;
    readers->fail = c.reader_fails;
    EXPECT_EQ(failure_of("/p/v.foct"), "Failed to load volume from /p/v.foct: " + c.failure);
    EXPECT_EQ(progress.percents, c.percents) << c.failure;
  }
  readers->fail = false;
  progress = {};
  // The report at 10 comes before the wrapping, so its exception reaches the caller unchanged.
  progress.throw_at = 10;
  try {
    ScanGrid::load_from_file("/p/v.foct", progress.callback());
    ADD_FAILURE() << "loaded";
  } catch (const std::invalid_argument&) {
    ADD_FAILURE() << "the first report's failure was wrapped";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "stopped at 10");
  }
}

TEST_F(LoadFromFile, NonStandardFailuresAreWrappedToo) {
  struct Odd {};
  progress = {};
  // An exception not derived from std::exception, thrown at 70, is still wrapped, with "unknown
  // error" as its text.
  const ProgressCallback odd = [](int percent, const QString&) {
    if (percent == 70) throw Odd{};
  };
  readers->array = cube();
  try {
    ScanGrid::load_from_file("v.foct", odd);
    ADD_FAILURE() << "loaded";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to load volume from v.foct: unknown error");
  }
}

}  // namespace
}  // namespace kestrel
