// NIfTI, NRRD and MetaImage volumes through the loader, on files written here byte by byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "orrery/utils/file_io.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_grid/scan_grid.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using Bytes = std::vector<unsigned char>;

// A 4 x 3 x 2 (x, y, z) volume of int16, value x + 10 y + 100 z, in file order.
constexpr int NX = 4, NY = 3, NZ = 2;
// Writes the voxels with x fastest, then y, then z, each int16 as two bytes with the low byte
// first whatever the host order is. That makes 48 bytes. For example, x=3, y=2, z=1 gives 123,
// stored as 0x7B 0x00 at byte 2*(12+8+3)=46.
Bytes voxel_bytes() {
  Bytes bytes;
  for (int z = 0; z < NZ; ++z)
    for (int y = 0; y < NY; ++y)
      for (int x = 0; x < NX; ++x) {
        // The largest value is 3+20+100=123, so every value fits in the low byte and the high byte
        // stays 0.
        const auto value = static_cast<std::int16_t>(x + 10 * y + 100 * z);
        bytes.push_back(static_cast<unsigned char>(value & 0xff));
        bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
      }
  return bytes;
}

// Copies the characters without any terminating zero, so the header text joins directly onto the
// voxel bytes.
Bytes ascii(const std::string& s) { return {s.begin(), s.end()}; }
// Takes the left side by value and appends to that copy, so `ascii(...) + voxels` leaves both
// operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Drops the last `count` bytes, so `count` must not exceed the size. For example,
// cut(voxel_bytes(), 2) gives the 46-byte short.raw.
Bytes cut(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// With the wrapper, windowBits 15+16 makes zlib write a gzip member, as .gz files and NRRD gzip
// encoding carry. Without it, windowBits 15 gives a bare zlib stream, which the MetaImage
// CompressedData cases use.
Bytes gzip(const Bytes& data, bool gzip_wrapper = true) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, gzip_wrapper ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  // Sizes the output by deflateBound plus a margin so that a single deflate call with Z_FINISH can
  // hold the whole stream. The vector is then trimmed to total_out.
  Bytes out(deflateBound(&stream, data.size()) + 32);
  stream.next_in = const_cast<unsigned char*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The defaults describe the 4 x 3 x 2 volume with pixdim spacing (1, 1, 3) and qfac pixdim[0] = 1.
// The sform is diagonal, with the same scale and an offset of (-5, 7, 2). The tests change single
// fields to build unusual or damaged headers.
struct NiftiFields {
  std::array<std::int16_t, 8> dim{3, NX, NY, NZ, 1, 1, 1, 1};
  std::array<float, 8> pixdim{1.0f, 1.0f, 1.0f, 3.0f, 0, 0, 0, 0};
  std::int16_t qform_code = 1;
  std::array<float, 3> srow_scale{1.0f, 1.0f, 3.0f};
  std::array<float, 3> srow_offset{-5.0f, 7.0f, 2.0f};
};

// A single-file NIfTI-1 of int16 with a qform placing the first voxel at RAS (-5, 7, 2).
Bytes nifti(const NiftiFields& fields = {}) {
  // The 348-byte header plus the 4-byte extension flag (bytes 348..351, left zero, meaning no
  // extensions) bring the voxels to offset 352.
  Bytes header(352, 0);
  // Copies each value in host byte order at a fixed header offset. A NIfTI reader tells the byte
  // order from sizeof_hdr, which is written first.
  auto put = [&](std::size_t offset, auto value) { std::memcpy(header.data() + offset, &value, sizeof(value)); };
  put(0, std::int32_t{348});
  // dim[0] at offset 40 is the number of dimensions, and dim[1..3] are the axis lengths.
  for (int i = 0; i < 8; ++i) put(40 + 2 * i, fields.dim[i]);
  put(70, std::int16_t{4});   // int16
  put(72, std::int16_t{16});  // bits per voxel
  // pixdim starts at offset 76. pixdim[1..3] are the voxel sizes that the qform uses.
  for (int i = 0; i < 8; ++i) put(76 + 4 * i, fields.pixdim[i]);
  // vox_offset is a float in NIfTI-1. A value of 352 starts the voxels right after the extension
  // flag.
  put(108, 352.0f);
  put(123, char{2});  // millimetres
  // qform_code goes at offset 252 and sform_code at 254. sform_code is always 1 here, so a
  // qform_code of 0 leaves the sform alone to give the geometry.
  put(252, fields.qform_code);
  put(254, std::int16_t{1});
  // The quaternion b, c, d at 256..267 stay zero, which is the identity rotation. Only qoffset x,
  // y, z is set, which puts the first voxel at RAS (-5, 7, 2).
  put(268, -5.0f);
  put(272, 7.0f);
  put(276, 2.0f);
  const auto& offset = fields.srow_offset;
  const auto& scale = fields.srow_scale;
  // These are srow_x, srow_y and srow_z at offset 280. Each row holds the scale on the diagonal
  // and the translation in its fourth column.
  const float srow[12] = {scale[0], 0, 0, offset[0], 0, scale[1], 0, offset[1], 0, 0, scale[2], offset[2]};
  std::memcpy(header.data() + 280, srow, sizeof(srow));
  // The magic "n+1" marks header and voxels in one file.
  std::memcpy(header.data() + 344, "n+1\0", 4);
  // The whole file is 352 + 48 = 400 bytes. That is the size the damaged-file case "cut.nii"
  // quotes against its 397.
  return header + voxel_bytes();
}

// The same file with `count` comment extensions of 16 bytes between its header and its voxels.
Bytes with_extensions(Bytes bytes, int count) {
  // Each extension adds 16 bytes, so 3 extensions move the voxels to 400 and 1001 extensions move
  // them to 16368.
  const float vox_offset = 352.0f + 16.0f * static_cast<float>(count);
  std::memcpy(bytes.data() + 108, &vox_offset, sizeof vox_offset);
  // Sets the first byte of the extension flag to 1 so that a reader walks the extension chain
  // before the voxels.
  bytes[348] = 1;
  Bytes chain(16 * static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    // Each extension holds esize 16 (its own full length) and ecode 6, followed by 8 zero bytes of
    // content.
    const std::int32_t head[2] = {16, 6};
    std::memcpy(chain.data() + 16 * i, head, sizeof head);
  }
  // Inserts the chain right after the flag, at 352, which pushes the voxels to the new vox_offset.
  bytes.insert(bytes.begin() + 352, chain.begin(), chain.end());
  return bytes;
}

// The LPS origin (5, -7, 2) is NIfTI's RAS (-5, 7, 2) with x and y negated. The space directions
// give the spacing (1, 1, 3). `extra` must finish the header: either a blank line before attached
// data, or a "data file" field for detached data.
std::string nrrd_header(const std::string& extra, const std::string& encoding = "raw",
                        const std::string& sizes = "4 3 2") {
  return "NRRD0004\n# written by the test\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: " +
         sizes + "\nspace directions: (1,0,0) (0,1,0) (0,0,3)\nspace origin: (5,-7,2)\nendian: little\nencoding: " +
         encoding + "\n" + extra;
}

// ElementDataFile must come last because MetaImage data follows that line. LOCAL keeps the data in
// the same file, and any other value names a file beside the header. `dims` lets a case drop,
// reorder or misspell NDims and DimSize.
std::string meta_header(const std::string& extra, const std::string& data_file = "LOCAL",
                        const std::string& dims = "NDims = 3\nDimSize = 4 3 2\n") {
  return "ObjectType = Image\n" + dims +
         "ElementSpacing = 1 1 3\nOffset = 5 -7 2\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n"
         "ElementByteOrderMSB = False\nElementType = MET_SHORT\n" +
         extra + "ElementDataFile = " + data_file + "\n";
}

// Each test gets the file readers installed for its whole lifetime and a temporary directory to
// write its files into.
class ResearchFormats : public ::testing::Test {
 protected:
  // The research readers are ours, but the loader reads only while the host's readers are bound.
  orrery::ScopedReaderProvider installed{orrery::make_file_readers()};
  QDir dir{test::temp_dir()};

  // A failed open is recorded as a test failure, but the path is still returned, so the case list
  // keeps its shape.
  QString write(const QString& name, const Bytes& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
  }
  // Removes any stale entry first, because symlink fails on an existing path. The target is an
  // absolute path and is not checked to exist.
  QString link(const QString& name, const char* target) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    EXPECT_EQ(::symlink(target, QFile::encodeName(path).constData()), 0);
    return path;
  }
  // A FIFO never ends and has no size. The cases that use it expect a refusal as "Not a regular
  // file" rather than a blocked read.
  QString fifo(const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
  }
};

TEST_F(ResearchFormats, EveryFormatGivesTheValuesSpacingAndOrigin) {
  const Bytes voxels = voxel_bytes();
  // The detached NRRD and MetaImage headers below name these data files. "my data.raw" checks that
  // a space in the name is accepted.
  write("plain.raw", voxels);
  write("packed.raw.gz", gzip(voxels));
  write("my data.raw", voxels);
  write("list.raw", voxels);
  // NIfTI's (-5, 7, 2) is in RAS; every format lands in the same (LPS) space.
  struct Row {
    // Most rows take the defaults: the LPS origin (5, -7, 2) and the spacing (1, 1, 3).
    Row(QString path, Triple origin = {5.0, -7.0, 2.0}, Triple spacing = {1.0, 1.0, 3.0})
        : path(std::move(path)), origin(origin), spacing(spacing) {}
    QString path;
    Triple origin;
    Triple spacing;
  };
  // Only an sform, which ITK tests in single precision: far out, or of voxels of 0.01 mm.
  NiftiFields far_sform_only;
  far_sform_only.qform_code = 0;
  // RAS (-1e5, 1e5, 3e4) is expected as LPS (1e5, -1e5, 3e4).
  far_sform_only.srow_offset = {-1e5f, 1e5f, 3e4f};
  NiftiFields fine_sform_only;
  fine_sform_only.qform_code = 0;
  fine_sform_only.pixdim = {1.0f, 0.01f, 0.01f, 0.03f, 0, 0, 0, 0};
  // pixdim and the sform agree here. The expected spacing is written as float literals, so the
  // exact single-precision values are expected after widening to double.
  fine_sform_only.srow_scale = {0.01f, 0.01f, 0.03f};
  // Only an sform whose voxel sizes are not pixdim's: the sform's hold, as the standard puts it first.
  NiftiFields stretched_sform_only;
  stretched_sform_only.qform_code = 0;
  // pixdim still says (1, 1, 3), while the sform scales by (2, 0.5, 4). The expected spacing is
  // the sform's.
  stretched_sform_only.srow_scale = {2.0f, 0.5f, 4.0f};
  const std::vector<Row> rows = {
      write("head.nii", nifti()),
      write("head.nii.gz", gzip(nifti())),
      write("extended.nii", with_extensions(nifti(), 3)),
      write("head.nrrd", ascii(nrrd_header("\n")) + voxels),
      write("packed.nrrd", ascii(nrrd_header("\n", "gzip")) + gzip(voxels)),
      write("apart.nrrd", ascii(nrrd_header("data file: plain.raw\n\n"))),
      write("apart.nhdr", ascii(nrrd_header("data file: plain.raw\n\n"))),
      write("head.mha", ascii(meta_header("")) + voxels),
      write("packed.mha", ascii(meta_header("CompressedData = True\nCompressedDataSize = " +
                                            std::to_string(gzip(voxels, false).size()) + "\n")) +
                              gzip(voxels, false)),
      write("packed.mhd", ascii(meta_header("CompressedData = True\n", "packed.raw.gz"))),
      write("head.mhd", ascii(meta_header("", "plain.raw"))),
      write("spaced.nrrd", ascii(nrrd_header("data file: my data.raw\n\n"))),
      write("listed.nrrd", ascii(nrrd_header("data file: list.raw\n\n"))),
      {write("far.nii", nifti(far_sform_only)), {1e5, -1e5, 3e4}},
      {write("far.nii.gz", gzip(nifti(far_sform_only))), {1e5, -1e5, 3e4}},
      {write("fine.nii", nifti(fine_sform_only)), {5.0, -7.0, 2.0}, {0.01f, 0.01f, 0.03f}},
      {write("stretched.nii", nifti(stretched_sform_only)), {5.0, -7.0, 2.0}, {2.0, 0.5, 4.0}},
  };
  for (const auto& [path, origin, spacing] : rows) {
    SCOPED_TRACE(path.toStdString());
    std::vector<int> percents;
    std::shared_ptr<ScanGrid> grid;
    // EXPECT_NO_THROW records a failure and moves on, so one bad format does not hide the others.
    // A null grid skips the checks.
    EXPECT_NO_THROW(
        grid = ScanGrid::load_from_file(path, [&](int percent, const QString&) { percents.push_back(percent); }));
    if (!grid) continue;
    // The progress callback must report exactly these stages, in order, for every format.
    EXPECT_EQ(percents, (std::vector<int>{10, 20, 50, 70, 85, 95}));
    EXPECT_EQ(grid->spacing(), spacing);
    EXPECT_EQ(grid->origin(), origin);
    const orrery::NdArray& data = grid->original_data();
    // An ASSERT failure here returns from the whole test, not just from this row.
    ASSERT_EQ(data.dtype(), orrery::DType::Int16);
    // The shape is in array order (z, y, x), the reverse of the file's axis order.
    ASSERT_EQ(grid->shape(), (Shape3{NZ, NY, NX}));
    EXPECT_EQ(data.at({0, 0, 0}), 0.0);
    EXPECT_EQ(data.at({0, 0, 3}), 3.0);
    EXPECT_EQ(data.at({0, 2, 1}), 21.0);
    // at takes {z, y, x}, so {1, 2, 3} is x=3, y=2, z=1, which gives 123.
    EXPECT_EQ(data.at({1, 2, 3}), 123.0);
  }
}

TEST_F(ResearchFormats, DamagedFilesAreRefusedWithTheReason) {
  const Bytes voxels = voxel_bytes();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  write("plain.raw", voxels);
  write("short.raw", cut(voxels, 2));
  // Reading through the link would reach an endless device, so the name must be refused as "Not a
  // regular file".
  link("zero.raw", "/dev/zero");
  fifo("pipe.raw");
  // The last 8 bytes of a gzip member are its CRC and its length, so this stream ends without its
  // trailer.
  write("cut.raw.gz", cut(gzip(voxels), 8));
  // This file exists in the directory, yet the drive-letter case expects "Cannot open", because
  // the name is not looked up beside the header.
  write("x:plain.raw", voxels);

  NiftiFields huge;
  // 1000^3 int16 voxels make 2e9 bytes. With the 352-byte header, that is the declared 2000000352.
  huge.dim = {3, 1000, 1000, 1000, 1, 1, 1, 1};
  NiftiFields nan_sform;
  nan_sform.srow_scale[0] = nan;
  NiftiFields nan_spacing;
  nan_spacing.pixdim[3] = nan;
  NiftiFields empty;
  // Sets the y axis to 0 voxels.
  empty.dim[2] = 0;
  NiftiFields series;
  // A fourth axis of 5 volumes turns the file into a series.
  series.dim = {4, NX, NY, NZ, 5, 1, 1, 1};

  // Each case pairs a file with a phrase that its error must contain. The byte counts follow from
  // the 48 voxel bytes: cut.nii has 400-3=397, cut.nrrd has 47, cut.mha has 44, long.mha has 49,
  // and the detached short.raw has 46.
  const std::vector<std::pair<QString, std::string>> cases = {
      {write("cut.nii", cut(nifti(), 3)), "The NIfTI file holds 397 bytes where the header declares 400"},
      {write("huge.nii", nifti(huge)), "where the header declares 2000000352"},
      {write("nan_sform.nii", nifti(nan_sform)), "NIfTI orientation is not finite"},
      {write("nan_spacing.nii", nifti(nan_spacing)), "NIfTI voxel spacing is not finite"},
      {write("empty.nii", nifti(empty)), "NIfTI header declares an axis of size 0"},
      {write("series.nii", nifti(series)), "NIfTI volumes of 4 dimensions are not read"},
      {write("header_only.nii", cut(nifti(), 100)), "File ends inside the NIfTI header"},
      {write("extensions.nii", with_extensions(nifti(), 1001)),
       "NIfTI header carries more than 1000 header extensions, which are not read"},
      {write("extensions.nii.gz", gzip(with_extensions(nifti(), 1001))),
       "NIfTI header carries more than 1000 header extensions, which are not read"},
      {write("cut.nii.gz", cut(gzip(nifti()), 12)), "is cut short"},
      {write("huge.nii.gz", gzip(nifti(huge))), "too few for the 2000000352 bytes"},
      {write("cut.nrrd", ascii(nrrd_header("\n")) + cut(voxels, 1)), "The NRRD data holds 47 bytes"},
      {write("huge.nrrd", ascii(nrrd_header("\n", "raw", "1000 1000 1000")) + voxels), "where the header declares"},
      {write("cut_gz.nrrd", ascii(nrrd_header("\n", "gzip")) + cut(gzip(voxels), 10)), "is cut short"},
      {write("empty.nrrd", ascii(nrrd_header("\n", "raw", "4 0 2"))), "NRRD header declares an axis of size 0"},
      {write("nan.nrrd", ascii("NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nspacings: 1 nan 3\n"
                               "encoding: raw\n\n") +
                             voxels),
       "NRRD field 'spacings' holds a value that is not finite"},
      {write("pipe.nrrd", ascii(nrrd_header("data file: pipe.raw\n\n"))), "Data file pipe.raw: Not a regular file"},
      {write("zero.nrrd", ascii(nrrd_header("data file: zero.raw\n\n"))), "Data file zero.raw: Not a regular file"},
      {write("short.nrrd", ascii(nrrd_header("data file: short.raw\n\n"))), "short.raw holds 46 bytes"},
      {write("list.nrrd", ascii(nrrd_header("data file: LIST\nplain.raw\nplain.raw\n"))), "split over several files"},
      {write("numbered.nrrd", ascii(nrrd_header("data file: slice%03d.raw 1 100000 1\n\n"))),
       "split over several files"},
      {write("stdin.nrrd", ascii(nrrd_header("data file: -\n\n"))), "NRRD data on standard input is not read"},
      // The reader opens a name with a drive letter as written, not beside the header.
      {write("drive.nrrd", ascii(nrrd_header("data file: x:plain.raw\n\n"))), "Data file x:plain.raw: Cannot open"},
      {write("ascii.nrrd", ascii(nrrd_header("\n", "ascii")) + voxels), "NRRD encoding 'ascii' is not read"},
      {write("nodims.mha", ascii(meta_header("", "LOCAL", "NDims = 0\nDimSize =\n"))),
       "MetaImage header declares no dimensions"},
      {write("cut.mha", ascii(meta_header("")) + cut(voxels, 4)), "The MetaImage data holds 44 bytes"},
      {write("long.mha", ascii(meta_header("")) + voxels + ascii("x")), "holds 49 bytes where the header declares 48"},
      {write("huge.mha", ascii(meta_header("", "LOCAL", "NDims = 3\nDimSize = 1000 1000 1000\n")) + voxels),
       "where the header declares 2000000000"},
      {write("cut_gz.mha", ascii(meta_header("CompressedData = True\nCompressedDataSize = " +
                                             std::to_string(cut(gzip(voxels, false), 6).size()) + "\n")) +
                               cut(gzip(voxels, false), 6)),
       "is cut short"},
      {write("unsized.mha", ascii(meta_header("CompressedData = True\n")) + gzip(voxels, false)),
       "needs a CompressedDataSize"},
      {write("cut_gz.mhd", ascii(meta_header("CompressedData = True\n", "cut.raw.gz"))), "is cut short"},
      {write("nan.mha", ascii(meta_header("CenterOfRotation = 0 nan 0\n")) + voxels),
       "MetaImage field CenterOfRotation holds a value that is not finite"},
      // Fields our check and the reader could read apart: refused, not guessed.
      {write("no_packed_bytes.mha",
             ascii(meta_header("CompressedData = True\nCompressedDataSize = 0\n")) + gzip(voxels, false)),
       "MetaImage CompressedDataSize is 0: the reader would read no voxels"},
      {write("lower_key.mha", ascii(meta_header("", "LOCAL", "NDims = 3\ndimsize = 4 3 2\n")) + voxels),
       "MetaImage field dimsize is not read as DimSize (the case differs)"},
      {write("twice.mha", ascii(meta_header("NDims = 3\n")) + voxels), "MetaImage header names NDims twice"},
      {write("early.mha", ascii(meta_header("", "LOCAL", "DimSize = 4 3 2\nNDims = 3\n")) + voxels),
       "MetaImage field DimSize comes before NDims"},
      {write("short_spacing.mha", ascii("NDims = 3\nDimSize = 4 3 2\nElementSpacing = 1 1\nElementType = MET_SHORT\n"
                                        "ElementDataFile = LOCAL\n") +
                                      voxels),
       "MetaImage field ElementSpacing holds 2 numbers where 3 are needed"},
      {write("lower_type.mha",
             ascii("NDims = 3\nDimSize = 4 3 2\nElementType = met_short\nElementDataFile = LOCAL\n") + voxels),
       "MetaImage element type 'met_short' is not read"},
      {write("lower_last.mha",
             ascii("NDims = 3\nDimSize = 4 3 2\nElementType = MET_SHORT\nelementdatafile = LOCAL\n") + voxels),
       "MetaImage field elementdatafile is not read as ElementDataFile (the case differs)"},
      {write("maybe.mha", ascii(meta_header("CompressedData = T\n")) + voxels),
       "MetaImage field CompressedData holds 'T', neither True nor False"},
      {write("local_case.mha", ascii(meta_header("", "LoCaL")) + voxels),
       "MetaImage ElementDataFile LoCaL is not read as LOCAL (the case differs)"},
      {write("twice.nrrd", ascii(nrrd_header("sizes: 4 3 2\n\n")) + voxels),
       "NRRD header gives the field 'sizes' twice"},
      {write("zero.mhd", ascii(meta_header("", "zero.raw"))), "Data file zero.raw: Not a regular file"},
      {write("pipe.mhd", ascii(meta_header("", "pipe.raw"))), "Data file pipe.raw: Not a regular file"},
      {write("missing.mhd", ascii(meta_header("", "nowhere.raw"))), "Data file nowhere.raw: Cannot open the file"},
      {write("short.mhd", ascii(meta_header("", "short.raw"))), "short.raw holds 46 bytes"},
      {write("list.mhd", ascii(meta_header("", "LIST"))), "split over several files"},
      {write("numbered.mhd", ascii(meta_header("", "slice%03d.raw 1 100000 1"))), "split over several files"},
      {write("rgb.mha", ascii(meta_header("ElementNumberOfChannels = 3\n")) + voxels), "several channels"},
      {fifo("pipe.nii"), "Not a regular file"},
      {write("pair.hdr", cut(nifti(), 48)), "A volume kept as a .hdr and .img pair is not read"},
      {write("pair.img", voxels), "A volume kept as a .hdr and .img pair is not read"},
      // Our check passes it; ITK's refusal comes in plain words.
      {write("no_endian.nrrd", ascii("NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nencoding: raw\n\n") + voxels),
       "The file could not be read: type (short) and encoding (raw) require endian info"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path.toStdString());
    std::vector<int> percents;
    try {
      // The return value is ignored. Reaching the next line means nothing was thrown.
      ScanGrid::load_from_file(path, [&](int percent, const QString&) { percents.push_back(percent); });
      ADD_FAILURE() << "loaded";
    } catch (const std::invalid_argument& failure) {
      const std::string text = failure.what();
      // rfind with position 0 equals 0 only when the text starts with the prefix naming the path.
      EXPECT_EQ(text.rfind("Failed to load volume from " + path.toStdString() + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(reason), std::string::npos) << text;
      // Raw ITK error text and printed pointer addresses must not reach the message.
      EXPECT_EQ(text.find("ITK ERROR"), std::string::npos) << text;
      EXPECT_EQ(text.find("(0x"), std::string::npos) << text;
    }
    // Every refused file stops after the 10 and 20 stages, so each refusal happens before any
    // stage that reports 50. An exception of another type escapes the catch and fails the test.
    EXPECT_EQ(percents, (std::vector<int>{10, 20}));
  }
}

}  // namespace
}  // namespace kestrel
