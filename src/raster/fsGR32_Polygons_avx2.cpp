#include "raster/fsGR32_Polygons_avx2.h"

#include "raster/fsCpuClones.h"
#include "raster/fsGR32_Merge_avx2.h"
#include "raster/fsGR32_Polygons.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace {

// The clone stays private to this file behind a plain entry point: clang
// dispatches a clone declared in another file wrongly.
FS_AVX2_CLONES void BlendLanesLoop(uint8_t *D, const uint16_t *F, const uint16_t *W, size_t Lanes) {
  for (size_t l = 0; l < Lanes; ++l)
    D[l] = static_cast<uint8_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(F[l] * W[l]) +
                              static_cast<uint16_t>(D[l] * static_cast<uint16_t>(256 - W[l])) +
                              128) >>
        8);
}

// Thirty-two lanes (eight pixels) at a time with the four colour lanes
// repeated, so that the inner loop vectorises into whole registers. A page
// far larger than the caches waits on memory here: the pixels a kilobyte
// ahead are asked for on the way, sooner than the processor's own
// prefetching would.
FS_AVX2_CLONES void BlendConstantLoop(uint8_t *D, const uint16_t *FW, uint16_t IW, size_t Lanes) {
  size_t l = 0;
  for (; l + 32 <= Lanes; l += 32) {
    if ((l & 32) == 0)
      __builtin_prefetch(D + l + 1024, 1);
    for (size_t k = 0; k < 32; ++k)
      D[l + k] = static_cast<uint8_t>(
          static_cast<uint16_t>(FW[k] + static_cast<uint16_t>(D[l + k] * IW)) >> 8);
  }
  for (size_t k = 0; l < Lanes; ++l, ++k)
    D[l] =
        static_cast<uint8_t>(static_cast<uint16_t>(FW[k] + static_cast<uint16_t>(D[l] * IW)) >> 8);
}

} // namespace

void fsPolygonKernels::BlendLanes(uint8_t *D, const uint16_t *F, const uint16_t *W, size_t Lanes) {
  BlendLanesLoop(D, F, W, Lanes);
}

void fsPolygonKernels::BlendConstant(uint8_t *D, uint32_t C, uint16_t W, size_t Pixels) {
  // F * W + 128 per lane, in the byte order of a pixel in memory.
  uint16_t fw[32];
  for (size_t k = 0; k < 32; ++k)
    fw[k] = static_cast<uint16_t>(((C >> (8 * (k % 4))) & 255) * W + 128);
  BlendConstantLoop(D, fw, static_cast<uint16_t>(256 - W), Pixels * 4);
}

#if defined(__x86_64__)

namespace {

__attribute__((target("avx2"))) void CoverageLanesAvx2(const int32_t *Changes, size_t N,
                                                       int32_t Full, int32_t K, uint32_t Master,
                                                       uint64_t Colour, uint16_t *F, uint16_t *W) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi32(Full);
  const __m256i k = _mm256_set1_epi32(K);
  const __m256i master = _mm256_set1_epi32(static_cast<int32_t>(Master));
  const __m256i high = _mm256_set1_epi32(0xFF00);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i colour = _mm256_set1_epi64x(static_cast<int64_t>(Colour));
  const __m256i spread = _mm256_set1_epi64x(0x10001);
  const __m256i last = _mm256_set1_epi32(7);
  __m256i carry = zero; // the sum so far, in every lane
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Changes + i));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    // The low half's total into the high half.
    const __m256i low = _mm256_shuffle_epi32(x, 0xFF);
    x = _mm256_add_epi32(_mm256_add_epi32(x, _mm256_permute2x128_si256(low, low, 0x08)), carry);
    carry = _mm256_permutevar8x32_epi32(x, last);
    const __m256i v = _mm256_min_epi32(_mm256_max_epi32(x, zero), full);
    const __m256i alpha = _mm256_srli_epi32(_mm256_and_si256(_mm256_mullo_epi32(v, k), high), 8);
    const __m256i w =
        _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(alpha, one), master), 8);
    for (int h = 0; h < 2; ++h) {
      const __m128i a4 = h ? _mm256_extracti128_si256(alpha, 1) : _mm256_castsi256_si128(alpha);
      const __m128i w4 = h ? _mm256_extracti128_si256(w, 1) : _mm256_castsi256_si128(w);
      const __m256i f = _mm256_or_si256(colour, _mm256_slli_epi64(_mm256_cvtepu32_epi64(a4), 48));
      const __m256i t = _mm256_mul_epu32(_mm256_cvtepu32_epi64(w4), spread);
      const size_t l = (i + 4 * static_cast<size_t>(h)) * 4;
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(F + l), f);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(W + l),
                          _mm256_or_si256(t, _mm256_slli_epi64(t, 32)));
    }
  }
  fsPolygonKernels::CoverageLanesPlain(Changes + i, N - i, Full, K, Master, Colour, F + i * 4,
                                       W + i * 4, _mm256_cvtsi256_si32(carry));
}

} // namespace

void fsPolygonKernels::CoverageLanes(const int32_t *Changes, size_t N, int32_t Full, int32_t K,
                                     uint32_t Master, uint64_t Colour, uint16_t *F, uint16_t *W) {
  if (fsMergeKernels::Avx2Allowed && __builtin_cpu_supports("avx2"))
    return CoverageLanesAvx2(Changes, N, Full, K, Master, Colour, F, W);
  CoverageLanesPlain(Changes, N, Full, K, Master, Colour, F, W);
}

void CoverageRunningSum(int32_t *Cells, size_t N, int32_t Full) {
  // Inside a large shape most cells change nothing: eight at a time.
  const __m128i zero = _mm_setzero_si128();
  int32_t sum = 0;
  size_t i = 0;
  while (i < N) {
    if (i + 8 <= N) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cells + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cells + i + 4));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), zero)) == 0xFFFF) {
        const __m128i v = _mm_set1_epi32(std::clamp(sum, 0, Full));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Cells + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Cells + i + 4), v);
        i += 8;
        continue;
      }
    }
    sum += Cells[i];
    Cells[i] = std::clamp(sum, 0, Full);
    ++i;
  }
}

#else

void fsPolygonKernels::CoverageLanes(const int32_t *Changes, size_t N, int32_t Full, int32_t K,
                                     uint32_t Master, uint64_t Colour, uint16_t *F, uint16_t *W) {
  CoverageLanesPlain(Changes, N, Full, K, Master, Colour, F, W);
}

void CoverageRunningSum(int32_t *Cells, size_t N, int32_t Full) {
  int32_t sum = 0;
  for (size_t i = 0; i < N; ++i) {
    sum += Cells[i];
    Cells[i] = std::clamp(sum, 0, Full);
  }
}

#endif
