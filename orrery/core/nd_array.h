#pragma once
// The host's n-dimensional numeric array: an element type tag, a shape and a contiguous
// C-order buffer. The buffer is shared and never written after construction, so every
// holder of an array keeps consistent values while new arrays replace old ones.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orrery/core/huge_pages.h"

namespace orrery {

enum class DType { UInt8, Int8, UInt16, Int16, UInt32, Int32, UInt64, Int64, Float32, Float64 };

using Shape = std::vector<std::size_t>;

std::size_t dtype_size(DType type);
const char* dtype_name(DType type);  // "uint8", "float32", ...
bool is_floating(DType type);

template <class T> struct dtype_traits;
#define ORRERY_DTYPE_TRAIT(CT, TAG) \
  template <> struct dtype_traits<CT> { static constexpr DType value = DType::TAG; };
ORRERY_DTYPE_TRAIT(std::uint8_t, UInt8)
ORRERY_DTYPE_TRAIT(std::int8_t, Int8)
ORRERY_DTYPE_TRAIT(std::uint16_t, UInt16)
ORRERY_DTYPE_TRAIT(std::int16_t, Int16)
ORRERY_DTYPE_TRAIT(std::uint32_t, UInt32)
ORRERY_DTYPE_TRAIT(std::int32_t, Int32)
ORRERY_DTYPE_TRAIT(std::uint64_t, UInt64)
ORRERY_DTYPE_TRAIT(std::int64_t, Int64)
ORRERY_DTYPE_TRAIT(float, Float32)
ORRERY_DTYPE_TRAIT(double, Float64)
#undef ORRERY_DTYPE_TRAIT

template <class T> constexpr DType dtype_of = dtype_traits<T>::value;

// Calls fn with a null pointer of the element type that `type` names: fn(static_cast<T*>(nullptr)).
template <class Fn> decltype(auto) visit_dtype(DType type, Fn&& fn) {
  switch (type) {
    case DType::UInt8: return fn(static_cast<std::uint8_t*>(nullptr));
    case DType::Int8: return fn(static_cast<std::int8_t*>(nullptr));
    case DType::UInt16: return fn(static_cast<std::uint16_t*>(nullptr));
    case DType::Int16: return fn(static_cast<std::int16_t*>(nullptr));
    case DType::UInt32: return fn(static_cast<std::uint32_t*>(nullptr));
    case DType::Int32: return fn(static_cast<std::int32_t*>(nullptr));
    case DType::UInt64: return fn(static_cast<std::uint64_t*>(nullptr));
    case DType::Int64: return fn(static_cast<std::int64_t*>(nullptr));
    case DType::Float32: return fn(static_cast<float*>(nullptr));
    case DType::Float64: return fn(static_cast<double*>(nullptr));
  }
  throw std::invalid_argument("unknown element type");
}

std::size_t shape_size(const Shape& shape);
std::string shape_text(const Shape& shape);  // "(3, 4, 5)"

namespace nd {
struct MinMax {
  double min;
  double max;
};
}  // namespace nd

class NdArray {
 public:
  NdArray() = default;  // an empty one-dimensional float64 array

  // Takes the values of a C-order buffer; values.size() must equal the shape's size.
  template <class T> static NdArray from_vector(Shape shape, std::vector<T> values) {
    check_count(shape, values.size());
    auto owned = std::make_shared<std::vector<T>>(std::move(values));
    const void* data = owned->data();
    return NdArray(dtype_of<T>, std::move(shape), std::shared_ptr<const void>(owned, data));
  }

  // Builds an array by letting `fill` write every element of a fresh buffer once.
  template <class T, class Fill> static NdArray generate(Shape shape, Fill&& fill) {
    std::vector<T> values(shape_size(shape));
    fill(std::span<T>(values));
    return from_vector<T>(std::move(shape), std::move(values));
  }

  // As generate, without clearing the buffer first: `fill` must write every element, or throw.
  // Large arrays skip a pass over memory that the fill overwrites anyway.
  template <class T, class Fill>
  static NdArray generate_for_overwrite(Shape shape, Fill&& fill) {
    const std::size_t count = shape_size(shape);
    std::shared_ptr<T[]> values = std::make_shared_for_overwrite<T[]>(count);
    advise_huge_pages(values.get(), count * sizeof(T));
    fill(std::span<T>(values.get(), count));
    const void* data = values.get();
    return NdArray(dtype_of<T>, std::move(shape), std::shared_ptr<const void>(std::move(values), data));
  }

  static NdArray zeros(DType type, Shape shape);
  template <class T> static NdArray scalar(T value) { return from_vector<T>({}, {value}); }

  DType dtype() const { return dtype_; }
  const Shape& shape() const { return shape_; }
  std::size_t ndim() const { return shape_.size(); }
  std::size_t size() const { return size_; }
  std::size_t nbytes() const { return size_ * dtype_size(dtype_); }
  std::size_t dim(std::size_t axis) const { return shape_.at(axis); }
  const void* data() const { return data_.get(); }
  bool shares_buffer_with(const NdArray& other) const { return data_ == other.data_; }

  // Typed view of the elements; throws std::invalid_argument when T is not the element type.
  template <class T> std::span<const T> view() const {
    if (dtype_of<T> != dtype_)
      throw std::invalid_argument(std::string("array holds ") + dtype_name(dtype_) + ", not " +
                                  dtype_name(dtype_of<T>));
    return {static_cast<const T*>(data_.get()), size_};
  }

  // Element at a flat C-order index, as a double (exact for integers up to 2^53).
  double value_at(std::size_t flat_index) const;
  // Element at a multi-index, as a double; throws std::out_of_range.
  double at(std::initializer_list<std::size_t> index) const;
  std::size_t flat_index(std::initializer_list<std::size_t> index) const;

  // Same elements under another shape of equal size; shares the buffer.
  NdArray reshape(Shape shape) const;
  // The same array carrying the minimum and maximum its maker found while writing it, so that
  // nd::minmax answers without a pass. `found` must be what nd::minmax would compute.
  NdArray with_minmax(nd::MinMax found) const;
  const std::optional<nd::MinMax>& known_minmax() const { return minmax_; }
  // Every element converted to `type`. Floats become integers by truncation toward zero,
  // saturated to the target's range; not-a-number becomes 0.
  NdArray astype(DType type) const;

  std::vector<double> to_doubles() const;

 private:
  NdArray(DType type, Shape shape, std::shared_ptr<const void> data);
  static void check_count(const Shape& shape, std::size_t count);

  DType dtype_ = DType::Float64;
  Shape shape_{0};
  std::size_t size_ = 0;
  std::shared_ptr<const void> data_;
  std::optional<nd::MinMax> minmax_;
};

// Kernels. All return new arrays and leave their inputs untouched.
namespace nd {

// Minimum and maximum over all elements; NaN when any element is NaN. Throws on an empty array.
MinMax minmax(const NdArray& array);

// The same over a run of values that is not empty. Among equal values (0.0 and -0.0) the first wins.
template <class T>
MinMax minmax(std::span<const T> values) {
  T lo = values[0];
  T hi = values[0];
  if constexpr (std::is_floating_point_v<T>) {
    for (T v : values) {
      if (std::isnan(v))
        return MinMax{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
  } else {
    // Independent lanes keep the vector units from waiting on one running minimum; for integers
    // the order in which equal values are met changes nothing.
    constexpr std::size_t kLanes = 64 / sizeof(T);
    std::array<T, kLanes> low, high;
    low.fill(lo);
    high.fill(hi);
    std::size_t i = 0;
    for (; i + kLanes <= values.size(); i += kLanes)
      for (std::size_t k = 0; k < kLanes; ++k) {
        const T v = values[i + k];
        low[k] = v < low[k] ? v : low[k];
        high[k] = v > high[k] ? v : high[k];
      }
    for (std::size_t k = 0; k < kLanes; ++k) {
      lo = low[k] < lo ? low[k] : lo;
      hi = high[k] > hi ? high[k] : hi;
    }
    for (; i < values.size(); ++i) {
      lo = values[i] < lo ? values[i] : lo;
      hi = values[i] > hi ? values[i] : hi;
    }
  }
  return MinMax{static_cast<double>(lo), static_cast<double>(hi)};
}

// The result over two neighbouring runs, `earlier` first: equal values keep the earlier run's,
// and a NaN in either run makes the result NaN, so any cut of an array gives its own result.
MinMax merge_minmax(const MinMax& earlier, const MinMax& later);

// q-th percentile (0 to 100) by linear interpolation between the two closest ranks;
// NaN when any element is NaN. Throws on an empty array or q outside [0, 100].
double percentile(const NdArray& array, double q);
double percentile(std::span<const double> sorted_values, double q);  // values sorted ascending

// Elements limited to [lo, hi], in the array's own type. NaN stays NaN.
NdArray clip(const NdArray& array, double lo, double hi);
// Floats rounded to the nearest integer value, ties to even; integers unchanged.
NdArray round_half_even(const NdArray& array);
// Float-to-integer conversion of one value: truncation toward zero, saturated to [lo, hi],
// NaN to `nan_value`. Never undefined, whatever the input.
std::int64_t truncate_to_range(double value, std::int64_t lo, std::int64_t hi, std::int64_t nan_value = 0);

NdArray flip(const NdArray& array, std::size_t axis);
NdArray swap_axes(const NdArray& array, std::size_t axis_a, std::size_t axis_b);
// Arrays of one shape and type stacked along a new axis.
NdArray stack(const std::vector<NdArray>& arrays, std::size_t axis = 0);
// Constant padding: widths[axis] = (before, after).
NdArray pad(const NdArray& array, const std::vector<std::pair<std::size_t, std::size_t>>& widths,
            double constant = 0.0);

}  // namespace nd
}  // namespace orrery
