#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The nearest sound values of settings read from a file. A file may hold any
// number; the effects keep and save what they read, and draw with these.
namespace fsEffectLimits {

// The farthest an effect reaches beyond its shape, in mm: offsets, spacings
// and line widths beyond it would only make caches too large to exist.
constexpr float MaxReach = 100.0f;
// The largest blur radius in mm (the panels offer up to 15).
constexpr float MaxBlur = 50.0f;

// value limited to lo..hi; what is no number counts as 0 (inside the range).
inline float Limited(float value, float lo, float hi) {
  if (std::isnan(value))
    return std::clamp(0.0f, lo, hi);
  return std::clamp(value, lo, hi);
}

// round(value), limited to the range of pixel counts a bitmap can have.
inline int32_t Pixels(float value) {
  if (std::isnan(value))
    return 0;
  return static_cast<int32_t>(std::lrint(std::clamp(value, -1.0e9f, 1.0e9f)));
}

} // namespace fsEffectLimits
