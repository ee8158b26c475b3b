// Every tenth truncation and a few hundred seeded byte flips of a small valid file of each
// format. A truncated file either still holds the whole volume or fails; a flipped one fails or
// loads a volume (a flip inside the stored values legitimately changes them). Nothing may
// crash, and every failure has the load message's form. The sanitizers watch every case.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <random>

#include "dicom_writer.h"
#include "format_writers.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

using orrery::NdArray;

// Failed means the load threw the load message. Identical means the same shape and every value
// equal. Changed means the load succeeded but the shape or some value differs.
enum class Outcome { Failed, Identical, Changed };

struct Counts {
  int cases = 0, failed = 0, identical = 0, changed = 0;
};

// Only std::invalid_argument is caught; any other exception escapes and fails the test. A failure
// must carry the path prefix and some reason after it.
Outcome load(const QString& path, const NdArray& original) {
  std::shared_ptr<ScanGrid> grid;
  try {
    grid = ScanGrid::load_from_file(path);
  } catch (const std::invalid_argument& e) {
    const std::string prefix = "Failed to load volume from " + path.toStdString() + ": ";
    EXPECT_TRUE(std::string(e.what()).starts_with(prefix)) << e.what();
    EXPECT_GT(std::string(e.what()).size(), prefix.size());
    return Outcome::Failed;
  }
  const NdArray& read = grid->raw_scan_grid();
  // Shapes are compared first, so the value loop below only runs when both volumes have the same
  // size.
  if (read.shape() != original.shape()) return Outcome::Changed;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read.value_at(i) != original.value_at(i)) return Outcome::Changed;
  return Outcome::Identical;
}

void count(Counts& counts, Outcome outcome) {
  ++counts.cases;
  if (outcome == Outcome::Failed) ++counts.failed;
  if (outcome == Outcome::Identical) ++counts.identical;
  if (outcome == Outcome::Changed) ++counts.changed;
}

void print(const char* what, const QString& name, const Counts& c) {
  std::printf("%-10s %-12s %4d cases: %4d failed cleanly, %4d loaded the original, %4d loaded changed values\n", what,
              qPrintable(name), c.cases, c.failed, c.identical, c.changed);
}

void mutate(const QString& name, const QByteArray& valid, std::uint32_t seed) {
  SCOPED_TRACE(name.toStdString());
  const QString original_path = test::reader_path(QStringLiteral("original_") + name);
  test::write_file(original_path, valid);
  // The reference volume; if the unmutated file fails to load here, the exception ends the test.
  const NdArray original = ScanGrid::load_from_file(original_path)->raw_scan_grid();
  const QString path = test::reader_path(QStringLiteral("mutant_") + name);

  Counts truncations;
  // Sizes 0, 10, 20, ... stay below the full length, so every case is a real truncation.
  for (qsizetype size = 0; size < valid.size(); size += 10) {
    test::write_file(path, valid.left(size));
    const Outcome outcome = load(path, original);
    // A truncated file may fail, but it must never load different values.
    EXPECT_NE(outcome, Outcome::Changed) << "a file cut to " << size << " bytes loaded another volume";
    count(truncations, outcome);
  }
  Counts flips;
  std::mt19937 random(seed);
  // Fixed seeds make every run flip the same bytes. A mask of 1 to 255 changes at least one bit,
  // so each mutant differs from the valid file.
  std::uniform_int_distribution<qsizetype> position(0, valid.size() - 1);
  std::uniform_int_distribution<int> mask(1, 255);
  for (int i = 0; i < 300; ++i) {
    QByteArray mutant = valid;
    const qsizetype at = position(random);
    mutant[at] = static_cast<char>(mutant[at] ^ mask(random));
    test::write_file(path, mutant);
    // A flip inside the stored values legitimately changes them, so every outcome here is only
    // counted.
    count(flips, load(path, original));
  }
  print("truncated", name, truncations);
  print("flipped", name, flips);
}

TEST(Mutations, TruncatedAndFlippedFilesLoadTheirVolumeOrFailCleanly) {
  // With 2 pages of 12 x 12 voxels, the largest value is 40 + 3 * 11 + 11 = 84.
  const auto value = [](auto p, auto y, auto x) { return 40 * p + 3 * y + x; };
  mutate("stack.tif", test::tiff_file(2, 12, 12, value, COMPRESSION_NONE, 4), 11);
  mutate("lzw.tif", test::tiff_file(2, 12, 12, value, COMPRESSION_LZW, 4), 12);
  mutate("frames.dcm",
         test::dicom_image({.rows = 12, .columns = 12, .frames = 2, .pixel_spacing = {{0.5, 0.5}}},
                           [&](int f, int y, int x) { return value(f, y, x); }),
         13);
  std::vector<double> values(2 * 12 * 12);
  // i % 97 gives small repeating values; the 288 values fill dims {2, 12, 12}.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 97);
  mutate("plain.mat", test::mat_file({2, 12, 12}, values, false), 14);
  mutate("zipped.mat", test::mat_file({2, 12, 12}, values, true), 15);
  mutate("volume.orb", test::hdf5_file([](long long file) {
           test::hdf5_int16_dataset(file, "volume", {2, 12, 12});
         }),
         16);
}

}  // namespace
}  // namespace kestrel
