// HDF5 files through libhdf5: every numeric dataset, by its path name.

#include <hdf5.h>

#include <QFile>
#include <stdexcept>
#include <string>
#include <vector>

#include "orrery/utils/readers/file_readers.h"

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

// The library prints its error stack to stderr by default; failures are reported as exceptions.
class QuietErrors {
 public:
  QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, function_, data_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  H5E_auto2_t function_ = nullptr;
  void* data_ = nullptr;
};

herr_t collect_link(hid_t, const char* name, const H5L_info_t* info, void* op_data) noexcept {
  try {
    if (info && info->type == H5L_TYPE_HARD) static_cast<std::vector<std::string>*>(op_data)->emplace_back(name);
    return 0;
  } catch (...) {
    return -1;  // no exception may cross the library
  }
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
  return visit_dtype(memory->first, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return NdArray::generate<T>(shape, [&](std::span<T> out) {
      if (out.empty()) return;
      if (H5Dread(dataset, memory->second, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0)
        throw std::runtime_error("Cannot read dataset " + name);
    });
  });
}

}  // namespace

NamedValues read_hdf5_datasets(const QString& path) {
  QuietErrors quiet;
  const QByteArray file_name = QFile::encodeName(path);
  if (H5Fis_hdf5(file_name.constData()) <= 0) throw std::runtime_error("Not a readable HDF5 file");
  Handle file(H5Fopen(file_name.constData(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file) throw std::runtime_error("Cannot open HDF5 file");

  std::vector<std::string> links;
  if (H5Lvisit(file.get(), H5_INDEX_NAME, H5_ITER_INC, &collect_link, &links) < 0)
    throw std::runtime_error("Cannot list the contents of the HDF5 file");

  NamedValues values;
  for (const std::string& link : links) {
    Handle object(H5Oopen(file.get(), link.c_str(), H5P_DEFAULT), H5Oclose);
    if (!object || H5Iget_type(object.get()) != H5I_DATASET) continue;
    values.push_back({QString::fromStdString(link), read_dataset(object.get(), link)});
  }
  return values;
}

}  // namespace orrery::readers
