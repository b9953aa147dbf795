/*
 * Stretches a rectangle of one bitmap into a rectangle of another and writes each finished row
 * through TRowWriter, which copies, blends or calls a per-pixel callback depending on the draw
 * mode. TransferStretched validates its input and clips to the destination. Equal sizes become
 * plain row writes; otherwise it chooses by filter between a nearest-pixel map, draft block means,
 * two-tap bilinear mixing and a general kernel resampler. The general resampler first tries fixed
 * 16-bit windows and falls back to 32-bit vertical-then-horizontal passes. Every path derives each
 * destination pixel's source taps from the whole DstRect, so the same pixel gets the same value
 * however it is clipped.
 */
#include "raster/fsGR32_Transforms.h"

#include "raster/fsGR32_Transforms_avx2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

using fsStretchKernels::BlockMeans16;
using fsStretchKernels::ColumnSums16;
using fsStretchKernels::ColumnSums4;
using fsStretchKernels::HalveRow;
using fsStretchKernels::HorizontalPass;
using fsStretchKernels::MixColumns;
using fsStretchKernels::MixRows;
using fsStretchKernels::PlainBlockMeans;
using fsStretchKernels::PowerOfTwo;
using fsStretchKernels::RowsFirstPixel;
using fsStretchKernels::RowSums16;
using fsStretchKernels::RowWeightsPair;
using fsStretchKernels::THorizontalWindows;
using fsStretchKernels::TLinearTap;
using fsStretchKernels::TWindows;
using fsStretchKernels::VerticalPass;
using fsStretchKernels::VerticalWindows;

// The normalised sinc, sin(pi x) / (pi x), used by the Lanczos kernel.
float SinC(float x) {
  // At zero the quotient would be 0 / 0, so the limit 1 is returned instead.
  if (x == 0.0f)
    return 1.0f;
  const float px = std::numbers::pi_v<float> * x;
  return std::sin(px) / px;
}

// Writes one row of source colours onto the destination by the draw mode.
class TRowWriter {
public:
  // Picks the span blenders by the source's combine mode and keeps a reference to Callback, so the
  // callback object must outlive the writer.
  TRowWriter(const TBitmap32 &Src, TDrawMode Mode, const TPixelCombineEvent &Callback)
      : FMode(Mode), FCallback(Callback), FMaster(Src.MasterAlpha()),
        FSpan(BlendSpanProcs[Src.CombineMode()]), FScaled(BlendScaledSpanProcs[Src.CombineMode()]) {
  }

  // Callers that get true write the resampled pixels straight into the destination row and skip
  // the intermediate buffer.
  bool Opaque() const { return FMode == dmOpaque; }

  void Write(const TColor32 *Colours, TColor32 *Dst, int32_t Count) const {
    switch (FMode) {
    case dmOpaque:
      std::memcpy(Dst, Colours, static_cast<size_t>(Count) * sizeof(TColor32));
      break;
    case dmBlend:
      // A master alpha of 255 or more takes the unscaled span blend; anything lower scales every
      // source pixel by FMaster.
      if (FMaster >= 255)
        FSpan(Colours, Dst, Count);
      else
        FScaled(Colours, Dst, Count, FMaster);
      break;
    case dmCustom:
      // The callback is called once per pixel, in order, and receives the master alpha as well.
      for (int32_t i = 0; i < Count; ++i)
        FCallback(Colours[i], Dst[i], FMaster);
      break;
    }
  }

private:
  TDrawMode FMode;
  const TPixelCombineEvent &FCallback;
  TColor32 FMaster;
  TBlendSpanProc FSpan;
  TBlendScaledSpanProc FScaled;
};

// Holds only references, so every bitmap, rectangle and the writer must outlive the job; paths
// index their per-pixel tables from Clip.Left and Clip.Top.
struct TStretchJob {
  TBitmap32 &Dst;
  const TRect &DstRect;
  const TRect &Clip; // inside DstRect and the destination
  const TBitmap32 &Src;
  const TRect &SrcRect;
  const TRowWriter &Writer;
};

// ---------------------------------------------------------------------------
// Nearest

void StretchNearest(const TStretchJob &J, bool Opaque) {
  // Maps each destination index in [from, to) to a source index by truncating srcLo + (i - dstLo)
  // * s. For example, dstLen 4 over source 0..10 gives s = 2.5, so i = 1 reads 2 and i = 3 reads
  // 7. A one-pixel destination reads the middle source pixel, (0 + 10 - 1) / 2 = 4.
  auto mapping = [](int32_t dstLen, int32_t srcLo, int32_t srcHi, int32_t from, int32_t to,
                    int32_t dstLo) {
    std::vector<int32_t> m(static_cast<size_t>(to - from));
    const double s = static_cast<double>(srcHi - srcLo) / dstLen;
    for (int32_t i = from; i < to; ++i) {
      int32_t v;
      if (dstLen < 2)
        v = (srcLo + srcHi - 1) / 2;
      else
        v = static_cast<int32_t>(srcLo + (i - dstLo) * s);
      m[i - from] = std::clamp(v, srcLo, srcHi - 1);
    }
    return m;
  };
  const auto cols = mapping(J.DstRect.Width(), J.SrcRect.Left, J.SrcRect.Right, J.Clip.Left,
                            J.Clip.Right, J.DstRect.Left);
  const auto rows = mapping(J.DstRect.Height(), J.SrcRect.Top, J.SrcRect.Bottom, J.Clip.Top,
                            J.Clip.Bottom, J.DstRect.Top);
  const int32_t w = J.Clip.Width();
  std::vector<TColor32> buf(static_cast<size_t>(w));
  for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
    const int32_t sy = rows[y - J.Clip.Top];
    TColor32 *dst = J.Dst.PixelPtr(J.Clip.Left, y);
    // When opaque, a row that maps to the same source row as the one above is the same pixels, so
    // it is copied from the destination row already written. A blend could not do this, because it
    // also depends on what was underneath.
    if (Opaque && y > J.Clip.Top && rows[y - 1 - J.Clip.Top] == sy) {
      std::memcpy(dst, J.Dst.PixelPtr(J.Clip.Left, y - 1), static_cast<size_t>(w) * 4);
      continue;
    }
    const TColor32 *src = J.Src.ScanLine(sy);
    for (int32_t i = 0; i < w; ++i)
      buf[i] = src[cols[i]];
    J.Writer.Write(buf.data(), dst, w);
  }
}

// ---------------------------------------------------------------------------
// Draft shrinking: block means

// Block starts (Count + 1 entries, absolute source positions) of the
// destination pixels from ClipOffset on. The boundaries are those of the
// whole transfer, so that a clipped redraw shows the same pixels.
std::vector<int32_t> DraftBlocks(int32_t DstLen, int32_t SrcLo, int32_t SrcHi, int32_t ClipOffset,
                                 int32_t Count) {
  // The scale is held in 16.16 fixed point (S), and block k starts at (k * S) >> 16. For example,
  // 8 source pixels over 4 destination pixels give S = 131072 and starts 0, 2, 4, 6, 8. Each start
  // is clamped to [SrcLo, SrcHi].
  const double s = static_cast<double>(SrcHi - SrcLo) / DstLen;
  const int64_t S = static_cast<int64_t>(s * 65536.0);
  std::vector<int32_t> b(static_cast<size_t>(Count) + 1);
  for (int32_t i = 0; i <= Count; ++i) {
    const int64_t k = static_cast<int64_t>(ClipOffset) + i;
    const int64_t bk = k == 0 ? 0 : (k == 1 ? static_cast<int64_t>(s) : (k * S) >> 16);
    b[i] = static_cast<int32_t>(std::clamp<int64_t>(SrcLo + bk, SrcLo, SrcHi));
  }
  // Every block keeps at least one pixel, even where rounding ran out of
  // source at the far end.
  for (int32_t k = Count - 1; k >= 0; --k)
    if (b[k] >= b[k + 1])
      b[k] = b[k + 1] - 1;
  return b;
}

// One destination row of block means: source rows RowLo..RowHi - 1, the
// blocks between Cols[x] and Cols[x + 1] (Count + 1 entries).
class TBlockAverager {
public:
  // Cols must hold Count + 1 entries and must outlive the averager. FUniformWidth keeps the first
  // block's width only if every block has that width. FLanes is the number of bytes across all the
  // blocks.
  TBlockAverager(const int32_t *Cols, int32_t Count) : FCols(Cols), FCount(Count) {
    FUniformWidth = Count > 0 ? Cols[1] - Cols[0] : 0;
    for (int32_t x = 0; x < Count; ++x) {
      FMaxWidth = std::max(FMaxWidth, Cols[x + 1] - Cols[x]);
      if (Cols[x + 1] - Cols[x] != FUniformWidth)
        FUniformWidth = 0;
    }
    FLanes = static_cast<size_t>(Cols[Count] - Cols[0]) * 4;
  }

  void Row(TColor32 *Out, const TBitmap32 &Src, int32_t RowLo, int32_t RowHi) {
    const int32_t c0 = FCols[0];
    const int64_t h = RowHi - RowLo;
    // With at most 257 rows of bytes of at most 255, a column sum reaches at most 65535, so 16-bit
    // sums are exact. Taller blocks, or blocks whose height times width exceeds 2^24, take the
    // 32-bit sums below.
    if (h <= 257 && h * FMaxWidth <= (int64_t(1) << 24)) {
      // FSums16 is only resized, not cleared, so the flag on the first row must make the kernel
      // start the sums afresh rather than add to stale ones.
      FSums16.resize(FLanes);
      for (int32_t sy = RowLo; sy < RowHi; ++sy)
        ColumnSums16(FSums16.data(), reinterpret_cast<const uint8_t *>(Src.PixelPtr(c0, sy)),
                     FLanes, sy == RowLo);
      BlockMeans16(Out, FCols, FCount, c0, FSums16.data(), static_cast<uint64_t>(h), FUniformWidth);
      return;
    }
    FSums.assign(FLanes, 0);
    for (int32_t sy = RowLo; sy < RowHi; ++sy) {
      const uint8_t *src = reinterpret_cast<const uint8_t *>(Src.PixelPtr(c0, sy));
      uint32_t *s = FSums.data();
      for (size_t k = 0; k < FLanes; ++k)
        s[k] += src[k];
    }
    PlainBlockMeans(Out, FCols, FCount, c0, FSums.data(), static_cast<uint64_t>(h));
  }

private:
  const int32_t *FCols;
  int32_t FCount;
  int32_t FMaxWidth = 0;
  int32_t FUniformWidth = 0; // 0 when the blocks differ
  size_t FLanes = 0;
  std::vector<uint16_t> FSums16;
  std::vector<uint32_t> FSums;
};

// Block starts are computed from the clip's offset inside DstRect, so rows[y] .. rows[y + 1] is
// the source band of clip row y.
void StretchDraftShrink(const TStretchJob &J) {
  const int32_t w = J.Clip.Width();
  const int32_t h = J.Clip.Height();
  const auto cols = DraftBlocks(J.DstRect.Width(), J.SrcRect.Left, J.SrcRect.Right,
                                J.Clip.Left - J.DstRect.Left, w);
  const auto rows = DraftBlocks(J.DstRect.Height(), J.SrcRect.Top, J.SrcRect.Bottom,
                                J.Clip.Top - J.DstRect.Top, h);
  TBlockAverager averager(cols.data(), w);
  std::vector<TColor32> buf(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    averager.Row(buf.data(), J.Src, rows[y], rows[y + 1]);
    J.Writer.Write(buf.data(), J.Dst.PixelPtr(J.Clip.Left, J.Clip.Top + y), w);
  }
}

// ---------------------------------------------------------------------------
// Bilinear enlargement

std::vector<TLinearTap> LinearTaps(int32_t DstLen, int32_t SrcLo, int32_t SrcHi, int32_t From,
                                   int32_t To, int32_t DstLo) {
  // Takes each destination pixel's centre back into source space, clamped to the source. p is the
  // left tap, and w is p's weight in 256ths (256 means all on p, 0 means all on p + 1). For
  // example, a destination of 4 over source 0..2 gives x = 0.25, so p = 0 and w = 192.
  const double s = static_cast<double>(SrcHi - SrcLo) / DstLen;
  std::vector<TLinearTap> taps(static_cast<size_t>(To - From));
  for (int32_t i = From; i < To; ++i) {
    const double x = std::clamp((i - DstLo + 0.5) * s + SrcLo - 0.5, static_cast<double>(SrcLo),
                                static_cast<double>(SrcHi - 1));
    int32_t p = static_cast<int32_t>(std::floor(x));
    int32_t w = 256 - static_cast<int32_t>(std::lrint((x - p) * 256.0));
    // The last pixel clamps to x = SrcHi - 1, so there is no p + 1. The tap moves left with weight
    // 0, which puts all the weight on the last pixel. This needs at least two source pixels, and
    // the callers check for that.
    if (p + 1 >= SrcHi) {
      p = SrcHi - 2;
      w = 0;
    }
    taps[i - From] = {p, static_cast<uint32_t>(w)};
  }
  return taps;
}

// Each destination row mixes source rows r.P and r.P + 1 with r.W, after both have been mixed
// horizontally with the column taps.
void StretchBilinear(const TStretchJob &J) {
  const int32_t w = J.Clip.Width();
  const size_t lanes = static_cast<size_t>(w) * 4;
  const auto cols = LinearTaps(J.DstRect.Width(), J.SrcRect.Left, J.SrcRect.Right, J.Clip.Left,
                               J.Clip.Right, J.DstRect.Left);
  const auto rows = LinearTaps(J.DstRect.Height(), J.SrcRect.Top, J.SrcRect.Bottom, J.Clip.Top,
                               J.Clip.Bottom, J.DstRect.Top);
  // The horizontally mixed source rows q and q + 1, kept while q repeats.
  std::vector<uint16_t> upper(lanes), lower(lanes);
  int32_t cachedUpper = -1, cachedLower = -1;
  auto mixRow = [&](int32_t sy, std::vector<uint16_t> &out) {
    MixColumns(out.data(), reinterpret_cast<const uint8_t *>(J.Src.ScanLine(sy)), cols.data(), w);
  };
  const bool direct = J.Writer.Opaque();
  std::vector<TColor32> buf(direct ? 0 : static_cast<size_t>(w));
  for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
    const TLinearTap &r = rows[y - J.Clip.Top];
    if (cachedUpper != r.P) {
      // When the output moves down by exactly one source row, the old lower row becomes the new
      // upper row, so a swap avoids mixing it again.
      if (cachedLower == r.P) {
        std::swap(upper, lower);
        cachedUpper = r.P;
        cachedLower = -1;
      } else {
        mixRow(r.P, upper);
        cachedUpper = r.P;
      }
    }
    if (cachedLower != r.P + 1) {
      mixRow(r.P + 1, lower);
      cachedLower = r.P + 1;
    }
    TColor32 *dst = J.Dst.PixelPtr(J.Clip.Left, y);
    MixRows(reinterpret_cast<uint8_t *>(direct ? dst : buf.data()), upper.data(), lower.data(),
            lanes, r.W);
    if (!direct)
      J.Writer.Write(buf.data(), dst, w);
  }
}

// ---------------------------------------------------------------------------
// General resampler

struct TWeights {
  // Start has one entry per destination pixel plus an end marker, so pixel x owns Pos/W entries
  // [Start[x], Start[x + 1]).
  std::vector<int32_t> Start; // per destination pixel, into Pos/W; one extra
  std::vector<int32_t> Pos;
  std::vector<int32_t> W;
  // MinPos and MaxPos bound every source position used, which sets how wide the vertical pass must
  // be.
  int32_t MinPos = 0;
  int32_t MaxPos = 0;
};

// Weights are in 256ths. sc is destination length over source length, and c is the centre of
// destination pixel i in source coordinates. Positions outside the source are clamped to the edge,
// so one position can appear more than once. Zero weights are dropped.
TWeights BuildWeights(TStretchFilter Filter, int32_t DstLen, int32_t SrcLo, int32_t SrcHi,
                      int32_t From, int32_t To, int32_t DstLo) {
  TWeights t;
  const int32_t srcLen = SrcHi - SrcLo;
  const double sc = static_cast<double>(DstLen) / srcLen; // s'
  const float scf = static_cast<float>(sc);
  const int32_t r = StretchKernelRadius(Filter);
  t.Start.reserve(static_cast<size_t>(To - From) + 1);
  for (int32_t i = From; i < To; ++i) {
    t.Start.push_back(static_cast<int32_t>(t.Pos.size()));
    const size_t first = t.Pos.size();
    if (srcLen == 1) {
      t.Pos.push_back(SrcLo);
      t.W.push_back(256);
      continue;
    }
    const double c = (i - DstLo + 0.5) / sc + SrcLo - 0.5;
    // When enlarging, the kernel is sampled at source spacing. When shrinking (the else branch),
    // it is widened by 1 / sc and its values scaled by sc, so each set still sums to roughly 256.
    if (sc >= 1) {
      for (int64_t j = static_cast<int64_t>(std::floor(c - r)); j <= std::ceil(c + r); ++j) {
        const float k = StretchKernel(Filter, static_cast<float>(c - j));
        const int32_t w = static_cast<int32_t>(std::lrint(k * 256.0f));
        if (w != 0) {
          t.Pos.push_back(static_cast<int32_t>(std::clamp<int64_t>(j, SrcLo, SrcHi - 1)));
          t.W.push_back(w);
        }
      }
    } else {
      const double reach = r / sc;
      for (int64_t j = static_cast<int64_t>(std::floor(c - reach)); j <= std::ceil(c + reach);
           ++j) {
        const float k = StretchKernel(Filter, static_cast<float>((c - j) * sc));
        const int32_t w = static_cast<int32_t>(std::lrint(scf * k * 256.0f));
        if (w != 0) {
          t.Pos.push_back(static_cast<int32_t>(std::clamp<int64_t>(j, SrcLo, SrcHi - 1)));
          t.W.push_back(w);
        }
      }
      if (t.Pos.size() == first) {
        t.Pos.push_back(std::clamp(static_cast<int32_t>(std::floor(c)), SrcLo, SrcHi - 1));
        t.W.push_back(256);
      }
    }
    if (t.Pos.size() == first) {
      // Only an enlarging kernel that vanished everywhere gets here.
      t.Pos.push_back(std::clamp(static_cast<int32_t>(std::floor(c + 0.5)), SrcLo, SrcHi - 1));
      t.W.push_back(256);
    }
    // Rounding leaves the sum a little off 256, and the whole difference goes to the middle tap.
    // For example, 85, 85, 85 sums to 255, so entry (3 - 1) / 2 = 1 becomes 86.
    const size_t count = t.Pos.size() - first;
    int32_t sum = 0;
    for (size_t k = first; k < t.Pos.size(); ++k)
      sum += t.W[k];
    t.W[first + (count - 1) / 2] -= sum - 256;
  }
  t.Start.push_back(static_cast<int32_t>(t.Pos.size()));
  // Every destination pixel pushed at least one entry, and the clip is not empty, so Pos is never
  // empty here.
  t.MinPos = *std::min_element(t.Pos.begin(), t.Pos.end());
  t.MaxPos = *std::max_element(t.Pos.begin(), t.Pos.end());
  return t;
}

// ---------------------------------------------------------------------------
// Kernel resampling with weights in 0..256, the common case of every kernel
// without negative lobes. Each weight set sums to 256, so any partial sum of
// weight x channel stays below 65536 and 16-bit lanes hold it exactly. The
// horizontal pass runs first, once per source row, and the exact total is
// the same in either order.

bool MakeWindows(const TWeights &T, int32_t SrcLo, int32_t SrcHi, int32_t Multiple, TWindows &Out) {
  // Turns variable tap lists into windows of one fixed width (taps, rounded up to Multiple), each
  // laid over consecutive source positions. It fails on any weight outside 0..256, since those are
  // negative lobes. It also fails when a window would be wider than the source, or when every
  // weight is zero.
  const size_t count = T.Start.size() - 1;
  int32_t taps = 1;
  uint32_t g = 0;
  for (size_t x = 0; x < count; ++x) {
    int32_t lo = T.Pos[T.Start[x]], hi = lo;
    for (int32_t k = T.Start[x]; k < T.Start[x + 1]; ++k) {
      if (T.W[k] < 0 || T.W[k] > 256)
        return false;
      lo = std::min(lo, T.Pos[k]);
      hi = std::max(hi, T.Pos[k]);
      // Divisor is the gcd of every weight, so Divide leaves exact integers.
      g = std::gcd(g, static_cast<uint32_t>(T.W[k]));
    }
    taps = std::max(taps, hi - lo + 1);
  }
  taps = (taps + Multiple - 1) / Multiple * Multiple;
  if (taps > SrcHi - SrcLo || g == 0)
    return false;
  Out.Taps = taps;
  Out.Divisor = g;
  Out.Start.resize(count);
  Out.W.assign(count * static_cast<size_t>(taps), 0);
  for (size_t x = 0; x < count; ++x) {
    int32_t lo = T.Pos[T.Start[x]];
    for (int32_t k = T.Start[x]; k < T.Start[x + 1]; ++k)
      lo = std::min(lo, T.Pos[k]);
    // Shifts the window left so it ends inside the source. For example, a single tap at 9 with
    // SrcHi 10 and 4 taps starts at 6 and puts its weight in slot 3. Since taps never exceeds the
    // source length, lo never drops below SrcLo.
    lo = std::min(lo, SrcHi - taps);
    Out.Start[x] = lo;
    for (int32_t k = T.Start[x]; k < T.Start[x + 1]; ++k)
      Out.W[x * taps + (T.Pos[k] - lo)] += static_cast<uint16_t>(T.W[k]);
  }
  return true;
}

void Divide(TWindows &T) {
  for (uint16_t &w : T.W)
    w = static_cast<uint16_t>(w / T.Divisor);
}

// Rows-first needs RowWeightsPair to accept every destination row's window.
bool RowsFirst(const TWindows &Rows) {
  for (size_t y = 0; y < Rows.Start.size(); ++y)
    if (!RowWeightsPair(Rows.W.data() + y * static_cast<size_t>(Rows.Taps), Rows.Taps))
      return false;
  return true;
}

// The run of destination pixels around the middle whose windows start two
// columns apart with the same weights, as [first, last): a halving's, all
// but its edges.
std::pair<int32_t, int32_t> HalvingRun(const TWindows &Cols) {
  const int32_t count = static_cast<int32_t>(Cols.Start.size());
  auto same = [&](int32_t a, int32_t b) {
    return Cols.Start[b] - Cols.Start[a] == 2 * (b - a) &&
           std::equal(Cols.W.begin() + a * 4, Cols.W.begin() + a * 4 + 4, Cols.W.begin() + b * 4);
  };
  const int32_t mid = count / 2;
  int32_t first = mid, last = mid + 1;
  while (first > 0 && same(first - 1, mid))
    --first;
  while (last < count && same(mid, last))
    ++last;
  return {first, last};
}

// Shrinking both ways, each destination row sums its source rows over the
// columns in use, then its column windows (see RowSums16). A halving's
// run of equal windows takes both passes at once (HalveRow), its edges a
// pixel at a time.
void StretchRowsFirst(const TStretchJob &J, const TWindows &Cols, const TWindows &Rows, int Shift) {
  // Only the fast path is tried when both axes use four taps. If a run of at least 16 halving
  // pixels is found, it goes through HalveRow, and the pixels on either side are computed one at a
  // time.
  const int32_t w = J.Clip.Width();
  const auto [first, last] =
      Rows.Taps == 4 && Cols.Taps == 4 ? HalvingRun(Cols) : std::pair<int32_t, int32_t>(0, 0);
  if (last - first >= 16) {
    const bool direct = J.Writer.Opaque();
    std::vector<TColor32> buf(direct ? 0 : static_cast<size_t>(w));
    const uint16_t *colW = Cols.W.data() + static_cast<size_t>(first) * 4;
    const uint8_t *rows[4], *run[4], *ahead[4];
    for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
      const int32_t ry = y - J.Clip.Top;
      for (int32_t t = 0; t < 4; ++t) {
        rows[t] = reinterpret_cast<const uint8_t *>(J.Src.PixelPtr(0, Rows.Start[ry] + t));
        run[t] = rows[t] + static_cast<size_t>(Cols.Start[first]) * 4;
      }
      int32_t aheadCount = 0;
      // Rows the next destination row reads that this one does not. For example, this row reads
      // 10..13 and the next starts at 12, so 14 and 15 are listed.
      if (y + 1 < J.Clip.Bottom)
        for (int32_t sy = std::max(Rows.Start[ry] + 4, Rows.Start[ry + 1]);
             sy < Rows.Start[ry + 1] + 4; ++sy)
          ahead[aheadCount++] = reinterpret_cast<const uint8_t *>(J.Src.PixelPtr(0, sy)) +
                                static_cast<size_t>(Cols.Start[first]) * 4;
      const uint16_t *rowW = Rows.W.data() + static_cast<size_t>(ry) * 4;
      TColor32 *dst = J.Dst.PixelPtr(J.Clip.Left, y);
      TColor32 *out = direct ? dst : buf.data();
      auto edge = [&](int32_t x) {
        out[x] = RowsFirstPixel(rows, static_cast<size_t>(Cols.Start[x]) * 4, rowW, 4,
                                Cols.W.data() + static_cast<size_t>(x) * 4, Shift);
      };
      for (int32_t x = 0; x < first; ++x)
        edge(x);
      HalveRow(out + first, last - first, run, rowW, colW, Shift, ahead, aheadCount);
      for (int32_t x = last; x < w; ++x)
        edge(x);
      if (!direct)
        J.Writer.Write(buf.data(), dst, w);
    }
    return;
  }
  // The general rows-first path sums over the union of all column windows, from the lowest start
  // to the highest start plus Taps.
  const int32_t c0 = *std::min_element(Cols.Start.begin(), Cols.Start.end());
  const int32_t c1 = *std::max_element(Cols.Start.begin(), Cols.Start.end()) + Cols.Taps;
  const size_t lanes = static_cast<size_t>(c1 - c0) * 4;
  std::vector<uint16_t> sums(lanes);
  std::vector<const uint8_t *> rows(static_cast<size_t>(Rows.Taps)), ahead;
  const bool direct = J.Writer.Opaque();
  std::vector<TColor32> buf(direct ? 0 : static_cast<size_t>(w));
  for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
    const int32_t ry = y - J.Clip.Top;
    for (int32_t t = 0; t < Rows.Taps; ++t)
      rows[t] = reinterpret_cast<const uint8_t *>(J.Src.PixelPtr(c0, Rows.Start[ry] + t));
    // The source rows of the next destination row that this one does not
    // read.
    ahead.clear();
    if (y + 1 < J.Clip.Bottom)
      for (int32_t sy = std::max(Rows.Start[ry] + Rows.Taps, Rows.Start[ry + 1]);
           sy < Rows.Start[ry + 1] + Rows.Taps; ++sy)
        ahead.push_back(reinterpret_cast<const uint8_t *>(J.Src.PixelPtr(c0, sy)));
    RowSums16(sums.data(), lanes, rows.data(), Rows.W.data() + static_cast<size_t>(ry) * Rows.Taps,
              Rows.Taps, ahead.data(), static_cast<int32_t>(ahead.size()));
    TColor32 *dst = J.Dst.PixelPtr(J.Clip.Left, y);
    ColumnSums4(direct ? dst : buf.data(), sums.data(), c0, Cols, Shift);
    if (!direct)
      J.Writer.Write(buf.data(), dst, w);
  }
}

// False when the weights do not allow it; then nothing is drawn.
bool StretchWindows(const TStretchJob &J, const TWeights &Cols, const TWeights &Rows) {
  // Column windows try a multiple of 4 taps first, then 2. Row windows take any width.
  TWindows cw, rw;
  if (!MakeWindows(Cols, J.SrcRect.Left, J.SrcRect.Right, 4, cw) &&
      !MakeWindows(Cols, J.SrcRect.Left, J.SrcRect.Right, 2, cw))
    return false;
  if (!MakeWindows(Rows, J.SrcRect.Top, J.SrcRect.Bottom, 1, rw))
    return false;
  // When the two divisors multiply to a power of two of at least 256, the weights are divided
  // down. The total weight left is then 2^shift. For example, divisors 16 and 16 give 256, so
  // shift = 8. Otherwise shift stays -1 and the weights keep their full size.
  const uint32_t product = cw.Divisor * rw.Divisor;
  int shift = -1;
  if (PowerOfTwo(product) && product >= 256) {
    shift = 16 - std::countr_zero(product);
    Divide(cw);
    Divide(rw);
  }
  const int32_t w = J.Clip.Width();
  const bool direct = J.Writer.Opaque();
  // Rows-first is taken only with divided weights, four column taps, shrinking on both axes, and
  // row windows that RowsFirst accepts.
  if (shift >= 0 && cw.Taps == 4 && J.DstRect.Width() < J.SrcRect.Width() &&
      J.DstRect.Height() < J.SrcRect.Height() && RowsFirst(rw)) {
    StretchRowsFirst(J, cw, rw, shift);
    return true;
  }
  const THorizontalWindows horizontal(cw, shift >= 0);
  // The horizontal sums of the last source rows, slot = row mod taps: the
  // windows only move down, so the rows of one window never share a slot.
  const size_t lanes = static_cast<size_t>(w) * 4;
  const int32_t slots = rw.Taps;
  std::vector<uint16_t> cache(lanes * static_cast<size_t>(slots));
  std::vector<int32_t> cached(static_cast<size_t>(slots), -1);
  std::vector<const uint16_t *> rows(static_cast<size_t>(slots));
  std::vector<TColor32> buf(static_cast<size_t>(w));
  for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
    const int32_t ry = y - J.Clip.Top;
    const int32_t top = rw.Start[ry];
    for (int32_t t = 0; t < rw.Taps; ++t) {
      const int32_t sy = top + t;
      // Source row sy is cached in slot sy % slots and stays there until a later row takes the
      // slot.
      const int32_t slot = sy % slots;
      uint16_t *h = cache.data() + lanes * static_cast<size_t>(slot);
      if (cached[slot] != sy) {
        // The row after sy is passed as well, clamped to the last source row of the rectangle.
        horizontal.Row(h, reinterpret_cast<const uint8_t *>(J.Src.ScanLine(sy)),
                       reinterpret_cast<const uint8_t *>(
                           J.Src.ScanLine(std::min(sy + 1, J.SrcRect.Bottom - 1))));
        cached[slot] = sy;
      }
      rows[t] = h;
    }
    TColor32 *dst = J.Dst.PixelPtr(J.Clip.Left, y);
    VerticalWindows(reinterpret_cast<uint8_t *>(direct ? dst : buf.data()), lanes, rows.data(),
                    rw.W.data() + static_cast<size_t>(ry) * rw.Taps, rw.Taps, shift);
    if (!direct)
      J.Writer.Write(buf.data(), dst, w);
  }
  return true;
}

// Builds the weights for the clip alone. If the 16-bit window paths cannot take them (for example,
// negative lobes), it falls back to 32-bit passes.
void StretchGeneral(const TStretchJob &J, TStretchFilter Filter) {
  const int32_t w = J.Clip.Width();
  const TWeights cols = BuildWeights(Filter, J.DstRect.Width(), J.SrcRect.Left, J.SrcRect.Right,
                                     J.Clip.Left, J.Clip.Right, J.DstRect.Left);
  const TWeights rows = BuildWeights(Filter, J.DstRect.Height(), J.SrcRect.Top, J.SrcRect.Bottom,
                                     J.Clip.Top, J.Clip.Bottom, J.DstRect.Top);
  if (StretchWindows(J, cols, rows))
    return;
  const int32_t c0 = cols.MinPos;
  // The vertical pass covers source columns MinPos..MaxPos. offsets turns each column tap into a
  // byte offset within that span.
  const size_t lanes = static_cast<size_t>(cols.MaxPos - c0 + 1) * 4;
  std::vector<int32_t> offsets(cols.Pos.size());
  for (size_t k = 0; k < offsets.size(); ++k)
    offsets[k] = (cols.Pos[k] - c0) * 4;
  std::vector<int32_t> vsum(lanes);
  std::vector<const uint8_t *> srcRows;
  std::vector<TColor32> buf(static_cast<size_t>(w));
  for (int32_t y = J.Clip.Top; y < J.Clip.Bottom; ++y) {
    const int32_t ry = y - J.Clip.Top;
    const int32_t k0 = rows.Start[ry], k1 = rows.Start[ry + 1];
    srcRows.clear();
    for (int32_t k = k0; k < k1; ++k)
      srcRows.push_back(reinterpret_cast<const uint8_t *>(J.Src.PixelPtr(c0, rows.Pos[k])));
    VerticalPass(vsum.data(), lanes, srcRows.data(), rows.W.data() + k0, k1 - k0);
    HorizontalPass(buf.data(), w, vsum.data(), cols.Start.data(), offsets.data(), cols.W.data());
    J.Writer.Write(buf.data(), J.Dst.PixelPtr(J.Clip.Left, y), w);
  }
}

// Only checks the rectangle against the bitmap's bounds; callers reject empty rectangles before
// calling it.
bool SourceRectValid(const TBitmap32 &Src, const TRect &R) {
  return R.Left >= 0 && R.Top >= 0 && R.Right <= Src.Width() && R.Bottom <= Src.Height();
}

} // namespace

// ---------------------------------------------------------------------------

float StretchKernel(TStretchFilter Filter, float X) {
  // Each kernel is 1 at its centre or reaches its peak there. Nearest is a box, half-open on the
  // left, so two equally distant samples never both count. Draft and linear share a triangle.
  // Spline is the cubic B-spline, and Mitchell is the Mitchell–Netravali cubic with B = C = 1/3.
  const float t = std::fabs(X);
  switch (Filter) {
  case sfNearest:
    return (X > -0.5f && X <= 0.5f) ? 1.0f : 0.0f;
  case sfDraft:
  case sfLinear:
    return t < 1.0f ? 1.0f - t : 0.0f;
  case sfCosine:
    return t < 1.0f ? (std::cos(std::numbers::pi_v<float> * X) + 1.0f) / 2.0f : 0.0f;
  case sfSpline:
    if (t < 1.0f)
      return 0.5f * t * t * t - t * t + 2.0f / 3.0f;
    if (t < 2.0f)
      return (2.0f - t) * (2.0f - t) * (2.0f - t) / 6.0f;
    return 0.0f;
  case sfLanczos:
    return t < 3.0f ? SinC(t) * SinC(t / 3.0f) : 0.0f;
  case sfMitchell:
    if (t < 1.0f)
      return (7.0f * t * t * t - 12.0f * t * t + 16.0f / 3.0f) / 6.0f;
    if (t < 2.0f)
      return (-7.0f / 3.0f * t * t * t + 12.0f * t * t - 20.0f * t + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
  }
  return 0.0f;
}

// The half-width beyond which StretchKernel returns 0, used by BuildWeights to bound its tap
// loops.
int32_t StretchKernelRadius(TStretchFilter Filter) {
  switch (Filter) {
  case sfSpline:
  case sfMitchell:
    return 2;
  case sfLanczos:
    return 3;
  default:
    return 1;
  }
}

// Checks run in a fixed order. Blank bitmaps throw. An empty source rectangle returns silently. A
// source rectangle outside the source throws. The clip is DstClip intersected with the destination
// bounds and DstRect, and an empty clip draws nothing.
void TransferStretched(TBitmap32 &Dst, const TRect &DstRect, const TRect &DstClip,
                       const TBitmap32 &Src, const TRect &SrcRect, TStretchFilter Filter,
                       TDrawMode Mode, const TPixelCombineEvent &CombineCallback) {
  // Only DrawOnto passes over a blank source quietly; a caller reaching
  // here with one has lost its picture and should hear of it.
  if (Dst.IsBlank())
    throw EBitmapTransferError("Destination bitmap is nil or empty");
  if (Src.IsBlank())
    throw EBitmapTransferError("Source bitmap is nil or empty");
  if (IsRectEmpty(SrcRect))
    return;
  if (!SourceRectValid(Src, SrcRect))
    throw EBitmapTransferError("Source rectangle is invalid");
  TRect clip;
  if (!IntersectRect(clip, DstClip, Dst.BoundsRect()) || !IntersectRect(clip, clip, DstRect))
    return;
  // A custom mode without a callback falls back to an opaque copy. A blend with master alpha 0
  // would leave the destination unchanged, so it returns.
  if (Mode == dmCustom && !CombineCallback)
    Mode = dmOpaque;
  if (Mode == dmBlend && Src.MasterAlpha() == 0)
    return;
  const TRowWriter writer(Src, Mode, CombineCallback);
  const TStretchJob job{Dst, DstRect, clip, Src, SrcRect, writer};
  const int32_t dw = DstRect.Width(), dh = DstRect.Height();
  const int32_t sw = SrcRect.Width(), sh = SrcRect.Height();
  // Same size means no resampling: each clip row is written from the source row at the same
  // offset.
  if (dw == sw && dh == sh) {
    const int32_t sx = SrcRect.Left + clip.Left - DstRect.Left;
    for (int32_t y = clip.Top; y < clip.Bottom; ++y)
      writer.Write(Src.PixelPtr(sx, SrcRect.Top + y - DstRect.Top), Dst.PixelPtr(clip.Left, y),
                   clip.Width());
    return;
  }
  switch (Filter) {
  case sfNearest:
    StretchNearest(job, Mode == dmOpaque);
    break;
  case sfDraft:
    // Draft enlarging on either axis uses bilinear, unless a source side has fewer than two
    // pixels, which LinearTaps cannot handle. Shrinking on both axes uses block means.
    if (dw > sw || dh > sh) {
      if (sw < 2 || sh < 2)
        StretchGeneral(job, sfLinear);
      else
        StretchBilinear(job);
    } else {
      StretchDraftShrink(job);
    }
    break;
  case sfLinear:
    // Linear uses the two-tap path only when enlarging on both axes; any shrinking needs the
    // general resampler's widened kernel.
    if (dw > sw && dh > sh && sw > 1 && sh > 1)
      StretchBilinear(job);
    else
      StretchGeneral(job, sfLinear);
    break;
  default:
    StretchGeneral(job, Filter);
    break;
  }
}

// The whole bitmap is the source.
void TBitmap32::DrawOnto(TBitmap32 &Dst, const TRect &DstRect) {
  DrawOnto(Dst, DstRect, BoundsRect());
}

// The drawing is clipped to the destination's ClipBox, and the destination is notified with
// Changed afterwards.
void TBitmap32::DrawOnto(TBitmap32 &Dst, const TRect &DstRect, const TRect &SrcRect) {
  if (IsBlank() || Dst.IsBlank())
    return;
  TransferStretched(Dst, DstRect, Dst.ClipBox(), *this, SrcRect, FStretchFilter, FDrawMode,
                    OnPixelCombine);
  Dst.Changed();
}

// Splits Total into Count consecutive blocks whose sizes differ by at most one, spreading the
// remainder with an accumulator. For example, Total 10 and Count 4 give base 2 and extra 2, so the
// starts are 0, 2, 5, 7, 10. A Count of zero or less yields {0}.
std::vector<int32_t> AveragedBlockStarts(int32_t Total, int32_t Count) {
  if (Count <= 0)
    return {0};
  std::vector<int32_t> b(static_cast<size_t>(Count) + 1);
  const int32_t base = Total / Count;
  const int64_t extra = Total - static_cast<int64_t>(Count) * base;
  int64_t acc = 0;
  int32_t pos = 0;
  for (int32_t i = 0; i < Count; ++i) {
    b[static_cast<size_t>(i)] = pos;
    int32_t n = base;
    acc += extra;
    if (acc >= Count) {
      ++n;
      acc -= Count;
    }
    pos += n;
  }
  b[static_cast<size_t>(Count)] = pos;
  return b;
}

void DrawOntoAveraged(TBitmap32 &Dst, const TRect &DstRect, const TBitmap32 &Src,
                      const TRect &SrcRect, TStretchFilter Filter, TDrawMode Mode) {
  if (Src.IsBlank() || Dst.IsBlank() || IsRectEmpty(SrcRect))
    return;
  if (!SourceRectValid(Src, SrcRect))
    throw EBitmapTransferError("Source rectangle is invalid");
  const int32_t sw = SrcRect.Width(), sh = SrcRect.Height();
  const int32_t dw = DstRect.Width(), dh = DstRect.Height();
  // Only an opaque linear shrink (or equal size) on both axes takes the block-mean path.
  // Everything else goes through TransferStretched, clipped to the destination bounds rather than
  // its ClipBox, using the source's own callback.
  if (!(sw >= dw && sh >= dh && Filter == sfLinear && Mode == dmOpaque)) {
    TransferStretched(Dst, DstRect, Dst.BoundsRect(), Src, SrcRect, Filter, Mode,
                      Src.OnPixelCombine);
    Dst.Changed();
    return;
  }
  TRect clip;
  if (IsRectEmpty(DstRect) || !IntersectRect(clip, DstRect, Dst.BoundsRect()))
    return;
  // Because sw >= dw and sh >= dh, every block is at least one pixel wide; at equal size every
  // block is exactly one pixel.
  std::vector<int32_t> cols = AveragedBlockStarts(sw, dw);
  std::vector<int32_t> rows = AveragedBlockStarts(sh, dh);
  for (int32_t &c : cols)
    c += SrcRect.Left;
  for (int32_t &r : rows)
    r += SrcRect.Top;
  const int32_t x0 = clip.Left - DstRect.Left, x1 = clip.Right - DstRect.Left;
  // The averager receives only the clip's part of the column starts, offset by how far the clip
  // begins inside DstRect.
  TBlockAverager averager(cols.data() + x0, x1 - x0);
  TUpdateScope bracket(Dst, true);
  for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
    const int32_t ry = y - DstRect.Top;
    // Opaque output, so each block-mean row goes straight into the destination.
    averager.Row(Dst.PixelPtr(clip.Left, y), Src, rows[ry], rows[ry + 1]);
  }
}
