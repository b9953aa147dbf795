#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The hot loops of the polygon fill, kept apart from its logic in
// fsGR32_Polygons_avx2.cpp (with CoverageRunningSum): AVX2 clones chosen
// when the program loads, x86-64 vector code, plain loops elsewhere.
// Internal to the polygon unit: callers include "raster/fsGR32_Polygons.h".
namespace fsPolygonKernels {

// (F * W + B * (256 - W) + 128) >> 8 per lane into D (B); every sum fits
// 16 bits.
void BlendLanes(uint8_t *D, const uint16_t *F, const uint16_t *W, size_t Lanes);

// The same rule for Pixels pixels of one colour C ($AARRGGBB, each channel
// a lane) and one weight W (1..256) in every lane.
void BlendConstant(uint8_t *D, uint32_t C, uint16_t W, size_t Pixels);

// The first index from I on (at most N) whose cell is not zero; inline, as
// the fill calls it once per change of coverage.
inline size_t SkipZeros(const int32_t *Cells, size_t I, size_t N) {
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  while (I + 8 <= N) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cells + I));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cells + I + 4));
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), zero));
    if (m != 0xFFFF) // past the zero cells that open this block
      return I + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(~m))) / 4;
    I += 8;
  }
#endif
  while (I < N && Cells[I] == 0)
    ++I;
  return I;
}

// The alpha of a coverage count under the subsampling's scale K (count to
// alpha * 256), and the blend weight of that alpha under master alpha
// Master: the fill's two rules, which every form of it follows.
inline uint32_t CoverageAlpha(int32_t Coverage, int32_t K) {
  return (static_cast<uint32_t>(Coverage * K) & 0xFF00) >> 8;
}
inline uint16_t CoverageWeight(uint32_t Alpha, uint32_t Master) {
  return static_cast<uint16_t>(((Alpha + 1) * Master) >> 8);
}

// A row's lanes from its changes of coverage, cells [0, N): the running
// sum of Changes limited to 0..Full, its CoverageAlpha in the fourth of
// each cell's four F lanes (the first three are Colour's lanes, blue
// first), and its CoverageWeight in all four W lanes; Sum: the sum before
// the first cell. The plain form.
inline void CoverageLanesPlain(const int32_t *Changes, size_t N, int32_t Full, int32_t K,
                               uint32_t Master, uint64_t Colour, uint16_t *F, uint16_t *W,
                               int32_t Sum = 0) {
  int32_t sum = Sum;
  for (size_t i = 0; i < N; ++i) {
    sum += Changes[i];
    const int32_t v = sum < 0 ? 0 : (sum > Full ? Full : sum);
    const uint32_t alpha = CoverageAlpha(v, K);
    const uint64_t f = Colour | static_cast<uint64_t>(alpha) << 48;
    const uint64_t w = CoverageWeight(alpha, Master) * 0x0001000100010001u;
    std::memcpy(F + i * 4, &f, sizeof f);
    std::memcpy(W + i * 4, &w, sizeof w);
  }
}

// The same with AVX2 when allowed: eight cells at a time, the running sum
// taken across the register in three steps.
void CoverageLanes(const int32_t *Changes, size_t N, int32_t Full, int32_t K, uint32_t Master,
                   uint64_t Colour, uint16_t *F, uint16_t *W);

// Whether the fill may blend runs of unchanged coverage as one colour;
// tests turn it off to compare with the cell-by-cell path.
inline bool RunsAllowed = true;

} // namespace fsPolygonKernels
