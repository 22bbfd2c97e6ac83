// The 64-bit Mersenne Twister of the random waveforms, drawn from directly by users and a
// thousand samples at a time by randomUniform. Its own code, not the standard engine's, so that
// a block of draws can take the state four words a step; every draw equals the standard
// std::mt19937_64's for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavr {

class Random {
public:
  using result_type = std::uint64_t;
  static constexpr std::size_t stateSize = 312;
  static constexpr result_type defaultSeed = 5489u;

  Random() { seed(defaultSeed); }
  explicit Random(result_type value) { seed(value); }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }

  void seed(result_type value = defaultSeed);
  // A seed from the system's random device.
  void seedRandom();

  result_type operator()() {
    if (next_ >= stateSize) twist();
    return temper(state_[next_++]);
  }

  // out[k] = (draw * 2^-64) * span + low for the next `count` draws, each operation rounded on
  // its own as the one-draw form computes it: the same values bit for bit.
  void uniform(double* out, std::size_t count, double span, double low);

  // The tempering of a state word into a draw: its masks, also taken by the wide form.
  static constexpr result_type temperFirst = 0x5555555555555555ull;
  static constexpr result_type temperSecond = 0x71D67FFFEDA60000ull;
  static constexpr result_type temperThird = 0xFFF7EEE000000000ull;
  static result_type temper(result_type z) {
    z ^= (z >> 29) & temperFirst;
    z ^= (z << 17) & temperSecond;
    z ^= (z << 37) & temperThird;
    return z ^ (z >> 43);
  }

private:
  // The next stateSize words of the sequence, in place.
  void twist();

  result_type state_[stateSize];
  std::size_t next_ = stateSize;
};

}  // namespace kavr
