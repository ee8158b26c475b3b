// DICOM files and series, from files written byte by byte here: valid ones, and ones whose
// headers lie, which must fail with a reason and without touching memory they do not hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>

#include "dicom_writer.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

using orrery::NdArray;
using test::DicomBytes;
using test::DicomImageSpec;

int pixel(int f, int y, int x) { return 1000 + 100 * f + 10 * y + x; }

TEST(DicomReader, ReadsFramesValuesAndRescale) {
  const QString path = test::reader_path("frames.dcm");
  test::write_file(path, test::dicom_image({.rows = 3, .columns = 4, .frames = 2}, pixel));
  const NdArray volume = orrery::readers::read_dicom(path, false);
  EXPECT_EQ(volume.dtype(), orrery::DType::UInt16);
  EXPECT_EQ(volume.shape(), (orrery::Shape{2, 3, 4}));
  EXPECT_EQ(volume.at({1, 2, 3}), pixel(1, 2, 3));
  const NdArray bytes = orrery::readers::read_dicom(path, true);
  EXPECT_EQ(bytes.at({0, 0, 0}), 0.0);
  EXPECT_EQ(bytes.at({1, 2, 3}), 255.0);

  const QString ct = test::reader_path("ct.dcm");
  test::write_file(ct, test::dicom_image({.rows = 2, .columns = 2, .is_signed = true, .rescale = {{2.0, -1024.0}}},
                                         [](int, int y, int x) { return y * 2 + x - 1; }));
  const NdArray hounsfield = orrery::readers::read_dicom(ct, false);
  EXPECT_EQ(hounsfield.dtype(), orrery::DType::Float32);
  EXPECT_EQ(hounsfield.at({0, 0, 0}), -1026.0);  // stored -1 as signed 16 bits
  EXPECT_EQ(hounsfield.at({0, 1, 1}), -1020.0);

  EXPECT_EQ(ScanGrid::load_from_file(path)->shape(), (Shape3{2, 3, 4}));
}

TEST(DicomSeries, StacksFilesInTheGivenOrderWithSpacingAndOrigin) {
  std::vector<QString> paths;
  // Given out of position order: the series keeps the order it is given.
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
  EXPECT_EQ(series.spacing, (std::array<double, 3>{0.5, 0.8, 2.5}));
  EXPECT_EQ(series.origin, (std::array<double, 3>{-5.0, 7.5, 10.0}));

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
  const auto failure = [](const std::vector<QString>& paths) {
    try {
      orrery::readers::read_dicom_series(paths);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(loaded)");
  };
  EXPECT_EQ(failure({good, wide}), "wide.dcm: image of 3 x 5 pixels differs from the series' 3 x 2");
  EXPECT_TRUE(failure({good, notes}).starts_with("notes.dcm: ")) << failure({good, notes});
  EXPECT_EQ(failure({}), "No DICOM files given");
}

TEST(DicomReader, ImplicitPixelDataThatLooksLikeAnItemStillLoads) {
  // Implicit VR: tag, 4-byte length, value. The first pixels read FE FF 00 E0, an item's tag.
  DicomBytes d = test::dicom_start("1.2.840.10008.1.2");
  const auto us = [&](std::uint16_t element, std::uint16_t value) { d.u16(0x0028).u16(element).u32(2).u16(value); };
  us(0x0002, 1), us(0x0010, 2), us(0x0011, 2), us(0x0100, 16), us(0x0101, 16), us(0x0102, 15), us(0x0103, 0);
  d.u16(0x7FE0).u16(0x0010).u32(8).u16(0xFFFE).u16(0xE000).u16(7).u16(9);
  const QString path = test::reader_path("implicit.dcm");
  test::write_file(path, d.bytes());
  const NdArray image = orrery::readers::read_dicom(path, false);
  EXPECT_EQ(image.shape(), (orrery::Shape{1, 2, 2}));
  EXPECT_EQ(image.at({0, 0, 1}), 0xE000);
  EXPECT_EQ(image.at({0, 1, 1}), 9.0);
}

QByteArray nested_sequences(int depth) {
  DicomBytes d = test::dicom_start();
  for (int i = 0; i < depth; ++i)
    d.long_header(0x0008, 0x1140, "SQ", 0xFFFFFFFF).u16(0xFFFE).u16(0xE000).u32(0xFFFFFFFF);
  return d.bytes();
}

TEST(DicomReader, MalformedFilesFailWithTheirReason) {
  const QByteArray valid = test::dicom_image({.rows = 8, .columns = 8}, pixel);
  // A header of a hundred 4096 x 4096 frames, with eight pixels behind it.
  DicomBytes huge = test::dicom_header({.rows = 4096, .columns = 4096, .frames = 100});
  huge.long_header(0x7FE0, 0x0010, "OW", 16).raw(QByteArray(16, '\x01'));
  DicomBytes short_pixels = test::dicom_header({.rows = 8, .columns = 8});
  short_pixels.long_header(0x7FE0, 0x0010, "OW", 20).raw(QByteArray(20, '\x01'));
  DicomBytes long_element = test::dicom_start();
  long_element.long_header(0x0009, 0x0010, "OB", 0xFFFFFFF0).raw(QByteArray(64, '\0'));
  DicomBytes no_pixels = test::dicom_header({});
  DicomBytes colour = test::dicom_start();
  colour.us(0x0028, 0x0002, 3).us(0x0028, 0x0010, 2).us(0x0028, 0x0011, 2).us(0x0028, 0x0100, 8);
  colour.long_header(0x7FE0, 0x0010, "OB", 12).raw(QByteArray(12, '\0'));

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
