#pragma once

#include "raster/fsGR32.h"
#include "raster/fsGR32_Merge_avx2.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The hot loops of the stretch transfer, kept apart from its logic in
// fsGR32_Transforms_avx2.cpp: AVX2 clones chosen when the program loads,
// x86-64 vector code, plain loops elsewhere. Internal to the stretch
// transfer: callers include "raster/fsGR32_Transforms.h".
namespace fsStretchKernels {

constexpr bool PowerOfTwo(uint64_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// floor(x / N) for 0 <= x <= 255 * N with one multiply: with 2^K > 255 N^2
// the rounded-up reciprocal is exact over that range.
class TBlockDivider {
public:
  TBlockDivider() = default;
  explicit TBlockDivider(uint64_t N) : FN(N) {
    if (N < (uint64_t(1) << 22)) {
      FK = static_cast<int>(std::bit_width(255 * N * N));
      FM = ((uint64_t(1) << FK) + N - 1) / N;
    }
  }
  uint64_t N() const { return FN; }
  uint32_t operator()(uint64_t x) const {
    return static_cast<uint32_t>(FK ? (x * FM) >> FK : x / FN);
  }

private:
  uint64_t FN = 1;
  uint64_t FM = 0;
  int FK = 0;
};

// The exact truncated mean of each block's four channel sums, from column
// sums of 16 or 32 bits: the plain form every faster one must equal.
template <class TSum>
void PlainBlockMeans(TColor32 *Out, const int32_t *Cols, int32_t Count, int32_t C0,
                     const TSum *Sums, uint64_t BlockHeight) {
  TBlockDivider d0, d1;
  for (int32_t x = 0; x < Count; ++x) {
    uint64_t acc[4] = {0, 0, 0, 0};
    for (int32_t sx = Cols[x]; sx < Cols[x + 1]; ++sx)
      for (int l = 0; l < 4; ++l)
        acc[l] += Sums[static_cast<size_t>(sx - C0) * 4 + l];
    const uint64_t n = BlockHeight * static_cast<uint64_t>(Cols[x + 1] - Cols[x]);
    if (d0.N() != n) {
      std::swap(d0, d1);
      if (d0.N() != n)
        d0 = TBlockDivider(n);
    }
    Out[x] = d0(acc[0]) | d0(acc[1]) << 8 | d0(acc[2]) << 16 | d0(acc[3]) << 24;
  }
}

// S := Row (First) or S + Row, lane by lane in 16 bits.
void ColumnSums16(uint16_t *S, const uint8_t *Row, size_t Lanes, bool First);

// Block means from 16-bit column sums, for blocks of up to 257 rows whose
// area keeps the lane totals within 32 bits: vectorised adds and, for the
// usual power-of-two areas, a shift instead of the divider (both exact).
// UniformWidth: the width every block shares, 0 when they differ.
void BlockMeans16(TColor32 *Out, const int32_t *Cols, int32_t Count, int32_t C0,
                  const uint16_t *Sums, uint64_t BlockHeight, int32_t UniformWidth);

// Sums of weight x channel over the taps' source rows, for every lane of
// the row part in use.
void VerticalPass(int32_t *V, size_t Lanes, const uint8_t *const *Rows, const int32_t *W,
                  int32_t Taps);

// The horizontal taps over those sums, limited to the channel range.
void HorizontalPass(TColor32 *Out, int32_t Count, const int32_t *V, const int32_t *Start,
                    const int32_t *Offset, const int32_t *W);

// The taps of each destination pixel as a window of Taps consecutive source
// positions (zero weights fill the gaps and the padding), and the common
// divisor of all the weights.
struct TWindows {
  std::vector<int32_t> Start;
  std::vector<uint16_t> W; // Taps per destination pixel
  int32_t Taps = 0;
  uint32_t Divisor = 1;
};

// A pair of taps' weights spread over the four lanes of each of its two
// pixels: the first tap's weight four times, then the second's.
struct alignas(16) TTapPair {
  int16_t W[8];
};

// One source row through the column windows: four 16-bit sums per
// destination pixel.
class THorizontalWindows {
public:
  // Divided: the weights are divided by their common divisor, so that small
  // ones may take the AVX2 byte pairs. Cols must outlive this.
  THorizontalWindows(const TWindows &Cols, bool Divided);

  // Next: the source row read after this one.
  void Row(uint16_t *Out, const uint8_t *Src, const uint8_t *Next) const;

private:
  const TWindows &FCols;
  std::vector<TTapPair> FPairs;
  std::vector<int8_t> FBytePairs; // empty: the pairs above
};

// The rows' sums through the row window. Shift >= 0: the weights' divisors
// multiply to 2^(16 - Shift), so the whole sum fits 16 bits and the channel
// is that sum >> Shift. Shift < 0: the sums are split into high and low
// bytes, each weighted apart, and the channel is (high + (low >> 8)) >> 8,
// the same as the 32-bit total >> 16.
void VerticalWindows(uint8_t *Out, size_t Lanes, const uint16_t *const *Rows, const uint16_t *W,
                     int32_t Taps, int Shift);

// The raster layer's one switch for its AVX2 kernels; the hand-written ones
// below check it, so that tests can compare them with their plain forms.
using fsMergeKernels::Avx2Allowed;

// Whether the hand-written AVX2 kernels run: allowed and on the processor.
bool Avx2Usable();

// A bilinear enlargement's tap: source position P gets weight W, P + 1 gets
// 256 - W.
struct TLinearTap {
  int32_t P;
  uint32_t W;
};

// One source row mixed across by the taps, four 16-bit lanes per
// destination pixel: (a W + b (256 - W)) >> 8, whose true sum stays below
// 65536, so 16-bit arithmetic holds it exactly.
inline void MixColumnsPlain(uint16_t *Out, const uint8_t *Src, const TLinearTap *Taps,
                            int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t *a = Src + static_cast<size_t>(Taps[i].P) * 4;
    const uint16_t wa = static_cast<uint16_t>(Taps[i].W),
                   wb = static_cast<uint16_t>(256 - Taps[i].W);
    for (int l = 0; l < 4; ++l)
      Out[static_cast<size_t>(i) * 4 + l] =
          static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a[l] * wa) +
                                                      static_cast<uint16_t>(a[4 + l] * wb)) >>
                                8);
  }
}

// The same with AVX2, four pixels at a time, when allowed.
void MixColumns(uint16_t *Out, const uint8_t *Src, const TLinearTap *Taps, int32_t Count);

// Two mixed rows mixed down with the upper row's weight W: the channels
// (u W + d (256 - W)) >> 8.
inline void MixRowsPlain(uint8_t *Out, const uint16_t *Upper, const uint16_t *Lower, size_t Lanes,
                         uint32_t W) {
  const uint16_t wa = static_cast<uint16_t>(W), wb = static_cast<uint16_t>(256 - W);
  for (size_t l = 0; l < Lanes; ++l)
    Out[l] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(Upper[l] * wa) +
                                                        static_cast<uint16_t>(Lower[l] * wb)) >>
                                  8);
}

// The same with AVX2, eight pixels at a time, when allowed.
void MixRows(uint8_t *Out, const uint16_t *Upper, const uint16_t *Lower, size_t Lanes, uint32_t W);

// Shrinking both ways through windows of four columns, the rows are summed
// first, per destination row over the source columns in use, and then the
// columns: the exact total is the same either way, and a destination row
// needs the source rows it reads once instead of every source row passing
// through the columns. Taken when the weights' divisors multiply to a power
// of two of at least 256 (Shift >= 0 above) and every two consecutive row
// weights sum to at most 128, so that byte pairs multiply and add without
// saturating.
bool RowWeightsPair(const uint16_t *W, int32_t Taps);

// V[l] = the sum of W[t] Rows[t][l] over the taps, in 16 bits.
inline void RowSums16Plain(uint16_t *V, size_t Lanes, const uint8_t *const *Rows, const uint16_t *W,
                           int32_t Taps) {
  for (size_t l = 0; l < Lanes; ++l) {
    uint16_t a = 0;
    for (int32_t t = 0; t < Taps; ++t)
      a = static_cast<uint16_t>(a + W[t] * Rows[t][l]);
    V[l] = a;
  }
}

// The same with AVX2 byte pairs when allowed (RowWeightsPair true),
// prefetching the rows Ahead (those the next call reads first) on the way.
void RowSums16(uint16_t *V, size_t Lanes, const uint8_t *const *Rows, const uint16_t *W,
               int32_t Taps, const uint8_t *const *Ahead = nullptr, int32_t AheadCount = 0);

// Out pixel x = (the sum of Cols.W[4 x + t] V[Cols.Start[x] - C0 + t]) >>
// Shift, lane by lane, for windows of four taps.
inline void ColumnSums4Plain(TColor32 *Out, const uint16_t *V, int32_t C0, const TWindows &Cols,
                             int Shift) {
  const size_t count = Cols.Start.size();
  uint8_t *out = reinterpret_cast<uint8_t *>(Out);
  for (size_t x = 0; x < count; ++x) {
    const uint16_t *v = V + static_cast<size_t>(Cols.Start[x] - C0) * 4;
    const uint16_t *w = Cols.W.data() + x * 4;
    for (int l = 0; l < 4; ++l) {
      uint16_t a = 0;
      for (int t = 0; t < 4; ++t)
        a = static_cast<uint16_t>(a + w[t] * v[4 * t + l]);
      out[x * 4 + l] = static_cast<uint8_t>(a >> Shift);
    }
  }
}

// The same with AVX2, four pixels at a time, when allowed.
void ColumnSums4(TColor32 *Out, const uint16_t *V, int32_t C0, const TWindows &Cols, int Shift);

// One destination pixel of the rows-first order, from the four source
// columns at byte Offset of each row: both passes in their plain form.
inline TColor32 RowsFirstPixel(const uint8_t *const *Rows, size_t Offset, const uint16_t *RowW,
                               int32_t RowTaps, const uint16_t *ColW, int Shift) {
  TColor32 out = 0;
  for (int l = 0; l < 4; ++l) {
    uint16_t a = 0;
    for (int c = 0; c < 4; ++c) {
      uint16_t v = 0;
      for (int32_t t = 0; t < RowTaps; ++t)
        v = static_cast<uint16_t>(v + RowW[t] * Rows[t][Offset + 4 * c + l]);
      a = static_cast<uint16_t>(a + ColW[c] * v);
    }
    out |= static_cast<TColor32>(static_cast<uint8_t>(a >> Shift)) << (8 * l);
  }
  return out;
}

// A run of Count destination pixels whose four-column windows start two
// source columns apart (the first at each row's start) and share the
// weights ColW, over four source rows: pixel x is RowsFirstPixel at byte
// 8 x.
inline void HalveRowPlain(TColor32 *Out, int32_t Count, const uint8_t *const *Rows,
                          const uint16_t *RowW, const uint16_t *ColW, int Shift) {
  for (int32_t x = 0; x < Count; ++x)
    Out[x] = RowsFirstPixel(Rows, static_cast<size_t>(x) * 8, RowW, 4, ColW, Shift);
}

// The same with AVX2 when allowed: the row sums never leave registers, and
// the windows two columns apart take the even and odd columns the byte
// pairs give. Reads the 2 Count + 2 columns of the windows and no further;
// prefetches the rows Ahead on the way, as RowSums16 does.
void HalveRow(TColor32 *Out, int32_t Count, const uint8_t *const *Rows, const uint16_t *RowW,
              const uint16_t *ColW, int Shift, const uint8_t *const *Ahead = nullptr,
              int32_t AheadCount = 0);

} // namespace fsStretchKernels
