#include "raster/fsGR32_Polygons_avx2.h"

#include "raster/fsCpuClones.h"
#include "raster/fsGR32_Polygons.h"

#if defined(__x86_64__)
#include <emmintrin.h>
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

void CoverageRunningSum(int32_t *Cells, size_t N, int32_t Full) {
  int32_t sum = 0;
  for (size_t i = 0; i < N; ++i) {
    sum += Cells[i];
    Cells[i] = std::clamp(sum, 0, Full);
  }
}

#endif
