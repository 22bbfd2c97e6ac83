// Relative comparison of doubles within one machine epsilon.
#include "support/FloatCompare.hpp"

#include <boost/math/special_functions/relative_difference.hpp>

namespace kavr {

bool almostEqual(double a, double b) noexcept {
  return boost::math::epsilon_difference(a, b) <= 1.0;
}

}  // namespace kavr
