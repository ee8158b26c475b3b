// MATLAB files through matio.

#include <matio.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/file_readers.h"
#include "orrery/utils/readers/mat_size_check.h"
#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

// matio logs through one process-wide function; its last error becomes a failure's text.
thread_local std::string t_last_mat_error;

void mat_log(int log_level, char* message) {
  if (!message) return;
  if (log_level & (MATIO_LOG_LEVEL_CRITICAL | MATIO_LOG_LEVEL_ERROR)) t_last_mat_error = message;
  qCDebug(lc_file_io).noquote() << QStringLiteral("matio: ") + QString::fromLocal8Bit(message);
}

void route_mat_log() {
  static std::once_flag once;
  std::call_once(once, [] { Mat_LogInitFunc("orrery", &mat_log); });
}

struct MatCloser {
  void operator()(mat_t* mat) const { Mat_Close(mat); }
};
struct VarFreer {
  void operator()(matvar_t* var) const { Mat_VarFree(var); }
};

std::optional<DType> dtype_of_class(matio_classes class_type) {
  switch (class_type) {
    case MAT_C_DOUBLE:
      return DType::Float64;
    case MAT_C_SINGLE:
      return DType::Float32;
    case MAT_C_INT8:
      return DType::Int8;
    case MAT_C_UINT8:
      return DType::UInt8;
    case MAT_C_INT16:
      return DType::Int16;
    case MAT_C_UINT16:
      return DType::UInt16;
    case MAT_C_INT32:
      return DType::Int32;
    case MAT_C_UINT32:
      return DType::UInt32;
    case MAT_C_INT64:
      return DType::Int64;
    case MAT_C_UINT64:
      return DType::UInt64;
    default:
      return std::nullopt;
  }
}

// MATLAB keeps the first index fastest; the array keeps the last index fastest with the same
// indices, so (i, j, k) here is M(i+1, j+1, k+1).
template <class T>
NdArray from_column_major(const T* source, const Shape& shape) {
  const std::size_t rank = shape.size();
  return NdArray::generate<T>(shape, [&](std::span<T> out) {
    std::vector<std::size_t> column_stride(rank, 1);
    for (std::size_t k = 1; k < rank; ++k) column_stride[k] = column_stride[k - 1] * shape[k - 1];
    std::vector<std::size_t> index(rank, 0);
    std::size_t offset = 0;
    for (std::size_t flat = 0; flat < out.size(); ++flat) {
      out[flat] = source[offset];
      for (std::size_t k = rank; k-- > 0;) {
        offset += column_stride[k];
        if (++index[k] < shape[k]) break;
        offset -= column_stride[k] * shape[k];
        index[k] = 0;
      }
    }
  });
}

// Real numeric arrays are read as arrays; other variables are listed without one.
bool holds_real_numbers(const matvar_t* var) {
  return !var->isComplex && var->rank >= 1 && var->dims && dtype_of_class(var->class_type);
}

std::optional<NdArray> array_of(const matvar_t* var, const QString& name) {
  if (!holds_real_numbers(var)) return std::nullopt;
  const auto dtype = dtype_of_class(var->class_type);
  Shape shape(var->dims, var->dims + var->rank);
  const std::size_t count = shape_size(shape);
  if (count == 0) return NdArray::zeros(*dtype, shape);
  // Never trust the header's sizes over the data actually read.
  if (!var->data || var->nbytes < count * dtype_size(*dtype))
    throw std::runtime_error("MATLAB variable " + name.toStdString() + " declares " + shape_text(shape) +
                             " values but " + std::to_string(var->data ? var->nbytes : 0) + " bytes were read");
  return visit_dtype(*dtype, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return from_column_major(static_cast<const T*>(var->data), shape);
  });
}

NamedValues read_variables(const QByteArray& native, std::uint64_t file_size) {
  const std::optional<std::size_t> variables = check_mat_file(native, file_size);
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(native.constData(), MAT_ACC_RDONLY));
  if (!mat) throw std::runtime_error(t_last_mat_error.empty() ? "Not a readable MATLAB file" : t_last_mat_error);
  NamedValues values;
  for (;;) {
    t_last_mat_error.clear();
    std::unique_ptr<matvar_t, VarFreer> var{Mat_VarReadNext(mat.get())};
    if (!var) break;
    NamedValue value;
    value.name = QString::fromUtf8(var->name ? var->name : "");
    // matio reports a short read only to its log and hands back the variable with the rest left
    // as allocated; values that were not read must never pass as a volume.
    if (!t_last_mat_error.empty() && holds_real_numbers(var.get()))
      throw std::runtime_error("MATLAB variable " + value.name.toStdString() +
                               " could not be read: " + t_last_mat_error);
    value.array = array_of(var.get(), value.name);
    values.push_back(std::move(value));
  }
  // matio ends the list on its first failure as on the file's end.
  if (variables && values.size() < *variables)
    throw std::runtime_error(t_last_mat_error.empty()
                                 ? "MATLAB variable #" + std::to_string(values.size() + 1) + " could not be read"
                                 : t_last_mat_error);
  return values;
}

}  // namespace

NamedValues read_mat_variables(const QString& path) {
  route_mat_log();
  t_last_mat_error.clear();
  const QByteArray native = native_path(path);
  const FileIdentity identity = file_identity(native);
  // A compressed stream that fails to inflate, in the check or in matio, may be one rewritten
  // under the read.
  return read_unchanged(native, identity, [&] { return read_variables(native, identity.size); });
}

}  // namespace orrery::readers
