#include "raster/fsGR32_Transforms_avx2.h"

#include "raster/fsCpuClones.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

// Each clone stays private to this file behind a plain entry point: clang
// dispatches a clone declared in another file wrongly.

namespace fsStretchKernels {

namespace {

FS_AVX2_CLONES void ColumnSums16Loop(uint16_t *S, const uint8_t *Row, size_t Lanes, bool First) {
  if (First) {
    for (size_t l = 0; l < Lanes; ++l)
      S[l] = Row[l];
  } else {
    for (size_t l = 0; l < Lanes; ++l)
      S[l] = static_cast<uint16_t>(S[l] + Row[l]);
  }
}

using TLanes = int32_t __attribute__((vector_size(16)));

// Two taps at a time, so that the products pair up.
FS_AVX2_CLONES void VerticalPassLoop(int32_t *V, size_t Lanes, const uint8_t *const *Rows,
                                     const int32_t *W, int32_t Taps) {
  std::fill(V, V + Lanes, 0);
  int32_t k = 0;
  for (; k + 1 < Taps; k += 2) {
    const uint8_t *a = Rows[k];
    const uint8_t *b = Rows[k + 1];
    const int32_t wa = W[k], wb = W[k + 1];
    for (size_t l = 0; l < Lanes; ++l)
      V[l] += wa * a[l] + wb * b[l];
  }
  if (k < Taps) {
    const uint8_t *a = Rows[k];
    const int32_t wa = W[k];
    for (size_t l = 0; l < Lanes; ++l)
      V[l] += wa * a[l];
  }
}

// Every filter is limited, not just those with negative lobes: a weight
// corrected below zero must not wrap a channel round.
FS_AVX2_CLONES void HorizontalPassLoop(TColor32 *Out, int32_t Count, const int32_t *V,
                                       const int32_t *Start, const int32_t *Offset,
                                       const int32_t *W) {
  constexpr int32_t top = 255 * 65536;
  for (int32_t x = 0; x < Count; ++x) {
    TLanes acc = {0, 0, 0, 0};
    for (int32_t k = Start[x]; k < Start[x + 1]; ++k) {
      TLanes v;
      std::memcpy(&v, V + Offset[k], sizeof v);
      acc += W[k] * v;
    }
    TColor32 c = 0;
    for (int l = 0; l < 4; ++l)
      c |= static_cast<TColor32>(std::clamp(acc[l], 0, top) >> 16) << (8 * l);
    Out[x] = c;
  }
}

using TWords = uint16_t __attribute__((vector_size(32)));
using TBytes16 = uint8_t __attribute__((vector_size(16)));

// Lanes are loaded through memcpy (an unaligned load): clang drops a reduced
// alignment given to a vector alias and then loads as if aligned, which
// faults on these row caches.

FS_AVX2_CLONES void VerticalWindowsLoop(uint8_t *Out, size_t Lanes, const uint16_t *const *Rows,
                                        const uint16_t *W, int32_t Taps, int Shift) {
  constexpr size_t step = sizeof(TWords) / sizeof(uint16_t);
  size_t l0 = 0;
  if (Shift >= 0) {
    for (; l0 + step <= Lanes; l0 += step) {
      TWords r;
      std::memcpy(&r, Rows[0] + l0, sizeof r);
      TWords a = W[0] * r;
      for (int32_t t = 1; t < Taps; ++t) {
        std::memcpy(&r, Rows[t] + l0, sizeof r);
        a += W[t] * r;
      }
      const TBytes16 b = __builtin_convertvector(a >> Shift, TBytes16);
      std::memcpy(Out + l0, &b, sizeof b);
    }
    for (; l0 < Lanes; ++l0) {
      uint16_t a = 0;
      for (int32_t t = 0; t < Taps; ++t)
        a = static_cast<uint16_t>(a + W[t] * Rows[t][l0]);
      Out[l0] = static_cast<uint8_t>(a >> Shift);
    }
  } else {
    for (; l0 + step <= Lanes; l0 += step) {
      TWords a = {}, b = {};
      for (int32_t t = 0; t < Taps; ++t) {
        TWords r;
        std::memcpy(&r, Rows[t] + l0, sizeof r);
        a += W[t] * (r >> 8);
        b += W[t] * (r & 255);
      }
      const TBytes16 c = __builtin_convertvector((a + (b >> 8)) >> 8, TBytes16);
      std::memcpy(Out + l0, &c, sizeof c);
    }
    for (; l0 < Lanes; ++l0) {
      uint16_t a = 0, b = 0;
      for (int32_t t = 0; t < Taps; ++t) {
        a = static_cast<uint16_t>(a + W[t] * (Rows[t][l0] >> 8));
        b = static_cast<uint16_t>(b + W[t] * (Rows[t][l0] & 255));
      }
      Out[l0] = static_cast<uint8_t>((a + (b >> 8)) >> 8);
    }
  }
}

#if defined(__x86_64__)

void HorizontalWindows(uint16_t *Out, const uint8_t *Row, const int32_t *Start, int32_t Count,
                       const TTapPair *Wx, int32_t Pairs) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t x = 0; x < Count; ++x) {
    const uint8_t *p = Row + static_cast<size_t>(Start[x]) * 4;
    const TTapPair *w = Wx + static_cast<size_t>(x) * Pairs;
    __m128i acc = _mm_mullo_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), zero),
        _mm_load_si128(reinterpret_cast<const __m128i *>(w[0].W)));
    for (int32_t t = 1; t < Pairs; ++t)
      acc = _mm_add_epi16(
          acc,
          _mm_mullo_epi16(_mm_unpacklo_epi8(
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * t)), zero),
                          _mm_load_si128(reinterpret_cast<const __m128i *>(w[t].W))));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Out + static_cast<size_t>(x) * 4), acc);
  }
}

// The same with small weights: w(2k) + w(2k+1) <= 128 and each below 128,
// so that byte pairs multiply and add in one step without saturating. W
// holds, for every two destination pixels and every four taps, each pixel's
// weights as byte pairs (w0, w1) four times, then (w2, w3) four times.
template <int32_t FixedGroups>
__attribute__((target("avx2"))) void
HorizontalBytePairsOf(uint16_t *Out, const uint8_t *Row, const uint8_t *Next, const int32_t *Start,
                      int32_t Count, const int8_t *W, int32_t AnyGroups) {
  const int32_t Groups = FixedGroups ? FixedGroups : AnyGroups;
  // Pixels a, b, c, d to (a0 b0 a1 b1 a2 b2 a3 b3 c0 d0 ...): one lane's
  // pair of channels next to each other.
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4,
                                         1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  int32_t x = 0;
  for (; x + 1 < Count; x += 2) {
    const uint8_t *p = Row + static_cast<size_t>(Start[x]) * 4;
    const uint8_t *q = Row + static_cast<size_t>(Start[x + 1]) * 4;
    // The row after this one is read next: the prefetcher alone leaves
    // every row start waiting on memory.
    _mm_prefetch(reinterpret_cast<const char *>(Next + (q - Row)), _MM_HINT_T0);
    const int8_t *w = W + static_cast<size_t>(x / 2) * Groups * 32;
    __m256i acc = _mm256_setzero_si256();
    for (int32_t g = 0; g < Groups; ++g) {
      __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * g))),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * g)), 1);
      v = _mm256_shuffle_epi8(v, order);
      acc = _mm256_add_epi16(
          acc, _mm256_maddubs_epi16(
                   v, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + 32 * g))));
    }
    acc = _mm256_add_epi16(acc, _mm256_srli_si256(acc, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + static_cast<size_t>(x) * 4),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(acc, 0x08)));
  }
  if (x < Count) {
    const uint8_t *p = Row + static_cast<size_t>(Start[x]) * 4;
    const int8_t *w = W + static_cast<size_t>(x / 2) * Groups * 32;
    __m128i acc = _mm_setzero_si128();
    for (int32_t g = 0; g < Groups; ++g) {
      const __m128i v =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * g)),
                           _mm256_castsi256_si128(order));
      acc = _mm_add_epi16(
          acc,
          _mm_maddubs_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 32 * g))));
    }
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Out + static_cast<size_t>(x) * 4), acc);
  }
}

// Four taps, the common case, unrolled.
__attribute__((target("avx2"))) void HorizontalBytePairs(uint16_t *Out, const uint8_t *Row,
                                                         const uint8_t *Next, const int32_t *Start,
                                                         int32_t Count, const int8_t *W,
                                                         int32_t Groups) {
  if (Groups == 1)
    HorizontalBytePairsOf<1>(Out, Row, Next, Start, Count, W, 1);
  else
    HorizontalBytePairsOf<0>(Out, Row, Next, Start, Count, W, Groups);
}

// The weights for HorizontalBytePairs, or nothing when they are too large.
std::vector<int8_t> BytePairWeights(const TWindows &T) {
  if (T.Taps % 4 != 0)
    return {};
  for (size_t k = 0; k < T.W.size(); k += 2)
    if (T.W[k] > 127 || T.W[k + 1] > 127 || T.W[k] + T.W[k + 1] > 128)
      return {};
  const size_t count = T.Start.size();
  const int32_t groups = T.Taps / 4;
  std::vector<int8_t> out((count + 1) / 2 * static_cast<size_t>(groups) * 32, 0);
  for (size_t x = 0; x < count; ++x)
    for (int32_t g = 0; g < groups; ++g) {
      int8_t *o = out.data() + ((x / 2) * groups + g) * 32 + (x % 2) * 16;
      const uint16_t *w = T.W.data() + x * T.Taps + 4 * g;
      for (int i = 0; i < 4; ++i) {
        o[2 * i] = static_cast<int8_t>(w[0]);
        o[2 * i + 1] = static_cast<int8_t>(w[1]);
        o[8 + 2 * i] = static_cast<int8_t>(w[2]);
        o[8 + 2 * i + 1] = static_cast<int8_t>(w[3]);
      }
    }
  return out;
}
#else

void HorizontalWindows(uint16_t *Out, const uint8_t *Row, const int32_t *Start, int32_t Count,
                       const TTapPair *Wx, int32_t Pairs) {
  for (int32_t x = 0; x < Count; ++x) {
    const uint8_t *p = Row + static_cast<size_t>(Start[x]) * 4;
    const TTapPair *w = Wx + static_cast<size_t>(x) * Pairs;
    for (int l = 0; l < 4; ++l) {
      uint16_t acc = 0;
      for (int32_t t = 0; t < Pairs; ++t)
        acc = static_cast<uint16_t>(acc + p[8 * t + l] * w[t].W[l] +
                                    p[8 * t + 4 + l] * w[t].W[4 + l]);
      Out[static_cast<size_t>(x) * 4 + l] = acc;
    }
  }
}

#endif

#if defined(__x86_64__)

// Entry w: the left pixel's weight w in four lanes, then the right one's
// 256 - w in four.
struct TMixWeights {
  __m128i W[257];
  TMixWeights() {
    for (int w = 0; w <= 256; ++w) {
      const int16_t a = static_cast<int16_t>(w), b = static_cast<int16_t>(256 - w);
      W[w] = _mm_set_epi16(b, b, b, b, a, a, a, a);
    }
  }
};

const TMixWeights &MixWeights() {
  static const TMixWeights table;
  return table;
}

// Two taps: each one's mixed pixel in the low four words of its half.
__attribute__((target("avx2"))) inline __m256i MixPair(const uint8_t *Src, const TLinearTap &A,
                                                       const TLinearTap &B, const __m128i *W) {
  int64_t a, b;
  std::memcpy(&a, Src + static_cast<size_t>(A.P) * 4, 8);
  std::memcpy(&b, Src + static_cast<size_t>(B.P) * 4, 8);
  const __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(W[A.W]), W[B.W], 1);
  const __m256i m = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_set_epi64x(b, a)), w);
  return _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_srli_si256(m, 8)), 8);
}

__attribute__((target("avx2"))) void MixColumnsAvx2(uint16_t *Out, const uint8_t *Src,
                                                    const TLinearTap *Taps, int32_t Count) {
  const __m128i *w = MixWeights().W;
  int32_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    const __m256i r0 = MixPair(Src, Taps[i], Taps[i + 1], w);
    const __m256i r1 = MixPair(Src, Taps[i + 2], Taps[i + 3], w);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + static_cast<size_t>(i) * 4),
                        _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(r0, r1), 0xD8));
  }
  MixColumnsPlain(Out + static_cast<size_t>(i) * 4, Src, Taps + i, Count - i);
}

__attribute__((target("avx2"))) inline __m256i MixLanes(const uint16_t *U, const uint16_t *D,
                                                        __m256i Wa, __m256i Wb) {
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(U));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(D));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, Wa), _mm256_mullo_epi16(d, Wb)),
                           8);
}

__attribute__((target("avx2"))) void MixRowsAvx2(uint8_t *Out, const uint16_t *Upper,
                                                 const uint16_t *Lower, size_t Lanes, uint32_t W) {
  const __m256i wa = _mm256_set1_epi16(static_cast<int16_t>(W));
  const __m256i wb = _mm256_set1_epi16(static_cast<int16_t>(256 - W));
  size_t l = 0;
  for (; l + 32 <= Lanes; l += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + l),
                        _mm256_permute4x64_epi64(
                            _mm256_packus_epi16(MixLanes(Upper + l, Lower + l, wa, wb),
                                                MixLanes(Upper + l + 16, Lower + l + 16, wa, wb)),
                            0xD8));
  MixRowsPlain(Out + l, Upper + l, Lower + l, Lanes - l, W);
}

// Rows A, B, C and D of a four-tap window times their weights' byte pairs
// W01 and W23: the 16-bit sums of columns 0, 1 | 4, 5 in Lo and 2, 3 | 6, 7
// in Hi, as each 128-bit half unpacks on its own.
__attribute__((target("avx2"))) inline void FourRowSums(__m256i A, __m256i B, __m256i C, __m256i D,
                                                        __m256i W01, __m256i W23, __m256i &Lo,
                                                        __m256i &Hi) {
  Lo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(A, B), W01),
                        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(C, D), W23));
  Hi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(A, B), W01),
                        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(C, D), W23));
}

// The same for thirty-two bytes of each of the four Rows from byte Offset.
__attribute__((target("avx2"))) inline void FourRowSums(const uint8_t *const *Rows, size_t Offset,
                                                        __m256i W01, __m256i W23, __m256i &Lo,
                                                        __m256i &Hi) {
  __m256i v[4];
  for (int t = 0; t < 4; ++t)
    v[t] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Rows[t] + Offset));
  FourRowSums(v[0], v[1], v[2], v[3], W01, W23, Lo, Hi);
}

// Byte pairs of two rows times the pair of their weights, 32 lanes at a
// time: unpacking interleaves pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, put back
// in order on the store.
__attribute__((target("avx2"))) void RowSums16Avx2(uint16_t *V, size_t Lanes,
                                                   const uint8_t *const *Rows, const uint16_t *W,
                                                   int32_t Taps, const uint8_t *const *Ahead,
                                                   int32_t AheadCount) {
  size_t l = 0;
  if (Taps == 4) {
    // The usual window of four rows, its weights kept in registers.
    const __m256i w01 = _mm256_set1_epi16(static_cast<int16_t>(W[0] | W[1] << 8));
    const __m256i w23 = _mm256_set1_epi16(static_cast<int16_t>(W[2] | W[3] << 8));
    for (; l + 32 <= Lanes; l += 32) {
      if ((l & 63) == 0)
        for (int32_t k = 0; k < AheadCount; ++k)
          _mm_prefetch(reinterpret_cast<const char *>(Ahead[k] + l), _MM_HINT_T1);
      __m256i lo, hi;
      FourRowSums(Rows, l, w01, w23, lo, hi);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(V + l),
                          _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(V + l + 16),
                          _mm256_permute2x128_si256(lo, hi, 0x31));
    }
  }
  for (; l + 32 <= Lanes; l += 32) {
    // The rows the next call reads are fetched a row ahead: the prefetcher
    // alone leaves each new row's pages waiting on memory.
    if ((l & 63) == 0)
      for (int32_t k = 0; k < AheadCount; ++k)
        _mm_prefetch(reinterpret_cast<const char *>(Ahead[k] + l), _MM_HINT_T1);
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    for (int32_t t = 0; t < Taps; t += 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Rows[t] + l));
      const bool pair = t + 1 < Taps;
      const __m256i b = pair
                            ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Rows[t + 1] + l))
                            : _mm256_setzero_si256();
      const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(W[t] | (pair ? W[t + 1] << 8 : 0)));
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(V + l),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(V + l + 16),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  for (; l < Lanes; ++l) {
    uint16_t a = 0;
    for (int32_t t = 0; t < Taps; ++t)
      a = static_cast<uint16_t>(a + W[t] * Rows[t][l]);
    V[l] = a;
  }
}

// Pixel X's window of four times its weights, each spread over four lanes.
__attribute__((target("avx2"))) inline __m256i WindowProduct(const uint16_t *V, int32_t C0,
                                                             const int32_t *Start,
                                                             const uint16_t *Weights, int32_t X,
                                                             __m256i Spread) {
  int64_t w;
  std::memcpy(&w, Weights + static_cast<size_t>(X) * 4, 8);
  const __m256i v = _mm256_loadu_si256(
      reinterpret_cast<const __m256i *>(V + static_cast<size_t>(Start[X] - C0) * 4));
  return _mm256_mullo_epi16(v, _mm256_shuffle_epi8(_mm256_set1_epi64x(w), Spread));
}

// Four pixels' windows: each window's four pixels times its weights, the
// four products of each added across by unpacking, then the halves.
__attribute__((target("avx2"))) void ColumnSums4Avx2(TColor32 *Out, const uint16_t *V, int32_t C0,
                                                     const TWindows &Cols, int Shift) {
  const int32_t count = static_cast<int32_t>(Cols.Start.size());
  const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4,
                                          5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
  const __m128i shift = _mm_cvtsi32_si128(Shift);
  const int32_t *start = Cols.Start.data();
  const uint16_t *weights = Cols.W.data();
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m256i r0 = WindowProduct(V, C0, start, weights, x, spread);
    const __m256i r1 = WindowProduct(V, C0, start, weights, x + 1, spread);
    const __m256i r2 = WindowProduct(V, C0, start, weights, x + 2, spread);
    const __m256i r3 = WindowProduct(V, C0, start, weights, x + 3, spread);
    const __m256i t01 =
        _mm256_add_epi16(_mm256_unpacklo_epi64(r0, r1), _mm256_unpackhi_epi64(r0, r1));
    const __m256i t23 =
        _mm256_add_epi16(_mm256_unpacklo_epi64(r2, r3), _mm256_unpackhi_epi64(r2, r3));
    const __m256i s = _mm256_srl_epi16(_mm256_add_epi16(_mm256_permute2x128_si256(t01, t23, 0x20),
                                                        _mm256_permute2x128_si256(t01, t23, 0x31)),
                                       shift);
    const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(s, s), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + x), _mm256_castsi256_si128(b));
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(Out);
  for (; x < count; ++x) {
    const uint16_t *v = V + static_cast<size_t>(start[x] - C0) * 4;
    const uint16_t *w = weights + static_cast<size_t>(x) * 4;
    for (int l = 0; l < 4; ++l) {
      uint16_t a = 0;
      for (int t = 0; t < 4; ++t)
        a = static_cast<uint16_t>(a + w[t] * v[4 * t + l]);
      out[static_cast<size_t>(x) * 4 + l] = static_cast<uint8_t>(a >> Shift);
    }
  }
}

// The row sums of eight columns from Col on, split into the even and the
// odd columns, each four pixels of four 16-bit lanes in order: unpacking
// leaves columns 0, 1 | 4, 5 in the low products and 2, 3 | 6, 7 in the
// high ones.
__attribute__((target("avx2"))) inline void EvenOddSums(const uint8_t *const *Rows, size_t Col,
                                                        __m256i W01, __m256i W23, __m256i &E,
                                                        __m256i &O) {
  __m256i lo, hi;
  FourRowSums(Rows, Col * 4, W01, W23, lo, hi);
  E = _mm256_unpacklo_epi64(lo, hi);
  O = _mm256_unpackhi_epi64(lo, hi);
}

// Four pixels' windows from their even columns E, odd columns O, the odd
// columns before them (the last of Before) and the even ones after them
// (the first of After).
__attribute__((target("avx2"))) inline __m256i
HalvedPixels(__m256i Before, __m256i E, __m256i O, __m256i After, const __m256i *W, __m128i Shift) {
  const __m256i left = _mm256_alignr_epi8(O, _mm256_permute2x128_si256(Before, O, 0x21), 8);
  const __m256i right = _mm256_alignr_epi8(_mm256_permute2x128_si256(E, After, 0x21), E, 8);
  const __m256i s = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(left, W[0]), _mm256_mullo_epi16(E, W[1])),
      _mm256_add_epi16(_mm256_mullo_epi16(O, W[2]), _mm256_mullo_epi16(right, W[3])));
  return _mm256_srl_epi16(s, Shift);
}

// One pixel from the four columns at byte Offset, for the run's tail, with
// 128-bit loads of just its window: W01 and W23 hold the row weights' byte
// pairs, C01 and C23 the column weights spread over the lanes of two
// columns each.
__attribute__((target("avx2"))) inline TColor32 HalvedPixel(const uint8_t *const *Rows,
                                                            size_t Offset, __m256i W01, __m256i W23,
                                                            __m128i C01, __m128i C23,
                                                            __m128i Shift) {
  __m256i v[4];
  for (int t = 0; t < 4; ++t)
    v[t] = _mm256_zextsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(Rows[t] + Offset)));
  __m256i lo, hi;
  FourRowSums(v[0], v[1], v[2], v[3], W01, W23, lo, hi);
  const __m128i s = _mm_add_epi16(_mm_mullo_epi16(_mm256_castsi256_si128(lo), C01),
                                  _mm_mullo_epi16(_mm256_castsi256_si128(hi), C23));
  const __m128i p = _mm_srl_epi16(_mm_add_epi16(s, _mm_unpackhi_epi64(s, s)), Shift);
  return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

// Window x covers columns 2x .. 2x + 3: with even E[x] = column 2x + 1 and
// odd O[x] = column 2x + 2 it is O[x - 1], E[x], O[x], E[x + 1]. Eight
// pixels a round; the last block's sums carry into the next round.
__attribute__((target("avx2"))) void HalveRowAvx2(TColor32 *Out, int32_t Count,
                                                  const uint8_t *const *Rows, const uint16_t *RowW,
                                                  const uint16_t *ColW, int Shift,
                                                  const uint8_t *const *Ahead, int32_t AheadCount) {
  const uint8_t *const rows[4] = {Rows[0], Rows[1], Rows[2], Rows[3]};
  const __m256i w01 = _mm256_set1_epi16(static_cast<int16_t>(RowW[0] | RowW[1] << 8));
  const __m256i w23 = _mm256_set1_epi16(static_cast<int16_t>(RowW[2] | RowW[3] << 8));
  const __m128i shift = _mm_cvtsi32_si128(Shift);
  int32_t x = 0;
  if (Count >= 12) {
    const __m256i w[4] = {_mm256_set1_epi16(static_cast<int16_t>(ColW[0])),
                          _mm256_set1_epi16(static_cast<int16_t>(ColW[1])),
                          _mm256_set1_epi16(static_cast<int16_t>(ColW[2])),
                          _mm256_set1_epi16(static_cast<int16_t>(ColW[3]))};
    // Column 0 alone, for the first window's O[-1].
    __m256i first[4];
    for (int t = 0; t < 4; ++t) {
      int32_t v;
      std::memcpy(&v, rows[t], 4);
      first[t] = _mm256_zextsi128_si256(_mm_cvtsi32_si128(v));
    }
    __m256i sum0, unused;
    FourRowSums(first[0], first[1], first[2], first[3], w01, w23, sum0, unused);
    __m256i before = _mm256_broadcastq_epi64(_mm256_castsi256_si128(sum0));
    __m256i ea, oa, eb, ob, ec, oc;
    EvenOddSums(rows, 1, w01, w23, ea, oa);
    // The round reads up to column 2 x + 24, within the 2 Count + 2. The
    // rows ahead go to the second-level cache: fetched into the first,
    // they would push out the rows this round reads.
    for (; x + 12 <= Count; x += 8) {
      for (int32_t k = 0; k < AheadCount; ++k)
        _mm_prefetch(reinterpret_cast<const char *>(Ahead[k] + static_cast<size_t>(x) * 8),
                     _MM_HINT_T1);
      const size_t col = static_cast<size_t>(x) * 2;
      EvenOddSums(rows, col + 9, w01, w23, eb, ob);
      EvenOddSums(rows, col + 17, w01, w23, ec, oc);
      const __m256i pa = HalvedPixels(before, ea, oa, eb, w, shift);
      const __m256i pb = HalvedPixels(oa, eb, ob, ec, w, shift);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + x),
                          _mm256_permute4x64_epi64(_mm256_packus_epi16(pa, pb), 0xD8));
      before = ob;
      ea = ec;
      oa = oc;
    }
  }
  const __m128i c01 = _mm_setr_epi16(static_cast<int16_t>(ColW[0]), static_cast<int16_t>(ColW[0]),
                                     static_cast<int16_t>(ColW[0]), static_cast<int16_t>(ColW[0]),
                                     static_cast<int16_t>(ColW[1]), static_cast<int16_t>(ColW[1]),
                                     static_cast<int16_t>(ColW[1]), static_cast<int16_t>(ColW[1]));
  const __m128i c23 = _mm_setr_epi16(static_cast<int16_t>(ColW[2]), static_cast<int16_t>(ColW[2]),
                                     static_cast<int16_t>(ColW[2]), static_cast<int16_t>(ColW[2]),
                                     static_cast<int16_t>(ColW[3]), static_cast<int16_t>(ColW[3]),
                                     static_cast<int16_t>(ColW[3]), static_cast<int16_t>(ColW[3]));
  for (; x < Count; ++x)
    Out[x] = HalvedPixel(rows, static_cast<size_t>(x) * 8, w01, w23, c01, c23, shift);
}

#endif

} // namespace

bool Avx2Usable() {
#if defined(__x86_64__)
  return Avx2Allowed && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void MixColumns(uint16_t *Out, const uint8_t *Src, const TLinearTap *Taps, int32_t Count) {
#if defined(__x86_64__)
  if (Avx2Usable())
    return MixColumnsAvx2(Out, Src, Taps, Count);
#endif
  MixColumnsPlain(Out, Src, Taps, Count);
}

void MixRows(uint8_t *Out, const uint16_t *Upper, const uint16_t *Lower, size_t Lanes, uint32_t W) {
#if defined(__x86_64__)
  if (Avx2Usable())
    return MixRowsAvx2(Out, Upper, Lower, Lanes, W);
#endif
  MixRowsPlain(Out, Upper, Lower, Lanes, W);
}

bool RowWeightsPair(const uint16_t *W, int32_t Taps) {
  for (int32_t t = 0; t < Taps; t += 2) {
    const uint32_t a = W[t], b = t + 1 < Taps ? W[t + 1] : 0;
    if (a > 127 || b > 127 || a + b > 128)
      return false;
  }
  return true;
}

void RowSums16(uint16_t *V, size_t Lanes, const uint8_t *const *Rows, const uint16_t *W,
               int32_t Taps, [[maybe_unused]] const uint8_t *const *Ahead,
               [[maybe_unused]] int32_t AheadCount) {
#if defined(__x86_64__)
  if (Avx2Usable())
    return RowSums16Avx2(V, Lanes, Rows, W, Taps, Ahead, AheadCount);
#endif
  RowSums16Plain(V, Lanes, Rows, W, Taps);
}

void HalveRow(TColor32 *Out, int32_t Count, const uint8_t *const *Rows, const uint16_t *RowW,
              const uint16_t *ColW, int Shift, [[maybe_unused]] const uint8_t *const *Ahead,
              [[maybe_unused]] int32_t AheadCount) {
#if defined(__x86_64__)
  if (Avx2Usable())
    return HalveRowAvx2(Out, Count, Rows, RowW, ColW, Shift, Ahead, AheadCount);
#endif
  HalveRowPlain(Out, Count, Rows, RowW, ColW, Shift);
}

void ColumnSums4(TColor32 *Out, const uint16_t *V, int32_t C0, const TWindows &Cols, int Shift) {
#if defined(__x86_64__)
  if (Avx2Usable())
    return ColumnSums4Avx2(Out, V, C0, Cols, Shift);
#endif
  ColumnSums4Plain(Out, V, C0, Cols, Shift);
}

void ColumnSums16(uint16_t *S, const uint8_t *Row, size_t Lanes, bool First) {
  ColumnSums16Loop(S, Row, Lanes, First);
}

#if defined(__x86_64__)

void BlockMeans16(TColor32 *Out, const int32_t *Cols, int32_t Count, int32_t C0,
                  const uint16_t *Sums, uint64_t BlockHeight, int32_t UniformWidth) {
  const __m128i zero = _mm_setzero_si128();
  const uint64_t area = BlockHeight * static_cast<uint64_t>(UniformWidth);
  if (UniformWidth > 0 && area * 255 < 65536 && PowerOfTwo(area)) {
    // Equal blocks whose totals fit 16 bits: adds and a shift.
    const __m128i shift = _mm_cvtsi32_si128(std::countr_zero(area));
    for (int32_t x = 0; x < Count; ++x) {
      const uint16_t *p = Sums + static_cast<size_t>(Cols[x] - C0) * 4;
      __m128i acc = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
      for (int32_t t = 1; t < UniformWidth; ++t)
        acc = _mm_add_epi16(acc, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 4 * t)));
      acc = _mm_srl_epi16(acc, shift);
      Out[x] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(acc, acc)));
    }
    return;
  }
  TBlockDivider d0, d1;
  for (int32_t x = 0; x < Count; ++x) {
    __m128i acc = zero;
    for (int32_t sx = Cols[x]; sx < Cols[x + 1]; ++sx)
      acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(
                                                      Sums + static_cast<size_t>(sx - C0) * 4)),
                                                  zero));
    const uint64_t n = BlockHeight * static_cast<uint64_t>(Cols[x + 1] - Cols[x]);
    if (PowerOfTwo(n)) {
      const __m128i m = _mm_srl_epi32(acc, _mm_cvtsi32_si128(std::countr_zero(n)));
      const __m128i w = _mm_packs_epi32(m, m);
      Out[x] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
      continue;
    }
    if (d0.N() != n) {
      std::swap(d0, d1);
      if (d0.N() != n)
        d0 = TBlockDivider(n);
    }
    alignas(16) uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lane), acc);
    Out[x] = d0(lane[0]) | d0(lane[1]) << 8 | d0(lane[2]) << 16 | d0(lane[3]) << 24;
  }
}

#else

void BlockMeans16(TColor32 *Out, const int32_t *Cols, int32_t Count, int32_t C0,
                  const uint16_t *Sums, uint64_t BlockHeight, int32_t) {
  // The exact truncated means, which is what the shortcuts above give.
  PlainBlockMeans(Out, Cols, Count, C0, Sums, BlockHeight);
}

#endif

void VerticalPass(int32_t *V, size_t Lanes, const uint8_t *const *Rows, const int32_t *W,
                  int32_t Taps) {
  VerticalPassLoop(V, Lanes, Rows, W, Taps);
}

void HorizontalPass(TColor32 *Out, int32_t Count, const int32_t *V, const int32_t *Start,
                    const int32_t *Offset, const int32_t *W) {
  HorizontalPassLoop(Out, Count, V, Start, Offset, W);
}

THorizontalWindows::THorizontalWindows(const TWindows &Cols, [[maybe_unused]] bool Divided)
    : FCols(Cols) {
#if defined(__x86_64__)
  if (Divided && __builtin_cpu_supports("avx2"))
    FBytePairs = BytePairWeights(Cols);
#endif
  if (!FBytePairs.empty())
    return;
  const size_t count = Cols.Start.size();
  const int32_t pairs = Cols.Taps / 2;
  FPairs.resize(count * pairs);
  for (size_t x = 0; x < count; ++x)
    for (int32_t t = 0; t < pairs; ++t) {
      const int16_t a = static_cast<int16_t>(Cols.W[x * Cols.Taps + 2 * t]);
      const int16_t b = static_cast<int16_t>(Cols.W[x * Cols.Taps + 2 * t + 1]);
      FPairs[x * pairs + t] = {{a, a, a, a, b, b, b, b}};
    }
}

void THorizontalWindows::Row(uint16_t *Out, const uint8_t *Src,
                             [[maybe_unused]] const uint8_t *Next) const {
  const int32_t count = static_cast<int32_t>(FCols.Start.size());
#if defined(__x86_64__)
  if (!FBytePairs.empty()) {
    HorizontalBytePairs(Out, Src, Next, FCols.Start.data(), count, FBytePairs.data(),
                        FCols.Taps / 4);
    return;
  }
#endif
  HorizontalWindows(Out, Src, FCols.Start.data(), count, FPairs.data(), FCols.Taps / 2);
}

void VerticalWindows(uint8_t *Out, size_t Lanes, const uint16_t *const *Rows, const uint16_t *W,
                     int32_t Taps, int Shift) {
  VerticalWindowsLoop(Out, Lanes, Rows, W, Taps, Shift);
}

} // namespace fsStretchKernels
