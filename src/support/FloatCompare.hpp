// Floating-point comparison: floatEqual is exact equality under a name that says it is meant;
// almostEqual allows one machine epsilon relative to the smaller magnitude.
#pragma once

namespace kavr {

// Exact IEEE equality: NaN equals nothing, +0 equals -0.
inline bool floatEqual(float a, float b) noexcept {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
  return a == b;
#pragma GCC diagnostic pop
}

inline bool floatEqual(double a, double b) noexcept {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
  return a == b;
#pragma GCC diagnostic pop
}

bool almostEqual(double a, double b) noexcept;

}  // namespace kavr
