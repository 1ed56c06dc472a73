#pragma once
// Small conversions that OpenCV's double-valued properties need.

#include <cmath>
#include <cstdint>
#include <limits>

namespace ov {

// Truncated toward zero and saturated at the 32-bit limits; NaN gives 0.
inline std::int32_t saturating_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace ov
