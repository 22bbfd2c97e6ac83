// Packing of whole waveforms into device sample words.
#include "assembler/RawWave.hpp"
#include "assembler/SamplePacking.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KAVR_PACK_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ir/Signal.hpp"
#include "ir/WaveUtil.hpp"

namespace kavr {

namespace packing {

namespace {

#if defined(__SSE2__)
// Two samples as util::wave's scaleSample makes them, step by step in the same double
// operations, so every code is the same: NaN to 0, limited to [-1, 1], truncated, the half
// steps rounded away from zero. The codes land in the two low lanes.
__m128i scaleTwo(__m128d x, __m128d scale) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d ordered = _mm_cmpord_pd(x, x);
  x = _mm_and_pd(_mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-1.0)), one), ordered);
  const __m128d y = _mm_mul_pd(x, scale);
  const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(y));
  const __m128d fraction = _mm_sub_pd(y, whole);
  const __m128d up = _mm_and_pd(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5)), one);
  const __m128d down = _mm_and_pd(_mm_cmple_pd(fraction, _mm_set1_pd(-0.5)), one);
  return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(whole, up), down));
}

}  // namespace

// Every word fits 16 signed bits, so the saturating pack keeps the low 16 bits.
std::size_t packFours(std::uint16_t* words, const double* samples, const std::uint8_t* markers, std::size_t n,
                      const Layout& layout) {
  const __m128d scale = _mm_set1_pd(layout.scale);
  const __m128i shift = _mm_cvtsi32_si128(layout.shift);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(layout.markerMask));
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i low = scaleTwo(_mm_loadu_pd(samples + i), scale);
    const __m128i high = scaleTwo(_mm_loadu_pd(samples + i + 2), scale);
    __m128i codes = _mm_sll_epi32(_mm_unpacklo_epi64(low, high), shift);
    std::int32_t four = 0;
    std::memcpy(&four, markers + i, sizeof four);
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    codes = _mm_add_epi32(codes, _mm_and_si128(bytes, mask));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(words + i), _mm_packs_epi32(codes, codes));
  }
  return i;
}
#else
}  // namespace
std::size_t packFours(std::uint16_t*, const double*, const std::uint8_t*, std::size_t, const Layout&) { return 0; }
#endif

#if defined(KAVR_PACK_AVX2)
// Without fused multiply-add, so the product is rounded on its own as in the scalar code. The
// half steps: the fraction is exact, so truncating twice the fraction gives -1, 0 or 1.
__attribute__((target("avx2"))) inline __m128i scaleFour(const double* samples, __m256d scale) {
  __m256d x = _mm256_loadu_pd(samples);
  const __m256d ordered = _mm256_cmp_pd(x, x, _CMP_ORD_Q);
  x = _mm256_and_pd(_mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-1.0)), _mm256_set1_pd(1.0)), ordered);
  const __m256d y = _mm256_mul_pd(x, scale);
  const __m128i whole = _mm256_cvttpd_epi32(y);
  const __m256d fraction = _mm256_sub_pd(y, _mm256_cvtepi32_pd(whole));
  return _mm_add_epi32(whole, _mm256_cvttpd_epi32(_mm256_add_pd(fraction, fraction)));
}

// Eight words a step, shifted, marked and stored together; then four. Unrolled, so that steps
// share the loop's count and branch.
__attribute__((target("avx2"))) std::size_t packFoursWide(std::uint16_t* words, const double* samples,
                                                          const std::uint8_t* markers, std::size_t n,
                                                          const Layout& layout) {
  const __m256d scale = _mm256_set1_pd(layout.scale);
  const __m128i shift = _mm_cvtsi32_si128(layout.shift);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(layout.markerMask));
  const __m256i masks = _mm256_set1_epi32(static_cast<int>(layout.markerMask));
  std::size_t i = 0;
#pragma GCC unroll 4
  for (; i + 8 <= n; i += 8) {
    __m256i codes = _mm256_inserti128_si256(_mm256_castsi128_si256(scaleFour(samples + i, scale)),
                                            scaleFour(samples + i + 4, scale), 1);
    codes = _mm256_sll_epi32(codes, shift);
    std::int64_t eight = 0;
    std::memcpy(&eight, markers + i, sizeof eight);
    codes = _mm256_add_epi32(codes, _mm256_and_si256(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight)), masks));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i),
                     _mm_packs_epi32(_mm256_castsi256_si128(codes), _mm256_extracti128_si256(codes, 1)));
  }
  for (; i + 4 <= n; i += 4) {
    __m128i codes = _mm_sll_epi32(scaleFour(samples + i, scale), shift);
    std::int32_t four = 0;
    std::memcpy(&four, markers + i, sizeof four);
    codes = _mm_add_epi32(codes, _mm_and_si128(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)), mask));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(words + i), _mm_packs_epi32(codes, codes));
  }
  return i;
}

bool wideRegisters() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#else
std::size_t packFoursWide(std::uint16_t*, const double*, const std::uint8_t*, std::size_t, const Layout&) {
  return 0;
}
bool wideRegisters() { return false; }
#endif

}  // namespace packing

namespace {

using packing::Layout;

std::size_t packMarked(std::uint16_t* words, const double* samples, const std::uint8_t* markers, std::size_t n,
                       const Layout& layout) {
  if (packing::wideRegisters()) return packing::packFoursWide(words, samples, markers, n, layout);
  return packing::packFours(words, samples, markers, n, layout);
}

// The marker format is chosen once per waveform, not per sample; a marker byte missing for a
// sample counts as no marker. `pack` is the conversion `layout` describes; it packs what the
// four-sample packer leaves.
template <typename Pack>
void packAll(std::uint16_t* words, const std::vector<double>& samples, const std::vector<std::uint8_t>& markers,
             const Layout& layout, Pack pack) {
  const std::size_t n = samples.size();
  const std::size_t marked = std::min(n, markers.size());
  std::size_t i = packMarked(words, samples.data(), markers.data(), marked, layout);
  for (; i < marked; ++i) words[i] = static_cast<std::uint16_t>(pack(samples[i], markers[i]));
  for (; i < n; ++i) words[i] = static_cast<std::uint16_t>(pack(samples[i], 0u));
}

}  // namespace

RawWaveDravona::RawWaveDravona(const std::vector<double>& samples, const std::vector<std::uint8_t>& markers)
    : RawWaveWords(samples.size()) {
  packAll(words_.get(), samples, markers, packing::k14Bit,
          [](double x, unsigned int m) { return util::wave::double2awg(x, m); });
}

RawWavePontra16::RawWavePontra16(const std::vector<double>& samples,
                                 const std::vector<std::uint8_t>& markers,
                                 std::span<const std::uint8_t> markerBitsPerChannel)
    : RawWaveWords(samples.size()) {
  unsigned int bits = 0;
  for (std::uint8_t b : markerBitsPerChannel) bits |= b & 3u;
  if (bits == 0)
    packAll(words_.get(), samples, markers, packing::k16Bit,
            [](double x, unsigned int) { return util::wave::double2awg16(x); });
  else if (bits == 1)
    packAll(words_.get(), samples, markers, packing::k15Bit,
            [](double x, unsigned int m) { return util::wave::double2awg1m(x, m); });
  else
    packAll(words_.get(), samples, markers, packing::k14Bit,
            [](double x, unsigned int m) { return util::wave::double2awg(x, m); });
}

const char* RawWavePlaceHolder::ptr() const {
  if (zeros_.size() != bytes_) zeros_.assign(bytes_, 0);
  return zeros_.data();
}

}  // namespace kavr

namespace kavr {

std::unique_ptr<RawWave> Signal::getRawData(SampleFormat format) const {
  if (reserveOnly) {
    return std::make_unique<RawWavePlaceHolder>(static_cast<std::size_t>(channels) * length * 2);
  }
  if (format == SampleFormat::Adaptive16) {
    return std::make_unique<RawWavePontra16>(samples(), markers(), markerBits);
  }
  return std::make_unique<RawWaveDravona>(samples(), markers());
}

}  // namespace kavr
