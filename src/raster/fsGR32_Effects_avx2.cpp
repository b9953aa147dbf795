// The fast kernels of the effects' composite operations (see
// fsGR32_EffectKernels.h), with AVX2. Each gives the bits of its plain form.

#include "raster/fsGR32_EffectKernels.h"

#include "raster/fsGR32_Merge_avx2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#include <sys/mman.h>
#endif

#if defined(__x86_64__)

#define FS_AVX2 __attribute__((target("avx2")))

namespace {

bool Avx2() {
  return fsMergeKernels::Avx2Allowed && __builtin_cpu_supports("avx2");
}

// The passes' scratch maps, kept per thread between runs: a fresh map of a
// large cache costs thousands of page faults each time, and the column
// sweeps want large pages (fewer address translations down a column).
class TScratch {
public:
  uint32_t *Get(size_t n) {
    if (n > FSize) {
      Release();
      const size_t bytes = (n * 4 + HugePage - 1) / HugePage * HugePage;
      void *p = std::aligned_alloc(HugePage, bytes);
      if (!p)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
      madvise(p, bytes, MADV_HUGEPAGE);
#endif
      FData = static_cast<uint32_t *>(p);
      FSize = bytes / 4;
    }
    return FData;
  }
  // Maps beyond this stay only for the run that needed them.
  void Trim() {
    if (FSize * 4 > KeepBytes)
      Release();
  }
  ~TScratch() {
    Release();
  }

private:
  static constexpr size_t HugePage = size_t(2) << 20;
  static constexpr size_t KeepBytes = size_t(64) << 20;
  void Release() {
    std::free(FData);
    FData = nullptr;
    FSize = 0;
  }
  uint32_t *FData = nullptr;
  size_t FSize = 0;
};

thread_local TScratch ScratchA, ScratchB;

struct TScratchTrim {
  ~TScratchTrim() {
    ScratchA.Trim();
    ScratchB.Trim();
  }
};

// ---- the running-sum passes, down columns ----------------------------------------
//
// BlurSmooth's passes run over a pixel sequence as one long line. Over the
// sequence of a bitmap's columns (k = x * Height + y) a pass is a running
// sum down each column that carries on from the bottom of one column into
// the top of the next. Eight neighbouring columns go down side by side, one
// vector lane each; each lane starts far enough above its column's top (in
// the previous column's last rows) that the zeros it starts with have left
// every window before the first row of its own column is written, and runs
// on into the next column's first rows for the windows that reach past its
// bottom. The same sequence over rows is the sequence over the columns of
// the transposed bitmap, so both halves of BlurSmooth run this way.

// Four passes in a row, all with the same window.
struct TCascade {
  int32_t Window = 0;
  std::array<int32_t, 4> Offsets{};
  // How far the result at a position reaches back and ahead in the input.
  int32_t Lead = 0;
  int32_t Lag = 0;
};

TCascade MakeCascade(int32_t window, std::array<int32_t, 4> offsets) {
  TCascade k;
  k.Window = window;
  k.Offsets = offsets;
  for (int32_t a : offsets) {
    k.Lead += window - 1 - a;
    k.Lag += a;
  }
  return k;
}

// floor(x / n): in single precision for sums below 2^21 (the product's error
// stays under a quarter of 1 / n, and (x + 0.5) / n lies at least half of
// 1 / n from every integer), otherwise by Granlund and Montgomery's multiply
// for any 32-bit x.
struct TDivide {
  __m256 Half;
  __m256 Inverse;
  __m256i Magic;
  __m128i Shift;
};

FS_AVX2 TDivide MakeDivide(uint32_t n) {
  TDivide d;
  d.Half = _mm256_set1_ps(0.5f);
  d.Inverse = _mm256_set1_ps(1.0f / static_cast<float>(n));
  int l = 0;
  while ((uint64_t(1) << l) < n)
    ++l;
  const uint64_t magic = ((uint64_t(1) << 32) * ((uint64_t(1) << l) - n)) / n + 1;
  d.Magic = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(magic)));
  d.Shift = _mm_cvtsi32_si128(l - 1);
  return d;
}

template <bool Float> FS_AVX2 inline __m256i Divide(__m256i x, const TDivide &d) {
  if constexpr (Float) {
    return _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(x), d.Half), d.Inverse));
  } else {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, d.Magic), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), d.Magic);
    const __m256i t = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_srl_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(_mm256_sub_epi32(x, t), 1)),
                            d.Shift);
  }
}

// Lanes whose column (c + lane + shift) lies inside 0..C-1.
struct TLanes {
  __m256i Mask;
  bool Full;
};

FS_AVX2 TLanes LanesOf(int32_t c, int32_t shift, int32_t C) {
  alignas(32) int32_t m[8];
  bool full = true;
  for (int j = 0; j < 8; ++j) {
    const int32_t col = c + j + shift;
    m[j] = (col >= 0 && col < C) ? -1 : 0;
    full = full && m[j] != 0;
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i *>(m)), full};
}

// Eight values from p, those outside the lanes as 0. p may point before the
// store when its first lanes are outside; those are never read.
FS_AVX2 inline __m256i LoadLanes(const uint32_t *base, ptrdiff_t index, const TLanes &lanes) {
  if (lanes.Full)
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + index));
  const auto *p = reinterpret_cast<const int *>(reinterpret_cast<uintptr_t>(base) +
                                                static_cast<uintptr_t>(index * 4));
  return _mm256_maskload_epi32(p, lanes.Mask);
}

// Output of the cascade: values of row y, columns c..c+7 (lanes as given).
struct TStoreOut {
  uint32_t *Dst;
  int32_t C;
  FS_AVX2 void operator()(int32_t y, int32_t c, __m256i v, const TLanes &lanes) const {
    uint32_t *p = Dst + static_cast<ptrdiff_t>(y) * C + c;
    if (lanes.Full)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    else
      _mm256_maskstore_epi32(reinterpret_cast<int *>(p), lanes.Mask, v);
  }
};

// One input through the four passes; ring holds each pass's last Window
// inputs, eight lanes each.
template <bool Float>
FS_AVX2 inline __m256i Step(__m256i x, __m256i (&sums)[4], uint32_t *ring, int32_t pos, int32_t n,
                            const TDivide &d) {
  for (int j = 0; j < 4; ++j) {
    auto *slot = reinterpret_cast<__m256i *>(ring + (static_cast<ptrdiff_t>(j) * n + pos) * 8);
    sums[j] = _mm256_sub_epi32(_mm256_add_epi32(sums[j], x), _mm256_loadu_si256(slot));
    _mm256_storeu_si256(slot, x);
    x = Divide<Float>(sums[j], d);
  }
  return x;
}

// The lanes of the sequence's first and last columns, for the groups that
// hold them: outside the sequence every pass reads 0, so what a pass makes
// for a position before the start or past the end must not reach the next.
struct TSequenceEnds {
  __m256i First;
  __m256i Last;
  // Row of the stage's output for input row r is r - Delay[j].
  std::array<int32_t, 4> Delay;
  int32_t R;
};

template <bool Float>
FS_AVX2 inline __m256i EdgeStep(__m256i x, __m256i (&sums)[4], uint32_t *ring, int32_t pos,
                                int32_t n, const TDivide &d, int32_t r, const TSequenceEnds &e) {
  for (int j = 0; j < 4; ++j) {
    auto *slot = reinterpret_cast<__m256i *>(ring + (static_cast<ptrdiff_t>(j) * n + pos) * 8);
    sums[j] = _mm256_sub_epi32(_mm256_add_epi32(sums[j], x), _mm256_loadu_si256(slot));
    _mm256_storeu_si256(slot, x);
    x = Divide<Float>(sums[j], d);
    const int32_t row = r - e.Delay[static_cast<size_t>(j)];
    if (row < 0)
      x = _mm256_andnot_si256(e.First, x);
    else if (row >= e.R)
      x = _mm256_andnot_si256(e.Last, x);
  }
  return x;
}

FS_AVX2 __m256i LaneOfColumn(int32_t c, int32_t column) {
  alignas(32) int32_t m[8];
  for (int j = 0; j < 8; ++j)
    m[j] = c + j == column ? -1 : 0;
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(m));
}

// The state of one group of eight columns going down.
struct TGroup {
  int32_t C0 = 0;
  TLanes Prev{}, Cur{}, Next{};
  TSequenceEnds Ends{};
  bool Edge = false;
  // Every input the group reads is 0, so every result is: nothing to sum.
  bool Quiet = false;
  __m256i Sums[4];
  uint32_t *Ring = nullptr;
};

// Columns side by side in one sweep: a row of the strip spans whole cache
// lines, and the rows ahead are fetched while the passes run.
constexpr int32_t StripGroups = 8;
constexpr int32_t PrefetchRows = 12;

template <bool Float, class TOut>
FS_AVX2 inline void StepGroup(TGroup &g, __m256i x, int32_t r, int32_t pos, int32_t n,
                              const TDivide &d, int32_t lag, TOut &out) {
  const __m256i v = g.Edge ? EdgeStep<Float>(x, g.Sums, g.Ring, pos, n, d, r, g.Ends)
                           : Step<Float>(x, g.Sums, g.Ring, pos, n, d);
  if (r >= lag)
    out(r - lag, g.C0, v, g.Cur);
}

// The cascade over the column sequence of src (R rows, C columns): out
// receives every result once, by row and column. Needs R > Lead and R > Lag.
// used[c] is 0 only where column c holds nothing but zeros: groups that read
// no other columns give zeros without running the passes (the margins a
// shadow or a blur is given are mostly such columns).
template <bool Float, class TOut>
FS_AVX2 void RunCascade(const uint32_t *src, int32_t R, int32_t C, const TCascade &k, TOut &out,
                        const uint8_t *used) {
  const int32_t n = k.Window;
  const TDivide d = MakeDivide(static_cast<uint32_t>(n));
  const size_t ringSize = static_cast<size_t>(4) * n * 8;
  std::vector<uint32_t> ring(ringSize * StripGroups);
  TGroup groups[StripGroups];
  for (int32_t c0 = 0; c0 < C; c0 += 8 * StripGroups) {
    const int32_t count = std::min(StripGroups, (C - c0 + 7) / 8);
    for (int32_t i = 0; i < count; ++i) {
      TGroup &g = groups[i];
      const int32_t c = c0 + 8 * i;
      g.C0 = c;
      g.Prev = LanesOf(c, -1, C);
      g.Cur = LanesOf(c, 0, C);
      g.Next = LanesOf(c, 1, C);
      g.Edge = c == 0 || c + 8 >= C;
      g.Ends = {LaneOfColumn(c, 0), LaneOfColumn(c, C - 1), {}, R};
      for (int j = 0, delay = 0; j < 4; ++j)
        g.Ends.Delay[static_cast<size_t>(j)] = delay += k.Offsets[static_cast<size_t>(j)];
      for (__m256i &sum : g.Sums)
        sum = _mm256_setzero_si256();
      g.Ring = ring.data() + ringSize * static_cast<size_t>(i);
      // The lanes reach one column back and one ahead.
      g.Quiet = true;
      for (int32_t col = std::max(c - 1, 0); col <= std::min(c + 8, C - 1); ++col)
        g.Quiet = g.Quiet && used[col] == 0;
    }
    std::fill(ring.begin(), ring.end(), 0u);
    const int32_t width = 8 * count;
    bool quiet = true;
    for (int32_t i = 0; i < count; ++i)
      quiet = quiet && groups[i].Quiet;
    if (quiet) {
      for (int32_t y = 0; y < R; ++y)
        for (int32_t i = 0; i < count; ++i)
          out(y, groups[i].C0, _mm256_setzero_si256(), groups[i].Cur);
      continue;
    }
    int32_t pos = 0;
    for (int32_t r = -k.Lead; r < R + k.Lag; ++r) {
      // The previous column's last rows, the column, the next's first rows.
      const int32_t row = r < 0 ? R + r : r < R ? r : r - R;
      const int32_t shift = r < 0 ? -1 : r < R ? 0 : 1;
      const int32_t ahead = r + PrefetchRows;
      if (ahead >= 0 && ahead < R)
        for (int32_t b = 0; b < width; b += 16)
          _mm_prefetch(
              reinterpret_cast<const char *>(src + static_cast<ptrdiff_t>(ahead) * C + c0 + b),
              _MM_HINT_T0);
      const uint32_t *line = src + static_cast<ptrdiff_t>(row) * C;
      for (int32_t i = 0; i < count; ++i) {
        TGroup &g = groups[i];
        if (g.Quiet) {
          if (r >= k.Lag)
            out(r - k.Lag, g.C0, _mm256_setzero_si256(), g.Cur);
          continue;
        }
        const TLanes &lanes = shift < 0 ? g.Prev : shift > 0 ? g.Next : g.Cur;
        const __m256i x = LoadLanes(line, g.C0 + shift, lanes);
        StepGroup<Float>(g, x, r, pos, n, d, k.Lag, out);
      }
      pos = pos + 1 == n ? 0 : pos + 1;
    }
  }
}

// ---- transposes --------------------------------------------------------------------

FS_AVX2 inline void Transpose8(__m256i (&r)[8]) {
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The plain source of a transpose: element (r, c) of an R x C store.
struct TPlainSource {
  const uint32_t *Src;
  int32_t C;
  uint32_t At(int32_t r, int32_t c) const { return Src[static_cast<ptrdiff_t>(r) * C + c]; }
  FS_AVX2 __m256i Row8(int32_t r, int32_t c) const {
    return _mm256_loadu_si256(
        reinterpret_cast<const __m256i *>(Src + static_cast<ptrdiff_t>(r) * C + c));
  }
};

// dst (C rows of R) := the transpose of the R x C source, in tiles of 32 x
// 32 so that the lines written are written whole; used[r] (R of them) := 1
// where source row r holds a value other than 0, else 0.
template <class TSource>
FS_AVX2 void TransposeInto(const TSource &src, int32_t R, int32_t C, uint32_t *dst, uint8_t *used) {
  std::fill(used, used + R, uint8_t(0));
  const int32_t R8 = R & ~7, C8 = C & ~7;
  constexpr int32_t Tile = 32;
  for (int32_t tr = 0; tr < R8; tr += Tile)
    for (int32_t tc = 0; tc < C8; tc += Tile)
      for (int32_t c0 = tc; c0 < std::min(tc + Tile, C8); c0 += 8)
        for (int32_t r0 = tr; r0 < std::min(tr + Tile, R8); r0 += 8) {
          __m256i v[8];
          for (int i = 0; i < 8; ++i) {
            v[i] = src.Row8(r0 + i, c0);
            used[r0 + i] |= !_mm256_testz_si256(v[i], v[i]);
          }
          Transpose8(v);
          for (int i = 0; i < 8; ++i)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(dst + static_cast<ptrdiff_t>(c0 + i) * R + r0), v[i]);
        }
  for (int32_t c = C8; c < C; ++c)
    for (int32_t r = 0; r < R8; ++r) {
      const uint32_t v = src.At(r, c);
      dst[static_cast<ptrdiff_t>(c) * R + r] = v;
      used[r] |= v != 0;
    }
  for (int32_t r = R8; r < R; ++r)
    for (int32_t c = 0; c < C; ++c) {
      const uint32_t v = src.At(r, c);
      dst[static_cast<ptrdiff_t>(c) * R + r] = v;
      used[r] |= v != 0;
    }
}

// ---- the blur ------------------------------------------------------------------------

struct TBlurPlan {
  TCascade Rows;    // the passes over the row sequence (b, c, b, c)
  TCascade Columns; // over the column sequence (c, b, c, b)
  bool Float = false;
};

// The plan for a bitmap whose values stay at or below maxValue; false when
// the fast passes cannot serve it.
bool PlanBlur(float radius, int32_t w, int32_t h, uint64_t maxValue, TBlurPlan &plan) {
  const fsEffectKernels::TBlurPasses p = fsEffectKernels::BlurSmoothPasses(radius);
  if (p.Window == 0)
    return false;
  const int32_t n = p.Window, b = p.OffsetB, c = p.OffsetC;
  plan.Rows = MakeCascade(n, {b, c, b, c});
  plan.Columns = MakeCascade(n, {c, b, c, b});
  // A lane reaches one column back and one ahead only.
  const int32_t reach = std::max(plan.Rows.Lead, plan.Rows.Lag);
  if (w <= reach || h <= reach)
    return false;
  const uint64_t sum = maxValue * static_cast<uint64_t>(n);
  if (sum >= (uint64_t(1) << 32))
    return false;
  plan.Float = sum < (uint64_t(1) << 21);
  return true;
}

template <class TOut>
FS_AVX2 void RunPlanned(const TBlurPlan &plan, const uint32_t *src, int32_t R, int32_t C,
                        const TCascade &k, TOut &out, const uint8_t *used) {
  if (plan.Float)
    RunCascade<true>(src, R, C, k, out, used);
  else
    RunCascade<false>(src, R, C, k, out, used);
}

FS_AVX2 uint32_t MaxValue(const uint32_t *p, size_t n) {
  __m256i m = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    m = _mm256_max_epu32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), m);
  uint32_t out = 0;
  for (uint32_t v : lanes)
    out = std::max(out, v);
  for (; i < n; ++i)
    out = std::max(out, p[i]);
  return out;
}

// ---- the drop shadow ---------------------------------------------------------------

// The source of the first transpose: the bitmap moved by the shift, as
// weights.
struct TWeightSource {
  const uint32_t *Src;
  int32_t C;
  int64_t N;
  int64_t Shift;
  float Factor;
  uint32_t Weight(uint32_t pixel) const {
    const float v = Factor * static_cast<float>(pixel >> 24) * 256.0f;
    return static_cast<uint32_t>(std::lrint(v));
  }
  uint32_t At(int32_t r, int32_t c) const {
    const int64_t k = static_cast<int64_t>(r) * C + c - Shift;
    return k >= 0 && k < N ? Weight(Src[k]) : 0;
  }
  FS_AVX2 __m256i Row8(int32_t r, int32_t c) const {
    const int64_t k = static_cast<int64_t>(r) * C + c - Shift;
    __m256i px;
    if (k >= 0 && k + 8 <= N) {
      px = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Src + k));
    } else {
      alignas(32) uint32_t lanes[8];
      for (int j = 0; j < 8; ++j)
        lanes[j] = k + j >= 0 && k + j < N ? Src[k + j] : 0;
      px = _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes));
    }
    // The factor times alpha times 256, rounded halves to even, as the
    // plain weights are made; the factor keeps every weight below 2^31.
    const __m256 a = _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
    const __m256 v =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(Factor), a), _mm256_set1_ps(256.0f));
    return _mm256_cvtps_epi32(v);
  }
};

// The last passes' output: the weights coloured and the bitmap merged over
// them.
struct TShadowOut {
  uint32_t *Dst;
  int32_t C;
  uint32_t RGB;
  FS_AVX2 void operator()(int32_t y, int32_t c, __m256i w, const TLanes &lanes) const {
    uint32_t *p = Dst + static_cast<ptrdiff_t>(y) * C + c;
    const __m256i rgb = _mm256_set1_epi32(static_cast<int32_t>(RGB));
    const __m256i alpha =
        _mm256_slli_epi32(_mm256_srli_epi32(_mm256_min_epi32(w, _mm256_set1_epi32(65280)), 8), 24);
    const __m256i shadow = _mm256_blendv_epi8(w, _mm256_or_si256(alpha, rgb),
                                              _mm256_cmpgt_epi32(w, _mm256_set1_epi32(255)));
    const __m256i top = LoadLanes(Dst, static_cast<ptrdiff_t>(y) * C + c, lanes);
    const __m256i topAlpha = _mm256_srli_epi32(top, 24);
    const int opaque = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(topAlpha, _mm256_set1_epi32(255))));
    const int clear = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(topAlpha, _mm256_setzero_si256())));
    const int valid = _mm256_movemask_ps(_mm256_castsi256_ps(lanes.Mask));
    if ((opaque & valid) == valid)
      return; // the shape covers its shadow here
    if ((clear & valid) == valid) {
      if (lanes.Full)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), shadow);
      else
        _mm256_maskstore_epi32(reinterpret_cast<int *>(p), lanes.Mask, shadow);
      return;
    }
    alignas(32) uint32_t s[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(s), shadow);
    for (int j = 0; j < 8; ++j)
      if (valid & (1 << j))
        p[j] = ColorMergeScaledExact(p[j], s[j], 255);
  }
};

// ---- HSL -------------------------------------------------------------------------------

// Per (max, min) channel pair: m1 and m2 of HSLToColor32 for the pair's
// adjusted saturation and lightness (both the lightness for a grey result,
// which then comes out of every branch of the hue rule unchanged).
struct THSLTables {
  std::vector<float> M1, M2;
  std::array<float, 256> Unit{};
};

void BuildHSLTables(THSLTables &t, float saturation, float lightness) {
  t.M1.assign(65536, 0.0f);
  t.M2.assign(65536, 0.0f);
  for (int i = 0; i < 256; ++i)
    t.Unit[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
  for (int32_t mx = 0; mx < 256; ++mx)
    for (int32_t mn = 0; mn <= mx; ++mn) {
      float H, S, L;
      Color32ToHSL(Color32(mx, mn, mn), H, S, L);
      S = std::min(std::max(S + saturation, 0.0f), 1.0f);
      L = std::min(std::max(L + lightness, 0.0f), 1.0f);
      float m1 = L, m2 = L;
      if (S != 0.0f) {
        m2 = L > 0.5f ? S + L - S * L : L * (S + 1.0f);
        m1 = 2.0f * L - m2;
      }
      t.M1[static_cast<size_t>(mx << 8 | mn)] = m1;
      t.M2[static_cast<size_t>(mx << 8 | mn)] = m2;
    }
}

FS_AVX2 inline __m256 Select(__m256 mask, __m256 yes, __m256 no) {
  return _mm256_blendv_ps(no, yes, mask);
}

// HueChannel and ChannelByte of fsGR32.cpp, eight at a time.
FS_AVX2 inline __m256i HueByte(__m256 m1, __m256 m2, __m256 h) {
  h = _mm256_sub_ps(h, _mm256_floor_ps(h));
  const __m256 dm = _mm256_sub_ps(m2, m1);
  const __m256 six = _mm256_set1_ps(6.0f);
  const __m256 rising = _mm256_add_ps(m1, _mm256_mul_ps(_mm256_mul_ps(dm, h), six));
  const __m256 falling = _mm256_add_ps(
      m1, _mm256_mul_ps(_mm256_mul_ps(dm, _mm256_sub_ps(_mm256_set1_ps(2.0f / 3.0f), h)), six));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 c1 = _mm256_cmp_ps(_mm256_mul_ps(six, h), one, _CMP_LT_OQ);
  const __m256 c2 = _mm256_cmp_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), h), one, _CMP_LT_OQ);
  const __m256 c3 =
      _mm256_cmp_ps(_mm256_mul_ps(_mm256_set1_ps(3.0f), h), _mm256_set1_ps(2.0f), _CMP_LT_OQ);
  const __m256 v = Select(c1, rising, Select(c2, m2, Select(c3, falling, m1)));
  const __m256 s = _mm256_mul_ps(v, _mm256_set1_ps(255.0f));
  // Rounded halves to even; nothing above 0 is 0, from 255 on 255.
  __m256i b = _mm256_cvtps_epi32(s);
  b = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_NGT_UQ)),
                          b);
  b = _mm256_blendv_epi8(b, _mm256_set1_epi32(255),
                         _mm256_castps_si256(_mm256_cmp_ps(s, _mm256_set1_ps(255.0f), _CMP_GE_OQ)));
  return b;
}

FS_AVX2 void HSLLoop(TColor32 *p, size_t n, const THSLTables &t, float hue) {
  const __m256i ff = _mm256_set1_epi32(255);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 hueOffset = _mm256_set1_ps(hue);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
    const __m256i a = _mm256_srli_epi32(px, 24);
    const __m256i transparent = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(transparent) == -1)
      continue;
    const __m256i R = _mm256_and_si256(_mm256_srli_epi32(px, 16), ff);
    const __m256i G = _mm256_and_si256(_mm256_srli_epi32(px, 8), ff);
    const __m256i B = _mm256_and_si256(px, ff);
    const __m256 r = _mm256_i32gather_ps(t.Unit.data(), R, 4);
    const __m256 g = _mm256_i32gather_ps(t.Unit.data(), G, 4);
    const __m256 b = _mm256_i32gather_ps(t.Unit.data(), B, 4);
    // Color32ToHSL's hue.
    const __m256 mx = _mm256_max_ps(_mm256_max_ps(r, g), b);
    const __m256 mn = _mm256_min_ps(_mm256_min_ps(r, g), b);
    const __m256 d = _mm256_sub_ps(mx, mn);
    const __m256 isR = _mm256_cmp_ps(mx, r, _CMP_EQ_OQ);
    const __m256 isG = _mm256_andnot_ps(isR, _mm256_cmp_ps(mx, g, _CMP_EQ_OQ));
    const __m256 num =
        Select(isR, _mm256_sub_ps(g, b), Select(isG, _mm256_sub_ps(b, r), _mm256_sub_ps(r, g)));
    const __m256 grey = _mm256_cmp_ps(mx, mn, _CMP_EQ_OQ);
    // Grey lanes divide by 1 instead of 0; their hue is 0 below.
    const __m256 q = _mm256_div_ps(num, Select(grey, one, d));
    __m256 H =
        Select(isR, q, _mm256_add_ps(q, Select(isG, _mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f))));
    H = _mm256_div_ps(H, _mm256_set1_ps(6.0f));
    H = Select(_mm256_cmp_ps(H, zero, _CMP_LT_OQ), _mm256_add_ps(H, one), H);
    H = Select(grey, zero, H);
    // The offset, wrapped into 0..1 (one step each way is all it takes).
    H = _mm256_add_ps(H, hueOffset);
    H = Select(_mm256_cmp_ps(H, one, _CMP_GT_OQ), _mm256_sub_ps(H, one), H);
    H = Select(_mm256_cmp_ps(H, zero, _CMP_LT_OQ), _mm256_add_ps(H, one), H);
    // Saturation and lightness by the channel pair.
    const __m256i MX = _mm256_max_epi32(_mm256_max_epi32(R, G), B);
    const __m256i MN = _mm256_min_epi32(_mm256_min_epi32(R, G), B);
    const __m256i pair = _mm256_or_si256(_mm256_slli_epi32(MX, 8), MN);
    const __m256 m1 = _mm256_i32gather_ps(t.M1.data(), pair, 4);
    const __m256 m2 = _mm256_i32gather_ps(t.M2.data(), pair, 4);
    const __m256i red = HueByte(m1, m2, _mm256_add_ps(H, _mm256_set1_ps(1.0f / 3.0f)));
    const __m256i green = HueByte(m1, m2, H);
    const __m256i blue = HueByte(m1, m2, _mm256_sub_ps(H, _mm256_set1_ps(1.0f / 3.0f)));
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(_mm256_set1_epi32(0x00FFFFFF), px),
                                        _mm256_slli_epi32(red, 16)),
                        _mm256_or_si256(_mm256_slli_epi32(green, 8), blue));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + i),
                        _mm256_blendv_epi8(out, px, transparent));
  }
}

// ---- replacement --------------------------------------------------------------------

FS_AVX2 void ReplaceLoop(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors, int32_t Count,
                         bool any) {
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i zero = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Src + i));
    const __m256i sa = _mm256_srli_epi32(s, 24);
    // Runs outside the shape stay untouched (no store, so their lines stay
    // clean); runs it covers fully take the colours as they are, since
    // (alpha(e) x 255) div 255 is alpha(e).
    const int clear = _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero));
    if (clear == -1)
      continue;
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Colors + i));
    if (any ? clear == 0
            : _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, _mm256_set1_epi32(255))) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + i), e);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Dst + i));
    const __m256i ea = _mm256_srli_epi32(e, 24);
    // (alpha(e) x coverage) div 255: x div 255 = (x * 0x8081) >> 23 below
    // 65536; opaque colours (most of them) keep the coverage as it is.
    __m256i alpha = ea;
    if (!any) {
      const bool opaque =
          _mm256_movemask_epi8(_mm256_cmpeq_epi32(ea, _mm256_set1_epi32(255))) == -1;
      alpha = opaque ? sa
                     : _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(ea, sa),
                                                            _mm256_set1_epi32(0x8081)),
                                         23);
    }
    const __m256i repainted =
        _mm256_or_si256(_mm256_and_si256(e, rgb), _mm256_slli_epi32(alpha, 24));
    const __m256i keep = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + i),
                        _mm256_blendv_epi8(repainted, d, keep));
  }
  if (i < Count)
    fsEffectKernels::ReplaceSpanPlain(Dst + i, Src + i, Colors + i, Count - i,
                                      any ? rmAny : rmAlpha);
}

// The same with AVX-512: sixteen pixels, one cache line, a step; lanes the
// source leaves uncovered are not stored at all, and the span's last pixels
// are read and written through masks.
#define FS_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// Sixteen pixels of ReplaceLoop512, the lanes outside Lanes neither read
// nor written.
FS_AVX512 inline void Replace16(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors,
                                __mmask16 Lanes, bool any) {
  // The masked forms throughout leave no lane undefined.
  constexpr __mmask16 All = 0xFFFF;
  const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF);
  const __m512i ff = _mm512_set1_epi32(255);
  const __m512i sa = _mm512_maskz_srli_epi32(All, _mm512_maskz_loadu_epi32(Lanes, Src), 24);
  const __mmask16 covered = _mm512_mask_cmpneq_epi32_mask(Lanes, sa, _mm512_setzero_si512());
  if (covered == 0)
    return;
  const __m512i e = _mm512_maskz_loadu_epi32(Lanes, Colors);
  // (alpha(e) x coverage) div 255, exact below 65536 as x * 0x8081 >> 23;
  // full coverage and opaque colours need no product.
  const __m512i ea = _mm512_maskz_srli_epi32(All, e, 24);
  __m512i repainted = e;
  const bool full = any || _mm512_mask_cmpneq_epi32_mask(covered, sa, ff) == 0;
  if (!full) {
    const bool opaque = _mm512_mask_cmpneq_epi32_mask(covered, ea, ff) == 0;
    const __m512i alpha =
        opaque ? sa
               : _mm512_maskz_srli_epi32(
                     All,
                     _mm512_maskz_mullo_epi32(All, _mm512_maskz_mullo_epi32(All, ea, sa),
                                              _mm512_set1_epi32(0x8081)),
                     23);
    repainted = _mm512_or_si512(_mm512_and_si512(e, rgb), _mm512_maskz_slli_epi32(All, alpha, 24));
  }
  _mm512_mask_storeu_epi32(Dst, covered, repainted);
}

FS_AVX512 void ReplaceLoop512(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors,
                              int32_t Count, bool any) {
  constexpr __mmask16 All = 0xFFFF;
  // Inside a shape whole blocks are covered fully (opaque, or for rmAny not
  // transparent): one unsigned compare finds them, and they take the
  // colours as they are, since (alpha(e) x 255) div 255 is alpha(e).
  const __m512i whole = _mm512_set1_epi32(static_cast<int32_t>(any ? 0x01000000u : 0xFF000000u));
  int32_t i = 0;
  // Four blocks a step: one test where all are whole, as inside a shape.
  for (; i + 64 <= Count; i += 64) {
    const __mmask16 w[4] = {_mm512_cmpge_epu32_mask(_mm512_loadu_si512(Src + i), whole),
                            _mm512_cmpge_epu32_mask(_mm512_loadu_si512(Src + i + 16), whole),
                            _mm512_cmpge_epu32_mask(_mm512_loadu_si512(Src + i + 32), whole),
                            _mm512_cmpge_epu32_mask(_mm512_loadu_si512(Src + i + 48), whole)};
    if ((w[0] & w[1] & w[2] & w[3]) == All) {
      const __m512i e0 = _mm512_loadu_si512(Colors + i), e1 = _mm512_loadu_si512(Colors + i + 16);
      const __m512i e2 = _mm512_loadu_si512(Colors + i + 32);
      const __m512i e3 = _mm512_loadu_si512(Colors + i + 48);
      _mm512_storeu_si512(Dst + i, e0);
      _mm512_storeu_si512(Dst + i + 16, e1);
      _mm512_storeu_si512(Dst + i + 32, e2);
      _mm512_storeu_si512(Dst + i + 48, e3);
      continue;
    }
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t j = i + 16 * k;
      if (w[k] == All)
        _mm512_storeu_si512(Dst + j, _mm512_loadu_si512(Colors + j));
      else
        Replace16(Dst + j, Src + j, Colors + j, All, any);
    }
  }
  for (; i + 16 <= Count; i += 16) {
    if (_mm512_cmpge_epu32_mask(_mm512_loadu_si512(Src + i), whole) == All)
      _mm512_storeu_si512(Dst + i, _mm512_loadu_si512(Colors + i));
    else
      Replace16(Dst + i, Src + i, Colors + i, All, any);
  }
  if (i < Count)
    Replace16(Dst + i, Src + i, Colors + i, __mmask16((1u << (Count - i)) - 1), any);
}

// HSLLoop with AVX-512, sixteen pixels a step, the same operations in the
// same order. The channels' unit values i / 255 come from a multiply by the
// reciprocal and one correction step, which gives the quotient itself for
// every i in 0..255 (the seeded test compares all of them with the plain
// path).
FS_AVX512 inline __m512 Unit512(__m512i channel) {
  constexpr __mmask16 All = 0xFFFF;
  const __m512 x = _mm512_maskz_cvtepi32_ps(All, channel);
  const __m512 inv = _mm512_set1_ps(1.0f / 255.0f);
  const __m512 q = _mm512_maskz_mul_ps(All, x, inv);
  const __m512 r = _mm512_maskz_fnmadd_ps(All, q, _mm512_set1_ps(255.0f), x);
  return _mm512_maskz_fmadd_ps(All, r, inv, q);
}

FS_AVX512 inline __m512i HueByte512(__m512 m1, __m512 m2, __m512 h) {
  constexpr __mmask16 All = 0xFFFF;
  h = _mm512_maskz_sub_ps(All, h, _mm512_maskz_roundscale_ps(All, h, _MM_FROUND_TO_NEG_INF));
  const __m512 dm = _mm512_maskz_sub_ps(All, m2, m1);
  const __m512 six = _mm512_set1_ps(6.0f), one = _mm512_set1_ps(1.0f);
  const __m512 rising =
      _mm512_maskz_add_ps(All, m1, _mm512_maskz_mul_ps(All, _mm512_maskz_mul_ps(All, dm, h), six));
  const __m512 falling = _mm512_maskz_add_ps(
      All, m1,
      _mm512_maskz_mul_ps(
          All,
          _mm512_maskz_mul_ps(All, dm, _mm512_maskz_sub_ps(All, _mm512_set1_ps(2.0f / 3.0f), h)),
          six));
  const __mmask16 c1 = _mm512_cmp_ps_mask(_mm512_maskz_mul_ps(All, six, h), one, _CMP_LT_OQ);
  const __mmask16 c2 =
      _mm512_cmp_ps_mask(_mm512_maskz_mul_ps(All, _mm512_set1_ps(2.0f), h), one, _CMP_LT_OQ);
  const __mmask16 c3 = _mm512_cmp_ps_mask(_mm512_maskz_mul_ps(All, _mm512_set1_ps(3.0f), h),
                                          _mm512_set1_ps(2.0f), _CMP_LT_OQ);
  __m512 v = _mm512_mask_blend_ps(c3, m1, falling);
  v = _mm512_mask_blend_ps(c2, v, m2);
  v = _mm512_mask_blend_ps(c1, v, rising);
  const __m512 s = _mm512_maskz_mul_ps(All, v, _mm512_set1_ps(255.0f));
  // Rounded halves to even; nothing above 0 is 0, from 255 on 255.
  const __mmask16 positive = _mm512_cmp_ps_mask(s, _mm512_setzero_ps(), _CMP_GT_OQ);
  const __mmask16 top = _mm512_cmp_ps_mask(s, _mm512_set1_ps(255.0f), _CMP_GE_OQ);
  const __m512i b = _mm512_maskz_cvtps_epi32(positive, s);
  return _mm512_mask_blend_epi32(top, b, _mm512_set1_epi32(255));
}

FS_AVX512 void HSLLoop512(TColor32 *p, size_t n, const THSLTables &t, float hue) {
  constexpr __mmask16 All = 0xFFFF;
  const __m512i ff = _mm512_set1_epi32(255);
  const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
  const __m512 hueOffset = _mm512_set1_ps(hue);
  for (size_t i = 0; i < n; i += 16) {
    const size_t left = n - i;
    const __mmask16 lanes = left >= 16 ? All : __mmask16((1u << left) - 1);
    const __m512i px = _mm512_maskz_loadu_epi32(lanes, p + i);
    const __mmask16 visible = _mm512_mask_cmpneq_epi32_mask(
        lanes, _mm512_maskz_srli_epi32(All, px, 24), _mm512_setzero_si512());
    if (visible == 0)
      continue;
    const __m512i R = _mm512_maskz_and_epi32(All, _mm512_maskz_srli_epi32(All, px, 16), ff);
    const __m512i G = _mm512_maskz_and_epi32(All, _mm512_maskz_srli_epi32(All, px, 8), ff);
    const __m512i B = _mm512_maskz_and_epi32(All, px, ff);
    const __m512 r = Unit512(R), g = Unit512(G), b = Unit512(B);
    // Color32ToHSL's hue.
    const __m512 mx = _mm512_maskz_max_ps(All, _mm512_maskz_max_ps(All, r, g), b);
    const __m512 mn = _mm512_maskz_min_ps(All, _mm512_maskz_min_ps(All, r, g), b);
    const __m512 d = _mm512_maskz_sub_ps(All, mx, mn);
    const __mmask16 isR = _mm512_cmp_ps_mask(mx, r, _CMP_EQ_OQ);
    const __mmask16 isG = __mmask16(~isR & _mm512_cmp_ps_mask(mx, g, _CMP_EQ_OQ));
    __m512 num = _mm512_maskz_sub_ps(All, r, g);
    num = _mm512_mask_sub_ps(num, isG, b, r);
    num = _mm512_mask_sub_ps(num, isR, g, b);
    const __mmask16 grey = _mm512_cmp_ps_mask(mx, mn, _CMP_EQ_OQ);
    // Grey lanes divide by 1 instead of 0; their hue is 0 below.
    const __m512 q = _mm512_maskz_div_ps(All, num, _mm512_mask_blend_ps(grey, d, one));
    __m512 H = _mm512_maskz_add_ps(All, q, _mm512_set1_ps(4.0f));
    H = _mm512_mask_add_ps(H, isG, q, _mm512_set1_ps(2.0f));
    H = _mm512_mask_blend_ps(isR, H, q);
    H = _mm512_maskz_div_ps(All, H, _mm512_set1_ps(6.0f));
    H = _mm512_mask_add_ps(H, _mm512_cmp_ps_mask(H, zero, _CMP_LT_OQ), H, one);
    H = _mm512_mask_blend_ps(grey, H, zero);
    // The offset, wrapped into 0..1 (one step each way is all it takes).
    H = _mm512_maskz_add_ps(All, H, hueOffset);
    H = _mm512_mask_sub_ps(H, _mm512_cmp_ps_mask(H, one, _CMP_GT_OQ), H, one);
    H = _mm512_mask_add_ps(H, _mm512_cmp_ps_mask(H, zero, _CMP_LT_OQ), H, one);
    // Saturation and lightness by the channel pair.
    const __m512i MX = _mm512_maskz_max_epi32(All, _mm512_maskz_max_epi32(All, R, G), B);
    const __m512i MN = _mm512_maskz_min_epi32(All, _mm512_maskz_min_epi32(All, R, G), B);
    const __m512i pair = _mm512_maskz_or_epi32(All, _mm512_maskz_slli_epi32(All, MX, 8), MN);
    const __m512 m1 = _mm512_mask_i32gather_ps(zero, visible, pair, t.M1.data(), 4);
    const __m512 m2 = _mm512_mask_i32gather_ps(zero, visible, pair, t.M2.data(), 4);
    const __m512i red =
        HueByte512(m1, m2, _mm512_maskz_add_ps(All, H, _mm512_set1_ps(1.0f / 3.0f)));
    const __m512i green = HueByte512(m1, m2, H);
    const __m512i blue =
        HueByte512(m1, m2, _mm512_maskz_sub_ps(All, H, _mm512_set1_ps(1.0f / 3.0f)));
    const __m512i out = _mm512_maskz_or_epi32(
        All,
        _mm512_maskz_or_epi32(All,
                              _mm512_maskz_andnot_epi32(All, _mm512_set1_epi32(0x00FFFFFF), px),
                              _mm512_maskz_slli_epi32(All, red, 16)),
        _mm512_maskz_or_epi32(All, _mm512_maskz_slli_epi32(All, green, 8), blue));
    _mm512_mask_storeu_epi32(p + i, visible, out);
  }
}

bool Avx512() {
  return fsMergeKernels::Avx512Allowed && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

} // namespace

// ---- the entries ---------------------------------------------------------------------

bool fsEffectKernels::BlurSmoothFast(TBitmap32 &B, float Radius) {
  if (B.IsBlank() || !Avx2())
    return false;
  const int32_t w = B.Width(), h = B.Height();
  const size_t n = B.PixelCount();
  TBlurPlan plan;
  if (!PlanBlur(Radius, w, h, MaxValue(B.Bits(), n), plan))
    return false;
  const TScratchTrim trim;
  uint32_t *rows = ScratchA.Get(n), *passed = ScratchB.Get(n);
  // The row sequence of B is the column sequence of its transpose (w rows
  // of h).
  std::vector<uint8_t> used(static_cast<size_t>(std::max(w, h)));
  TransposeInto(TPlainSource{B.Bits(), w}, h, w, rows, used.data());
  TStoreOut toPassed{passed, h};
  RunPlanned(plan, rows, w, h, plan.Rows, toPassed, used.data());
  TransposeInto(TPlainSource{passed, h}, w, h, rows, used.data());
  TStoreOut toB{B.Bits(), w};
  RunPlanned(plan, rows, h, w, plan.Columns, toB, used.data());
  B.Changed();
  return true;
}

bool fsEffectKernels::DropShadowFast(TBitmap32 &B, float Intensity, int32_t Dx, int32_t Dy,
                                     float Radius, TColor32 Color) {
  if (B.IsBlank() || !Avx2())
    return false;
  // Weights up to the factor times 65280 must stay below 2^31.
  if (!(Intensity > 0.0f) || !(Intensity < 32768.0f))
    return false;
  const int32_t w = B.Width(), h = B.Height();
  const size_t n = B.PixelCount();
  const float top = Intensity * 255.0f * 256.0f;
  TBlurPlan plan;
  if (!PlanBlur(Radius, w, h, static_cast<uint64_t>(std::lrint(top)), plan))
    return false;
  int64_t shift = static_cast<int64_t>(Dx) + static_cast<int64_t>(Dy) * w;
  // ShiftPixels leaves the sequence alone beyond its length.
  if (shift > static_cast<int64_t>(n) || shift < -static_cast<int64_t>(n))
    shift = 0;
  const TScratchTrim trim;
  uint32_t *rows = ScratchA.Get(n), *passed = ScratchB.Get(n);
  std::vector<uint8_t> used(static_cast<size_t>(std::max(w, h)));
  TransposeInto(TWeightSource{B.Bits(), w, static_cast<int64_t>(n), shift, Intensity}, h, w, rows,
                used.data());
  TStoreOut toPassed{passed, h};
  RunPlanned(plan, rows, w, h, plan.Rows, toPassed, used.data());
  TransposeInto(TPlainSource{passed, h}, w, h, rows, used.data());
  TShadowOut toB{B.Bits(), w, Color & 0x00FFFFFFu};
  RunPlanned(plan, rows, h, w, plan.Columns, toB, used.data());
  B.Changed();
  return true;
}

bool fsEffectKernels::HSLAdjustFast(TBitmap32 &B, float Hue, float Saturation, float Lightness) {
  // The tables take longer than small bitmaps.
  if (B.IsBlank() || B.PixelCount() < 65536 || !Avx2())
    return false;
  if (std::isnan(Saturation))
    Saturation = 0.0f;
  if (std::isnan(Lightness))
    Lightness = 0.0f;
  THSLTables tables;
  BuildHSLTables(tables, Saturation, Lightness);
  const size_t n = B.PixelCount();
  if (Avx512()) {
    HSLLoop512(B.Bits(), n, tables, SoundHueOffset(Hue));
  } else {
    HSLLoop(B.Bits(), n, tables, SoundHueOffset(Hue));
    TColor32 *p = B.Bits();
    for (size_t i = n & ~size_t(7); i < n; ++i)
      if (p[i] >> 24 != 0)
        p[i] = HSLAdjustColor(p[i], Hue, Saturation, Lightness);
  }
  B.Changed();
  return true;
}

bool fsEffectKernels::ReplaceSpanFast(TColor32 *Dst, const TColor32 *Src, const TColor32 *Colors,
                                      int32_t Count, TReplaceMode Mode) {
  if ((Mode != rmAlpha && Mode != rmAny) || !Avx2())
    return false;
  if (Avx512())
    ReplaceLoop512(Dst, Src, Colors, Count, Mode == rmAny);
  else
    ReplaceLoop(Dst, Src, Colors, Count, Mode == rmAny);
  return true;
}

#else

bool fsEffectKernels::BlurSmoothFast(TBitmap32 &, float) {
  return false;
}

bool fsEffectKernels::DropShadowFast(TBitmap32 &, float, int32_t, int32_t, float, TColor32) {
  return false;
}

bool fsEffectKernels::HSLAdjustFast(TBitmap32 &, float, float, float) {
  return false;
}

bool fsEffectKernels::ReplaceSpanFast(TColor32 *, const TColor32 *, const TColor32 *, int32_t,
                                      TReplaceMode) {
  return false;
}

#endif
