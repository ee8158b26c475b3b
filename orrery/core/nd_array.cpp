/*
 * Implements the typed n-dimensional array: its dtype metadata, shape arithmetic with overflow
 * checks, element access and saturating type conversion, plus the nd operations built on them.
 * Elements are stored in row-major order, with the last axis varying fastest, in shared storage
 * that the array only reads. reshape, with_minmax and same-type astype therefore share the data,
 * while every operation that produces new values builds a fresh array through NdArray::generate.
 * visit_dtype turns the runtime DType into a compile-time element type, and most loops run inside
 * that dispatch.
 */
#include "orrery/core/nd_array.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>

#include "orrery/core/parallel_chunks.h"

namespace orrery {

std::size_t dtype_size(DType type) {
  // The tag is a typed null pointer; sizeof does not evaluate its operand, so nothing is
  // dereferenced.
  return visit_dtype(type, [](auto* tag) { return sizeof(*tag); });
}

const char* dtype_name(DType type) {
  switch (type) {
    case DType::UInt8: return "uint8";
    case DType::Int8: return "int8";
    case DType::UInt16: return "uint16";
    case DType::Int16: return "int16";
    case DType::UInt32: return "uint32";
    case DType::Int32: return "int32";
    case DType::UInt64: return "uint64";
    case DType::Int64: return "int64";
    case DType::Float32: return "float32";
    case DType::Float64: return "float64";
  }
  // Reached only by a value outside the enum.
  return "unknown";
}

bool is_floating(DType type) { return type == DType::Float32 || type == DType::Float64; }

std::size_t shape_size(const Shape& shape) {
  std::size_t count = 1;
  for (std::size_t extent : shape) {
    // Checks for overflow before multiplying: count * extent exceeds the maximum exactly when
    // count > max / extent. A zero extent skips the check and makes the product 0, so (3, 0, 5)
    // holds 0 elements, and an empty shape holds 1 element, a scalar.
    if (extent != 0 && count > std::numeric_limits<std::size_t>::max() / extent)
      throw std::length_error("array shape " + shape_text(shape) + " is too large");
    count *= extent;
  }
  return count;
}

std::string shape_text(const Shape& shape) {
  std::ostringstream out;
  out << '(';
  for (std::size_t i = 0; i < shape.size(); ++i) out << (i ? ", " : "") << shape[i];
  // Writes tuples as Python does: "()" for a scalar, "(5,)" for one axis, "(2, 3)" for two.
  if (shape.size() == 1) out << ',';
  out << ')';
  return out.str();
}

NdArray::NdArray(DType type, Shape shape, std::shared_ptr<const void> data)
    : dtype_(type), shape_(std::move(shape)), size_(shape_size(shape_)), data_(std::move(data)) {}

void NdArray::check_count(const Shape& shape, std::size_t count) {
  if (shape_size(shape) != count)
    throw std::invalid_argument("cannot hold " + std::to_string(count) + " elements in shape " +
                                shape_text(shape));
}

NdArray NdArray::zeros(DType type, Shape shape) {
  return visit_dtype(type, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    // Every element is value-initialised to T{}, which is zero for each supported type.
    return from_vector<T>(shape, std::vector<T>(shape_size(shape), T{}));
  });
}

double NdArray::value_at(std::size_t flat) const {
  // The value is widened to double, so a 64-bit integer above 2^53 comes back rounded; for
  // example, 2^53 + 1 reads as 2^53.
  if (flat >= size_) throw std::out_of_range("flat index " + std::to_string(flat) + " outside the array");
  return visit_dtype(dtype_, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return static_cast<double>(static_cast<const T*>(data_.get())[flat]);
  });
}

// Computes a row-major offset in Horner form. For shape (2, 3, 4) and index {1, 2, 3}: 1, then
// 1*3+2 = 5, then 5*4+3 = 23, which equals 1*12 + 2*4 + 3.
std::size_t NdArray::flat_index(std::initializer_list<std::size_t> index) const {
  if (index.size() != shape_.size())
    throw std::out_of_range("index of " + std::to_string(index.size()) + " axes into an array of " +
                            std::to_string(shape_.size()));
  std::size_t flat = 0;
  std::size_t axis = 0;
  for (std::size_t i : index) {
    if (i >= shape_[axis]) throw std::out_of_range("index " + std::to_string(i) + " outside axis " + std::to_string(axis));
    flat = flat * shape_[axis] + i;
    ++axis;
  }
  return flat;
}

double NdArray::at(std::initializer_list<std::size_t> index) const { return value_at(flat_index(index)); }

// The values do not change, so the data and any known min/max carry over to the new shape.
NdArray NdArray::reshape(Shape shape) const {
  check_count(shape, size_);
  NdArray reshaped(dtype_, std::move(shape), data_);
  reshaped.minmax_ = minmax_;
  return reshaped;
}

// Attaches a range the caller already knows, without scanning; the copy shares its data with this
// array.
NdArray NdArray::with_minmax(nd::MinMax found) const {
  NdArray same = *this;
  same.minmax_ = found;
  return same;
}

std::vector<double> NdArray::to_doubles() const {
  return visit_dtype(dtype_, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    auto values = view<T>();
    return std::vector<double>(values.begin(), values.end());
  });
}

namespace {

// Conversion rules, all saturating. Float to float: values beyond the target's range become an
// infinity of the same sign. Float to integer: NaN becomes 0, the value is truncated toward zero,
// then clamped, so 3.9 gives 3, -3.9 gives -3 and 1e20 gives int32 max. Integer to integer:
// clamped, so 300 gives 255 and -1 gives 0 as uint8; cmp_less and cmp_greater compare signed and
// unsigned values correctly.
template <class To, class From> To convert_value(From value) {
  if constexpr (std::is_floating_point_v<To>) {
    if constexpr (std::is_floating_point_v<From>) {
      // Narrowing a double beyond float's range is undefined; it saturates to infinity instead.
      if (std::isfinite(value) && std::fabs(static_cast<double>(value)) > std::numeric_limits<To>::max())
        return value > 0 ? std::numeric_limits<To>::infinity() : -std::numeric_limits<To>::infinity();
    }
    return static_cast<To>(value);
  } else if constexpr (std::is_floating_point_v<From>) {
    constexpr auto lo = std::numeric_limits<To>::lowest();
    constexpr auto hi = std::numeric_limits<To>::max();
    if (std::isnan(value)) return To{0};
    // Compare in long double, where every 64-bit integer bound is exact.
    const long double v = std::trunc(static_cast<long double>(value));
    if (v <= static_cast<long double>(lo)) return lo;
    if (v >= static_cast<long double>(hi)) return hi;
    return static_cast<To>(v);
  } else {
    if (std::cmp_less(value, std::numeric_limits<To>::lowest())) return std::numeric_limits<To>::lowest();
    if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
  }
}

}  // namespace

NdArray NdArray::astype(DType type) const {
  // Same type: returns a copy that shares the data, without converting anything.
  if (type == dtype_) return *this;
  return visit_dtype(dtype_, [&](auto* from_tag) {
    using From = std::remove_pointer_t<decltype(from_tag)>;
    auto source = view<From>();
    return visit_dtype(type, [&](auto* to_tag) {
      using To = std::remove_pointer_t<decltype(to_tag)>;
      return generate<To>(shape_, [&](std::span<To> out) {
        // The shape is unchanged, so the same flat index addresses both the source and the result.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = convert_value<To>(source[i]);
      });
    });
  });
}

namespace nd {

namespace {

// Hands fn a span over the array's elements with their concrete type.
template <class Fn> decltype(auto) visit(const NdArray& array, Fn&& fn) {
  return visit_dtype(array.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return fn(array.view<T>());
  });
}

void require_axis(const NdArray& array, std::size_t axis) {
  if (axis >= array.ndim())
    throw std::out_of_range("axis " + std::to_string(axis) + " outside an array of " +
                            std::to_string(array.ndim()) + " dimensions");
}

// Copies `array` into a new array whose axis k is the source's axis perm[k], read
// backwards where reversed[k] is set. Flip and axis exchange are both this remap.
NdArray remap(const NdArray& array, const std::vector<std::size_t>& perm, const std::vector<bool>& reversed) {
  const std::size_t ndim = array.ndim();
  const Shape& in_shape = array.shape();
  std::vector<std::size_t> in_strides(ndim, 1);
  // Row-major strides: the last axis has stride 1, so shape (2, 3, 4) gets strides (12, 4, 1).
  for (std::size_t k = ndim; k-- > 1;) in_strides[k - 1] = in_strides[k] * in_shape[k];
  Shape out_shape(ndim);
  // Output axis k takes the length of source axis perm[k].
  for (std::size_t k = 0; k < ndim; ++k) out_shape[k] = in_shape[perm[k]];

  return visit(array, [&](auto source) {
    using T = std::remove_const_t<typename decltype(source)::element_type>;
    return NdArray::generate<T>(out_shape, [&](std::span<T> out) {
      if (out.empty()) return;
      std::vector<std::size_t> index(ndim, 0);
      // Signed walk through the source: start offset and per-axis step.
      std::ptrdiff_t offset = 0;
      std::vector<std::ptrdiff_t> step(ndim);
      for (std::size_t k = 0; k < ndim; ++k) {
        const auto stride = static_cast<std::ptrdiff_t>(in_strides[perm[k]]);
        step[k] = reversed[k] ? -stride : stride;
        // A reversed axis starts at its last element and steps backwards.
        if (reversed[k]) offset += stride * static_cast<std::ptrdiff_t>(out_shape[k] - 1);
      }
      // Walks the output like an odometer. After each element the last index advances; when an
      // index wraps, step * extent is subtracted to undo that axis, and the next axis carries. For
      // shape (2, 3) flipped on axis 1, the steps are (3, -1) and the offset starts at 2, which
      // reads source 2, 1, 0, 5, 4, 3.
      for (std::size_t flat = 0; flat < out.size(); ++flat) {
        out[flat] = source[static_cast<std::size_t>(offset)];
        for (std::size_t k = ndim; k-- > 0;) {
          offset += step[k];
          if (++index[k] < out_shape[k]) break;
          offset -= step[k] * static_cast<std::ptrdiff_t>(out_shape[k]);
          index[k] = 0;
        }
      }
    });
  });
}

}  // namespace

MinMax merge_minmax(const MinMax& earlier, const MinMax& later) {
  // If either side's min is NaN, that side is returned as it is, so a NaN survives any number of
  // merges; when both are NaN, the earlier side wins.
  if (std::isnan(earlier.min)) return earlier;
  if (std::isnan(later.min)) return later;
  return {std::min(earlier.min, later.min), std::max(earlier.max, later.max)};
}

MinMax minmax(const NdArray& array) {
  if (array.size() == 0) throw std::invalid_argument("minimum and maximum of an empty array");
  // A range attached through with_minmax or reshape skips the scan.
  if (array.known_minmax()) return *array.known_minmax();
  return visit(array, [](auto values) {
    using T = std::remove_const_t<typename decltype(values)::element_type>;
    // Runs of a volume are scanned side by side and merged in order.
    constexpr std::size_t kRun = std::size_t{1} << 20;
    // Runs of 2^20 elements, with the count rounded up: 3,000,000 elements make 3 runs of 1048576,
    // 1048576 and 902848 elements.
    const std::size_t runs = (values.size() + kRun - 1) / kRun;
    std::vector<MinMax> found(runs);
    parallel_chunks(runs, 2, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r)
        found[r] = minmax<T>(values.subspan(r * kRun, std::min(kRun, values.size() - r * kRun)));
    });
    // found[0] always exists, because empty arrays were rejected above.
    MinMax result = found[0];
    for (std::size_t r = 1; r < runs; ++r) result = merge_minmax(result, found[r]);
    return result;
  });
}

namespace {

// Point between two neighbouring ranks. Infinite neighbours and differences too large for a
// double would otherwise interpolate to NaN or overflow.
double lerp_ranks(double low, double high, double fraction) {
  // The early return also avoids inf - inf when both neighbours are the same infinity. When one
  // neighbour is infinite that infinity is returned, so low = -inf, high = 5 gives -inf; two
  // opposite infinities give NaN.
  if (fraction == 0.0 || low == high) return low;
  if (std::isinf(low) || std::isinf(high)) {
    if (std::isinf(low) && std::isinf(high)) return std::numeric_limits<double>::quiet_NaN();
    return std::isinf(low) ? low : high;
  }
  const double span = high - low;
  // For example, low = -1.7e308 and high = 1.7e308 overflow the span, while the weighted sum stays
  // finite.
  if (std::isinf(span)) return low * (1.0 - fraction) + high * fraction;
  return low + span * fraction;
}

}  // namespace

double percentile(std::span<const double> sorted, double q) {
  if (sorted.empty()) throw std::invalid_argument("percentile of an empty array");
  // Written in negated form, so a NaN q is rejected as well.
  if (!(q >= 0.0 && q <= 100.0)) throw std::invalid_argument("percentile must lie between 0 and 100");
  // Linear interpolation between the closest ranks. For [10, 20, 30, 40, 50] and q = 30: rank =
  // 0.3 * 4 = 1.2, below = 1, fraction = 0.2, giving 20 + 10 * 0.2 = 22. At q = 100 the rank is 4,
  // and above is clamped to 4.
  const double rank = q / 100.0 * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = rank - static_cast<double>(below);
  return lerp_ranks(sorted[below], sorted[above], fraction);
}

double percentile(const NdArray& array, double q) {
  if (array.size() == 0) throw std::invalid_argument("percentile of an empty array");
  if (!(q >= 0.0 && q <= 100.0)) throw std::invalid_argument("percentile must lie between 0 and 100");
  std::vector<double> values = array.to_doubles();
  // Any NaN makes the result NaN; this check also has to come first, because NaN breaks the
  // ordering that nth_element relies on.
  if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
    return std::numeric_limits<double>::quiet_NaN();
  const double rank = q / 100.0 * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  // Places the below-th smallest value at index below, with no smaller value after it, so the next
  // rank is simply the minimum of the tail; this avoids a full sort.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below), values.end());
  const double low = values[below];
  const double fraction = rank - static_cast<double>(below);
  // With no fraction, or no element above, the lower rank is the answer.
  if (fraction == 0.0 || below + 1 >= values.size()) return low;
  const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(below) + 1, values.end());
  return lerp_ranks(low, high, fraction);
}

NdArray clip(const NdArray& array, double lo, double hi) {
  return visit(array, [&](auto values) {
    using T = std::remove_const_t<typename decltype(values)::element_type>;
    return NdArray::generate<T>(array.shape(), [&](std::span<T> out) {
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double v = static_cast<double>(values[i]);
        // NaN elements are kept as they are. The bounds are converted to the element type, so for
        // integers a fractional bound truncates: with hi = 2.7, a value of 3 becomes 2.
        if (std::isnan(v)) out[i] = values[i];
        else if (v < lo) out[i] = convert_value<T>(lo);
        else if (v > hi) out[i] = convert_value<T>(hi);
        else out[i] = values[i];
      }
    });
  });
}

NdArray round_half_even(const NdArray& array) {
  // Integer arrays are already whole numbers and are returned sharing their data.
  if (!is_floating(array.dtype())) return array;
  return visit(array, [&](auto values) {
    using T = std::remove_const_t<typename decltype(values)::element_type>;
    // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2.
    return NdArray::generate<T>(array.shape(), [&](std::span<T> out) {
      // nearbyint honours the default rounding mode, which is ties-to-even.
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::nearbyint(values[i]);
    });
  });
}

// Follows the float-to-integer rule of convert_value, but with bounds and a NaN value chosen by
// the caller: (7.9, 0, 5, -1) gives 5, (-0.5, 0, 5, -1) gives 0, and NaN gives -1.
std::int64_t truncate_to_range(double value, std::int64_t lo, std::int64_t hi, std::int64_t nan_value) {
  if (std::isnan(value)) return nan_value;
  const long double v = std::trunc(static_cast<long double>(value));
  if (v <= static_cast<long double>(lo)) return lo;
  if (v >= static_cast<long double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

NdArray flip(const NdArray& array, std::size_t axis) {
  require_axis(array, axis);
  std::vector<std::size_t> perm(array.ndim());
  // The identity permutation keeps the axis order; only the flipped axis is read backwards.
  std::iota(perm.begin(), perm.end(), 0);
  std::vector<bool> reversed(array.ndim(), false);
  reversed[axis] = true;
  return remap(array, perm, reversed);
}

NdArray swap_axes(const NdArray& array, std::size_t axis_a, std::size_t axis_b) {
  require_axis(array, axis_a);
  require_axis(array, axis_b);
  std::vector<std::size_t> perm(array.ndim());
  std::iota(perm.begin(), perm.end(), 0);
  // Swapping an axis with itself yields a plain copy.
  std::swap(perm[axis_a], perm[axis_b]);
  return remap(array, perm, std::vector<bool>(array.ndim(), false));
}

NdArray stack(const std::vector<NdArray>& arrays, std::size_t axis) {
  if (arrays.empty()) throw std::invalid_argument("need at least one array to stack");
  const NdArray& first = arrays.front();
  for (const NdArray& a : arrays) {
    if (a.shape() != first.shape() || a.dtype() != first.dtype())
      throw std::invalid_argument("all arrays must have the same shape and type to be stacked; got " +
                                  shape_text(first.shape()) + " and " + shape_text(a.shape()));
  }
  // axis may equal ndim, which stacks along a new last axis.
  if (axis > first.ndim()) throw std::out_of_range("stack axis outside the result");
  Shape shape = first.shape();
  // The new axis has one entry per input array.
  shape.insert(shape.begin() + static_cast<std::ptrdiff_t>(axis), arrays.size());
  std::size_t outer = 1;
  for (std::size_t k = 0; k < axis; ++k) outer *= first.shape()[k];
  // outer counts the blocks before the stacking axis, inner the elements in each block. Two (2, 3)
  // arrays stacked on axis 1 give shape (2, 2, 3), outer 2 and inner 3, so the output is a[0..2],
  // b[0..2], a[3..5], b[3..5].
  const std::size_t inner = first.size() / std::max<std::size_t>(outer, 1);
  return visit(first, [&](auto tag_view) {
    using T = std::remove_const_t<typename decltype(tag_view)::element_type>;
    return NdArray::generate<T>(shape, [&](std::span<T> out) {
      std::size_t pos = 0;
      for (std::size_t o = 0; o < outer; ++o)
        for (const NdArray& a : arrays) {
          // Copies block o of each array in turn, interleaving the inputs.
          auto src = a.view<T>().subspan(o * inner, inner);
          std::copy(src.begin(), src.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
          pos += inner;
        }
    });
  });
}

NdArray pad(const NdArray& array, const std::vector<std::pair<std::size_t, std::size_t>>& widths, double constant) {
  if (widths.size() != array.ndim())
    throw std::invalid_argument("pad needs one (before, after) pair per axis");
  const std::size_t ndim = array.ndim();
  Shape shape(ndim);
  // Each axis grows by its before and after widths.
  for (std::size_t k = 0; k < ndim; ++k) shape[k] = array.shape()[k] + widths[k].first + widths[k].second;
  return visit(array, [&](auto source) {
    using T = std::remove_const_t<typename decltype(source)::element_type>;
    // The fill constant saturates through convert_value; for example, -1 on a uint8 array fills
    // with 0.
    const T fill = convert_value<T>(constant);
    return NdArray::generate<T>(shape, [&](std::span<T> out) {
      std::fill(out.begin(), out.end(), fill);
      // An empty source has nothing to copy, and with a zero-length last axis the row loop below
      // would never advance.
      if (source.empty()) return;
      // A zero-dimensional array has one element and no rows.
      if (ndim == 0) { out[0] = source[0]; return; }
      std::vector<std::size_t> out_strides(ndim, 1);
      for (std::size_t k = ndim; k-- > 1;) out_strides[k - 1] = out_strides[k] * shape[k];
      const std::size_t row = array.shape()[ndim - 1];
      std::vector<std::size_t> index(ndim, 0);  // last entry unused
      for (std::size_t start = 0; start < source.size(); start += row) {
        std::size_t offset = widths[ndim - 1].first;
        // Finds where each source row lands. For a (2, 3) source padded ((1, 1), (2, 0)), the
        // result is (4, 5) with strides (5, 1), so row 0 goes to 2 + 1*5 = 7 and row 1 to 2 + 2*5
        // = 12.
        for (std::size_t k = 0; k + 1 < ndim; ++k) offset += (index[k] + widths[k].first) * out_strides[k];
        std::copy(source.begin() + static_cast<std::ptrdiff_t>(start),
                  source.begin() + static_cast<std::ptrdiff_t>(start + row),
                  out.begin() + static_cast<std::ptrdiff_t>(offset));
        // Advances only the leading axes, one whole row at a time.
        for (std::size_t k = ndim - 1; k-- > 0;) {
          if (++index[k] < array.shape()[k]) break;
          index[k] = 0;
        }
      }
    });
  });
}

}  // namespace nd
}  // namespace orrery
