// The host's real readers, on files written here with the formats' own libraries.

#include "orrery/utils/readers/file_readers.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <matio.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orrery/core/logging.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using orrery::NdArray;

// Every input file goes into the test fixture's temporary directory; names reused across cases
// overwrite the earlier file.
QString temp_path(const QString& name) { return QDir(test::temp_dir()).filePath(name); }

// Turns the Qt path into the local 8-bit encoding, because libtiff, matio, HDF5 and ITK take plain
// char paths.
std::string std_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Gives the TIFF SampleFormat tag for a sample type. Only the three specializations below exist,
// so write_tiff with any other type does not compile.
template <class T>
struct TiffFormat;
template <>
struct TiffFormat<std::uint8_t> {
  static constexpr std::uint16_t value = SAMPLEFORMAT_UINT;
};
template <>
struct TiffFormat<std::uint16_t> {
  static constexpr std::uint16_t value = SAMPLEFORMAT_UINT;
};
template <>
struct TiffFormat<float> {
  static constexpr std::uint16_t value = SAMPLEFORMAT_IEEEFP;
};

// Writes grey pages of `height` rows and `width` columns; page p, row y, column x holds value(p, y, x).
template <class T, class Value>
void write_tiff(const QString& path, std::uint32_t pages, std::uint32_t height, std::uint32_t width, Value value,
                std::uint16_t compression = COMPRESSION_NONE, std::optional<float> resolution = std::nullopt) {
  // A fatal assertion inside a void helper returns only from the helper, so the calling test goes
  // on and fails at its own checks.
  TIFF* tif = TIFFOpen(std_path(path).c_str(), "w");
  ASSERT_NE(tif, nullptr);
  // One row buffer is refilled for each row of each page.
  std::vector<T> row(width);
  for (std::uint32_t p = 0; p < pages; ++p) {
    // The tags are set again for every page because each TIFFWriteDirectory starts a new directory
    // with its own fields.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(sizeof(T) * 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, TiffFormat<T>::value);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Two rows per strip: a five-row page has three strips, the last holding one row, so the
    // readers meet pages of several strips with a short final one.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{2});
    // The test below writes 4.0 and expects a pixel size of 0.25, so the reader takes the
    // reciprocal of the resolution.
    if (resolution) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, *resolution);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, *resolution);
    }
    // Each page of a multi-page file is tagged as a page; a single page keeps the default subfile
    // type.
    if (pages > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    for (std::uint32_t y = 0; y < height; ++y) {
      // Values are cast to T, so callers keep them inside T's range.
      for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<T>(value(p, y, x));
      // Rows are written in order within each page; sample 0 is the only plane under contiguous
      // planar configuration.
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // Ends the current page, so the next pass of the loop writes page p + 1.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // Truncate drops bytes left by an earlier file of the same name; QFile closes and flushes when
  // it leaves scope, before any reader opens the path.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class FileReaders : public ::testing::Test {
 protected:
  // Installs the real readers for each test, so ScanGrid::load_from_file goes through them.
  orrery::ScopedReaderProvider installed{orrery::make_file_readers()};
};

TEST_F(FileReaders, TiffStacksKeepTheirTypePagesAndValues) {
  const QString stack16 = temp_path("stack16.tif");
  // Value 1000p + 10y + x + 300: the minimum 300 is at (0, 0, 0) and the maximum 2000 + 40 + 3 +
  // 300 = 2343 at (2, 4, 3). Shapes read as pages, rows, columns.
  write_tiff<std::uint16_t>(stack16, 3, 5, 4, [](auto p, auto y, auto x) { return 1000 * p + 10 * y + x + 300; });
  const orrery::StackImage image = orrery::readers::read_tiff_stack(stack16);
  ASSERT_TRUE(image.stack);
  EXPECT_EQ(image.stack->dtype(), orrery::DType::UInt16);
  EXPECT_EQ(image.stack->shape(), (orrery::Shape{3, 5, 4}));
  EXPECT_EQ(image.stack->at({2, 4, 3}), 2343.0);
  EXPECT_EQ(image.page_count, 3u);
  // No resolution tags were written, so there is no pixel size.
  EXPECT_FALSE(image.pixel_size);

  auto grid = ScanGrid::load_from_file(stack16);
  EXPECT_EQ(grid->name(), "stack16.tif");
  EXPECT_EQ(grid->shape(), (Shape3{3, 5, 4}));
  // The grid's range comes from the same two extremes, 300 and 2343.
  EXPECT_EQ(grid->physical_range(), (ValueRange{300.0, 2343.0}));

  // The upper-case ".TIFF" suffix still reaches the TIFF reader. Its single page reads as a 2-D
  // array, which load_from_file turns into one plane.
  const QString single = temp_path("single.TIFF");
  write_tiff<std::uint8_t>(
      single, 1, 3, 2, [](auto, auto y, auto x) { return y * 2 + x; }, COMPRESSION_LZW, 4.0f);
  const auto page = orrery::readers::read_tiff_stack(single);
  EXPECT_EQ(page.stack->shape(), (orrery::Shape{3, 2}));
  ASSERT_TRUE(page.pixel_size);
  EXPECT_EQ((*page.pixel_size)[0], 0.25);
  EXPECT_EQ(ScanGrid::load_from_file(single)->shape(), (Shape3{1, 3, 2}));

  const QString floats = temp_path("floats.tif");
  write_tiff<float>(
      floats, 2, 3, 3, [](auto p, auto y, auto x) { return p + y * 0.5 + x * 0.25; }, COMPRESSION_ADOBE_DEFLATE);
  const auto f = orrery::readers::read_tiff_stack(floats);
  EXPECT_EQ(f.stack->dtype(), orrery::DType::Float32);
  // At (1, 2, 1) the value is 1 + 1.0 + 0.25 = 2.25; quarters are exact in float, so exact
  // comparison holds.
  EXPECT_EQ(f.stack->at({1, 2, 1}), 2.25);
}

// Pages are read side by side and their ranges merged: the range a stack carries must be the
// plain scan's wherever the extremes (or a NaN) fall.
TEST_F(FileReaders, TiffStacksCarryTheRangeOfAllTheirPages) {
  // The reference range scans every value; any NaN makes both ends NaN, which is what the stack's
  // known range must report then.
  const auto plain_range = [](const NdArray& array) {
    const std::vector<double> values = array.to_doubles();
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
      return std::pair{std::nan(""), std::nan("")};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return std::pair{*lo, *hi};
  };
  const QString u16 = temp_path("range16.tif");
  // The maximum, 60000, is the last pixel of page 13 and the minimum, 2, the first pixel of page
  // 17; the other values run from 100 to 100 + 133 + 9 = 242. Both extremes thus lie on separate
  // middle pages.
  write_tiff<std::uint16_t>(u16, 20, 6, 5, [](auto p, auto y, auto x) {
    if (p == 13 && y == 5 && x == 4) return 60000;
    if (p == 17 && y == 0 && x == 0) return 2;
    return static_cast<int>(100 + p * 7 + y + x);
  });
  const QString with_nan = temp_path("range_nan.tif");
  write_tiff<float>(
      with_nan, 9, 4, 4,
      [](auto p, auto y, auto x) {
        // One NaN on page 6; the other values, p − y·x, run from −9 to 8.
        return p == 6 && y == 2 && x == 1 ? std::nanf("") : static_cast<float>(p) - static_cast<float>(y * x);
      },
      COMPRESSION_ADOBE_DEFLATE);
  const QString infinite = temp_path("range_inf.tif");
  write_tiff<float>(infinite, 11, 3, 3, [](auto p, auto y, auto) {
    // Negative infinity fills the last row of page 10, the last page, so the minimum is infinite;
    // the other values, p / 2, run from 0 to 5.
    return p == 10 && y == 2 ? -std::numeric_limits<float>::infinity() : p * 0.5f;
  });
  const QString lone = temp_path("range_lone.tif");
  // One 8-bit page (values 40 to 60), so the single-page path must also carry a range.
  write_tiff<std::uint8_t>(lone, 1, 3, 7, [](auto, auto y, auto x) { return 40 + y * 7 + x; });
  for (const QString& path : {u16, with_nan, infinite, lone}) {
    SCOPED_TRACE(path.toStdString());
    const auto image = orrery::readers::read_tiff_stack(path);
    ASSERT_TRUE(image.stack);
    // The range must come with the stack from the reader.
    ASSERT_TRUE(image.stack->known_minmax());
    const auto [lo, hi] = plain_range(*image.stack);
    const auto known = *image.stack->known_minmax();
    // NaN never compares equal, so NaN ends are checked with isnan.
    if (std::isnan(lo)) {
      EXPECT_TRUE(std::isnan(known.min) && std::isnan(known.max));
    } else {
      EXPECT_EQ(known.min, lo);
      EXPECT_EQ(known.max, hi);
    }
  }
}

// Several damaged pages far apart are found by different threads, while the pages are checked
// against the file (uncompressed) or while they are read (compressed); the first is reported.
TEST_F(FileReaders, TheFirstDamagedPageOfALongStackIsTheOneReported) {
  // Uncompressed, page 7's strips hold 3 × 4 × 2 = 24 bytes against the 32 of the first page's 4 ×
  // 4 samples; compressed, the mismatch shows when the page is read.
  const std::vector<std::pair<std::uint16_t, const char*>> cases = {
      {COMPRESSION_NONE, "TIFF page 7 declares 32 bytes but its uncompressed strips hold 24"},
      {COMPRESSION_ADOBE_DEFLATE, "TIFF page 7 differs in size or type from the first"},
  };
  for (const auto& [compression, reason] : cases) {
    const QString path = temp_path("two_bad_pages.tif");
    TIFF* tif = TIFFOpen(std_path(path).c_str(), "w");
    ASSERT_NE(tif, nullptr);
    for (std::uint32_t p = 0; p < 24; ++p) {
      // Pages 7 and 19 are one column narrower than the rest; only the earlier may be reported.
      const std::uint32_t width = p == 7 || p == 19 ? 3 : 4;
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{4});
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t{16});
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t{2});
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      // Each page is filled with its own index.
      std::vector<std::uint16_t> row(width, static_cast<std::uint16_t>(p));
      for (std::uint32_t y = 0; y < 4; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    // Which thread meets a damaged page first can differ from run to run, so the read is repeated
    // and must report page 7 every time.
    for (int attempt = 0; attempt < 5; ++attempt) {
      try {
        orrery::readers::read_tiff_stack(path);
        ADD_FAILURE() << "read a stack whose pages differ";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), reason);
      }
    }
  }
}

TEST_F(FileReaders, TheSampleGeneratorsPhantomLoadsAsASixteenBitStack) {
  const QString phantom = QDir(test::build_dir()).filePath("samples/head_phantom.tif");
  // The generated sample may not have been built; the test is skipped, not failed.
  if (!QFile::exists(phantom)) GTEST_SKIP() << "no sample volume at " << phantom.toStdString();
  const auto image = orrery::readers::read_tiff_stack(phantom);
  ASSERT_TRUE(image.stack);
  EXPECT_EQ(image.stack->dtype(), orrery::DType::UInt16);
  EXPECT_EQ(image.stack->shape(), (orrery::Shape{128, 160, 160}));
  auto grid = ScanGrid::load_from_file(phantom);
  EXPECT_EQ(grid->name(), "head_phantom.tif");
  EXPECT_EQ(grid->shape(), (Shape3{128, 160, 160}));
  // Only a non-empty range is checked, since the phantom's values are not fixed here.
  EXPECT_GT(grid->physical_range().second, grid->physical_range().first);
}

TEST_F(FileReaders, DicomWrittenByItkReadsBackWithShapeAndValues) {
  using Image = itk::Image<std::uint16_t, 3>;
  auto image = Image::New();
  // ITK gives sizes x first, so the reader's shape {2, 3, 4} is z, y, x.
  Image::SizeType size{{4, 3, 2}};  // x, y, z
  image->SetRegions(Image::RegionType(size));
  image->Allocate();
  for (itk::IndexValueType z = 0; z < 2; ++z)
    for (itk::IndexValueType y = 0; y < 3; ++y)
      for (itk::IndexValueType x = 0; x < 4; ++x)
        image->SetPixel({{x, y, z}}, static_cast<std::uint16_t>(500 + 100 * z + 10 * y + x));
  // A volume in one file: a multi-frame grey-scale (16-bit) secondary capture.
  itk::EncapsulateMetaData<std::string>(image->GetMetaDataDictionary(), "0008|0016", "1.2.840.10008.5.1.4.1.1.7.3");
  const QString path = temp_path("volume.dcm");
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetImageIO(itk::GDCMImageIO::New());
  writer->SetFileName(std_path(path));
  writer->SetInput(image);
  ASSERT_NO_THROW(writer->Update());

  const NdArray read = orrery::readers::read_dicom(path, false);
  EXPECT_EQ(read.shape(), (orrery::Shape{2, 3, 4}));
  // At z 1, y 2, x 3 the value is 500 + 100 + 20 + 3 = 623, the maximum; 500 at the origin is the
  // minimum.
  EXPECT_EQ(read.at({1, 2, 3}), 500.0 + 100 + 20 + 3);
  EXPECT_EQ(read.at({0, 0, 0}), 500.0);
  // With the 8-bit conversion the minimum maps to 0 and the maximum to 255.
  const NdArray bytes = orrery::readers::read_dicom(path, true);
  EXPECT_EQ(bytes.dtype(), orrery::DType::UInt8);
  EXPECT_EQ(bytes.at({0, 0, 0}), 0.0);
  EXPECT_EQ(bytes.at({1, 2, 3}), 255.0);

  auto grid = ScanGrid::load_from_file(path);
  EXPECT_EQ(grid->shape(), (Shape3{2, 3, 4}));
  EXPECT_EQ(grid->physical_range(), (ValueRange{500.0, 623.0}));
  // Unit spacing holds whatever geometry the file carries.
  EXPECT_EQ(grid->spacing(), (Triple{1.0, 1.0, 1.0}));
}

// Writes one MATLAB variable per (name, class, dims, column-major values).
struct MatVariable {
  const char* name;
  std::vector<std::size_t> dims;
  std::vector<double> values;
};
void write_mat(const QString& path, const std::vector<MatVariable>& variables) {
  mat_t* mat = Mat_CreateVer(std_path(path).c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_NE(mat, nullptr);
  for (const auto& v : variables) {
    // Mat_VarCreate takes non-const pointers, so dims and values are copied out of the const input
    // first.
    std::vector<std::size_t> dims = v.dims;
    std::vector<double> values = v.values;
    matvar_t* var =
        Mat_VarCreate(v.name, MAT_C_DOUBLE, MAT_T_DOUBLE, static_cast<int>(dims.size()), dims.data(), values.data(), 0);
    ASSERT_NE(var, nullptr);
    Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE);
    Mat_VarFree(var);
  }
  Mat_Close(mat);
}

TEST_F(FileReaders, MatVariablesComeInFileOrderAndInMatlabIndexing) {
  // vol(i+1, j+1, k+1) = 100 i + 10 j + k, stored column-major.
  std::vector<double> vol;
  // i varies fastest, which is column-major order, so the reader's index (i, j, k) matches
  // MATLAB's vol(i+1, j+1, k+1).
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) vol.push_back(100 * i + 10 * j + k);
  const QString path = temp_path("scan.mat");
  // "zeta" is written first to show that results follow file order, not name order.
  write_mat(path, {{"zeta", {2, 2}, {1, 2, 3, 4}}, {"vol", {2, 3, 4}, vol}});
  const orrery::NamedValues values = orrery::readers::read_mat_variables(path);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "zeta");
  EXPECT_EQ(values[1].name, "vol");
  ASSERT_TRUE(values[0].array);
  // Column-major {1, 2, 3, 4} puts 3 at zeta(1, 2).
  EXPECT_EQ(values[0].array->at({0, 1}), 3.0);  // zeta(1, 2)
  ASSERT_TRUE(values[1].array);
  EXPECT_EQ(values[1].array->shape(), (orrery::Shape{2, 3, 4}));
  // 100·1 + 10·2 + 3 = 123, and 10·1 + 2 = 12.
  EXPECT_EQ(values[1].array->at({1, 2, 3}), 123.0);
  EXPECT_EQ(values[1].array->at({0, 1, 2}), 12.0);

  auto grid = ScanGrid::load_from_file(path);
  EXPECT_EQ(grid->shape(), (Shape3{2, 3, 4}));
  // The grid takes "vol", the three-dimensional variable, over the flat "zeta".
  EXPECT_EQ(grid->raw_scan_grid().at({1, 2, 3}), 123.0);
}

TEST_F(FileReaders, OrbDatasetsAreFoundByName) {
  const QString path = temp_path("scan.orb");
  hid_t file = H5Fcreate(std_path(path).c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  // Stores little-endian int16 datasets from native int16 values.
  const auto write = [&](const char* name, std::vector<hsize_t> dims, std::vector<std::int16_t> values) {
    hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    hid_t set = H5Dcreate2(file, name, H5T_STD_I16LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(set, H5T_NATIVE_INT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(set);
    H5Sclose(space);
  };
  std::vector<std::int16_t> volume(2 * 3 * 4);
  // Values i·20 − 100 run from −100 to 23·20 − 100 = 360.
  for (std::size_t i = 0; i < volume.size(); ++i) volume[i] = static_cast<std::int16_t>(i * 20 - 100);
  write("oct", {2, 2}, {1, 2, 3, 4});
  write("volume", {2, 3, 4}, volume);
  // The group must exist before a dataset can be created inside it.
  hid_t group = H5Gcreate2(file, "extra", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Gclose(group);
  write("extra/data", {2}, {5, 6});
  H5Fclose(file);

  const orrery::NamedValues values = orrery::readers::read_hdf5_datasets(path);
  std::vector<QString> names;
  for (const auto& v : values) names.push_back(v.name);
  // Datasets come back under their full paths in name order, not creation order, including nested
  // ones.
  EXPECT_EQ(names, (std::vector<QString>{"extra/data", "oct", "volume"}));
  EXPECT_EQ(values[2].array->dtype(), orrery::DType::Int16);
  EXPECT_EQ(values[2].array->at({1, 2, 3}), 23 * 20 - 100.0);

  auto grid = ScanGrid::load_from_file(path);
  EXPECT_EQ(grid->shape(), (Shape3{2, 3, 4}));
  // The grid uses "volume"; its range is the −100 and 360 computed above.
  EXPECT_EQ(grid->physical_range(), (ValueRange{-100.0, 360.0}));
}

TEST_F(FileReaders, OctFormatsHaveNoReaderAndSaySo) {
  // Captures the log records written while the test runs.
  orrery::ScopedLogCapture log;
  auto provider = orrery::make_file_readers();
  EXPECT_FALSE(provider->read_foct_file("/nowhere/a.foct"));
  // The OCT reader for ".foct" logs exactly one warning in the file-IO category.
  EXPECT_EQ(log.records(QtWarningMsg, "orrery.utils.fileIO").size(), 1u);
  EXPECT_FALSE(provider->read_mat_oct_file("/nowhere/a.mat"));
  EXPECT_EQ(log.records().size(), 1u);  // the MATLAB OCT reader stays silent
  // These files do not exist; each load still fails with the plain no-volume message.
  for (const char* name : {"a.foct", "a.ioct", "a.octa", "a.ssada"}) {
    try {
      ScanGrid::load_from_file(temp_path(name));
      ADD_FAILURE() << name;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(std::string(e.what()).ends_with(": Unable to load volume data from file")) << e.what();
    }
  }
}

TEST_F(FileReaders, BadFilesFailWithTheLoadMessageAndNeverCrash) {
  const QString full = temp_path("full.tif");
  // Four 64 × 64 16-bit pages, so cutting the file in half leaves part of the pixel data.
  write_tiff<std::uint16_t>(full, 4, 64, 64, [](auto p, auto y, auto x) { return p + y + x; });
  QFile source(full);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray whole = source.readAll();

  struct Case {
    QString name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"empty.tif", {}},
      {"truncated.tif", whole.left(whole.size() / 2)},
      {"header_only.tif", whole.left(16)},
      {"notes.tif", "these are notes, not an image\n"},
      {"notes.mat", "these are notes, not a MATLAB file\n"},
      {"notes.orb", "these are notes, not an HDF5 file\n"},
      {"notes.dcm", "these are notes, not a DICOM file\n"},
  };
  for (const auto& c : cases) {
    const QString path = temp_path(c.name);
    write_bytes(path, c.bytes);
    try {
      ScanGrid::load_from_file(path);
      ADD_FAILURE() << "loaded " << c.name.toStdString();
    } catch (const std::invalid_argument& e) {
      const std::string text = e.what();
      const std::string prefix = "Failed to load volume from " + path.toStdString() + ": ";
      EXPECT_TRUE(text.starts_with(prefix)) << text;
      // The reason after the prefix must not be empty.
      EXPECT_GT(text.size(), prefix.size()) << c.name.toStdString();
    }
  }

  std::vector<double> values(16, 1.0);
  const QString four_d = temp_path("four_d.mat");
  // A four-dimensional MAT variable is passed over, so the failure is the no-volume message rather
  // than a dimension error.
  write_mat(four_d, {{"v", {2, 2, 2, 2}, values}});
  try {
    ScanGrid::load_from_file(four_d);
    ADD_FAILURE() << "loaded a four-dimensional variable";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "Failed to load volume from " + four_d.toStdString() + ": Unable to load volume data from file");
  }
}

}  // namespace
}  // namespace kestrel
