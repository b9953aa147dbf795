#include "raster/fsSampler_avx2.h"

#include "raster/fsSampler.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// The 2 x 2 supersampling of affine maps with AVX2, used when the processor
// has it; elsewhere the sampler takes its plain path.

#if defined(__x86_64__)

namespace {

using fsSamplerKernels::Bilinear;
using fsSamplerKernels::TInt128;
using fsSamplerKernels::To248;

// The sample positions of the four sample rows of pixels First..Last of
// the span (X .. X + Count - 1, Y): per sample row the first and last
// centres transformed, the difference spread over the steps exactly. Pixel
// i's eight values sit at L[8 i]: the four U, then the four V. All eight
// steppers advance together in vector lanes, with no branches.
__attribute__((target("avx2"))) void LatticeQuad(const TfsAffineTransform &Inv, int32_t X,
                                                 int32_t Y, const TFloatPoint *Offsets,
                                                 int32_t Count, int32_t First, int32_t Last,
                                                 int64_t *L) {
  alignas(32) int64_t p[8], e[8], q[8], a[8], sg[8];
  const int64_t n = Count - 1;
  for (int k = 0; k < 4; ++k) {
    const double ox = Offsets[k].X, cy = Y + 0.5 + Offsets[k].Y;
    double u0, v0, u1, v1;
    Inv.Transform(X + 0.5 + ox, cy, u0, v0);
    p[k] = To248(u0);
    p[4 + k] = To248(v0);
    if (Count == 1)
      continue;
    Inv.Transform(X + Count - 1 + 0.5 + ox, cy, u1, v1);
    const int64_t d[2] = {To248(u1) - p[k], To248(v1) - p[4 + k]};
    for (int axis = 0; axis < 2; ++axis) {
      const int j = 4 * axis + k;
      const int64_t r = d[axis] % n;
      q[j] = d[axis] / n;
      sg[j] = r < 0 ? -1 : 1;
      a[j] = r * sg[j];
      e[j] = 0;
      if (First > 0) {
        const TInt128 f = First;
        p[j] += q[j] * First + sg[j] * static_cast<int64_t>(f * a[j] / n);
        e[j] = static_cast<int64_t>(f * a[j] % n);
      }
    }
  }
  if (Count == 1) {
    std::memcpy(L, p, sizeof p);
    return;
  }
  const __m256i *vp = reinterpret_cast<const __m256i *>(p);
  const __m256i *ve = reinterpret_cast<const __m256i *>(e);
  const __m256i *vq = reinterpret_cast<const __m256i *>(q);
  const __m256i *va = reinterpret_cast<const __m256i *>(a);
  const __m256i *vs = reinterpret_cast<const __m256i *>(sg);
  __m256i p0 = _mm256_load_si256(vp), p1 = _mm256_load_si256(vp + 1);
  __m256i e0 = _mm256_load_si256(ve), e1 = _mm256_load_si256(ve + 1);
  const __m256i q0 = _mm256_load_si256(vq), q1 = _mm256_load_si256(vq + 1);
  const __m256i a0 = _mm256_load_si256(va), a1 = _mm256_load_si256(va + 1);
  const __m256i s0 = _mm256_load_si256(vs), s1 = _mm256_load_si256(vs + 1);
  const __m256i nn = _mm256_set1_epi64x(n), below = _mm256_set1_epi64x(n - 1);
  for (int32_t i = First; i <= Last; ++i) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(L + static_cast<size_t>(i) * 8), p0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(L + static_cast<size_t>(i) * 8 + 4), p1);
    e0 = _mm256_add_epi64(e0, a0);
    e1 = _mm256_add_epi64(e1, a1);
    const __m256i m0 = _mm256_cmpgt_epi64(e0, below);
    const __m256i m1 = _mm256_cmpgt_epi64(e1, below);
    p0 = _mm256_add_epi64(p0, _mm256_add_epi64(q0, _mm256_and_si256(s0, m0)));
    p1 = _mm256_add_epi64(p1, _mm256_add_epi64(q1, _mm256_and_si256(s1, m1)));
    e0 = _mm256_sub_epi64(e0, _mm256_and_si256(nn, m0));
    e1 = _mm256_sub_epi64(e1, _mm256_and_si256(nn, m1));
  }
}

// Entry f: the weight of the left (upper) pixel for the fraction f in four
// lanes, then that of the right (lower) one in four.
struct TWeightPairs {
  __m128i W[256];
  TWeightPairs() {
    for (int f = 0; f < 256; ++f) {
      const int16_t g = GammaWeights[255 - f];
      const int16_t h = static_cast<int16_t>(256 - g);
      W[f] = _mm_set_epi16(h, h, h, h, g, g, g, g);
    }
  }
};

const TWeightPairs &WeightPairs() {
  static const TWeightPairs table;
  return table;
}

// A source as the sampled reads see it: its pixels and width, the limits
// (24.8) that a position must stay strictly within for all four of its
// neighbours to be inside, the colour outside and the weight pairs.
struct TQuadSource {
  const TColor32 *Bits;
  int32_t Width;
  int64_t LimX, LimY;
  TColor32 Outer;
  const __m128i *W;
  explicit TQuadSource(const TBitmap32 &Src)
      : Bits(Src.Bits()), Width(Src.Width()), LimX(static_cast<int64_t>(Src.Width() - 1) * 256),
        LimY(static_cast<int64_t>(Src.Height() - 1) * 256), Outer(Src.OuterColor()),
        W(WeightPairs().W) {}
  // One bilinear read, inside or not.
  TColor32 Read(int64_t U, int64_t V) const {
    return Bilinear(Bits, Width, LimX, LimY, Outer, U, V);
  }
};

// Two bilinear reads, all four pixels of each inside the source: the
// colours in the low four words of each half, as Bilinear computes them.
__attribute__((target("avx2"))) inline __m256i BilinearPair(const TQuadSource &S, int64_t Ua,
                                                            int64_t Va, int64_t Ub, int64_t Vb) {
  const int32_t width = S.Width;
  const __m128i *w = S.W;
  const TColor32 *pa = S.Bits + (Ua >> 8) + static_cast<ptrdiff_t>(Va >> 8) * width;
  const TColor32 *pb = S.Bits + (Ub >> 8) + static_cast<ptrdiff_t>(Vb >> 8) * width;
  int64_t ta, tb, ba, bb;
  std::memcpy(&ta, pa, 8);
  std::memcpy(&tb, pb, 8);
  std::memcpy(&ba, pa + width, 8);
  std::memcpy(&bb, pb + width, 8);
  const __m256i wx = _mm256_inserti128_si256(_mm256_castsi128_si256(w[Ua & 255]), w[Ub & 255], 1);
  const __m256i wy = _mm256_inserti128_si256(_mm256_castsi128_si256(w[Va & 255]), w[Vb & 255], 1);
  const __m256i top = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_set_epi64x(tb, ta)), wx);
  const __m256i bottom = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_set_epi64x(bb, ba)), wx);
  const __m256i t = _mm256_srli_epi16(_mm256_add_epi16(top, _mm256_srli_si256(top, 8)), 8);
  const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(bottom, _mm256_srli_si256(bottom, 8)), 8);
  const __m256i v = _mm256_mullo_epi16(_mm256_unpacklo_epi64(t, b), wy);
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_si256(v, 8)), 8);
}

// The mean of four samples per pixel at the positions LatticeQuad made.
__attribute__((target("avx2"))) void QuadMeans(TColor32 *Out, const int64_t *L, int32_t First,
                                               int32_t Last, const TBitmap32 &Src) {
  const TQuadSource src(Src);
  const auto u = [L](int k, int32_t i) { return L[static_cast<size_t>(i) * 8 + k]; };
  const auto v = [L](int k, int32_t i) { return L[static_cast<size_t>(i) * 8 + 4 + k]; };
  auto inside = [&](int k, int32_t i) {
    const int64_t x = u(k, i), y = v(k, i);
    return x > 0 && y > 0 && x < src.LimX && y < src.LimY;
  };
  // Each sample row moves monotonically in both axes, so its samples inside
  // the source form one run; where the four runs overlap no pixel needs a
  // check.
  int32_t a = First, b = Last;
  for (int k = 0; k < 4 && a <= b; ++k) {
    while (a <= b && !inside(k, a))
      ++a;
    while (a <= b && !inside(k, b))
      --b;
  }
  for (int32_t i = First; i <= Last; ++i) {
    bool all = i >= a && i <= b;
    if (!all) {
      all = true;
      for (int k = 0; k < 4; ++k)
        all &= inside(k, i);
    }
    if (all) {
      const __m256i s = _mm256_add_epi16(BilinearPair(src, u(0, i), v(0, i), u(1, i), v(1, i)),
                                         BilinearPair(src, u(2, i), v(2, i), u(3, i), v(3, i)));
      const __m128i m = _mm_srli_epi16(
          _mm_add_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)), 2);
      Out[i] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
    } else {
      uint32_t sums[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const TColor32 c = src.Read(u(k, i), v(k, i));
        for (int l = 0; l < 4; ++l)
          sums[l] += (c >> (8 * l)) & 255;
      }
      Out[i] = (sums[0] >> 2) | (sums[1] >> 2) << 8 | (sums[2] >> 2) << 16 | (sums[3] >> 2) << 24;
    }
  }
}

// LatticeQuad's steppers in 32-bit lanes, for spans whose positions all
// stay well inside that range: the eight values of a pixel in one vector.
// QS holds Q plus the sign, the step when the spread carries.
struct TQuadSteps32 {
  alignas(32) int32_t P[8], E[8], Q[8], QS[8], A[8];
  int32_t N = 1;
  // K steps at once (K in Jumps), as K single steps would go: K a = Carry n
  // + A, and the position moves by K Q + sign * Carry plus the sign once
  // more when the spread carries. Valid is false when some of these could
  // leave the 32-bit range; the runs of pixels are not tried then.
  static constexpr int32_t Jumps[4] = {3, 4, 7, 8};
  alignas(32) int32_t JQ[4][8], JQS[4][8], JA[4][8];
  bool Valid = true;
};

// The same first positions and spreads as LatticeQuad; false when some
// value could leave the 32-bit range.
bool QuadSteps32(const TfsAffineTransform &Inv, int32_t X, int32_t Y, const TFloatPoint *Offsets,
                 int32_t Count, int32_t First, TQuadSteps32 &S) {
  constexpr int64_t Safe = int64_t(1) << 29;
  const int64_t n = std::max(Count - 1, 1);
  if (n >= Safe)
    return false;
  S.N = static_cast<int32_t>(n);
  for (int k = 0; k < 4; ++k) {
    const double ox = Offsets[k].X, cy = Y + 0.5 + Offsets[k].Y;
    double u0, v0, u1, v1;
    Inv.Transform(X + 0.5 + ox, cy, u0, v0);
    Inv.Transform(X + Count - 1 + 0.5 + ox, cy, u1, v1);
    const int64_t start[2] = {To248(u0), To248(v0)};
    const int64_t end[2] = {To248(u1), To248(v1)};
    for (int axis = 0; axis < 2; ++axis) {
      const int j = 4 * axis + k;
      // Every position lies between the two ends.
      if (std::abs(start[axis]) >= Safe || std::abs(end[axis]) >= Safe)
        return false;
      int64_t p = start[axis], q = 0, sg = 1, a = 0, e = 0;
      if (Count > 1) {
        const int64_t d = end[axis] - start[axis];
        const int64_t r = d % n;
        q = d / n;
        sg = r < 0 ? -1 : 1;
        a = r * sg;
        if (First > 0) {
          p += q * First + sg * (First * a / n);
          e = First * a % n;
        }
      }
      S.P[j] = static_cast<int32_t>(p);
      S.E[j] = static_cast<int32_t>(e);
      S.Q[j] = static_cast<int32_t>(q);
      S.QS[j] = static_cast<int32_t>(q + sg);
      S.A[j] = static_cast<int32_t>(a);
      for (int t = 0; t < 4; ++t) {
        const int64_t k = TQuadSteps32::Jumps[t];
        const int64_t jq = k * q + sg * (k * a / n);
        S.Valid &= std::abs(jq) + 1 < Safe * 2;
        S.JQ[t][j] = static_cast<int32_t>(jq);
        S.JQS[t][j] = static_cast<int32_t>(jq + sg);
        S.JA[t][j] = static_cast<int32_t>(k * a % n);
      }
    }
  }
  return true;
}

// The mean of a pixel's four samples at the positions P (the four U, then
// the four V), as QuadMeans takes them. Inlined into both its callers:
// QuadRun32's inner loop loses a good part of its speed to a call.
__attribute__((target("avx2"), always_inline)) inline TColor32
QuadMean(const int32_t *P, bool Inside, const TQuadSource &S) {
  if (Inside) {
    const __m256i s = _mm256_add_epi16(BilinearPair(S, P[0], P[4], P[1], P[5]),
                                       BilinearPair(S, P[2], P[6], P[3], P[7]));
    const __m128i m =
        _mm_srli_epi16(_mm_add_epi16(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)), 2);
    return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(m, m)));
  }
  uint32_t sums[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const TColor32 c = S.Read(P[k], P[4 + k]);
    for (int l = 0; l < 4; ++l)
      sums[l] += (c >> (8 * l)) & 255;
  }
  return (sums[0] >> 2) | (sums[1] >> 2) << 8 | (sums[2] >> 2) << 16 | (sums[3] >> 2) << 24;
}

// One step of the eight steppers.
struct TStepper32 {
  __m256i Q, QS, A, N, Below;
};

__attribute__((target("avx2"))) inline __m256i Step32(__m256i P, __m256i &E, const TStepper32 &S) {
  E = _mm256_add_epi32(E, S.A);
  const __m256i m = _mm256_cmpgt_epi32(E, S.Below);
  E = _mm256_sub_epi32(E, _mm256_and_si256(S.N, m));
  return _mm256_add_epi32(P, _mm256_blendv_epi8(S.Q, S.QS, m));
}

// The least (greatest) of the four U and of the four V, in every lane of
// their half.
__attribute__((target("avx2"))) inline __m256i Least4(__m256i v) {
  v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, 0xB1));
  return _mm256_min_epi32(v, _mm256_shuffle_epi32(v, 0x4E));
}
__attribute__((target("avx2"))) inline __m256i Greatest4(__m256i v) {
  v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0xB1));
  return _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0x4E));
}

// The uniform squares QuadRun32 reads: bit x of row y (Stride words a row)
// in Small marks the 4 x 4 square from (x, y) holding one colour, in Large
// the 10 x 10 one, in Huge the 16 x 16 one. The last square found is kept with its colour: two
// uniform squares that overlap share a pixel, so a colour, and along a run
// the source need not be read again.
struct TSquareRun {
  const uint64_t *Small, *Large, *Huge;
  size_t Stride;
  const TColor32 *Bits;
  int32_t Width;
  int32_t X0 = std::numeric_limits<int32_t>::min() / 2, Y0 = X0, X1 = X0, Y1 = X0;
  TColor32 Color = 0;

  // Whether the Size x Size square from (X, Y), X and Y inside the source,
  // is uniform; its colour in C if so.
  bool Uniform(const uint64_t *Map, int32_t X, int32_t Y, int32_t Size, TColor32 &C) {
    if (!((Map[static_cast<size_t>(Y) * Stride + (static_cast<uint32_t>(X) >> 6)] >> (X & 63)) & 1))
      return false;
    const int32_t x1 = X + Size - 1, y1 = Y + Size - 1;
    if (X > X1 || x1 < X0 || Y > Y1 || y1 < Y0)
      Color = Bits[X + static_cast<ptrdiff_t>(Y) * Width];
    X0 = X, Y0 = Y, X1 = x1, Y1 = y1;
    C = Color;
    return true;
  }
};

// LatticeQuad and QuadMeans in one pass over 32-bit positions. With squares
// (TfsMapSampler::FSquares), pixels whose 2 x 2 reads all lie in one uniform
// square of the source take that square's colour: every bilinear read of
// equal pixels gives that pixel back exactly, and so does the mean of four
// equal colours. Eight or four pixels at a time are tried against the
// 16 x 16 or 10 x 10 squares (each sample row moves monotonically, so the
// reads of a run lie in the box of its first's and its last's), single
// pixels against the 4 x 4 ones.
__attribute__((target("avx2"))) void QuadRun32(TColor32 *Out, const TQuadSteps32 &S, int32_t First,
                                               int32_t Last, const TBitmap32 &Src,
                                               const uint64_t *Squares, size_t SquareStride) {
  const TQuadSource src(Src);
  __m256i p, e;
  TStepper32 st;
  std::memcpy(&p, S.P, sizeof p);
  std::memcpy(&e, S.E, sizeof e);
  std::memcpy(&st.Q, S.Q, sizeof st.Q);
  std::memcpy(&st.QS, S.QS, sizeof st.QS);
  std::memcpy(&st.A, S.A, sizeof st.A);
  st.N = _mm256_set1_epi32(S.N);
  st.Below = _mm256_set1_epi32(S.N - 1);
  TStepper32 jump[4];
  for (int t = 0; t < 4; ++t) {
    jump[t] = st;
    std::memcpy(&jump[t].Q, S.JQ[t], sizeof jump[t].Q);
    std::memcpy(&jump[t].QS, S.JQS[t], sizeof jump[t].QS);
    std::memcpy(&jump[t].A, S.JA[t], sizeof jump[t].A);
  }
  if (!S.Valid)
    Squares = nullptr;
  const int32_t lx = static_cast<int32_t>(src.LimX - 1), ly = static_cast<int32_t>(src.LimY - 1);
  // Inside for 0 < position < limit, as Bilinear reads.
  const __m256i last = _mm256_setr_epi32(lx, lx, lx, lx, ly, ly, ly, ly);
  const __m256i one = _mm256_set1_epi32(1);
  TSquareRun run{Squares,
                 Squares + SquareStride * Src.Height(),
                 Squares + 2 * SquareStride * Src.Height(),
                 SquareStride,
                 src.Bits,
                 src.Width};
  alignas(32) int32_t at[8];
  // Where a run fails (near edges and details) the next pixels are taken
  // one by one before runs are tried again.
  int32_t singles = 0;
  for (int32_t i = First; i <= Last;) {
    if (Squares && singles == 0 && i + 3 <= Last) {
      // Eight pixels against the 16 x 16 squares, else four against the
      // 10 x 10 ones.
      bool found = false;
      for (int t = i + 7 <= Last ? 0 : 1; t < 2 && !found; ++t) {
        const int32_t size = t == 0 ? 16 : 10, span = t == 0 ? 8 : 4;
        __m256i eEnd = e;
        const __m256i pEnd = Step32(p, eEnd, jump[t == 0 ? 2 : 0]);
        const __m256i lo = Least4(_mm256_min_epi32(p, pEnd));
        const __m256i hi = Greatest4(_mm256_max_epi32(p, pEnd));
        const __m256i ilo = _mm256_srai_epi32(lo, 8);
        // Inside, and the blocks from ilo to ihi + 1 within the square.
        const __m256i bad = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(one, lo), _mm256_cmpgt_epi32(hi, last)),
            _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_srai_epi32(hi, 8), ilo),
                               _mm256_set1_epi32(size - 2)));
        TColor32 c;
        if (_mm256_movemask_epi8(bad) == 0 &&
            run.Uniform(t == 0 ? run.Huge : run.Large, _mm256_cvtsi256_si32(ilo),
                        _mm_cvtsi128_si32(_mm256_extracti128_si256(ilo, 1)), size, c)) {
          const __m128i four = _mm_set1_epi32(static_cast<int32_t>(c));
          std::memcpy(Out + i, &four, sizeof four);
          if (span == 8)
            std::memcpy(Out + i + 4, &four, sizeof four);
          p = Step32(p, e, jump[t == 0 ? 3 : 1]);
          i += span;
          found = true;
        }
      }
      if (found)
        continue;
      singles = 4;
    }
    const int outside = _mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpgt_epi32(one, p), _mm256_cmpgt_epi32(p, last)));
    bool done = false;
    if (outside == 0 && Squares) {
      // Block k starts at (x_k, y_k); all within one of sample 0's start
      // lie in the square from (x_0 - 1, y_0 - 1).
      const __m256i ip = _mm256_srai_epi32(p, 8);
      const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(ip, _mm256_shuffle_epi32(ip, 0)));
      if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(d, one)) == 0) {
        const int32_t x = _mm256_cvtsi256_si32(ip) - 1;
        const int32_t y = _mm_cvtsi128_si32(_mm256_extracti128_si256(ip, 1)) - 1;
        done = x >= 0 && y >= 0 && run.Uniform(run.Small, x, y, 4, Out[i]);
      }
    }
    if (!done) {
      _mm256_store_si256(reinterpret_cast<__m256i *>(at), p);
      Out[i] = QuadMean(at, outside == 0, src);
    }
    p = Step32(p, e, st);
    ++i;
    singles -= singles > 0;
  }
}

// Entry f: the weight of the left (upper) pixel for the fraction f in both
// halves of a 32-bit lane, as the gathers of QuadBlocks32 take it.
struct TWeightWords {
  alignas(32) int32_t W[256];
  TWeightWords() {
    for (int f = 0; f < 256; ++f)
      W[f] = GammaWeights[255 - f] * 0x10001;
  }
};

const TWeightWords &WeightWords() {
  static const TWeightWords table;
  return table;
}

// (A W + B W1) >> 8 in 16-bit lanes: one step of Bilinear's rule.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i A, __m256i B, __m256i W, __m256i W1) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(A, W), _mm256_mullo_epi16(B, W1)),
                           8);
}

// Fractions 16 J .. 16 J + 15 of LookUpWeights's table entries G as
// weights W[2 J], W[2 J + 1]. (The masked forms throughout leave no lane
// undefined.)
template <int J>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
SpreadWeights(__m512i G, __m256i *W) {
  const __m512i w = _mm512_mullo_epi32(
      _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, G, J)),
      _mm512_set1_epi32(0x10001));
  W[2 * J] = _mm512_maskz_extracti64x4_epi64(0xF, w, 0);
  W[2 * J + 1] = _mm512_maskz_extracti64x4_epi64(0xF, w, 1);
}

// The weights of the eight steppers' positions P (as TWeightWords holds
// them) into W, with AVX-512's byte permutes: all 64 fractions looked up in
// one 256-byte table at once instead of gathered eight at a time.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"))) void
LookUpWeights(const __m256i *P, __m256i *W) {
  struct TBytes {
    alignas(64) uint8_t B[256];
    TBytes() {
      for (int f = 0; f < 256; ++f)
        B[f] = GammaWeights[255 - f];
    }
  };
  static const TBytes table;
  // The low byte of a position is its fraction; stepper j's eight in bytes
  // 8 j .. 8 j + 7.
  __m128i f[4];
  for (int j = 0; j < 4; ++j)
    f[j] = _mm_unpacklo_epi64(_mm256_maskz_cvtepi32_epi8(0xFF, P[2 * j]),
                              _mm256_maskz_cvtepi32_epi8(0xFF, P[2 * j + 1]));
  const __m512i at = _mm512_maskz_inserti64x4(
      0xFF, _mm512_castsi256_si512(_mm256_set_m128i(f[1], f[0])), _mm256_set_m128i(f[3], f[2]), 1);
  // Entries 0 .. 127 and 128 .. 255, chosen by the fraction's top bit.
  const __m512i lower =
      _mm512_permutex2var_epi8(_mm512_load_si512(table.B), at, _mm512_load_si512(table.B + 64));
  const __m512i upper = _mm512_permutex2var_epi8(_mm512_load_si512(table.B + 128), at,
                                                 _mm512_load_si512(table.B + 192));
  const __m512i g = _mm512_mask_blend_epi8(_mm512_movepi8_mask(at), lower, upper);
  SpreadWeights<0>(g, W);
  SpreadWeights<1>(g, W);
  SpreadWeights<2>(g, W);
  SpreadWeights<3>(g, W);
}

// One bilinear read of eight pixels, all inside the source, added to the
// lane sums: blue and red in the 16-bit halves of RB, green and alpha in
// those of GA. A colour's two channels in one 32-bit lane keep the products
// of Bilinear exact (each below 65536) and need no widening.
__attribute__((target("avx2"))) inline void GatherBilinear8(const TColor32 *Bits, int32_t Width,
                                                            __m256i U, __m256i V, __m256i wx,
                                                            __m256i wy, __m256i &RB, __m256i &GA) {
  const __m256i rb = _mm256_set1_epi32(0x00FF00FF);
  const __m256i whole = _mm256_set1_epi32(256 * 0x10001);
  const __m256i at =
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(V, 8), _mm256_set1_epi32(Width)),
                       _mm256_srai_epi32(U, 8));
  // Each pixel's pair of neighbours in one 64-bit read: pixels 0, 1, 4, 5
  // in one gather, 2, 3, 6, 7 in another, so that splitting the pairs
  // leaves the pixels in order.
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  const __m256i at2 = _mm256_permutevar8x32_epi32(at, order);
  const __m128i atA = _mm256_castsi256_si128(at2), atB = _mm256_extracti128_si256(at2, 1);
  const long long *top = reinterpret_cast<const long long *>(Bits);
  const long long *bottom = reinterpret_cast<const long long *>(Bits + Width);
  const __m256 tA = _mm256_castsi256_ps(_mm256_i32gather_epi64(top, atA, 4));
  const __m256 tB = _mm256_castsi256_ps(_mm256_i32gather_epi64(top, atB, 4));
  const __m256 bA = _mm256_castsi256_ps(_mm256_i32gather_epi64(bottom, atA, 4));
  const __m256 bB = _mm256_castsi256_ps(_mm256_i32gather_epi64(bottom, atB, 4));
  const __m256i tl = _mm256_castps_si256(_mm256_shuffle_ps(tA, tB, 0x88));
  const __m256i tr = _mm256_castps_si256(_mm256_shuffle_ps(tA, tB, 0xDD));
  const __m256i bl = _mm256_castps_si256(_mm256_shuffle_ps(bA, bB, 0x88));
  const __m256i br = _mm256_castps_si256(_mm256_shuffle_ps(bA, bB, 0xDD));
  const __m256i wx1 = _mm256_sub_epi32(whole, wx), wy1 = _mm256_sub_epi32(whole, wy);

  RB = _mm256_add_epi16(
      RB, Mix16(Mix16(_mm256_and_si256(tl, rb), _mm256_and_si256(tr, rb), wx, wx1),
                Mix16(_mm256_and_si256(bl, rb), _mm256_and_si256(br, rb), wx, wx1), wy, wy1));
  GA = _mm256_add_epi16(
      GA, Mix16(Mix16(_mm256_srli_epi16(tl, 8), _mm256_srli_epi16(tr, 8), wx, wx1),
                Mix16(_mm256_srli_epi16(bl, 8), _mm256_srli_epi16(br, 8), wx, wx1), wy, wy1));
}

// Out[t], t < Count, one by one from lane t of the eight steppers P.
__attribute__((target("avx2"))) void QuadSingles(TColor32 *Out, int32_t Count, const __m256i *P,
                                                 const TQuadSource &S) {
  alignas(32) int32_t lanes[8][8];
  for (int j = 0; j < 8; ++j)
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes[j]), P[j]);
  for (int32_t t = 0; t < Count; ++t) {
    int32_t at[8];
    bool inside = true;
    for (int j = 0; j < 8; ++j) {
      at[j] = lanes[j][t];
      inside &= at[j] > 0 && at[j] < (j < 4 ? S.LimX : S.LimY);
    }
    Out[t] = QuadMean(at, inside, S);
  }
}

// QuadRun32 eight pixels at a time: each of the eight steppers holds the
// positions of eight consecutive pixels in its lanes and jumps eight
// pixels at once, so that the 2 x 2 reads of eight pixels are gathered
// together (for sources without uniform squares to skip: photographs).
// Eight pixels with some read outside the source, and the last few of the
// span, are taken one by one.
__attribute__((target("avx2"))) void QuadBlocks32(TColor32 *Out, const TQuadSteps32 &S,
                                                  int32_t First, int32_t Last,
                                                  const TBitmap32 &Src) {
  const TQuadSource src(Src);
  const int32_t *words = WeightWords().W;
  const bool lookUp = fsSamplerKernels::Avx512Allowed && __builtin_cpu_supports("avx512vbmi") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  // Lane t of stepper j: its position and spread after t single steps.
  alignas(32) int32_t lp[8][8], le[8][8];
  for (int j = 0; j < 8; ++j) {
    int32_t p = S.P[j], e = S.E[j];
    for (int t = 0; t < 8; ++t) {
      lp[j][t] = p;
      le[j][t] = e;
      e += S.A[j];
      if (e > S.N - 1) {
        e -= S.N;
        p += S.QS[j];
      } else {
        p += S.Q[j];
      }
    }
  }
  __m256i p[8], e[8];
  TStepper32 jump[8];
  for (int j = 0; j < 8; ++j) {
    p[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(lp[j]));
    e[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(le[j]));
    jump[j].Q = _mm256_set1_epi32(S.JQ[3][j]);
    jump[j].QS = _mm256_set1_epi32(S.JQS[3][j]);
    jump[j].A = _mm256_set1_epi32(S.JA[3][j]);
    jump[j].N = _mm256_set1_epi32(S.N);
    jump[j].Below = _mm256_set1_epi32(S.N - 1);
  }
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i lastX = _mm256_set1_epi32(static_cast<int32_t>(src.LimX - 1));
  const __m256i lastY = _mm256_set1_epi32(static_cast<int32_t>(src.LimY - 1));

  int32_t i = First;
  for (; i + 7 <= Last; i += 8) {
    __m256i outside = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
      outside = _mm256_or_si256(
          outside, _mm256_or_si256(_mm256_cmpgt_epi32(one, p[k]), _mm256_cmpgt_epi32(p[k], lastX)));
      outside = _mm256_or_si256(outside, _mm256_or_si256(_mm256_cmpgt_epi32(one, p[4 + k]),
                                                         _mm256_cmpgt_epi32(p[4 + k], lastY)));
    }
    if (!_mm256_testz_si256(outside, outside)) {
      QuadSingles(Out + i, 8, p, src);
    } else {
      __m256i sumRB = _mm256_setzero_si256(), sumGA = _mm256_setzero_si256();
      __m256i wt[8];
      if (lookUp) {
        LookUpWeights(p, wt);
      } else {
        const __m256i low = _mm256_set1_epi32(255);
        for (int j = 0; j < 8; ++j)
          wt[j] = _mm256_i32gather_epi32(words, _mm256_and_si256(p[j], low), 4);
      }
      for (int k = 0; k < 4; ++k)
        GatherBilinear8(src.Bits, src.Width, p[k], p[4 + k], wt[k], wt[4 + k], sumRB, sumGA);
      const __m256i c =
          _mm256_or_si256(_mm256_srli_epi16(sumRB, 2),
                          _mm256_and_si256(_mm256_slli_epi16(sumGA, 6),
                                           _mm256_set1_epi32(static_cast<int32_t>(0xFF00FF00u))));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(Out + i), c);
    }
    for (int j = 0; j < 8; ++j)
      p[j] = Step32(p[j], e[j], jump[j]);
  }
  if (i <= Last)
    QuadSingles(Out + i, Last - i + 1, p, src);
}

// The steps of sixteen pixels at once for QuadBlocks16, as TQuadSteps32's
// jumps; false when one could leave the 32-bit range.
struct TJump16 {
  alignas(64) int32_t Q[8], QS[8], A[8];
};

bool Jump16(const TQuadSteps32 &S, TJump16 &J) {
  constexpr int64_t Safe = int64_t(1) << 30;
  for (int j = 0; j < 8; ++j) {
    const int64_t q = S.Q[j], sg = S.QS[j] - S.Q[j], a = S.A[j], n = S.N;
    const int64_t jq = 16 * q + sg * (16 * a / n);
    if (std::abs(jq) + 1 >= Safe)
      return false;
    J.Q[j] = static_cast<int32_t>(jq);
    J.QS[j] = static_cast<int32_t>(jq + sg);
    J.A[j] = static_cast<int32_t>(16 * a % n);
  }
  return true;
}

#define FS_AVX512 "avx2,avx512f,avx512bw,avx512vl,avx512vbmi"

// Mix16 in 32 lanes.
__attribute__((target(FS_AVX512))) inline __m512i Mix32(__m512i A, __m512i B, __m512i W,
                                                        __m512i W1) {
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(A, W), _mm512_mullo_epi16(B, W1)),
                           8);
}

// QuadBlocks32 sixteen pixels at a time with AVX-512: twice the pixels for
// each instruction, the weights looked up with byte permutes, the pairs of
// neighbours gathered eight at once. The last pixels of the span, fewer
// than sixteen, go to QuadBlocks32 from where the steppers stand.
__attribute__((target(FS_AVX512))) void QuadBlocks16(TColor32 *Out, const TQuadSteps32 &S,
                                                     const TJump16 &J, int32_t First, int32_t Last,
                                                     const TBitmap32 &Src) {
  const TQuadSource src(Src);
  struct TBytes {
    alignas(64) uint8_t B[256];
    TBytes() {
      for (int f = 0; f < 256; ++f)
        B[f] = GammaWeights[255 - f];
    }
  };
  static const TBytes table;
  const __m512i g0 = _mm512_load_si512(table.B), g1 = _mm512_load_si512(table.B + 64);
  const __m512i g2 = _mm512_load_si512(table.B + 128), g3 = _mm512_load_si512(table.B + 192);
  // A lane's low byte, the weight, into both its words.
  const __m512i spread = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_setr_epi32(static_cast<int32_t>(0x80008000u), static_cast<int32_t>(0x80048004u),
                             static_cast<int32_t>(0x80088008u), static_cast<int32_t>(0x800C800Cu)));
  alignas(64) int32_t lp[8][16], le[8][16];
  for (int j = 0; j < 8; ++j) {
    int32_t p = S.P[j], e = S.E[j];
    for (int t = 0; t < 16; ++t) {
      lp[j][t] = p;
      le[j][t] = e;
      e += S.A[j];
      if (e > S.N - 1) {
        e -= S.N;
        p += S.QS[j];
      } else {
        p += S.Q[j];
      }
    }
  }
  __m512i p[8], e[8], jq[8], jqs[8], ja[8];
  for (int j = 0; j < 8; ++j) {
    p[j] = _mm512_load_si512(lp[j]);
    e[j] = _mm512_load_si512(le[j]);
    jq[j] = _mm512_set1_epi32(J.Q[j]);
    jqs[j] = _mm512_set1_epi32(J.QS[j]);
    ja[j] = _mm512_set1_epi32(J.A[j]);
  }
  const __m512i n = _mm512_set1_epi32(S.N), below = _mm512_set1_epi32(S.N - 1);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i lastX = _mm512_set1_epi32(static_cast<int32_t>(src.LimX - 1));
  const __m512i lastY = _mm512_set1_epi32(static_cast<int32_t>(src.LimY - 1));
  const __m512i width = _mm512_set1_epi32(src.Width);
  const __m512i rb = _mm512_set1_epi32(0x00FF00FF);
  const __m512i whole = _mm512_set1_epi32(256 * 0x10001);
  const __m512i evens =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odds = _mm512_add_epi32(evens, one);
  const __m512i zero = _mm512_setzero_si512();
  const long long *top = reinterpret_cast<const long long *>(src.Bits);
  const long long *bottom = reinterpret_cast<const long long *>(src.Bits + src.Width);

  int32_t i = First;
  for (; i + 15 <= Last; i += 16) {
    __mmask16 outside = 0;
    for (int k = 0; k < 4; ++k) {
      outside |= _mm512_cmpgt_epi32_mask(one, p[k]) | _mm512_cmpgt_epi32_mask(p[k], lastX);
      outside |= _mm512_cmpgt_epi32_mask(one, p[4 + k]) | _mm512_cmpgt_epi32_mask(p[4 + k], lastY);
    }
    if (outside) {
      alignas(64) int32_t lanes[8][16];
      for (int j = 0; j < 8; ++j)
        _mm512_store_si512(lanes[j], p[j]);
      for (int t = 0; t < 16; ++t) {
        int32_t at[8];
        bool inside = true;
        for (int j = 0; j < 8; ++j) {
          at[j] = lanes[j][t];
          inside &= at[j] > 0 && at[j] < (j < 4 ? src.LimX : src.LimY);
        }
        Out[i + t] = QuadMean(at, inside, src);
      }
    } else {
      __m512i w[8];
      for (int j = 0; j < 8; ++j) {
        const __m512i lo = _mm512_permutex2var_epi8(g0, p[j], g1);
        const __m512i hi = _mm512_permutex2var_epi8(g2, p[j], g3);
        const __m512i g = _mm512_mask_blend_epi8(_mm512_movepi8_mask(p[j]), lo, hi);
        w[j] = _mm512_shuffle_epi8(g, spread);
      }
      __m512i sumRB = _mm512_setzero_si512(), sumGA = _mm512_setzero_si512();
      for (int k = 0; k < 4; ++k) {
        const __m512i at = _mm512_add_epi32(
            _mm512_mullo_epi32(_mm512_maskz_srai_epi32(0xFFFF, p[4 + k], 8), width),
            _mm512_maskz_srai_epi32(0xFFFF, p[k], 8));
        const __m256i atA = _mm512_maskz_extracti64x4_epi64(0xF, at, 0),
                      atB = _mm512_maskz_extracti64x4_epi64(0xF, at, 1);
        const __m512i tA = _mm512_mask_i32gather_epi64(zero, 0xFF, atA, top, 4);
        const __m512i tB = _mm512_mask_i32gather_epi64(zero, 0xFF, atB, top, 4);
        const __m512i bA = _mm512_mask_i32gather_epi64(zero, 0xFF, atA, bottom, 4);
        const __m512i bB = _mm512_mask_i32gather_epi64(zero, 0xFF, atB, bottom, 4);
        const __m512i tl = _mm512_permutex2var_epi32(tA, evens, tB);
        const __m512i tr = _mm512_permutex2var_epi32(tA, odds, tB);
        const __m512i bl = _mm512_permutex2var_epi32(bA, evens, bB);
        const __m512i br = _mm512_permutex2var_epi32(bA, odds, bB);
        const __m512i wx = w[k], wy = w[4 + k];
        const __m512i wx1 = _mm512_sub_epi32(whole, wx), wy1 = _mm512_sub_epi32(whole, wy);
        sumRB = _mm512_add_epi16(
            sumRB,
            Mix32(Mix32(_mm512_and_si512(tl, rb), _mm512_and_si512(tr, rb), wx, wx1),
                  Mix32(_mm512_and_si512(bl, rb), _mm512_and_si512(br, rb), wx, wx1), wy, wy1));
        sumGA = _mm512_add_epi16(
            sumGA,
            Mix32(Mix32(_mm512_srli_epi16(tl, 8), _mm512_srli_epi16(tr, 8), wx, wx1),
                  Mix32(_mm512_srli_epi16(bl, 8), _mm512_srli_epi16(br, 8), wx, wx1), wy, wy1));
      }
      const __m512i c =
          _mm512_or_si512(_mm512_srli_epi16(sumRB, 2),
                          _mm512_and_si512(_mm512_slli_epi16(sumGA, 6),
                                           _mm512_set1_epi32(static_cast<int32_t>(0xFF00FF00u))));
      _mm512_storeu_si512(Out + i, c);
    }
    for (int j = 0; j < 8; ++j) {
      e[j] = _mm512_add_epi32(e[j], ja[j]);
      const __mmask16 carry = _mm512_cmpgt_epi32_mask(e[j], below);
      e[j] = _mm512_mask_sub_epi32(e[j], carry, e[j], n);
      p[j] = _mm512_add_epi32(p[j], _mm512_mask_blend_epi32(carry, jq[j], jqs[j]));
    }
  }
  if (i <= Last) {
    TQuadSteps32 rest = S;
    for (int j = 0; j < 8; ++j) {
      rest.P[j] = _mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, p[j], 0));
      rest.E[j] = _mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, e[j], 0));
    }
    QuadBlocks32(Out, rest, i, Last, Src);
  }
}

#undef FS_AVX512

// Bit x of row y of Eq: pixel (x, y) equals its neighbour at Step.
__attribute__((target("avx2"))) void EqualNeighbours(uint64_t *Eq, const TColor32 *Row,
                                                     ptrdiff_t Step, int32_t Count) {
  int32_t x = 0;
  for (; x + 8 <= Count; x += 8) {
    __m256i a, b;
    std::memcpy(&a, Row + x, sizeof a);
    std::memcpy(&b, Row + x + Step, sizeof b);
    const uint64_t bits =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b))));
    Eq[x >> 6] |= bits << (x & 63);
  }
  for (; x < Count; ++x)
    if (Row[x] == Row[x + Step])
      Eq[x >> 6] |= uint64_t(1) << (x & 63);
}

// Bit x of each row: the 4 x 4 square from (x, y) holds one colour; then
// the same for the 10 x 10 and the 16 x 16 squares.
__attribute__((target("avx2"))) void UniformSquares(const TBitmap32 &Src,
                                                    std::vector<uint64_t> &Squares, size_t Stride) {
  const int32_t width = Src.Width(), height = Src.Height();
  Squares.assign(3 * Stride * height, 0);
  if (width < 4 || height < 4)
    return;
  // Across: pixel x equals x + 1; down: pixel x equals the one below. The
  // stride keeps a zero word past each row for the shifts below.
  std::vector<uint64_t> across(Stride * height, 0), down(Stride * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    const TColor32 *row = Src.Bits() + static_cast<ptrdiff_t>(y) * width;
    EqualNeighbours(across.data() + Stride * y, row, 1, width - 1);
    if (y + 1 < height)
      EqualNeighbours(down.data() + Stride * y, row, width, width);
  }
  // A row of four from x: x, x + 1 and x + 2 equal their right neighbours.
  for (int32_t y = 0; y < height; ++y) {
    uint64_t *r = across.data() + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      r[j] = r[j] & (r[j] >> 1 | r[j + 1] << 63) & (r[j] >> 2 | r[j + 1] << 62);
  }
  for (int32_t y = 0; y + 4 <= height; ++y) {
    const uint64_t *r = across.data() + Stride * y;
    const uint64_t *v = down.data() + Stride * y;
    uint64_t *out = Squares.data() + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      out[j] = r[j] & r[j + Stride] & r[j + 2 * Stride] & r[j + 3 * Stride] & v[j] & v[j + Stride] &
               v[j + 2 * Stride];
  } // The 10 x 10 squares: the nine 4 x 4 ones from x, x + 3, x + 6 on rows y,
  // y + 3, y + 6, each overlapping the next.
  const uint64_t *small = Squares.data();
  uint64_t *large = Squares.data() + Stride * height;
  for (int32_t y = 0; y < height; ++y) {
    uint64_t *r = across.data() + Stride * y;
    const uint64_t *q = small + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      r[j] = q[j] & (q[j] >> 3 | q[j + 1] << 61) & (q[j] >> 6 | q[j + 1] << 58);
  }
  for (int32_t y = 0; y + 10 <= height; ++y) {
    const uint64_t *r = across.data() + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      large[Stride * y + j] = r[j] & r[j + 3 * Stride] & r[j + 6 * Stride];
  }
  // The 16 x 16 squares: the four 10 x 10 ones from x, x + 6 on rows y,
  // y + 6, overlapping.
  uint64_t *huge = large + Stride * height;
  for (int32_t y = 0; y < height; ++y) {
    uint64_t *r = across.data() + Stride * y;
    const uint64_t *q = large + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      r[j] = q[j] & (q[j] >> 6 | q[j + 1] << 58);
  }
  for (int32_t y = 0; y + 16 <= height; ++y) {
    const uint64_t *r = across.data() + Stride * y;
    for (size_t j = 0; j + 1 < Stride; ++j)
      huge[Stride * y + j] = r[j] & r[j + 6 * Stride];
  }
}

// Whether uniform squares are common enough in Src to pay for finding and
// trying them: on every sixteenth row, at least one pixel in eight lies in
// a run of sixteen equal ones. A photograph has next to none.
bool ManySquares(const TBitmap32 &Src) {
  const int32_t width = Src.Width(), height = Src.Height();
  int64_t inRuns = 0, seen = 0;
  for (int32_t y = 0; y < height; y += 16) {
    const TColor32 *row = Src.Bits() + static_cast<ptrdiff_t>(y) * width;
    int32_t run = 1;
    for (int32_t x = 1; x <= width; ++x) {
      if (x < width && row[x] == row[x - 1]) {
        ++run;
        continue;
      }
      if (run >= 16)
        inRuns += run;
      run = 1;
    }
    seen += width;
  }
  return inRuns * 8 >= seen;
}

} // namespace

namespace {

// Four pixels widened to 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i LoadWide(const TColor32 *Q) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Q)));
}

// AddFixedBilinear four pixels at a time: 16 lanes of 16 bits hold the
// same exact sums as the plain form.
__attribute__((target("avx2"))) void AddFixedBilinearAvx2(uint16_t *Sums, const TColor32 *P,
                                                          int32_t Width, int32_t Count, uint32_t Fx,
                                                          uint32_t Fy) {
  const int16_t gx = static_cast<int16_t>(GammaWeights[255 - Fx]);
  const int16_t gy = static_cast<int16_t>(GammaWeights[255 - Fy]);
  const __m256i wx = _mm256_set1_epi16(gx), wx1 = _mm256_set1_epi16(static_cast<int16_t>(256 - gx));
  const __m256i wy = _mm256_set1_epi16(gy), wy1 = _mm256_set1_epi16(static_cast<int16_t>(256 - gy));

  int32_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    const TColor32 *q = P + i;
    const __m256i t = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(LoadWide(q), wx),
                                                         _mm256_mullo_epi16(LoadWide(q + 1), wx1)),
                                        8);
    const __m256i b =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(LoadWide(q + Width), wx),
                                           _mm256_mullo_epi16(LoadWide(q + Width + 1), wx1)),
                          8);
    const __m256i c = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(t, wy), _mm256_mullo_epi16(b, wy1)), 8);
    __m256i *s = reinterpret_cast<__m256i *>(Sums + static_cast<size_t>(i) * 4);
    _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), c));
  }
  if (i < Count)
    fsSamplerKernels::AddFixedBilinearPlain(Sums + static_cast<size_t>(i) * 4, P + i, Width,
                                            Count - i, Fx, Fy);
}

// FixedBilinearMean4 four pixels at a time: the four reads summed in
// 16-bit lanes, as the plain sums hold them.
__attribute__((target("avx2"))) void
FixedBilinearMean4Avx2(TColor32 *Out, const TColor32 *const P[4], int32_t Width, int32_t Count,
                       const uint32_t Fx[4], const uint32_t Fy[4]) {
  __m256i wx[4], wx1[4], wy[4], wy1[4];
  for (int k = 0; k < 4; ++k) {
    const int16_t gx = static_cast<int16_t>(GammaWeights[255 - Fx[k]]);
    const int16_t gy = static_cast<int16_t>(GammaWeights[255 - Fy[k]]);
    wx[k] = _mm256_set1_epi16(gx);
    wx1[k] = _mm256_set1_epi16(static_cast<int16_t>(256 - gx));
    wy[k] = _mm256_set1_epi16(gy);
    wy1[k] = _mm256_set1_epi16(static_cast<int16_t>(256 - gy));
  }
  int32_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
      const TColor32 *q = P[k] + i;
      const __m256i t =
          _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(LoadWide(q), wx[k]),
                                             _mm256_mullo_epi16(LoadWide(q + 1), wx1[k])),
                            8);
      const __m256i b =
          _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(LoadWide(q + Width), wx[k]),
                                             _mm256_mullo_epi16(LoadWide(q + Width + 1), wx1[k])),
                            8);
      acc = _mm256_add_epi16(acc, _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, wy[k]),
                                                                     _mm256_mullo_epi16(b, wy1[k])),
                                                    8));
    }
    acc = _mm256_srli_epi16(acc, 2);
    const __m128i px =
        _mm_packus_epi16(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    std::memcpy(Out + i, &px, sizeof px);
  }
  if (i < Count) {
    const TColor32 *const rest[4] = {P[0] + i, P[1] + i, P[2] + i, P[3] + i};
    fsSamplerKernels::FixedBilinearMean4Plain(Out + i, rest, Width, Count - i, Fx, Fy);
  }
}

} // namespace

void fsSamplerKernels::FixedBilinearMean4(TColor32 *Out, const TColor32 *const P[4], int32_t Width,
                                          int32_t Count, const uint32_t Fx[4],
                                          const uint32_t Fy[4]) {
  if (Avx2Allowed && __builtin_cpu_supports("avx2"))
    FixedBilinearMean4Avx2(Out, P, Width, Count, Fx, Fy);
  else
    FixedBilinearMean4Plain(Out, P, Width, Count, Fx, Fy);
}

void fsSamplerKernels::AddFixedBilinear(uint16_t *Sums, const TColor32 *P, int32_t Width,
                                        int32_t Count, uint32_t Fx, uint32_t Fy) {
  if (Avx2Allowed && __builtin_cpu_supports("avx2"))
    AddFixedBilinearAvx2(Sums, P, Width, Count, Fx, Fy);
  else
    AddFixedBilinearPlain(Sums, P, Width, Count, Fx, Fy);
}

bool TfsMapSampler::QuadSpan(int32_t X, int32_t Y, int32_t Count, int32_t First, int32_t Last) {
  if (!fsSamplerKernels::Avx2Allowed || !__builtin_cpu_supports("avx2"))
    return false;
  const auto &inv = static_cast<const TfsAffineTransform &>(*FInverse);
  TQuadSteps32 steps;
  if (QuadSteps32(inv, X, Y, FOffsets.data(), Count, First, steps)) {
    if (FSquaresWanted && FSquares.empty() && !ManySquares(*FSource))
      FSquaresWanted = false;
    if (FSquaresWanted && FSquares.empty()) {
      FSquareStride = (static_cast<size_t>(FSource->Width()) + 63) / 64 + 1;
      UniformSquares(*FSource, FSquares, FSquareStride);
    }
    // Sources with uniform squares go pixel by pixel, skipping the squares
    // at every scale; others eight pixels at a time, where the steps of
    // eight stay in 32 bits and the source's offsets fit the gathers'
    // 32-bit indices.
    if (!FSquaresWanted && steps.Valid &&
        static_cast<int64_t>(FSource->Width()) * (FSource->Height() + 1) <
            std::numeric_limits<int32_t>::max()) {
      TJump16 jump;
      if (fsSamplerKernels::Avx512Allowed && __builtin_cpu_supports("avx512f") &&
          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
          __builtin_cpu_supports("avx512vbmi") && Jump16(steps, jump))
        QuadBlocks16(FSpan.data(), steps, jump, First, Last, *FSource);
      else
        QuadBlocks32(FSpan.data(), steps, First, Last, *FSource);
    } else
      QuadRun32(FSpan.data(), steps, First, Last, *FSource,
                FSquaresWanted ? FSquares.data() : nullptr, FSquareStride);
    return true;
  }
  if (FLattice.size() < static_cast<size_t>(Count) * 8)
    FLattice.resize(static_cast<size_t>(Count) * 8);
  LatticeQuad(static_cast<const TfsAffineTransform &>(*FInverse), X, Y, FOffsets.data(), Count,
              First, Last, FLattice.data());
  QuadMeans(FSpan.data(), FLattice.data(), First, Last, *FSource);
  return true;
}

#else

void fsSamplerKernels::FixedBilinearMean4(TColor32 *Out, const TColor32 *const P[4], int32_t Width,
                                          int32_t Count, const uint32_t Fx[4],
                                          const uint32_t Fy[4]) {
  FixedBilinearMean4Plain(Out, P, Width, Count, Fx, Fy);
}

void fsSamplerKernels::AddFixedBilinear(uint16_t *Sums, const TColor32 *P, int32_t Width,
                                        int32_t Count, uint32_t Fx, uint32_t Fy) {
  AddFixedBilinearPlain(Sums, P, Width, Count, Fx, Fy);
}

// No AVX2 off x86-64.
bool TfsMapSampler::QuadSpan(int32_t, int32_t, int32_t, int32_t, int32_t) {
  return false;
}

#endif
