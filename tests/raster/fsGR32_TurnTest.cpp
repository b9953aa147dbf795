// CopyTurned: the whole-pixel copy of a print cell turned by quarter turns,
// against a plain reference (turn a copy with the effects' rotations, then
// copy pixel by pixel with clipping).

#include "raster/fsGR32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

void Reference(const TBitmap32 &src, TBitmap32 &dst, int turns, int32_t left, int32_t top) {
  TBitmap32 t;
  t.Assign(src);
  switch (turns & 3) {
  case 1:
    Rotate90Left(t);
    break;
  case 2:
    Rotate180(t);
    break;
  case 3:
    Rotate90Right(t);
    break;
  default:
    break;
  }
  for (int32_t y = 0; y < t.Height(); ++y)
    for (int32_t x = 0; x < t.Width(); ++x) {
      const int32_t dx = left + x, dy = top + y;
      if (dx >= 0 && dy >= 0 && dx < dst.Width() && dy < dst.Height())
        dst.SetPixel(dx, dy, t.GetPixel(x, y));
    }
}

std::vector<TColor32> Pixels(const TBitmap32 &b) {
  return std::vector<TColor32>(b.Bits(), b.Bits() + b.PixelCount());
}

TEST(CopyTurnedTest, SmallCasesByHand) {
  // 3 x 2 source: 1 2 3 / 4 5 6.
  TBitmap32 src;
  src.SetSize(3, 2);
  for (int i = 0; i < 6; ++i)
    src.Bits()[i] = TColor32(i + 1);
  struct Case {
    int Turns;
    int32_t Left, Top, W, H;
    std::vector<TColor32> Want;
  } cases[] = {
      {0, 0, 0, 3, 2, {1, 2, 3, 4, 5, 6}},
      // A quarter to the left: the top row becomes the left column, read
      // upwards.
      {1, 0, 0, 2, 3, {3, 6, 2, 5, 1, 4}},
      {2, 0, 0, 3, 2, {6, 5, 4, 3, 2, 1}},
      {3, 0, 0, 2, 3, {4, 1, 5, 2, 6, 3}},
      // Clipped on the left and the top.
      {0, -1, -1, 2, 1, {5, 6}},
      {1, 1, -2, 2, 1, {0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Turns);
    TBitmap32 dst;
    dst.SetSize(c.W, c.H);
    dst.Clear(0);
    CopyTurned(src, dst, c.Turns, c.Left, c.Top);
    EXPECT_EQ(Pixels(dst), c.Want);
  }
}

// Seeded random sizes, offsets (partly outside) and turns: the same pixels
// as the reference, and nothing outside the turned picture touched.
TEST(CopyTurnedTest, MatchesTheReferenceOnRandomCases) {
  std::mt19937 rng(20261213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 300; ++run) {
    TBitmap32 src, want, got;
    src.SetSize(pick(1, 90), pick(1, 90));
    for (size_t i = 0; i < src.PixelCount(); ++i)
      src.Bits()[i] = static_cast<TColor32>(rng());
    const int32_t w = pick(1, 120), h = pick(1, 120);
    want.SetSize(w, h);
    got.SetSize(w, h);
    const TColor32 paper = static_cast<TColor32>(rng());
    want.Clear(paper);
    got.Clear(paper);
    const int turns = pick(0, 3);
    const int32_t left = pick(-100, 130), top = pick(-100, 130);
    Reference(src, want, turns, left, top);
    CopyTurned(src, got, turns, left, top);
    ASSERT_EQ(Pixels(got), Pixels(want))
        << "run " << run << " turns " << turns << " at " << left << "," << top;
  }
}

TEST(CopyTurnedTest, BlankBitmapsAreLeftAlone) {
  TBitmap32 blank, dst;
  dst.SetSize(4, 4);
  dst.Clear(7);
  CopyTurned(blank, dst, 1, 0, 0);
  EXPECT_EQ(Pixels(dst), std::vector<TColor32>(16, 7));
  CopyTurned(dst, blank, 1, 0, 0);
  EXPECT_TRUE(blank.IsBlank());
}

} // namespace
