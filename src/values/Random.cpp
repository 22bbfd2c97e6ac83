// The Mersenne Twister's seeding, its twist of the whole state and the uniform block draw, each
// with a form four words a step where the processor has 256-bit integer registers.
#include "values/Random.hpp"

#include <algorithm>
#include <limits>
#include <random>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAVR_RANDOM_WIDE 1
#endif

namespace kavr {

namespace {

constexpr std::size_t n = Random::stateSize;
constexpr std::size_t m = 156;
constexpr std::uint64_t matrix = 0xB5026F5AA96619E9ull;
constexpr std::uint64_t upperBits = 0xFFFFFFFF80000000ull;
constexpr std::uint64_t lowerBits = 0x7FFFFFFFull;

inline std::uint64_t twisted(std::uint64_t word, std::uint64_t next, std::uint64_t far) {
  const std::uint64_t y = (word & upperBits) | (next & lowerBits);
  return far ^ (y >> 1) ^ ((y & 1) ? matrix : 0);
}

double uniformOf(std::uint64_t draw, double span, double low) {
  return static_cast<double>(draw) * 0x1p-64 * span + low;
}

#if defined(KAVR_RANDOM_WIDE)
#define KAVR_WIDE __attribute__((target("avx2")))

bool wideRegisters() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

KAVR_WIDE inline void twistFour(std::uint64_t* x, std::size_t k, std::size_t far) {
  const __m256i y = _mm256_or_si256(
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)),
                       _mm256_set1_epi64x(static_cast<long long>(upperBits))),
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k + 1)),
                       _mm256_set1_epi64x(static_cast<long long>(lowerBits))));
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(y, one), one);
  const __m256i mag = _mm256_and_si256(odd, _mm256_set1_epi64x(static_cast<long long>(matrix)));
  const __m256i v = _mm256_xor_si256(
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + far)), _mm256_srli_epi64(y, 1)), mag);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + k), v);
}

// Four words a step: a step reads the next word before the step after it changes that word, and
// every word taken from half a state away is final before the step that reads it, as in the scalar order.
KAVR_WIDE void twistWide(std::uint64_t* x) {
  std::size_t k = 0;
  for (; k < n - m; k += 4) twistFour(x, k, k + m);
  for (; k + 4 <= n - 1; k += 4) twistFour(x, k, k - (n - m));
  for (; k < n - 1; ++k) x[k] = twisted(x[k], x[k + 1], x[k - (n - m)]);
  x[n - 1] = twisted(x[n - 1], x[0], x[m - 1]);
}

// uniformOf four draws a step: the word in two exact halves, whose sum is the one rounding a
// conversion of the whole word makes; the scalings and the shift are separate operations.
KAVR_WIDE void uniformWide(double* out, const std::uint64_t* words, std::size_t count, double span, double low) {
  const __m256i lowHalf = _mm256_set1_epi64x(0xFFFFFFFFll);
  const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000ll);  // 2^52
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  const __m256d twoTo32 = _mm256_set1_pd(0x1p32);
  const __m256d twoToMinus64 = _mm256_set1_pd(0x1p-64);
  const __m256d spans = _mm256_set1_pd(span);
  const __m256d lows = _mm256_set1_pd(low);
  const __m256i first = _mm256_set1_epi64x(static_cast<long long>(Random::temperFirst));
  const __m256i second = _mm256_set1_epi64x(static_cast<long long>(Random::temperSecond));
  const __m256i third = _mm256_set1_epi64x(static_cast<long long>(Random::temperThird));
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
    z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_srli_epi64(z, 29), first));
    z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 17), second));
    z = _mm256_xor_si256(z, _mm256_and_si256(_mm256_slli_epi64(z, 37), third));
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 43));
    const __m256d high =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(z, 32), exponent)), twoTo52);
    const __m256d rest =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(z, lowHalf), exponent)), twoTo52);
    const __m256d whole = _mm256_add_pd(_mm256_mul_pd(high, twoTo32), rest);
    _mm256_storeu_pd(out + k, _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(whole, twoToMinus64), spans), lows));
  }
  for (; k < count; ++k) out[k] = uniformOf(Random::temper(words[k]), span, low);
}

#undef KAVR_WIDE
#endif

}  // namespace

void Random::seed(result_type value) {
  state_[0] = value;
  for (std::size_t i = 1; i < n; ++i) state_[i] = 6364136223846793005ull * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
  next_ = n;
}

void Random::seedRandom() {
  std::random_device device("/dev/urandom");
  std::uniform_int_distribution<std::uint64_t> whole(0, std::numeric_limits<std::uint64_t>::max());
  seed(whole(device));
}

void Random::twist() {
#if defined(KAVR_RANDOM_WIDE)
  if (wideRegisters()) {
    twistWide(state_);
    next_ = 0;
    return;
  }
#endif
  std::size_t k = 0;
  for (; k < n - m; ++k) state_[k] = twisted(state_[k], state_[k + 1], state_[k + m]);
  for (; k < n - 1; ++k) state_[k] = twisted(state_[k], state_[k + 1], state_[k - (n - m)]);
  state_[n - 1] = twisted(state_[n - 1], state_[0], state_[m - 1]);
  next_ = 0;
}

void Random::uniform(double* out, std::size_t count, double span, double low) {
#if defined(KAVR_RANDOM_WIDE)
  if (wideRegisters()) {
    while (count > 0) {
      if (next_ >= n) twist();
      const std::size_t take = std::min(count, n - next_);
      uniformWide(out, state_ + next_, take, span, low);
      next_ += take;
      out += take;
      count -= take;
    }
    return;
  }
#endif
  for (std::size_t k = 0; k < count; ++k) out[k] = uniformOf((*this)(), span, low);
}

}  // namespace kavr
