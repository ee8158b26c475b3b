#include "scan_grid/value_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "orrery/core/huge_pages.h"
#include "orrery/core/parallel_chunks.h"

namespace kestrel::detail {

namespace {

using orrery::NdArray;

template <class Fn>
decltype(auto) visit_values(const NdArray& array, Fn&& fn) {
  return orrery::visit_dtype(array.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return fn(array.view<T>());
  });
}

// Voxels per chunk of the threaded kernels: every voxel maps on its own, so the cut changes
// nothing. A chunk fills a huge page of the new array (see huge_pages.h).
constexpr std::size_t kChunk = orrery::kHugePageBytes;

// `twin`, when given, receives the same bytes, each chunk copied while it is still in cache.
template <class Fn>
NdArray map_to_u8(const NdArray& source, Fn&& per_value, std::uint8_t* twin = nullptr) {
  return visit_values(source, [&](auto values) {
    using T = std::remove_const_t<typename decltype(values)::element_type>;
    return NdArray::generate_for_overwrite<std::uint8_t>(source.shape(), [&](std::span<std::uint8_t> out) {
      const std::size_t chunks = (out.size() + kChunk - 1) / kChunk;
      const auto chunk_range = [&](std::size_t chunk_begin, std::size_t chunk_end) {
        return std::pair{chunk_begin * kChunk, std::min(out.size(), chunk_end * kChunk)};
      };
      if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
        // Small integer types: the same function evaluated once per possible value, then looked up.
        constexpr auto lowest = static_cast<long>(std::numeric_limits<T>::lowest());
        constexpr auto count = static_cast<std::size_t>(static_cast<long>(std::numeric_limits<T>::max()) - lowest + 1);
        std::vector<std::uint8_t> table(count);
        for (std::size_t k = 0; k < count; ++k)
          table[k] = per_value(static_cast<double>(static_cast<long>(k) + lowest));
        orrery::parallel_chunks(chunks, 1, [&](std::size_t first, std::size_t last) {
          const auto [begin, end] = chunk_range(first, last);
          // Byte stores may alias anything: plain local pointers keep the loop from reloading
          // the spans' and the table's addresses on every voxel.
          const T* from = values.data();
          const std::uint8_t* lookup = table.data();
          std::uint8_t* to = out.data();
          for (std::size_t i = begin; i < end; ++i)
            to[i] = lookup[static_cast<std::size_t>(static_cast<long>(from[i]) - lowest)];
          if (twin) std::memcpy(twin + begin, to + begin, end - begin);
        });
      } else {
        orrery::parallel_chunks(chunks, 1, [&](std::size_t first, std::size_t last) {
          const auto [begin, end] = chunk_range(first, last);
          const T* from = values.data();
          std::uint8_t* to = out.data();
          for (std::size_t i = begin; i < end; ++i) to[i] = per_value(static_cast<double>(from[i]));
          if (twin) std::memcpy(twin + begin, to + begin, end - begin);
        });
      }
    });
  });
}

// Nearest 32-bit float of a value already clamped to [0, 1]; NaN counts as 0.
inline float unit_float(double t) {
  if (!(t > 0.0)) return 0.0f;
  if (t >= 1.0) return 1.0f;
  return static_cast<float>(t);
}

}  // namespace

NdArray kept_display(const NdArray& source) {
  return map_to_u8(source, [](double v) { return saturate_u8(std::nearbyint(v)); });
}

NdArray rescale_to_u8(const NdArray& source, double min, double width, std::uint8_t* twin) {
  return map_to_u8(
      source, [min, width](double v) { return saturate_u8((v - min) / width * 255.0); }, twin);
}

NdArray window_to_u8(const NdArray& source, double low, double high) {
  const double width = high - low;
  if (width < 1e-10) return NdArray::zeros(orrery::DType::UInt8, source.shape());
  return map_to_u8(source, [low, width](double v) {
    const float scaled = unit_float((v - low) / width) * 255.0f;
    return saturate_u8(static_cast<double>(scaled));
  });
}

NdArray window_to_unit(const NdArray& source, double low, double high) {
  const double width = high - low;
  if (width < 1e-10) return NdArray::zeros(orrery::DType::Float32, source.shape());
  return visit_values(source, [&](auto values) {
    return NdArray::generate<float>(source.shape(), [&](std::span<float> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = unit_float((static_cast<double>(values[i]) - low) / width);
    });
  });
}

NdArray kept_clamp(const NdArray& kept, double low, double high) {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    const double clamped = std::min(std::max(static_cast<double>(v), low), high);
    table[static_cast<std::size_t>(v)] = saturate_u8(std::trunc(clamped));
  }
  auto values = kept.view<std::uint8_t>();
  return NdArray::generate<std::uint8_t>(kept.shape(), [&](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[values[i]];
  });
}

std::pair<double, double> u8_value_range(const NdArray& display) {
  auto values = display.view<std::uint8_t>();
  if (values.empty()) return {0.0, 1.0};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double low = *lo;
  const double high = *hi > *lo ? static_cast<double>(*hi) : low + 1.0;
  return {low, high};
}

std::pair<double, double> percentile_window(const NdArray& source) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (source.size() == 0) return {nan, nan};
  const std::size_t planes = source.ndim() == 0 ? 1 : source.dim(0);
  const std::size_t plane_size = source.ndim() == 0 ? 1 : source.size() / planes;
  std::vector<double> sample;
  sample.reserve(((planes + 59) / 60) * plane_size);
  visit_values(source, [&](auto values) {
    for (std::size_t p = 0; p < planes; p += 60) {
      auto plane = values.subspan(p * plane_size, plane_size);
      for (auto v : plane) sample.push_back(static_cast<double>(v));
    }
    return 0;
  });
  // NaN has no place in an order: sorting with it is undefined, and it makes a percentile NaN.
  if (std::any_of(sample.begin(), sample.end(), [](double v) { return std::isnan(v); })) return {nan, nan};
  std::sort(sample.begin(), sample.end());
  return {orrery::nd::percentile(sample, 27.5), orrery::nd::percentile(sample, 99.5)};
}

}  // namespace kestrel::detail
