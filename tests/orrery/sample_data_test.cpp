// The sample volumes written by the build: shape, bit depth and the structures the viewer's
// first screen relies on (bright skull, contrast-filled vessels, three labels).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "support/fixtures.h"

namespace {

struct Volume {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::vector<std::vector<std::uint8_t>> pages;  // raw page bytes
};

Volume read_volume(const QString& path) {
  Volume volume;
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"), TIFFClose);
  if (!tiff) return volume;
  do {
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &volume.width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &volume.height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &volume.bits);
    std::vector<std::uint8_t> page(static_cast<std::size_t>(TIFFScanlineSize(tiff.get())) * volume.height);
    const std::size_t row_bytes = page.size() / std::max<std::uint32_t>(volume.height, 1);
    for (std::uint32_t y = 0; y < volume.height; ++y)
      if (TIFFReadScanline(tiff.get(), page.data() + y * row_bytes, y, 0) != 1) return {};
    volume.pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff.get()));
  return volume;
}

std::uint16_t grey(const Volume& v, int z, int y, int x) {
  const auto* page = reinterpret_cast<const std::uint16_t*>(v.pages[static_cast<std::size_t>(z)].data());
  return page[static_cast<std::size_t>(y) * v.width + static_cast<std::size_t>(x)];
}

TEST(SampleData, HeadPhantomAndLabelsMatchInShapeAndContent) {
  const QString folder = kestrel::test::build_dir() + "/samples";
  const Volume phantom = read_volume(folder + "/head_phantom.tif");
  const Volume labels = read_volume(folder + "/head_labels.tif");
  ASSERT_EQ(phantom.pages.size(), 128u);
  ASSERT_EQ(labels.pages.size(), 128u);
  EXPECT_EQ(phantom.bits, 16);
  EXPECT_EQ(labels.bits, 8);
  for (const Volume* v : {&phantom, &labels}) {
    EXPECT_EQ(v->width, 160u);
    EXPECT_EQ(v->height, 160u);
  }

  // Along the middle row of the middle slice: air, then skull, then soft tissue at the centre.
  const int z = 64, y = 80;
  EXPECT_LT(grey(phantom, z, y, 2), 200);    // air
  EXPECT_GT(grey(phantom, z, y, 22), 1900);  // skull (x about 18 to 27)
  const std::uint16_t centre = grey(phantom, z, y, 80);
  EXPECT_GT(centre, 1000);
  EXPECT_LT(centre, 1150);

  std::set<std::uint8_t> seen;
  std::size_t vessel_voxels = 0;
  for (const auto& page : labels.pages)
    for (std::uint8_t value : page) {
      seen.insert(value);
      vessel_voxels += value == 3 ? 1 : 0;
    }
  EXPECT_EQ(seen, (std::set<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_GT(vessel_voxels, 2000u);

  // Noise is present but deterministic: neighbouring soft-tissue voxels differ.
  EXPECT_NE(grey(phantom, z, y, 80), grey(phantom, z, y, 81));
}

}  // namespace
