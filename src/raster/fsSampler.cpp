/*
 * Maps a source bitmap through a transform onto a destination, with bilinear reads and optional N
 * x N oversampling. SetTransform keeps the transform and an inverted clone of it. For each row of
 * the transformed rectangle's box within the clip, Draw asks SpanRange for a span of colours and
 * merges it, scaled by the source's master alpha. SpanRange chooses among outer-colour filling,
 * ShiftSpan, SampleRow, QuadSpan and per-channel sums of every sample row. Positions carry eight
 * fraction bits: U >> 8 is a source pixel and U & 255 its fraction.
 */
#include "raster/fsSampler.h"

#include "raster/fsSampler_avx2.h"

#include <algorithm>
#include <cmath>
#include <limits>

using fsSamplerKernels::AddFixedBilinear;
using fsSamplerKernels::Bilinear;
using fsSamplerKernels::TInt128;
using fsSamplerKernels::To248;

void TfsSampler::SetTransform(const TfsTransform *Transform) {
  FTransform = Transform;
  FInverse.reset();
  // Starts as singular, so a null transform leaves Draw doing nothing and spans filled with the
  // outer colour; only affine transforms are tested for singularity, and others count as
  // invertible.
  FSingular = true;
  if (!Transform)
    return;
  FInverse = Transform->Clone();
  if (Transform->IsAffine()) {
    const auto &a = static_cast<const TfsAffineTransform &>(*Transform);
    FSingular = a.IsSingular();
  } else {
    FSingular = false;
  }
  FInverse->Invert();
}

TfsMapSampler::TfsMapSampler() {
  FFactor = 0;
  FSamples = 0;
  // FSamples starts at 0, so SetOversampling(2) skips its early return and builds the offsets.
  SetOversampling(2);
}

void TfsMapSampler::SetOversampling(int32_t N) {
  if (static_cast<int64_t>(N) * N == FSamples)
    return;
  if (N < 1 || N > 6)
    throw ESamplerError("Illegal oversampling value");
  FFactor = N;
  FSamples = N * N;
  FOffsets.clear();
  // The offsets are the centres of an N x N grid of sub-pixels relative to the pixel centre: N = 2
  // gives ±0.25 on each axis, and N = 3 gives -1/3, 0 and 1/3. N = 1 leaves them empty, so
  // sampling uses the centre alone.
  if (N > 1)
    for (int32_t j = 0; j < N; ++j)
      for (int32_t i = 0; i < N; ++i)
        FOffsets.push_back({(i + 0.5f) / N - 0.5f, (j + 0.5f) / N - 0.5f});
}

// Fills Out[First .. Last] for the span of Count pixels from (X, Y), each sample taken at its
// pixel centre plus (Ox, Oy); Out is indexed from the span's start.
void TfsMapSampler::SampleRow(int32_t X, int32_t Y, int32_t Count, int32_t First, int32_t Last,
                              double Ox, double Oy, TColor32 *Out) {
  const TBitmap32 &src = *FSource;
  const int32_t width = src.Width();
  const int64_t limX = static_cast<int64_t>(width - 1) * 256;
  const int64_t limY = static_cast<int64_t>(src.Height() - 1) * 256;
  const TColor32 *bits = src.Bits();
  const TColor32 outer = src.OuterColor();
  const double cy = Y + 0.5 + Oy;
  if (FInverse->IsAffine()) {
    const auto &inv = static_cast<const TfsAffineTransform &>(*FInverse);
    double u0, v0, u1, v1;
    inv.Transform(X + 0.5 + Ox, cy, u0, v0);
    int64_t U = To248(u0);
    int64_t V = To248(v0);
    if (Count == 1) {
      Out[0] = Bilinear(bits, width, limX, limY, outer, U, V);
      return;
    }
    inv.Transform(X + Count - 1 + 0.5 + Ox, cy, u1, v1);
    // The differences are spread over the steps exactly, so every sample
    // lands on the lattice the per-pixel computation would give. After i
    // steps the spread has added q * i + sign * floor(i * |r| / n).
    const int64_t n = Count - 1;
    const int64_t du = To248(u1) - U;
    const int64_t dv = To248(v1) - V;
    // Example: Count 5 (n = 4) and du = 10 give qu = 2 and au = 2. The steps add 2, 3, 2, 3, so U
    // runs 0, 2, 5, 7, 10 and ends on the transformed last centre. A negative remainder makes su
    // -1, so the carries step downward.
    const int64_t qu = du / n, ru = du % n, qv = dv / n, rv = dv % n;
    const int64_t su = ru < 0 ? -1 : 1, sv = rv < 0 ? -1 : 1;
    const int64_t au = ru * su, av = rv * sv;
    int64_t eu = 0, ev = 0;
    if (First > 0) {
      // Jumps straight to the position after First steps; the 128-bit product keeps First * au
      // from overflowing on wide spans.
      const TInt128 f = First;
      U += qu * First + su * static_cast<int64_t>(f * au / n);
      V += qv * First + sv * static_cast<int64_t>(f * av / n);
      eu = static_cast<int64_t>(f * au % n);
      ev = static_cast<int64_t>(f * av % n);
    }
    for (int32_t i = First; i <= Last; ++i) {
      Out[i] = Bilinear(bits, width, limX, limY, outer, U, V);
      U += qu;
      eu += au;
      if (eu >= n) {
        U += su;
        eu -= n;
      }
      V += qv;
      ev += av;
      if (ev >= n) {
        V += sv;
        ev -= n;
      }
    }
  } else {
    // Other transforms map each pixel's sample point separately, in float.
    for (int32_t i = First; i <= Last; ++i) {
      TFloatPoint p;
      FInverse->TransformPoint({static_cast<float>(X + i + 0.5 + Ox), static_cast<float>(cy)}, p);
      Out[i] = Bilinear(bits, width, limX, limY, outer, To248(p.X), To248(p.Y));
    }
  }
}

void TfsMapSampler::GetSpan(int32_t X, int32_t Y, int32_t Count) {
  // A count of zero or less leaves FSpan untouched.
  if (Count > 0)
    SpanRange(X, Y, Count, 0, Count - 1);
}

void TfsMapSampler::SpanRange(int32_t X, int32_t Y, int32_t Count, int32_t First, int32_t Last) {
  // FSpan only grows and is indexed by span position; only First .. Last are written.
  if (FSpan.size() < static_cast<size_t>(Count))
    FSpan.resize(Count);
  if (!FSource || FSource->IsBlank() || !FInverse || FSingular) {
    // Every requested pixel gets the outer colour, or 0 without a source, when nothing can be
    // sampled.
    std::fill(FSpan.begin() + First, FSpan.begin() + Last + 1, FSource ? FSource->OuterColor() : 0);
    return;
  }
  // Tried for every sample count, ahead of the single-sample and 2 x 2 paths.
  if (FInverse->IsAffine() && ShiftSpan(X, Y, Count, First, Last))
    return;
  if (FSamples <= 1) {
    SampleRow(X, Y, Count, First, Last, 0, 0, FSpan.data());
    return;
  }
  // QuadSpan returns false where AVX2 is not available, and the general sums below run instead.
  if (FSamples == 4 && FInverse->IsAffine() && QuadSpan(X, Y, Count, First, Last))
    return;
  // Four byte lanes per pixel, each summed over all sample rows. Lane l is byte l of a pixel in
  // memory, so the channels come back out in the order they went in.
  const size_t lanes = static_cast<size_t>(Count) * 4;
  if (FSums.size() < lanes)
    FSums.resize(lanes);
  if (FSampleRow.size() < static_cast<size_t>(Count))
    FSampleRow.resize(Count);
  const size_t l0 = static_cast<size_t>(First) * 4, l1 = static_cast<size_t>(Last + 1) * 4;
  std::fill(FSums.begin() + l0, FSums.begin() + l1, 0);
  // 36 samples of 255 stay below 65536: 16-bit lane sums, a loop that
  // vectorises.
  uint16_t *sums = FSums.data();
  for (const TFloatPoint &o : FOffsets) {
    SampleRow(X, Y, Count, First, Last, o.X, o.Y, FSampleRow.data());
    const uint8_t *b = reinterpret_cast<const uint8_t *>(FSampleRow.data());
    for (size_t l = l0; l < l1; ++l)
      sums[l] = static_cast<uint16_t>(sums[l] + b[l]);
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(FSpan.data());
  // Four samples divide by a shift; both forms truncate.
  if (FSamples == 4) {
    for (size_t l = l0; l < l1; ++l)
      out[l] = static_cast<uint8_t>(sums[l] >> 2);
  } else {
    const uint16_t n = static_cast<uint16_t>(FSamples);
    for (size_t l = l0; l < l1; ++l)
      out[l] = static_cast<uint8_t>(sums[l] / n);
  }
}

// Applies when each sample row's last centre lands exactly (Count - 1) * 256 right of its first at
// the same V. The inverse then moves one whole source pixel per destination pixel, every pixel of
// a sample row shares one fraction, and the bilinear weights stay fixed along the row. Otherwise
// it returns false before writing anything.
bool TfsMapSampler::ShiftSpan(int32_t X, int32_t Y, int32_t Count, int32_t First, int32_t Last) {
  const auto &inv = static_cast<const TfsAffineTransform &>(*FInverse);
  const TFloatPoint centre{0, 0};
  const TFloatPoint *offsets = FSamples <= 1 ? &centre : FOffsets.data();
  const int32_t samples = std::max(FSamples, 1);
  int64_t U[36], V[36];
  for (int32_t k = 0; k < samples; ++k) {
    // The lattice SampleRow steps along: the first and last centres.
    const double ox = offsets[k].X, cy = Y + 0.5 + offsets[k].Y;
    double u0, v0, u1, v1;
    inv.Transform(X + 0.5 + ox, cy, u0, v0);
    U[k] = To248(u0);
    V[k] = To248(v0);
    if (Count > 1) {
      inv.Transform(X + Count - 1 + 0.5 + ox, cy, u1, v1);
      if (To248(u1) - U[k] != static_cast<int64_t>(Count - 1) * 256 || To248(v1) != V[k])
        return false;
    }
    // Positions beyond 2^40 in 1/256 pixels fall to the other paths, which keeps the range
    // arithmetic below within 64 bits.
    if (std::abs(U[k]) > (int64_t(1) << 40) || std::abs(V[k]) > (int64_t(1) << 40))
      return false;
  }
  const TBitmap32 &src = *FSource;
  const int32_t width = src.Width();
  const int64_t limX = static_cast<int64_t>(width - 1) * 256;
  const int64_t limY = static_cast<int64_t>(src.Height() - 1) * 256;
  const TColor32 outer = src.OuterColor();
  auto floorDiv = [](int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
  };
  int64_t Lo[36], Hi[36];
  // Only four samples can share one range and go to FixedBilinearMean4; the flag clears once any
  // sample's range differs from the first.
  bool sameRange = samples == 4;
  for (int32_t k = 0; k < samples; ++k) {
    // Pixel i reads at (U + 256 i, V): inside for 0 < U + 256 i < limX.
    int64_t lo = Last + 1, hi = Last;
    if (V[k] > 0 && V[k] < limY) {
      // Example: U = -300 gives lo = floorDiv(300, 256) + 1 = 2, the first i with U + 256 i > 0 (i
      // = 1 gives -44). With limX = 2304 and U = 0, hi = floorDiv(2303, 256) = 8, since i = 9
      // reaches limX. An empty range is kept as Last + 1, Last.
      lo = std::max<int64_t>(First, floorDiv(-U[k], 256) + 1);
      hi = std::min<int64_t>(Last, floorDiv(limX - U[k] - 1, 256));
      if (lo > hi)
        lo = Last + 1, hi = Last;
    }
    Lo[k] = lo;
    Hi[k] = hi;
    sameRange &= lo == Lo[0] && hi == Hi[0];
  }
  TColor32 *span = FSpan.data();
  if (sameRange && Lo[0] <= Hi[0]) {
    // The four reads of a pixel all inside or all outside: inside, their
    // mean straight from the source rows; outside, four outer colours
    // averaging to the outer colour.
    const int64_t lo = Lo[0], hi = Hi[0];
    const TColor32 *p[4];
    uint32_t fx[4], fy[4];
    for (int k = 0; k < 4; ++k) {
      // Each read starts at pixel lo, where U + 256 lo > 0, so the shift acts as a floor onto an
      // inside pixel.
      p[k] = src.Bits() + ((U[k] >> 8) + lo) + (V[k] >> 8) * width;
      fx[k] = static_cast<uint32_t>(U[k] & 255);
      fy[k] = static_cast<uint32_t>(V[k] & 255);
    }
    std::fill(span + First, span + lo, outer);
    fsSamplerKernels::FixedBilinearMean4(span + lo, p, width, static_cast<int32_t>(hi - lo + 1), fx,
                                         fy);
    std::fill(span + hi + 1, span + Last + 1, outer);
    return true;
  }
  const size_t lanes = static_cast<size_t>(Count) * 4;
  if (FSums.size() < lanes)
    FSums.resize(lanes);
  uint16_t *sums = FSums.data();
  std::fill(sums + static_cast<size_t>(First) * 4, sums + static_cast<size_t>(Last + 1) * 4, 0);
  for (int32_t k = 0; k < samples; ++k) {
    const int64_t lo = Lo[k], hi = Hi[k];
    auto addOuter = [&](int64_t a, int64_t b) {
      for (int64_t i = a; i <= b; ++i)
        for (int l = 0; l < 4; ++l)
          sums[i * 4 + l] = static_cast<uint16_t>(sums[i * 4 + l] + ((outer >> (8 * l)) & 255));
    };
    // Pixels before lo get this sample's share of the outer colour, as does the whole span when
    // the range is empty; pixels after hi get theirs below.
    addOuter(First, std::min<int64_t>(lo, Last + 1) - 1);
    if (lo <= hi) {
      const int64_t x = (U[k] >> 8) + lo, y = V[k] >> 8;
      AddFixedBilinear(sums + lo * 4, src.Bits() + x + y * width, width,
                       static_cast<int32_t>(hi - lo + 1), static_cast<uint32_t>(U[k] & 255),
                       static_cast<uint32_t>(V[k] & 255));
      addOuter(hi + 1, Last);
    }
  }
  uint8_t *out = reinterpret_cast<uint8_t *>(FSpan.data());
  const size_t l0 = static_cast<size_t>(First) * 4, l1 = static_cast<size_t>(Last + 1) * 4;
  // With one sample the sum is the colour itself.
  if (samples == 1) {
    for (size_t l = l0; l < l1; ++l)
      out[l] = static_cast<uint8_t>(sums[l]);
  } else if (samples == 4) {
    for (size_t l = l0; l < l1; ++l)
      out[l] = static_cast<uint8_t>(sums[l] >> 2);
  } else {
    const uint16_t n = static_cast<uint16_t>(samples);
    for (size_t l = l0; l < l1; ++l)
      out[l] = static_cast<uint8_t>(sums[l] / n);
  }
  return true;
}

// The pixels of the span from X that may have a sample inside the source's
// interior lattice: a range a little wider than the exact one, in which
// every sample is still taken on the lattice of the whole span.
bool TfsMapSampler::InsideRange(int32_t X, int32_t Y, int32_t Count, int32_t &First,
                                int32_t &Last) const {
  First = 0;
  Last = Count - 1;
  // Non-affine inverses keep the whole span.
  if (!FInverse->IsAffine())
    return true;
  const auto &inv = static_cast<const TfsAffineTransform &>(*FInverse);
  const double limX = FSource->Width() - 1.0;
  const double limY = FSource->Height() - 1.0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  // With no offsets, a single sample at the pixel centre.
  const std::vector<TFloatPoint> centre = {{0, 0}};
  for (const TFloatPoint &o : FOffsets.empty() ? centre : FOffsets) {
    // u(i) = u0 + i * du on the sample row, likewise v.
    double u0, v0, u1, v1;
    inv.Transform(X + 0.5 + o.X, Y + 0.5 + o.Y, u0, v0);
    inv.Transform(X + 1.5 + o.X, Y + 0.5 + o.Y, u1, v1);
    double a = -std::numeric_limits<double>::infinity(), b = -a;
    auto clip = [&](double c0, double d, double lim) {
      // 0 < c0 + i * d < lim, widened by two 1/256 units of stepping error.
      const double e = 2.0 / 256;
      if (d == 0) {
        if (!(c0 > -e && c0 < lim + e))
          a = 1, b = 0;
        return;
      }
      // Example: limX = 9, u0 = -3.2 and du = 1 give t0 ≈ 3.19 and t1 ≈ 12.21; if v stays inside,
      // a span of 20 ends with First = 2 and Last = 14.
      double t0 = (-e - c0) / d, t1 = (lim + e - c0) / d;
      if (t0 > t1)
        std::swap(t0, t1);
      a = std::max(a, t0);
      b = std::min(b, t1);
    };
    clip(u0, u1 - u0, limX);
    clip(v0, v1 - v0, limY);
    // The sample rows' ranges are joined, so any pixel with some sample inside is kept.
    if (a <= b) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  // No sample row meets the interior, so the caller may skip the whole row.
  if (!(lo <= hi))
    return false;
  First = static_cast<int32_t>(std::clamp(std::floor(lo) - 1, 0.0, Count - 1.0));
  Last = static_cast<int32_t>(std::clamp(std::ceil(hi) + 1, 0.0, Count - 1.0));
  return First <= Last;
}

void TfsMapSampler::Draw(const TFloatRect &SrcRect) {
  // FRect is stored even when nothing is drawn.
  FRect = SrcRect;
  if (!FDestination || FDestination->IsBlank() || !FSource || FSource->IsBlank() || !FTransform ||
      !FInverse || FSingular)
    return;
  const TFloatPoint corners[4] = {{SrcRect.Left, SrcRect.Top},
                                  {SrcRect.Right, SrcRect.Top},
                                  {SrcRect.Right, SrcRect.Bottom},
                                  {SrcRect.Left, SrcRect.Bottom}};
  float minX = std::numeric_limits<float>::infinity(), minY = minX;
  float maxX = -minX, maxY = -minX;
  for (const TFloatPoint &c : corners) {
    TFloatPoint p;
    FTransform->TransformPoint(c, p);
    // A corner mapped to infinity or NaN draws nothing.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y))
      return;
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
    maxX = std::max(maxX, p.X);
    maxY = std::max(maxY, p.Y);
  }
  TRect clip;
  // Drawing stays within the destination's clip box, cut to its bounds.
  if (!IntersectRect(clip, FDestination->ClipBox(), FDestination->BoundsRect()))
    return;
  auto limit = [](double v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
  };
  // One past each side so that the clamping cannot turn an empty box into
  // a border row.
  const int32_t x0 = limit(std::floor(minX), clip.Left, clip.Right);
  // Example: with clip Left 0 and Right 10, and corners spanning x from -5.3 to 20.2, x0 = 0 and
  // x1 = 9.
  const int32_t x1 = limit(std::ceil(maxX), clip.Left - 1, clip.Right - 1);
  const int32_t y0 = limit(std::floor(minY), clip.Top, clip.Bottom);
  const int32_t y1 = limit(std::ceil(maxY), clip.Top - 1, clip.Bottom - 1);
  if (x0 > x1 || y0 > y1)
    return;
  const int32_t count = x1 - x0 + 1;
  const TColor32 master = FSource->MasterAlpha();
  TUpdateScope bracket(*FDestination, true);
  // A transparent outer colour merges to no change, so the pixels whose
  // samples all fall outside the source need not be sampled at all.
  const bool skipOutside = (FSource->OuterColor() >> 24) == 0;
  // Where a pixel's samples land within a few source pixels of each other,
  // uniform areas of the source can be told apart before sampling them.
  struct TSquaresScope {
    TfsMapSampler &S;
    // On every exit, clears the flag and the square maps, so maps built for this source during one
    // draw never reach the next.
    ~TSquaresScope() {
      S.FSquaresWanted = false;
      S.FSquares.clear();
    }
  } squaresScope{*this};
  if (FSamples == 4 && FInverse->IsAffine()) {
    const auto &inv = static_cast<const TfsAffineTransform &>(*FInverse);
    FSquares.clear();
    // Squares are wanted for 2 x 2 affine sampling when the larger of the two sums of the
    // inverse's absolute terms is at most 2. FSquares is cleared first, so QuadSpan builds maps
    // for this source.
    FSquaresWanted =
        std::max(std::abs(inv.m11) + std::abs(inv.m21), std::abs(inv.m12) + std::abs(inv.m22)) <= 2;
  }
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t first = 0, last = count - 1;
    // Rows whose samples all miss the source are skipped. Otherwise first .. last narrows the
    // work, while SpanRange still steps over the full count and keeps the whole row's lattice.
    if (skipOutside && !InsideRange(x0, y, count, first, last))
      continue;
    TColor32 *dst = FDestination->PixelPtr(x0 + first, y);
    SpanRange(x0, y, count, first, last);
    // A master alpha of 255 merges plainly; below that the merge is scaled by it.
    if (master >= 255)
      ColorMergeSpan(FSpan.data() + first, dst, last - first + 1);
    else
      ColorMergeScaledSpan(FSpan.data() + first, dst, last - first + 1, master);
  }
}
