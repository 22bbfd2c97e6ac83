// What the waveform function files share: the registry entries for their members, the one-channel
// result without markers, the argument-count check and the argument names of the messages.
// Internal to this folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAVR_WAVE_AVX 1
#endif

#include "common/ErrorMessages.hpp"
#include "ir/Signal.hpp"
#include "ir/Value.hpp"
#include "waveform/WaveformGenerator.hpp"

namespace kavr::waveform_support {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// A registry entry: the member as a plain function of the generator, so that the table holds no
// generator and is built once per process.
template <Signal (WaveformGenerator::*member)(const std::vector<Value>&)>
Signal bound(WaveformGenerator& generator, const std::vector<Value>& args) {
  return (generator.*member)(args);
}

struct Registration {
  const char* name;
  WaveformGenerator::Builtin run;
};

template <std::size_t N>
void enter(WaveformGenerator::BuiltinTable& into, const Registration (&table)[N]) {
  for (const Registration& entry : table) into.emplace(entry.name, entry.run);
}

// One channel of samples without markers: what appending each sample with marker 0 gives,
// without append's two divisions per sample, which cost about as much as a sine.
inline Signal unmarked(std::vector<double> data) {
  const std::size_t n = data.size();
  return Signal(std::move(data), std::vector<std::uint8_t>(n, 0), MarkerBitsPerChannel{0}, 1, false, n);
}

// sampleAt(0) .. sampleAt(n - 1), each called once and in order, constructed in place: a push
// per sample costs a capacity check and a size update, and a buffer zeroed first is written twice.
template <typename SampleAt>
class SampleIterator {
public:
  // Random access, so that the vector learns the size first and allocates once.
  using iterator_category = std::random_access_iterator_tag;
  using value_type = double;
  using difference_type = std::ptrdiff_t;
  using pointer = const double*;
  using reference = double;

  // The iterator holds its own copy of the function: a local of the copying loop, whose
  // captures stay in registers instead of being read again after every sample written.
  SampleIterator(const SampleAt& sampleAt, std::size_t i) : sampleAt_(sampleAt), i_(i) {}
  double operator*() const { return sampleAt_(i_); }
  SampleIterator& operator++() {
    ++i_;
    return *this;
  }
  SampleIterator operator++(int) {
    SampleIterator before = *this;
    ++i_;
    return before;
  }
  SampleIterator& operator--() {
    --i_;
    return *this;
  }
  SampleIterator& operator+=(difference_type n) {
    i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
    return *this;
  }
  difference_type operator-(const SampleIterator& other) const {
    return static_cast<difference_type>(i_) - static_cast<difference_type>(other.i_);
  }
  bool operator==(const SampleIterator& other) const { return i_ == other.i_; }
  bool operator!=(const SampleIterator& other) const { return i_ != other.i_; }

private:
  SampleAt sampleAt_;
  std::size_t i_;
};

// Always inlined, so that a caller built for wider registers builds the loop with them.
template <typename SampleAt>
[[gnu::always_inline]] inline std::vector<double> samplesOf(std::size_t n, SampleAt sampleAt) {
  return std::vector<double>(SampleIterator<SampleAt>(sampleAt, 0), SampleIterator<SampleAt>(sampleAt, n));
}

// Four samples a register where the processor has them: asked once per process.
inline bool wideRegisters() {
#if defined(KAVR_WAVE_AVX)
  static const bool wide = __builtin_cpu_supports("avx");
  return wide;
#else
  return false;
#endif
}

#if defined(KAVR_WAVE_AVX)
// The wide kernels, for where wideRegisters() holds: each sample takes the one IEEE operation
// the scalar code takes (no fused multiply-add), so the results match it bit for bit.
#define KAVR_WIDE __attribute__((target("avx")))

// All lanes set where |x| > 1 (a not-a-number is not).
KAVR_WIDE inline __m256d outsideUnitWide(__m256d x) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  return _mm256_cmp_pd(_mm256_and_pd(x, magnitude), _mm256_set1_pd(1.0), _CMP_GT_OQ);
}

// The larger of |at[0..3]| and `sofar`, lane by lane. The maximum gives its second operand where
// the first is not a number, so a not-a-number leaves `sofar` as it was.
KAVR_WIDE inline __m256d largestMagnitudeWide(const double* at, __m256d sofar) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  return _mm256_max_pd(_mm256_and_pd(_mm256_loadu_pd(at), magnitude), sofar);
}

// Whether some x[k] lies outside [-1, 1], sixteen a step: the largest magnitude in four chains,
// compared once at the end.
KAVR_WIDE inline bool anyOutsideUnitWide(const double* x, std::size_t n) {
  __m256d m0 = _mm256_setzero_pd(), m1 = m0, m2 = m0, m3 = m0;
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    m0 = largestMagnitudeWide(x + k, m0);
    m1 = largestMagnitudeWide(x + k + 4, m1);
    m2 = largestMagnitudeWide(x + k + 8, m2);
    m3 = largestMagnitudeWide(x + k + 12, m3);
  }
  for (; k + 4 <= n; k += 4) m0 = largestMagnitudeWide(x + k, m0);
  const __m256d m = _mm256_max_pd(_mm256_max_pd(m0, m1), _mm256_max_pd(m2, m3));
  bool overflow = _mm256_movemask_pd(_mm256_cmp_pd(m, _mm256_set1_pd(1.0), _CMP_GT_OQ)) != 0;
  for (; k < n; ++k) overflow |= std::fabs(x[k]) > 1.0;
  return overflow;
}

// vectorisedSamplesOf four samples a step: samplesOf is inlined, so its loop takes the wide
// registers as well; only the vector's allocation is called. Unrolled, so that several steps
// share one count and branch: a step is only a few instructions.
template <typename SampleAt>
#if defined(__clang__)
KAVR_WIDE
#else
__attribute__((target("avx"), optimize("tree-vectorize", "unroll-loops")))
#endif
std::vector<double> wideSamplesOf(std::size_t n, SampleAt sampleAt) {
  return samplesOf(n, sampleAt);
}

// sum[k] = sum[k] + x[k]; true when some new sum lies outside [-1, 1].
KAVR_WIDE inline bool sumsWide(double* sum, const double* x, std::size_t n) {
  __m256d over = _mm256_setzero_pd();
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d v = _mm256_add_pd(_mm256_loadu_pd(sum + k), _mm256_loadu_pd(x + k));
    _mm256_storeu_pd(sum + k, v);
    over = _mm256_or_pd(over, outsideUnitWide(v));
  }
  bool overflow = _mm256_movemask_pd(over) != 0;
  for (; k < n; ++k) {
    sum[k] = sum[k] + x[k];
    overflow |= std::fabs(sum[k]) > 1.0;
  }
  return overflow;
}

// wideSamplesOf with 256-bit integer registers as well, for samples computed from their index:
// without them the index takes two lanes a step.
template <typename SampleAt>
#if defined(__clang__)
__attribute__((target("avx2")))
#else
__attribute__((target("avx2"), optimize("tree-vectorize", "unroll-loops")))
#endif
std::vector<double> indexedWideSamplesOf(std::size_t n, SampleAt sampleAt) {
  return samplesOf(n, sampleAt);
}

inline bool wideIntegerRegisters() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

#undef KAVR_WIDE
#endif

// samplesOf for a sampleAt of plain arithmetic, without calls or branches: the vectoriser makes
// its loop take two samples a step (four with wide registers). Unasked, -O2 vectorises only
// loops whose trip count is known to be a multiple of the step. Each sample takes the same
// operations in the same order as one at a time, so the values stay the same bit for bit.
template <typename SampleAt>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
std::vector<double> twoLaneSamplesOf(std::size_t n, SampleAt sampleAt) {
  return samplesOf(n, sampleAt);
}

template <typename SampleAt>
std::vector<double> vectorisedSamplesOf(std::size_t n, SampleAt sampleAt) {
#if defined(KAVR_WAVE_AVX)
  if (wideRegisters()) return wideSamplesOf(n, sampleAt);
#endif
  return twoLaneSamplesOf(n, sampleAt);
}

// (i * scale) / divisor + offset for i = 0 .. n - 1, each operation rounded on its own.
inline std::vector<double> stepsOf(std::size_t n, double scale, double divisor, double offset) {
  const auto at = [scale, divisor, offset](std::size_t i) {
    return (static_cast<double>(static_cast<int>(i)) * scale) / divisor + offset;
  };
#if defined(KAVR_WAVE_AVX)
  if (wideIntegerRegisters()) return indexedWideSamplesOf(n, at);
#endif
  return vectorisedSamplesOf(n, at);
}

template <typename SampleAt>
Signal oneChannel(int n, SampleAt sampleAt) {
  return unmarked(samplesOf(static_cast<std::size_t>(n > 0 ? n : 0),
                            [&sampleAt](std::size_t i) { return sampleAt(static_cast<int>(i)); }));
}

#if defined(__SSE2__)
// Whether some sample taken lies outside [-1, 1] (a not-a-number does not), four samples a step
// in two chains: the compiler's own loops for it are not vectorised.
class OutsideUnit {
public:
  void take(__m128d first, __m128d second) {
    over_ = _mm_or_pd(over_, _mm_cmpgt_pd(_mm_and_pd(first, magnitude_), one_));
    overToo_ = _mm_or_pd(overToo_, _mm_cmpgt_pd(_mm_and_pd(second, magnitude_), one_));
  }
  bool any() const { return _mm_movemask_pd(_mm_or_pd(over_, overToo_)) != 0; }

private:
  __m128d magnitude_ = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d one_ = _mm_set1_pd(1.0);
  __m128d over_ = _mm_setzero_pd();
  __m128d overToo_ = _mm_setzero_pd();
};
#endif

// True when some sample lies outside [-1, 1] (a not-a-number does not).
inline bool anyOutsideUnit(const double* in, std::size_t n) {
#if defined(KAVR_WAVE_AVX)
  if (wideRegisters()) return anyOutsideUnitWide(in, n);
#endif
  std::size_t k = 0;
  bool overflow = false;
#if defined(__SSE2__)
  OutsideUnit check;
  for (; k + 4 <= n; k += 4) check.take(_mm_loadu_pd(in + k), _mm_loadu_pd(in + k + 2));
  overflow = check.any();
#endif
  for (; k < n; ++k) overflow |= std::fabs(in[k]) > 1.0;
  return overflow;
}

// in[k] * factor for every k, and in `overflow` whether some product lies outside [-1, 1].
inline std::vector<double> productsOf(const double* in, std::size_t n, double factor, bool& overflow) {
  std::vector<double> data = vectorisedSamplesOf(n, [in, factor](std::size_t k) { return in[k] * factor; });
  overflow = anyOutsideUnit(data.data(), n);
  return data;
}

// oneChannel for a pulse about `centre` whose sample at 2 * centre - i is `mirrored` of the one at
// i, bit for bit, wherever 2 * centre is a whole number: the offsets from the centre are then
// exact negatives of each other, as are their products and quotients, so the samples past the
// centre are taken from those before it instead of being computed again. A sample that is not a
// number is computed, as the sign of a negated one would differ. Its loops are unrolled: a mirrored
// sample is a few instructions, and the loop's count and branch cost as much again.
template <typename SampleAt, typename Mirrored>
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("unroll-loops")))
#endif
Signal symmetricChannel(int length, double centre, SampleAt sampleAt, Mirrored mirrored) {
  const double twice = centre + centre;
  const std::size_t n = static_cast<std::size_t>(length > 0 ? length : 0);
  if (!(twice >= 0.0 && twice <= 2.0 * static_cast<double>(n)) || twice != std::floor(twice))
    return oneChannel(length, sampleAt);
  const auto m = static_cast<std::size_t>(twice);
  // Up to the centre no sample has an image made before it.
  const std::size_t half = std::min(n, m / 2 + 1);
  std::vector<double> data;
  data.reserve(n);
  const auto computed = [&sampleAt](std::size_t i) { return sampleAt(static_cast<int>(i)); };
  data.insert(data.end(), SampleIterator(computed, 0), SampleIterator(computed, half));
  // The room was made for all samples: appending the rest leaves the first ones where they are.
  const double* made = data.data();
  const auto imaged = [&sampleAt, &mirrored, made, m](std::size_t i) {
    if (i <= m) {
      const double image = made[m - i];
      if (!std::isnan(image)) return mirrored(image);
    }
    return sampleAt(static_cast<int>(i));
  };
  data.insert(data.end(), SampleIterator(imaged, half), SampleIterator(imaged, n));
  return unmarked(std::move(data));
}

// ORs `count` channel-interleaved marker bytes into the marker bits of their channels.
inline void orMarkersInto(MarkerBitsPerChannel& bits, const std::uint8_t* markers, std::size_t count) {
  if (bits.size() == 1) {
    // Many bytes at a time: a loop per byte cost as much as the scaling beside it.
    std::uint64_t word = 0;
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    __m128i wide = _mm_setzero_si128();
    for (; i + 32 <= count; i += 32) {
      const __m128i pair = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(markers + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(markers + i + 16)));
      wide = _mm_or_si128(wide, pair);
    }
    word = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(wide, _mm_unpackhi_epi64(wide, wide))));
#endif
    for (; i + 8 <= count; i += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, markers + i, 8);
      word |= eight;
    }
    for (int shift = 32; shift >= 8; shift /= 2) word |= word >> shift;
    auto any = static_cast<std::uint8_t>(word);
    for (; i < count; ++i) any |= markers[i];
    bits[0] |= any;
  } else if (!bits.empty()) {
    for (std::size_t i = 0, c = 0; i < count; ++i) {
      bits[c] |= markers[i];
      if (++c == bits.size()) c = 0;
    }
  }
}

// The message names the first accepted count, also where a second one is accepted.
inline void checkCount(const std::vector<Value>& args, std::initializer_list<std::size_t> accepted,
                       const char* function) {
  for (const std::size_t count : accepted) {
    if (args.size() == count) return;
  }
  throw WaveformGeneratorException(
      ErrorMessages::format(ErrorMessageT::waveformArgCount, function, *accepted.begin(), args.size()));
}

// "3 (phase offset)": how the messages name an argument.
inline ArgumentName describe(std::size_t position, const char* role) { return {position, role}; }

// The length reader lets a negative count through; as an unsigned count it would ask for
// about 4e9 samples, so it is refused as a count.
inline int readCount(WaveformGenerator& g, const Value& value, const char* function) {
  return g.readLength(value, "1 (length)", 1, function);
}

}  // namespace kavr::waveform_support
