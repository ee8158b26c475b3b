// HDF5 datasets that declare more than they store, or keep their values in other files.

#include <gtest/gtest.h>
#include <hdf5.h>

#include "format_writers.h"
#include "orrery/utils/readers/file_readers.h"
#include "reader_test_util.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {
namespace {

// A 4 GB dataset with no storage: its values would all be the fill value.
void unwritten_volume(long long file, const char* name) {
  hsize_t dims[3] = {1024, 1024, 2048};
  hid_t space = H5Screate_simple(3, dims, nullptr);
  hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
  // The chunked layout lets the dataset exist without storage. No chunk is ever written, so 1024 x
  // 1024 x 2048 two-byte values (2147483648 values, 4294967296 bytes) cost the file almost
  // nothing.
  hsize_t chunk[3] = {64, 64, 64};
  H5Pset_chunk(dcpl, 3, chunk);
  hid_t set = H5Dcreate2(file, name, H5T_STD_U16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
  H5Dclose(set);
  H5Pclose(dcpl);
  H5Sclose(space);
}

TEST(Hdf5Reader, DatasetsMustStoreWhatTheyDeclareInTheirOwnFile) {
  const QByteArray unwritten = test::hdf5_file([](long long file) { unwritten_volume(file, "volume"); });
  const QByteArray external = test::hdf5_file([](long long file) {
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    // Declares the dataset's 64 bytes to lie at offset 0 of a file outside this one; the load must
    // fail rather than read them.
    H5Pset_external(dcpl, "/etc/passwd", 0, 64);
    hsize_t dims[3] = {1, 4, 16};
    hid_t space = H5Screate_simple(3, dims, nullptr);
    H5Dclose(H5Dcreate2(file, "volume", H5T_STD_U8LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
    H5Sclose(space);
    H5Pclose(dcpl);
  });
  const QByteArray virtual_set = test::hdf5_file([](long long file) {
    hsize_t dims[3] = {1, 4, 16};
    hid_t space = H5Screate_simple(3, dims, nullptr);
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    // Maps the whole space onto dataset /data of another file, which makes "volume" a virtual
    // dataset.
    H5Pset_virtual(dcpl, space, "/etc/passwd", "/data", space);
    H5Dclose(H5Dcreate2(file, "volume", H5T_STD_U8LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
    H5Pclose(dcpl);
    H5Sclose(space);
  });
  // Confirms that the 4 GB declaration really takes only a few kilobytes on disk.
  EXPECT_LT(unwritten.size(), 4000);
  test::expect_load_failures({
      {"unwritten.orb", unwritten, "Dataset volume declares 2147483648 values (4294967296 bytes) but stores 0 bytes"},
      {"external.orb", external, "Dataset volume keeps its values in external files"},
      {"virtual.orb", virtual_set, "Dataset volume is virtual"},
  });
}

TEST(Hdf5Reader, AHugeUnrelatedDatasetDoesNotHideTheVolume) {
  const QString path = test::reader_path("beside.orb");
  test::write_file(path, test::hdf5_file([](long long file) {
                     unwritten_volume(file, "aaa_scratch");
                     // The real volume sits beside the unstored 4 GB dataset in the same file.
                     test::hdf5_int16_dataset(file, "volume", {2, 3, 4});
                   }));
  const auto grid = ScanGrid::load_from_file(path);
  EXPECT_EQ(grid->shape(), (Shape3{2, 3, 4}));
  // The row-major index of {1, 2, 3} in shape {2, 3, 4} is 12 + 8 + 3 = 23, so the stored value is
  // 23 * 3 - 50 = 19.
  EXPECT_EQ(grid->raw_scan_grid().at({1, 2, 3}), 23 * 3 - 50);
  const auto values = orrery::readers::read_hdf5_datasets(path);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(values[0].array);  // listed, not read
}

}  // namespace
}  // namespace kestrel
