#include "skin_shading/surface_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kestrel {

namespace {

struct OrderStatistics {
  double low;   // v[i]
  double high;  // v[j], j = min(i + 1, n - 1)
};

// 8-bit volumes: a histogram finds both order statistics in one pass, without a copy.
OrderStatistics order_statistics_u8(std::span<const std::uint8_t> values, std::size_t i) {
  std::array<std::size_t, 256> counts{};
  for (std::uint8_t v : values) ++counts[v];
  const std::size_t j = std::min(i + 1, values.size() - 1);
  OrderStatistics result{0.0, 0.0};
  std::size_t seen = 0;
  bool low_found = false;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    seen += counts[v];
    if (!low_found && seen > i) {
      result.low = static_cast<double>(v);
      low_found = true;
    }
    if (seen > j) {
      result.high = static_cast<double>(v);
      break;
    }
  }
  return result;
}

OrderStatistics order_statistics_doubles(std::vector<double> values, std::size_t i) {
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(i);
  std::nth_element(values.begin(), nth, values.end());
  const double low = *nth;
  const double high = (nth + 1 == values.end()) ? low : *std::min_element(nth + 1, values.end());
  return {low, high};
}

}  // namespace

double rank_data_value(const orrery::NdArray& data, double rank) {
  const std::size_t n = data.size();
  if (n == 0) return 0.0;
  // A NaN rank has no place in the order; clamping it would index with NaN.
  if (std::isnan(rank)) throw std::invalid_argument("rank must be a number");
  rank = std::clamp(rank, 0.0, 1.0);
  const double h = rank * static_cast<double>(n - 1);
  const auto i = std::min(static_cast<std::size_t>(std::floor(h)), n - 1);
  const double t = h - static_cast<double>(i);

  OrderStatistics stats{};
  if (data.dtype() == orrery::DType::UInt8) {
    stats = order_statistics_u8(data.view<std::uint8_t>(), i);
  } else {
    std::vector<double> values = data.to_doubles();
    // NaN breaks the ordering a selection relies on; it makes every percentile NaN.
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
      return std::numeric_limits<double>::quiet_NaN();
    stats = order_statistics_doubles(std::move(values), i);
  }
  if (t == 0.0) return stats.low;
  return stats.low + (stats.high - stats.low) * t;
}

double initial_surface_level(const orrery::NdArray& data, double enclosed_fraction) {
  return rank_data_value(data, 1.0 - enclosed_fraction);
}

}  // namespace kestrel
