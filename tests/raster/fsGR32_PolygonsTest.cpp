/*
 * Tests the polygon rasteriser by building polygons from pixel coordinates turned into fixed
 * point, filling or stroking them into small bitmaps, and checking pixels against worked values.
 * AddContour and MakePolygon build the polygons, and TFixture owns the target bitmap and counts
 * the pixels written to it. Many tests reach one result by two routes and demand identical bits: a
 * span callback against the colour fill, the vector coverage kernels against their plain loops,
 * and run blending switched on and off. That last test flips the global
 * fsPolygonKernels::RunsAllowed and has to leave it true afterwards.
 */
#include "raster/fsGR32_Polygons.h"

#include "raster/fsGR32_Polygons_avx2.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

using testsupport::SeededRandom;

using Pts = std::vector<std::pair<double, double>>;

// With newContour false the points go onto the contour being built, which for a fresh polygon is
// the one empty contour it starts with (see ContourEditing).
void AddContour(TPolygon32 &P, const Pts &pts, bool newContour) {
  if (newContour)
    P.StartContour();
  for (const auto &[x, y] : pts)
    P.AppendPoint({Fixed(x), Fixed(y)});
}

// The first contour fills the polygon's initial contour and each later one starts a new one. An
// empty Pts therefore still leaves an empty contour, which NormalsPerVertex relies on.
std::unique_ptr<TPolygon32> MakePolygon(std::initializer_list<Pts> contours, bool smoothed = true,
                                        TPolyFillMode rule = pfAlternate) {
  auto p = std::make_unique<TPolygon32>();
  p->SetSmoothed(smoothed);
  p->SetFillRule(rule);
  bool first = true;
  for (const Pts &c : contours) {
    AddContour(*p, c, !first);
    first = false;
  }
  return p;
}

// Corners run top-left, top-right, bottom-right, bottom-left, which is clockwise on a y-down
// bitmap. Reversing the list flips the winding direction.
Pts Square(double l, double t, double r, double b) {
  return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// A pentagram drawn in one stroke: its centre pentagon is wound twice.
Pts Pentagram(double cx, double cy, double radius) {
  Pts pts;
  // Each step turns 4π/5 (144°), so the five points visit every second vertex of a regular
  // pentagon, starting at the top.
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    pts.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return pts;
}

struct TFixture {
  TBitmap32 B;
  // The bitmap starts all zero, so any pixel that is not 0 has been written.
  explicit TFixture(int w = 30, int h = 30, TCombineMode mode = cmMerge) {
    B.SetSize(w, h);
    B.SetCombineMode(mode);
  }
  // The count of written pixels, taken as pixels that are not 0; the tests use only colours that
  // stay nonzero where they land.
  int Touched() const {
    int n = 0;
    for (int y = 0; y < B.Height(); ++y)
      for (int x = 0; x < B.Width(); ++x)
        n += B.GetPixel(x, y) != 0;
    return n;
  }
};

struct TSquareCase {
  const char *Name;
  bool Smoothed;
  TPolyFillMode Rule;
  TCombineMode Mode;
  TSubsampleMode Subsample;
  // The value expected at every pixel inside the square; pixels outside must stay 0.
  TColor32 Interior;
};

class SquareFill : public ::testing::TestWithParam<TSquareCase> {};

// A whole-pixel square covers exactly its own pixels, fully, whatever the
// fill rule, in every subsampling mode.
TEST_P(SquareFill, CoversExactlyItsPixels) {
  const TSquareCase &tc = GetParam();
  TFixture f(30, 30, tc.Mode);
  auto p = MakePolygon({Square(10, 10, 20, 20)}, tc.Smoothed, tc.Rule);
  p->SetSubsampleMode(tc.Subsample);
  p->FillContours(f.B, clRed32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // A square from 10 to 20 covers pixel columns and rows 10 through 19, so 20 itself is
      // outside.
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      ASSERT_EQ(f.B.GetPixel(x, y), inside ? tc.Interior : 0u) << "at " << x << "," << y;
    }
}

// The last lambda turns each case's Name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Polygons, SquareFill,
    ::testing::Values(
        // Merging opaque red onto nothing gives it unchanged.
        TSquareCase{"MergeAlternate", true, pfAlternate, cmMerge, sm8x, clRed32},
        TSquareCase{"MergeWinding", true, pfWinding, cmMerge, sm8x, clRed32},
        TSquareCase{"Subsample16", true, pfAlternate, cmMerge, sm16x, clRed32},
        TSquareCase{"Subsample4", true, pfAlternate, cmMerge, sm4x, clRed32},
        // The scaled blend at full weight 255 is not an exact copy.
        TSquareCase{"BlendAlternate", true, pfAlternate, cmBlend, sm8x, 0xFEFE0000},
        TSquareCase{"AliasedAlternate", false, pfAlternate, cmBlend, sm8x, clRed32},
        TSquareCase{"AliasedWinding", false, pfWinding, cmMerge, sm8x, clRed32}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(Polygons, PartlyCoveredPixelsFollowTheSubsampleCounts) {
  struct Case {
    const char *Name;
    Pts Shape;
    int X, Y;
    TColor32 Expected;
  };
  // Mode 8: a half-covered column counts 4 of 7 per sub-scanline (32 of 56
  // -> 145); a half-covered row counts 4 of 8 sub-scanlines (28 -> 127).
  const std::vector<Case> cases = {
      {"right half column", Square(10, 10, 20.5, 20), 20, 15, 0x91FF0000},
      {"bottom half row", Square(10, 10, 20, 20.5), 15, 20, 0x7FFF0000},
      {"interior", Square(10, 10, 20.5, 20.5), 15, 15, clRed32},
      {"beyond the half column", Square(10, 10, 20.5, 20), 21, 15, 0},
  };
  for (const Case &c : cases) {
    // A fresh fixture for each case, so no earlier fill shows through.
    TFixture f;
    auto p = MakePolygon({c.Shape});
    p->FillContours(f.B, clRed32);
    EXPECT_EQ(f.B.GetPixel(c.X, c.Y), c.Expected) << c.Name;
  }
}

TEST(Polygons, FillRulesOnSelfIntersectionAndNestedContours) {
  struct Case {
    const char *Name;
    std::vector<Pts> Contours;
    TPolyFillMode Rule;
    bool CentreFilled;
  };
  Pts inner = Square(12, 12, 18, 18);
  // The same square traced the other way. Under the winding rule it cancels the outer square's
  // count to zero, while `inner` adds to it and makes 2. Under the alternate rule two crossings
  // leave the centre empty either way.
  Pts innerReversed(inner.rbegin(), inner.rend());
  const std::vector<Case> cases = {
      {"star alternate", {Pentagram(15, 15, 12)}, pfAlternate, false},
      {"star winding", {Pentagram(15, 15, 12)}, pfWinding, true},
      {"opposite alternate", {Square(5, 5, 25, 25), innerReversed}, pfAlternate, false},
      {"opposite winding", {Square(5, 5, 25, 25), innerReversed}, pfWinding, false},
      {"same alternate", {Square(5, 5, 25, 25), inner}, pfAlternate, false},
      {"same winding", {Square(5, 5, 25, 25), inner}, pfWinding, true},
  };
  for (const Case &c : cases) {
    for (bool smoothed : {true, false}) {
      TFixture f;
      auto p = std::make_unique<TPolygon32>();
      p->SetSmoothed(smoothed);
      p->SetFillRule(c.Rule);
      for (size_t i = 0; i < c.Contours.size(); ++i)
        AddContour(*p, c.Contours[i], i > 0);
      p->FillContours(f.B, clRed32);
      // For the star, (15, 6) lies in the top spike, whose tip is at y 3. For the nested squares,
      // (15, 7) lies between the outer edge at 5 and the inner edge at 12.
      EXPECT_EQ(f.B.GetPixel(15, 15), c.CentreFilled ? clRed32 : 0u)
          << c.Name << (smoothed ? " smoothed" : " aliased");
      // The outer ring is painted in every case.
      EXPECT_EQ(f.B.GetPixel(15, c.Contours.size() > 1 ? 7 : 6), clRed32)
          << c.Name << (smoothed ? " smoothed" : " aliased");
    }
  }
}

TEST(Polygons, TranslucentColourScalesTheCoverage) {
  struct Case {
    TCombineMode Mode;
    TColor32 Expected;
  };
  // On a transparent page the blend comes out with red 0x80 and alpha 0x80, while the merge keeps
  // red at 0xFF with alpha 0x80.
  for (const Case &c : {Case{cmBlend, 0x80800000}, Case{cmMerge, 0x80FF0000}}) {
    TFixture f(30, 30, c.Mode);
    MakePolygon({Square(10, 10, 20, 20)})->FillContours(f.B, 0x80FF0000);
    EXPECT_EQ(f.B.GetPixel(15, 15), c.Expected) << int(c.Mode);
  }
  // Over an opaque page the blend lands half way.
  TFixture f(30, 30, cmBlend);
  f.B.FillAll(clWhite32);
  MakePolygon({Square(10, 10, 20, 20)})->FillContours(f.B, 0x80000000);
  // Black at alpha 0x80 over white gives 0x80 in each channel, and the result stays opaque.
  EXPECT_EQ(f.B.GetPixel(15, 15), 0xFF808080u);
  EXPECT_EQ(f.B.GetPixel(5, 5), clWhite32);
}

TEST(Polygons, NothingIsWrittenOutsideTheBitmapOrClipBox) {
  // Coordinates far beyond the 30x30 bitmap, so huge values have to be clipped rather than walked.
  // The "covering all" case must touch all 900 pixels.
  const double big = 30000;
  struct Case {
    const char *Name;
    Pts Shape;
    int Touched;
  };
  const std::vector<Case> cases = {
      {"left of it", Square(-50, 5, -10, 20), 0},
      {"above it", Square(5, -50, 20, -10), 0},
      {"right of it", Square(31, 5, 60, 20), 0},
      {"below it", Square(5, 30, 20, 60), 0},
      {"far away", Square(big, big, big + 10, big + 10), 0},
      {"covering all", Square(-big, -big, big, big), 30 * 30},
      {"fewer than three points", {{1, 1}, {20, 20}}, 0},
      {"degenerate flat", {{1, 5}, {20, 5}, {25, 5}}, 0},
  };
  for (const Case &c : cases)
    for (bool smoothed : {true, false}) {
      TFixture f;
      MakePolygon({c.Shape}, smoothed)->FillContours(f.B, clRed32);
      EXPECT_EQ(f.Touched(), c.Touched) << c.Name << (smoothed ? " smoothed" : " aliased");
    }
  // A clip box keeps the fill inside it.
  for (bool smoothed : {true, false}) {
    TFixture f;
    // A 7 by 8 box, so 56 pixels; (5, 6) and (11, 13) are its first and last pixels inside.
    f.B.SetClipBox(Rect(5, 6, 12, 14));
    MakePolygon({Square(-big, -big, big, big)}, smoothed)->FillContours(f.B, clRed32);
    EXPECT_EQ(f.Touched(), 7 * 8);
    EXPECT_EQ(f.B.GetPixel(5, 6), clRed32);
    EXPECT_EQ(f.B.GetPixel(11, 13), clRed32);
  }
}

// Edges that start far above the bitmap reach its rows where they would
// have reached them inside a taller one.
TEST(Polygons, EdgesFromFarAboveLandWhereTheyWould) {
  // Points reach up to y -310.7, far above row 0; only the part below y 0 lands in the small
  // bitmap.
  const Pts shape = {{3.3, -310.7}, {38.9, -200},  {31.2, 35.6},  {20.1, 12.4},
                     {-5.5, 30.1},  {1.7, -250.2}, {29.4, -300.3}};
  for (bool smoothed : {true, false}) {
    TFixture small(40, 40), tall(40, 400);
    auto p = MakePolygon({shape}, smoothed, pfWinding);
    p->FillContours(small.B, clRed32);
    // The shift is in fixed units, so 360 pixels means 360 * FixedOne. Row y of the small bitmap
    // then corresponds to row y + 360 of the tall one.
    p->Translate(0, 360 * FixedOne);
    p->FillContours(tall.B, clRed32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(small.B.GetPixel(x, y), tall.B.GetPixel(x, y + 360))
            << x << "," << y << (smoothed ? " smoothed" : " aliased");
    // Without this, two empty results would also pass the pixel comparison.
    EXPECT_GT(small.Touched(), 100);
  }
}

TEST(Polygons, AliasedSpansCoverThePixelCentresInside) {
  TFixture f;
  // Left edge at 10.4 (centre 10.5 inside), right edge at 19.6 (centre 19.5
  // inside): columns 10..19.
  MakePolygon({Square(10.4, 10, 19.6, 12)}, false)->FillContours(f.B, clRed32);
  EXPECT_EQ(f.B.GetPixel(9, 10), 0u);
  EXPECT_EQ(f.B.GetPixel(10, 10), clRed32);
  EXPECT_EQ(f.B.GetPixel(19, 11), clRed32);
  EXPECT_EQ(f.B.GetPixel(20, 11), 0u);
  EXPECT_EQ(f.B.GetPixel(15, 12), 0u);
  // Columns 10 to 19 in rows 10 and 11 make 20 pixels. Row 12 is out because the bottom edge at 12
  // leaves its centre 12.5 outside.
  EXPECT_EQ(f.Touched(), 20);
}

TEST(Polygons, SpanCallbackSeesTheColourFillsCoverage) {
  for (bool smoothed : {true, false})
    for (TPolyFillMode rule : {pfAlternate, pfWinding}) {
      // A pentagram that crosses itself plus a square with fractional edges, so the spans include
      // partial coverage under both rules.
      auto p = MakePolygon({Pentagram(15, 14, 13), Square(2, 2, 9.3, 7.7)}, smoothed, rule);
      TFixture byColour;
      p->FillContours(byColour.B, clRed32);
      TFixture byCallback;
      int spans = 0;
      p->FillContours(
          byCallback.B,
          [&](void *user, TColor32 *dst, int32_t x, const uint8_t *alpha, int32_t n, int32_t y) {
            // The last argument of FillContours comes back as the callback's first.
            EXPECT_EQ(user, &spans);
            EXPECT_EQ(dst, byCallback.B.PixelPtr(x, y));
            // Aliased spans pass no coverage, so the callback treats each of their pixels as 255.
            EXPECT_EQ(alpha == nullptr, !smoothed);
            ASSERT_GE(x, 0);
            ASSERT_LE(x + n, 30);
            ++spans;
            for (int32_t i = 0; i < n; ++i) {
              // Writing red at the span's coverage, and skipping zero coverage, must reproduce
              // what merging opaque red onto the zero page gives.
              const uint32_t a = alpha ? alpha[i] : 255;
              if (a)
                dst[i] = (a << 24) | 0xFF0000;
            }
          },
          &spans);
      EXPECT_GT(spans, 0);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
          ASSERT_EQ(byCallback.B.GetPixel(x, y), byColour.B.GetPixel(x, y))
              << x << "," << y << " smoothed " << smoothed << " rule " << int(rule);
    }
}

// The colour fill is the bitmap's scaled span blend of the coverage span,
// with the colour's alpha as master alpha, over any background.
TEST(Polygons, ColourFillBlendsTheCoverageSpans) {
  for (TCombineMode mode : {cmBlend, cmMerge})
    for (TColor32 colour : {0x80205FC0u, 0xFF102030u, 0x01FFFFFFu, 0x00FF0000u}) {
      auto p = MakePolygon({Pentagram(15, 14, 13), Square(1.3, 2.6, 9.3, 7.7)}, true, pfWinding);
      TFixture filled(30, 30, mode), expected(30, 30, mode);
      // Reseeded on each pass, and `expected` copies `filled`, so both routes start from the same
      // random background.
      SeededRandom random(3);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
          filled.B.SetPixel(x, y, random.Word());
      expected.B.Assign(filled.B);
      p->FillContours(filled.B, colour);
      p->FillContours(
          expected.B,
          [&](void *, TColor32 *dst, int32_t, const uint8_t *alpha, int32_t n, int32_t) {
            std::vector<TColor32> span(n);
            for (int32_t i = 0; i < n; ++i)
              span[i] = TColor32(alpha[i]) << 24 | (colour & 0xFFFFFF);
            BlendScaledSpanProcs[mode](span.data(), dst, n, colour >> 24);
          },
          nullptr);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
          ASSERT_EQ(filled.B.GetPixel(x, y), expected.B.GetPixel(x, y))
              << x << "," << y << " mode " << int(mode) << " colour " << colour;
    }
}

class TShift : public TPolygonTransformation {
public:
  TFixedPoint Transform(const TFixedPoint &P) const override {
    // Moves each point by (5, 3) pixels, expressed in fixed units.
    return {P.X + 5 * FixedOne, P.Y + 3 * FixedOne};
  }
};

TEST(Polygons, TransformationMovesTheDrawingNotThePolygon) {
  TFixture f;
  TShift shift;
  auto p = MakePolygon({Square(0, 0, 4, 4)});
  // The 4x4 square lands on columns 5 to 8 and rows 3 to 6, which is 16 pixels. The polygon's
  // stored points stay at the origin.
  p->FillContours(f.B, clRed32, &shift);
  EXPECT_EQ(f.B.GetPixel(5, 3), clRed32);
  EXPECT_EQ(f.B.GetPixel(8, 6), clRed32);
  EXPECT_EQ(f.B.GetPixel(4, 3), 0u);
  EXPECT_EQ(f.Touched(), 16);
  EXPECT_EQ(p->Contours()[0][0], FixedPoint(0, 0));
}

TEST(Polygons, EachDrawingNotifiesOnce) {
  TFixture f;
  int changes = 0;
  // Counts change notifications. Each drawing must raise exactly one, and UpdateCount must be back
  // at 0 afterwards.
  f.B.OnChange = [&](TThreadPersistent &) { ++changes; };
  auto p = MakePolygon({Square(3, 3, 9, 9)});
  p->FillContours(f.B, clRed32);
  EXPECT_EQ(changes, 1);
  p->StrokeEdges(f.B, clBlue32);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f.B.UpdateCount(), 0);
}

TEST(Polygons, AliasedEdgesDrawTheOutline) {
  TFixture f;
  auto p = MakePolygon({Square(10, 10, 20, 20)}, false);
  p->StrokeEdges(f.B, clRed32);
  // The ring of the 11 by 11 box from 10 to 20 has 40 pixels. The open path's 30 are its three
  // sides of 10 pixels each, and (10, 15) on the missing closing side stays empty.
  EXPECT_EQ(f.Touched(), 40);
  for (auto [x, y] :
       {std::pair{10, 10}, {19, 10}, {20, 10}, {20, 19}, {20, 20}, {11, 20}, {10, 20}, {10, 11}})
    EXPECT_EQ(f.B.GetPixel(x, y), clRed32) << x << "," << y;
  EXPECT_EQ(f.B.GetPixel(15, 15), 0u);
  // An open path does not close.
  TFixture g;
  p->SetClosedPath(false);
  p->StrokeEdges(g.B, clRed32);
  EXPECT_EQ(g.Touched(), 30);
  EXPECT_EQ(g.B.GetPixel(10, 15), 0u);
}

TEST(Polygons, SmoothEdgesStayNearTheOutline) {
  TFixture f;
  // Half-pixel coordinates put each edge through the middle of pixel row or column 10 or 20.
  auto p = MakePolygon({Square(10.5, 10.5, 20.5, 20.5)});
  p->StrokeEdges(f.B, clRed32);
  EXPECT_NE(f.B.GetPixel(15, 10), 0u);
  EXPECT_NE(f.B.GetPixel(20, 15), 0u);
  EXPECT_EQ(f.B.GetPixel(15, 15), 0u);
  EXPECT_EQ(f.B.GetPixel(5, 5), 0u);
}

TEST(Polygons, NormalsPerVertex) {
  // The contours are a square, a single point and an empty list. Each square vertex takes the unit
  // normal of the edge leaving it, in FixedOne units, pointing outward (up for the top edge). The
  // single point gets (0, 0), and the empty contour gets no normals.
  auto p = MakePolygon({Square(0, 0, 10, 10), {{3, 3}}, {}});
  p->ComputeNormals();
  const auto &n = p->VertexNormals();
  ASSERT_EQ(n.size(), 3u);
  const TArrayOfFixedPoint expected = {
      {0, -FixedOne}, {FixedOne, 0}, {0, FixedOne}, {-FixedOne, 0}};
  EXPECT_EQ(n[0], expected);
  EXPECT_EQ(n[1], TArrayOfFixedPoint({{0, 0}}));
  EXPECT_TRUE(n[2].empty());
  // An open contour's last vertex keeps the direction before it.
  auto open = MakePolygon({{{0, 0}, {10, 0}, {10, 10}}});
  open->SetClosedPath(false);
  open->ComputeNormals();
  EXPECT_EQ(open->VertexNormals()[0],
            TArrayOfFixedPoint({{0, -FixedOne}, {FixedOne, 0}, {FixedOne, 0}}));
  // A change of the points drops them.
  open->AppendPoint({0, 0});
  EXPECT_TRUE(open->VertexNormals().empty());
}

TArrayOfFixedPoint FixedPts(const Pts &pts) {
  TArrayOfFixedPoint r;
  for (auto [x, y] : pts)
    r.push_back({Fixed(x), Fixed(y)});
  return r;
}

TEST(Polygons, InflateMitresAndBevels) {
  struct Case {
    const char *Name;
    Pts Shape;
    double Delta;
    Pts Expected;
  };
  // Expected points are compared within 8 fixed-point units.
  const std::vector<Case> cases = {
      {"square mitred", Square(0, 0, 10, 10), 1, Square(-1, -1, 11, 11)},
      {"square shrunk", Square(0, 0, 10, 10), -1, Square(1, 1, 9, 9)},
      // The corner at (40, 0) is so sharp that its mitre would reach far
      // out: two bevel points instead.
      {"sharp corner bevelled",
       {{0, 0}, {40, 0}, {0, 10}},
       1,
       {{-1, -1}, {40, -1}, {40.242536, 0.970143}, {-1, 11.280776}}},
      {"shrunk sharp corner bevelled",
       {{0, 0}, {40, 0}, {0, 10}},
       -1,
       {{1, 1}, {40, 1}, {39.757464, -0.970143}, {1, 8.719224}}},
      {"zero copies", Square(0, 0, 10, 10), 0, Square(0, 0, 10, 10)},
  };
  for (const Case &c : cases) {
    auto p = MakePolygon({{}, c.Shape}); // a leading empty contour is skipped
    auto q = p->Inflate(Fixed(c.Delta), 0.5f);
    const TArrayOfFixedPoint expected = FixedPts(c.Expected);
    const auto &got = q->Contours();
    // Only the last contour, the shape itself, is compared.
    ASSERT_EQ(got.back().size(), expected.size()) << c.Name;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(got.back()[i].X, expected[i].X, 8) << c.Name << " point " << i;
      EXPECT_NEAR(got.back()[i].Y, expected[i].Y, 8) << c.Name << " point " << i;
    }
    EXPECT_EQ(q->FillRule(), p->FillRule());
  }
}

TEST(Polygons, InflatedOutlineFillsAsAStroke) {
  // A horizontal open path traced both ways and grown by 2 is a 4-pixel
  // band along it.
  auto path = MakePolygon({{{5, 15}, {25, 15}}});
  path->SetClosedPath(false);
  auto outline = path->TraceBothWays();
  outline->SetClosedPath(true);
  auto stroke = outline->Inflate(Fixed(2), 0.5f);
  stroke->SetFillRule(pfWinding);
  TFixture f;
  stroke->FillContours(f.B, clRed32);
  EXPECT_EQ(f.B.GetPixel(15, 13), clRed32);
  EXPECT_EQ(f.B.GetPixel(15, 16), clRed32);
  EXPECT_EQ(f.B.GetPixel(15, 12), 0u);
  EXPECT_EQ(f.B.GetPixel(15, 17), 0u);
  EXPECT_EQ(f.Touched(), 20 * 4);
}

TEST(Polygons, TraceBothWays) {
  // The second contour is a single point. Only the first contour comes back, as its points forward
  // then backward, and the result stays open.
  auto open = MakePolygon({{{1, 2}, {3, 4}}, {{9, 9}}});
  open->SetClosedPath(false);
  auto t = open->TraceBothWays();
  ASSERT_EQ(t->Contours().size(), 1u);
  EXPECT_EQ(t->Contours()[0], FixedPts({{1, 2}, {3, 4}, {3, 4}, {1, 2}}));
  EXPECT_FALSE(t->ClosedPath());

  auto closed = MakePolygon({Square(0, 0, 1, 1)});
  // A closed polygon gives each contour followed by a reversed copy of it as a separate contour.
  auto c = closed->TraceBothWays();
  ASSERT_EQ(c->Contours().size(), 2u);
  EXPECT_EQ(c->Contours()[0], FixedPts(Square(0, 0, 1, 1)));
  EXPECT_EQ(c->Contours()[1], FixedPts({{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
}

// The running coverage sum against its plain loop: runs of unchanged cells
// of every length and position, sums below 0 and above the full count.
TEST(Polygons, CoverageRunningSumMatchesThePlainLoop) {
  SeededRandom random(41);
  for (int n = 0; n < 200; ++n) {
    // Up to 69 cells, including none. Cell values from -60 to 60 let one cell push the sum past
    // either bound of 0 and 56.
    const size_t count = random.Below(70);
    std::vector<int32_t> cells(count, 0);
    for (size_t i = 0; i < count; ++i)
      if (random.Below(4) == 0)
        cells[i] = int32_t(random.Below(121)) - 60;
    std::vector<int32_t> expected(cells);
    int32_t sum = 0;
    for (int32_t &c : expected) {
      sum += c;
      // The plain rule is a running sum of the cells, clamped to the range 0 to the full count.
      c = std::clamp(sum, 0, 56);
    }
    CoverageRunningSum(cells.data(), count, 56);
    ASSERT_EQ(cells, expected) << "case " << n;
  }
}

// A row's lanes from its changes of coverage, vector against plain: random
// rows of every length up to a few registers and their tails, changes that
// leave the range on both sides, each subsampling's limits and scale, and
// master alphas from 0 to 255.
TEST(Polygons, CoverageLanesMatchThePlainLoop) {
  struct TScale {
    int32_t Full, K;
  };
  // Each pair is a full coverage count and its scale; 240 × 273 = 65520, 56 × 1167 = 65352, 12 ×
  // 5460 = 65520.
  const TScale scales[] = {{240, 273}, {56, 1167}, {12, 5460}};
  SeededRandom random(43);
  for (int n = 0; n < 300; ++n) {
    const TScale s = scales[n % 3];
    const size_t count = random.Below(41);
    std::vector<int32_t> changes(count, 0);
    for (int32_t &c : changes)
      if (random.Below(3) == 0)
        c = int32_t(random.Below(uint32_t(2 * s.Full + 1))) - s.Full;
    // The first two cases pin the master alpha to 0 and 255, and later ones draw it at random.
    const uint32_t master = n < 2 ? uint32_t(n * 255) : random.Below(256);
    // Three 8-bit channels, each in its own 16-bit lane at bits 0, 16 and 32.
    const uint64_t colour =
        random.Below(256) | uint64_t(random.Below(256)) << 16 | uint64_t(random.Below(256)) << 32;
    // Each cell fills four 16-bit lanes in each output.
    std::vector<uint16_t> f(count * 4), w(count * 4), pf(f.size()), pw(w.size());
    fsPolygonKernels::CoverageLanes(changes.data(), count, s.Full, s.K, master, colour, f.data(),
                                    w.data());
    fsPolygonKernels::CoverageLanesPlain(changes.data(), count, s.Full, s.K, master, colour,
                                         pf.data(), pw.data());
    ASSERT_EQ(f, pf) << "case " << n;
    ASSERT_EQ(w, pw) << "case " << n;
  }
}

// Blending runs of unchanged coverage as one colour against the cell-by-cell
// blend: random polygons large and small (rows short and long, interiors of
// every length), both fill rules, every subsampling, clip boxes, master
// alphas from 1 to 255, over a random background.
TEST(Polygons, RunBlendingMatchesTheCellByCellBlend) {
  struct TRestore {
    // Resets the switch even when an ASSERT leaves the test early.
    ~TRestore() { fsPolygonKernels::RunsAllowed = true; }
  } restore;
  SeededRandom random(97);
  for (int n = 0; n < 400; ++n) {
    // Every eighth case as wide as a page, whose rows inside a large shape
    // go from one change of coverage to the next.
    const bool wide = n % 8 == 0;
    const int w = wide ? random.Between(1024, 1700) : random.Between(1, 420);
    const int h = wide ? random.Between(1, 24) : random.Between(1, 60);
    auto p = std::make_unique<TPolygon32>();
    p->SetSmoothed(true);
    p->SetFillRule(random.Below(2) ? pfWinding : pfAlternate);
    p->SetSubsampleMode(static_cast<TSubsampleMode>(random.Below(3)));
    const int contours = random.Between(1, 3);
    for (int k = 0; k < contours; ++k) {
      Pts pts;
      // Contours of 3 to 6 or 3 to 40 points, which run up to 40 pixels beyond the sides and 10
      // beyond the top and bottom, at fractions of 1/256.
      const int points = random.Between(3, random.Below(2) ? 6 : 40);
      for (int i = 0; i < points; ++i)
        pts.push_back({random.Between(-40, w + 40) + random.Below(256) / 256.0,
                       random.Between(-10, h + 10) + random.Below(256) / 256.0});
      AddContour(*p, pts, k > 0);
    }
    // About a quarter of the colours are forced opaque.
    const TColor32 colour = random.Word() | (random.Below(4) == 0 ? 0xFF000000u : 0);
    TBitmap32 background;
    background.SetSize(w, h);
    for (size_t i = 0; i < background.PixelCount(); ++i)
      background.Bits()[i] = random.Below(3) == 0 ? 0xFFFFFFFFu : random.Word();
    const TRect clip = random.Below(3) == 0
                           ? Rect(random.Between(0, w / 2), random.Between(0, h / 2),
                                  random.Between(w / 2, w), random.Between(h / 2, h))
                           : background.BoundsRect();
    TBitmap32 withRuns, byCell;
    for (TBitmap32 *b : {&withRuns, &byCell}) {
      b->Assign(background);
      b->SetCombineMode(cmBlend);
      b->SetClipBox(clip);
      // Only the first bitmap is filled with run blending allowed.
      fsPolygonKernels::RunsAllowed = b == &withRuns;
      p->FillContours(*b, colour);
    }
    fsPolygonKernels::RunsAllowed = true;
    ASSERT_TRUE(std::equal(withRuns.Bits(), withRuns.Bits() + withRuns.PixelCount(), byCell.Bits()))
        << "case " << n;
  }
}

TEST(Polygons, ContourEditing) {
  TPolygon32 p;
  // A new polygon holds one empty contour, and ClearContours returns it to that state.
  ASSERT_EQ(p.Contours().size(), 1u);
  const TFixedPoint pts[] = {{1, 2}, {3, 4}};
  p.AppendPoints(pts, 2);
  p.StartContour();
  p.AppendPoint({5, 6});
  // Translate takes raw fixed units, so the points move by 10 and 20 units, not pixels.
  p.Translate(10, 20);
  EXPECT_EQ(p.Contours()[0], TArrayOfFixedPoint({{11, 22}, {13, 24}}));
  EXPECT_EQ(p.Contours()[1], TArrayOfFixedPoint({{15, 26}}));
  TPolygon32 q;
  p.SetSmoothed(true);
  p.SetFillRule(pfWinding);
  // AssignTo copies the contours together with the smoothing flag and the fill rule.
  p.AssignTo(q);
  EXPECT_EQ(q.Contours(), p.Contours());
  EXPECT_TRUE(q.Smoothed());
  EXPECT_EQ(q.FillRule(), pfWinding);
  p.ClearContours();
  EXPECT_EQ(p.Contours(), TArrayOfArrayOfFixedPoint(1));
}

} // namespace
