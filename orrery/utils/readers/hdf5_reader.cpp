// HDF5 files through libhdf5: every numeric dataset, by its path name.

#include <hdf5.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/utils/readers/file_readers.h"
#include "orrery/utils/readers/hdf5_storage_check.h"
#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

// Owns one HDF5 identifier.
class Handle {
 public:
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  explicit operator bool() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// The library prints its error stack to stderr by default; failures are reported as exceptions
// instead. Printing stays off for the process: with it back on, a damaged file's errors keep the
// library from shutting down cleanly at exit.
void silence_library_errors() {
  static std::once_flag once;
  std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

std::optional<std::pair<DType, hid_t>> memory_type_of(hid_t file_type) {
  const H5T_class_t type_class = H5Tget_class(file_type);
  const std::size_t size = H5Tget_size(file_type);
  if (type_class == H5T_INTEGER) {
    const bool is_signed = H5Tget_sign(file_type) == H5T_SGN_2;
    switch (size) {
      case 1:
        return std::pair{is_signed ? DType::Int8 : DType::UInt8, is_signed ? H5T_NATIVE_INT8 : H5T_NATIVE_UINT8};
      case 2:
        return std::pair{is_signed ? DType::Int16 : DType::UInt16, is_signed ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT16};
      case 4:
        return std::pair{is_signed ? DType::Int32 : DType::UInt32, is_signed ? H5T_NATIVE_INT32 : H5T_NATIVE_UINT32};
      case 8:
        return std::pair{is_signed ? DType::Int64 : DType::UInt64, is_signed ? H5T_NATIVE_INT64 : H5T_NATIVE_UINT64};
      default:
        return std::nullopt;
    }
  }
  if (type_class == H5T_FLOAT) {
    if (size <= 4) return std::pair{DType::Float32, H5T_NATIVE_FLOAT};
    return std::pair{DType::Float64, H5T_NATIVE_DOUBLE};
  }
  return std::nullopt;
}

// A dataset must hold its values in this file: external raw files and virtual datasets name
// other files, which a volume file has no business reading.
void refuse_foreign_storage(hid_t dataset, const std::string& name) {
  Handle plist(H5Dget_create_plist(dataset), H5Pclose);
  if (!plist) throw std::runtime_error("Cannot read the storage of dataset " + name);
  const H5D_layout_t layout = H5Pget_layout(plist.get());
  if (layout == H5D_VIRTUAL) throw std::runtime_error("Dataset " + name + " is virtual; it is not read");
  if (H5Pget_external_count(plist.get()) != 0)
    throw std::runtime_error("Dataset " + name + " keeps its values in external files; it is not read");
}

// The most bytes the dataset's stored values can decode to: its storage when unfiltered, the
// best deflate ratio when compressed. Other filters get a wide bound that still keeps a header
// from asking for memory no file of this size could fill.
long double decoded_bound(hid_t dataset, hsize_t storage) {
  Handle plist(H5Dget_create_plist(dataset), H5Pclose);
  long double ratio = 1.0L;
  const int filters = plist ? H5Pget_nfilters(plist.get()) : 0;
  for (int i = 0; i < filters; ++i) {
    unsigned flags = 0;
    std::size_t count = 0;
    const H5Z_filter_t filter =
        H5Pget_filter2(plist.get(), static_cast<unsigned>(i), &flags, &count, nullptr, 0, nullptr, nullptr);
    if (filter == H5Z_FILTER_DEFLATE)
      ratio = std::max(ratio, 1032.0L);
    else if (filter != H5Z_FILTER_SHUFFLE && filter != H5Z_FILTER_FLETCHER32)
      ratio = std::max(ratio, 32768.0L);
  }
  return static_cast<long double>(storage) * ratio + (ratio > 1.0L ? 65536.0L : 0.0L);
}

void check_declared_size(hid_t dataset, const std::string& name);

std::optional<NdArray> read_dataset(hid_t dataset, const std::string& name) {
  Handle file_type(H5Dget_type(dataset), H5Tclose);
  if (!file_type) throw std::runtime_error("Cannot read the type of dataset " + name);
  const auto memory = memory_type_of(file_type.get());
  if (!memory) return std::nullopt;
  Handle space(H5Dget_space(dataset), H5Sclose);
  const int rank = space ? H5Sget_simple_extent_ndims(space.get()) : -1;
  if (rank < 0) throw std::runtime_error("Cannot read the shape of dataset " + name);
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
  if (rank > 0 && H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0)
    throw std::runtime_error("Cannot read the shape of dataset " + name);
  const Shape shape(dims.begin(), dims.end());
  // Values never written read as the fill value: a small file could declare gigabytes of them.
  check_declared_size(dataset, name);
  return visit_dtype(memory->first, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return NdArray::generate<T>(shape, [&](std::span<T> out) {
      if (out.empty()) return;
      if (H5Dread(dataset, memory->second, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0)
        throw std::runtime_error("Cannot read dataset " + name);
    });
  });
}

// Opens read-only with a strong close: closing the file closes whatever a damaged file left open.
hid_t open_file(const QByteArray& native_path) {
  Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (!access || H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG) < 0) return -1;
  return H5Fopen(native_path.constData(), H5F_ACC_RDONLY, access.get());
}

constexpr int MAX_GROUP_DEPTH = 32;

// Appends the hard links below `group` in name order, depth first, by index: the library never
// calls back into this code. A group reached twice (hard links can form cycles) is listed once.
void collect_links(hid_t group, const std::string& prefix, int depth, std::set<haddr_t>& seen,
                   std::vector<std::string>& links) {
  if (depth > MAX_GROUP_DEPTH) throw std::runtime_error("HDF5 groups are nested too deeply");
  H5G_info_t info{};
  if (H5Gget_info(group, &info) < 0) throw std::runtime_error("Cannot list the contents of the HDF5 file");
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    const ssize_t length = H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (length < 0) throw std::runtime_error("Cannot list the contents of the HDF5 file");
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    if (H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT) < 0)
      throw std::runtime_error("Cannot list the contents of the HDF5 file");
    name.resize(static_cast<std::size_t>(length));
    H5L_info_t link{};
    if (H5Lget_info_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, &link, H5P_DEFAULT) < 0)
      throw std::runtime_error("Cannot list the contents of the HDF5 file");
    if (link.type != H5L_TYPE_HARD) continue;
    const std::string path = prefix + name;
    links.push_back(path);
    H5O_info_t object{};
    if (H5Oget_info_by_idx2(group, ".", H5_INDEX_NAME, H5_ITER_INC, i, &object, H5O_INFO_BASIC, H5P_DEFAULT) < 0)
      throw std::runtime_error("Cannot read the HDF5 object " + path);
    if (object.type != H5O_TYPE_GROUP || !seen.insert(object.addr).second) continue;
    Handle child(H5Gopen2(group, name.c_str(), H5P_DEFAULT), H5Gclose);
    if (!child) throw std::runtime_error("Cannot open the HDF5 group " + path);
    collect_links(child.get(), path + "/", depth + 1, seen, links);
  }
}

std::vector<std::string> dataset_links(hid_t file) {
  std::vector<std::string> links;
  std::set<haddr_t> seen;
  collect_links(file, "", 0, seen, links);
  return links;
}

void check_declared_size(hid_t dataset, const std::string& name) {
  Handle file_type(H5Dget_type(dataset), H5Tclose);
  Handle space(H5Dget_space(dataset), H5Sclose);
  const hssize_t points = space ? H5Sget_simple_extent_npoints(space.get()) : -1;
  const std::size_t size = file_type ? H5Tget_size(file_type.get()) : 0;
  if (points < 0 || size == 0) throw std::runtime_error("Cannot read the shape of dataset " + name);
  const long double declared = static_cast<long double>(points) * static_cast<long double>(size);
  const hsize_t storage = H5Dget_storage_size(dataset);
  if (declared > decoded_bound(dataset, storage))
    throw std::runtime_error("Dataset " + name + " declares " + std::to_string(points) + " values (" +
                             std::to_string(static_cast<unsigned long long>(declared)) + " bytes) but stores " +
                             std::to_string(storage) + " bytes");
}

}  // namespace

void check_hdf5_storage(const QByteArray& native_path) {
  check_hdf5_extent(native_path, regular_file_size(native_path));
  silence_library_errors();
  Handle file(open_file(native_path), H5Fclose);
  if (!file) throw std::runtime_error("Cannot open HDF5 file");
  for (const std::string& link : dataset_links(file.get())) {
    Handle object(H5Oopen(file.get(), link.c_str(), H5P_DEFAULT), H5Oclose);
    if (!object || H5Iget_type(object.get()) != H5I_DATASET) continue;
    refuse_foreign_storage(object.get(), link);
    check_declared_size(object.get(), link);
  }
}

NamedValues read_hdf5_datasets(const QString& path) {
  silence_library_errors();
  const QByteArray file_name = native_path(path);
  const FileIdentity identity = file_identity(file_name);
  check_hdf5_extent(file_name, identity.size);
  Handle file(open_file(file_name), H5Fclose);
  if (!file) throw std::runtime_error("Cannot open HDF5 file");

  const std::vector<std::string> links = dataset_links(file.get());

  // A dataset that declares more than it stores is listed without values, so it cannot hide a
  // good volume beside it; when no dataset could be read, the first such reason is the file's.
  NamedValues values;
  std::string first_refusal;
  bool any_read = false;
  for (const std::string& link : links) {
    Handle object(H5Oopen(file.get(), link.c_str(), H5P_DEFAULT), H5Oclose);
    if (!object || H5Iget_type(object.get()) != H5I_DATASET) continue;
    refuse_foreign_storage(object.get(), link);
    NamedValue value{QString::fromStdString(link), std::nullopt};
    try {
      value.array = read_dataset(object.get(), link);
      any_read = any_read || value.array.has_value();
    } catch (const std::runtime_error& refusal) {
      if (first_refusal.empty()) first_refusal = refusal.what();
    } catch (const std::bad_alloc&) {
      if (first_refusal.empty()) first_refusal = "Dataset " + link + " does not fit in memory";
    }
    values.push_back(std::move(value));
  }
  // The library fills a read past the end of a file cut meanwhile with zeros and reports success;
  // invented values must never pass as a volume.
  check_unchanged(file_name, identity);
  if (!any_read && !first_refusal.empty()) throw std::runtime_error(first_refusal);
  return values;
}

}  // namespace orrery::readers
