/*
 * Tests the mask effect, which runs a list of masks in order over a bitmap and combines each
 * mask's byte map into the bitmap's alpha while the colour bytes stay. CombineMaps is checked on
 * its own, then each mask kind through the effect: feather, bitmap picture, polygon outline, and
 * the plain TfsMask that loading falls back to. TMasked builds a shape whose box is the whole
 * bitmap at one pixel per mm, so a mask's relative placement maps straight onto pixel columns and
 * rows. The last group covers the class registry and XML round trips, down to byte-for-byte
 * equality of a saved page's effect.
 */
#include "effects/fsMaskEffects.h"

#include "effects/EffectTestSupport.h"
#include "effects/fsStandardEffects.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsStandardShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using effecttest::TOwnerShape;

// Registers the standard shapes and effects, which CreateMask, CreateEffect, ListEffectClasses and
// the page loading below all look up by class name.
struct Registered {
  Registered() {
    RegisterStandardShapes();
    RegisterStandardEffects();
  }
};
// A namespace-scope instance, so the registration runs during static initialisation, before gtest
// starts any test.
const Registered registered;

// A shape of w x h mm at 1 pixel per mm without margins: its box is the
// whole bitmap, pixel (x, y) is local (x, y).
struct TMasked {
  // Owns the effect; Effect below points into its effect list and stays valid only while Shape
  // lives.
  TOwnerShape Shape;
  // Not owning; taken before the unique_ptr is moved into the shape, because after the move the
  // local pointer is null.
  TfsMaskEffect *Effect;
  TBitmap32 Bitmap;
  TMasked(int32_t w, int32_t h, TColor32 fill) : Shape(float(w), float(h), 1, 0) {
    auto effect = std::make_unique<TfsMaskEffect>();
    Effect = effect.get();
    Shape.AddEffect(std::move(effect));
    Bitmap.SetSize(w, h);
    Bitmap.FillAll(fill);
  }
  // Hands ownership to the effect but returns a reference, so the caller can still configure the
  // mask; the effect keeps it alive.
  template <class T> T &Add(std::unique_ptr<T> mask) {
    T &m = *mask;
    Effect->AddMask(std::move(mask));
    return m;
  }
  // DestDpm 1 matches the shape's one pixel per mm, so a mask's placement lands on the bitmap's
  // own pixels.
  void Apply() {
    TDeviceContext context;
    context.DestDpm = 1;
    Effect->Apply(Bitmap, context);
  }
  // The top byte of the ARGB value.
  uint32_t Alpha(int32_t x, int32_t y) const { return Bitmap.GetPixel(x, y) >> 24; }
};

// A bitmap mask showing a picture of the given pixels, width to a row.
std::unique_ptr<TfsBitmapMask> PictureMask(const std::vector<TColor32> &pixels, int32_t width) {
  auto mask = std::make_unique<TfsBitmapMask>();
  // ReplaceBitmap takes ownership of the picture; a one-pixel picture stretched over the box gives
  // a uniform mask.
  mask->Image().ReplaceBitmap(std::make_unique<effecttest::TPixels>(pixels, width));
  return mask;
}

// ---- combining -----------------------------------------------------------------------

TEST(CombineMaps, EachOperationByteByByte) {
  struct Case {
    int32_t operation;
    uint8_t a, m, expected;
  };
  // The expected values follow truncating integer arithmetic. Multiply is a × m div 255: 100 × 200
  // = 20000, div 255 = 78. Add saturates at 255 and subtract stops at 0. Exclusion matches a + m −
  // a × m div 255: 128 + 128 − 64 = 192, and 100 + 50 − 19 = 131. Operations 8 and −1 are outside
  // the list and leave a as it was.
  const Case cases[] = {
      {moMultiply, 128, 128, 64},
      {moMultiply, 0, 200, 0},
      {moMultiply, 200, 0, 0},
      {moMultiply, 255, 77, 77},
      {moMultiply, 77, 255, 77},
      {moMultiply, 100, 200, 78},
      {moAdd, 200, 100, 255},
      {moAdd, 20, 30, 50},
      {moSubstract, 100, 200, 0},
      {moSubstract, 200, 50, 150},
      {moReplace, 10, 99, 99},
      {moMax, 10, 99, 99},
      {moMax, 99, 10, 99},
      {moMin, 10, 99, 10},
      {moMin, 99, 10, 10},
      {moDifference, 10, 200, 190},
      {moDifference, 200, 10, 190},
      {moExclusion, 128, 128, 192},
      {moExclusion, 255, 0, 255},
      {moExclusion, 255, 128, 255},
      {moExclusion, 0, 77, 77},
      {moExclusion, 100, 255, 255},
      {moExclusion, 100, 0, 100},
      {moExclusion, 100, 50, 131},
      {8, 100, 50, 100},
      {-1, 100, 50, 100},
  };
  for (const Case &c : cases) {
    // Small maps take the rule pixel by pixel, large ones a table of pairs.
    for (int32_t side : {3, 600}) {
      TByteMap a, m;
      a.SetSize(side, side);
      a.Clear(c.a);
      m.SetSize(side, side);
      m.Clear(c.m);
      // A is both source and destination here, so the combination happens in place.
      CombineMaps(&a, &m, &a, c.operation);
      // The last pixel is read, so a pass that stopped early would show.
      EXPECT_EQ(a.Value(side - 1, side - 1), c.expected)
          << c.operation << " " << int(c.a) << " " << int(c.m) << " side " << side;
    }
  }
}

TEST(CombineMaps, MissingOrUnequalMapsAreRefused) {
  TByteMap a, m, other, d;
  a.SetSize(4, 3);
  a.Clear(9);
  m.SetSize(4, 3);
  other.SetSize(3, 4);
  // Turns a call into the text of the EfsError it throws, or "no error", so each refusal can be
  // compared as a string.
  auto message = [](auto call) {
    try {
      call();
    } catch (const EfsError &e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { CombineMaps(nullptr, &m, &a, moAdd); }), "Maps must be assigned");
  EXPECT_EQ(message([&] { CombineMaps(&a, nullptr, &a, moAdd); }), "Maps must be assigned");
  EXPECT_EQ(message([&] { CombineMaps(&a, &m, nullptr, moAdd); }), "Maps must be assigned");
  EXPECT_EQ(message([&] { CombineMaps(&a, &other, &a, moAdd); }), "Maps must be equal size");
  EXPECT_EQ(a.Value(0, 0), 9) << "the running map is kept when refused";
  // Another destination takes A's size.
  CombineMaps(&a, &m, &d, moAdd);
  // The separate destination is sized from A (4 × 3) before it is written.
  EXPECT_EQ(d.Width(), 4);
  EXPECT_EQ(d.Height(), 3);
  EXPECT_EQ(d.Value(3, 2), 9);
}

// ---- the effect and each mask kind --------------------------------------------------

TEST(MaskEffect, WithoutMasksOrWithOnlyDisabledOnesTheBitmapStays) {
  // A half-transparent fill shows any change to alpha as well as to colour.
  TMasked s(6, 4, 0x80123456);
  s.Apply();
  EXPECT_TRUE(IsUniform(s.Bitmap, 0x80123456));
  auto mask = std::make_unique<TfsMask>();
  mask->SetEnabled(false);
  s.Add(std::move(mask));
  s.Apply();
  EXPECT_TRUE(IsUniform(s.Bitmap, 0x80123456));
  // A null mask is refused with −1, and an index past the end reads as null and does not throw.
  EXPECT_EQ(s.Effect->AddMask(nullptr), -1);
  EXPECT_EQ(s.Effect->Masks(5), nullptr);
  EXPECT_EQ(s.Effect->DisplayName(), "Mask");
}

// Each operation through the effect: a uniform grey picture gives the mask
// value M everywhere, the bitmap's alpha is A; the colour bytes stay.
TEST(MaskEffect, EachOperationCombinesTheMaskIntoTheAlpha) {
  struct Case {
    int32_t operation;
    uint8_t a, m;
    bool flip;
    uint32_t expected;
  };
  // Flip turns the mask value 200 into 255 − 200 = 55. Replace then gives 55, and multiply gives
  // 255 × 55 div 255 = 55. Operation 12 is unknown and leaves the alpha at 60.
  const Case cases[] = {
      {moMultiply, 128, 128, false, 64},
      {moAdd, 200, 100, false, 255},
      {moSubstract, 60, 100, false, 0},
      {moReplace, 60, 100, false, 100},
      {moMax, 60, 100, false, 100},
      {moMin, 60, 100, false, 60},
      {moDifference, 10, 200, false, 190},
      {moExclusion, 128, 128, false, 192},
      // The flip inverts the mask's own values (200 -> 55), not the map.
      {moReplace, 60, 200, true, 55},
      {moMultiply, 255, 200, true, 55},
      {12, 60, 100, false, 60},
  };
  for (const Case &c : cases) {
    // WithAlpha puts A in the top byte of the colour 0x345678.
    TMasked s(5, 5, WithAlpha(0x00345678, c.a));
    // Equal channels, so the mask value is M whichever channel or mix the picture is read by.
    TfsBitmapMask &mask = s.Add(PictureMask({Color32(c.m, c.m, c.m)}, 1));
    mask.SetOperation(c.operation);
    mask.SetFlipAlphaChannel(c.flip);
    s.Apply();
    EXPECT_EQ(s.Alpha(2, 2), c.expected) << c.operation << " flip " << c.flip;
    EXPECT_EQ(s.Bitmap.GetPixel(2, 2) & 0xFFFFFF, 0x345678u);
  }
}

TEST(MaskEffect, AMaskSeesWhatTheMasksBeforeItLeft) {
  TMasked s(4, 4, 0xFF000000);
  // 255 then replaced by 100, then 100 x 128 / 255.
  s.Add(PictureMask({Color32(100, 100, 100)}, 1)).SetOperation(moReplace);
  // Masks run in the order they were added; swapping these two lines would give a plain 100.
  s.Add(PictureMask({Color32(128, 128, 128)}, 1)).SetOperation(moMultiply);
  s.Apply();
  EXPECT_EQ(s.Alpha(1, 1), 50u);
}

// Deleting a mask takes it out of the run;
// indexes outside the list change nothing.
TEST(MaskEffect, DeletedMaskNoLongerCounts) {
  TMasked s(4, 4, 0xFF000000);
  s.Add(PictureMask({Color32(100, 100, 100)}, 1)).SetOperation(moReplace);
  s.Add(PictureMask({Color32(128, 128, 128)}, 1)).SetOperation(moMultiply);
  // With two masks, −1 and 2 are both out of range, which the count check below confirms.
  s.Effect->DeleteMask(-1);
  s.Effect->DeleteMask(2);
  ASSERT_EQ(s.Effect->MaskCount(), 2);
  s.Effect->DeleteMask(0);
  ASSERT_EQ(s.Effect->MaskCount(), 1);
  EXPECT_EQ(s.Effect->Masks(0)->Operation(), moMultiply);
  s.Apply();
  EXPECT_EQ(s.Alpha(1, 1), 128u) << "255 x 128 / 255, the replaced 100 gone";
}

TEST(FeatherMask, ZeroFeatherGivesAHardEdgeInsideTheOutline) {
  // Every value through the steeper table round((v / 255 - 0.5) x 2 x 255),
  // nothing below 0.
  {
    // A 256 × 1 row whose pixel v has alpha v, so every input value of the steepening table is
    // checked once.
    TMasked all(256, 1, 0);
    for (int32_t v = 0; v < 256; ++v)
      all.Bitmap.SetPixel(v, 0, WithAlpha(0x00FF0000, v));
    all.Add(std::make_unique<TfsFeatherMask>()).SetFeather(0);
    all.Apply();
    for (int32_t v = 0; v < 256; ++v)
      EXPECT_EQ(all.Alpha(v, 0),
                uint32_t(std::max(0.0, std::nearbyint((v / 255.0 - 0.5) * 2 * 255))))
          << v;
  }
  // These four values sit on either side of the midpoint. 2 × 127 − 255 = −1 is clamped to 0, 2 ×
  // 128 − 255 = 1, and 2 × 200 − 255 = 145.
  TMasked s(4, 1, 0);
  for (int32_t x = 0; x < 4; ++x)
    s.Bitmap.SetPixel(x, 0, WithAlpha(0x00FF0000, std::vector<int32_t>{127, 128, 200, 255}[x]));
  auto feather = std::make_unique<TfsFeatherMask>();
  // The default operation is replace, so the result is the steepened alpha itself, not a product
  // with the old one.
  EXPECT_EQ(feather->Operation(), moReplace);
  feather->SetFeather(0);
  s.Add(std::move(feather));
  s.Apply();
  // round((v / 255 - 0.5) x 2 x 255), nothing below 0.
  EXPECT_EQ(s.Alpha(0, 0), 0u);
  EXPECT_EQ(s.Alpha(1, 0), 1u);
  EXPECT_EQ(s.Alpha(2, 0), 145u);
  EXPECT_EQ(s.Alpha(3, 0), 255u);
}

// An opaque 9 x 9 square blurred with a window of 3 (Feather 1/3 of 9):
// the passes run over the whole pixel sequence, rows into each other, so
// only the sequence's first and last pixels see the zeros beyond it. By
// hand: pass one gives 256 x 510 / 3 = 43520 at both ends, 65280 elsewhere;
// pass two at (0, 0) floor((43520 + 65280) / 3) = 36266, alpha 141, at
// (0, 1) floor((43520 + 2 x 65280) / 3) = 58026, alpha 226; made steeper
// 2 x 141 - 255 = 27 and 2 x 226 - 255 = 197.
TEST(FeatherMask, BlurredEdgeAtChosenPixels) {
  TMasked s(9, 9, 0xFF808080);
  s.Add(std::make_unique<TfsFeatherMask>()).SetFeather(1.0f / 3);
  s.Apply();
  EXPECT_EQ(s.Alpha(0, 0), 27u);
  EXPECT_EQ(s.Alpha(0, 1), 197u);
  EXPECT_EQ(s.Alpha(1, 0), 255u) << "columns run on into each other too";
  EXPECT_EQ(s.Alpha(4, 4), 255u);
  EXPECT_EQ(s.Alpha(8, 7), 197u);
  EXPECT_EQ(s.Alpha(8, 0), 255u) << "a row's end runs on into the next row";
  EXPECT_EQ(s.Alpha(8, 8), 27u);
  // Only alpha changes; the grey colour bytes come through untouched.
  EXPECT_EQ(s.Bitmap.GetPixel(0, 0) & 0xFFFFFF, 0x808080u);
}

TEST(FeatherMask, MarginsGrowWithTheFeatherOfTheLargerSide) {
  // A 40 × 20 shape, so the larger side, 40, sets the growth.
  TOwnerShape shape(40, 20, 1, 0);
  auto effect = std::make_unique<TfsMaskEffect>();
  TfsMaskEffect &e = *effect;
  shape.AddEffect(std::move(effect));
  // The feather mask keeps its default Feather.
  e.AddMask(std::make_unique<TfsFeatherMask>());
  float l = 1, t = 2, r = 3, b = 4;
  // The same amount is added to each side in place, whatever the starting values.
  e.ExtendMargins(l, t, r, b);
  // 40 x 0.01 x 1.5 = 0.6 each.
  EXPECT_FLOAT_EQ(l, 1.6f);
  EXPECT_FLOAT_EQ(t, 2.6f);
  EXPECT_FLOAT_EQ(r, 3.6f);
  EXPECT_FLOAT_EQ(b, 4.6f);
}

TEST(BitmapMask, PlacedPictureAtChosenPixels) {
  struct Case {
    const char *what;
    std::vector<TColor32> picture;
    int32_t pictureWidth;
    float left, width;
    int32_t rotation;
    bool outsideTransparent;
    std::vector<uint32_t> row; // alpha of columns 0..7 of row 3
  };
  // The bitmap is opaque green, so every alpha read afterwards comes from the mask alone.
  const TColor32 black = 0xFF000000, white = 0xFFFFFFFF;
  // A 0.25 left and 0.5 width in an 8-wide box cover columns 2 and 3. The white picture with zero
  // alpha still gives 255, so the picture's alpha is not used. In the stretched case, column 2
  // reads (2.5) / 4 − 0.5 = 0.125, and 255 × 0.125 = 31.875 truncates to 31.
  const Case cases[] = {
      // Left 0.25, Width 0.5: from a quarter to half the box (columns 2, 3).
      {"grey (10, 20, 30) is 20",
       {Color32(10, 20, 30)},
       1,
       0.25f,
       0.5f,
       0,
       false,
       {0, 0, 20, 20, 0, 0, 0, 0}},
      {"the outside kept",
       {Color32(10, 20, 30)},
       1,
       0.25f,
       0.5f,
       0,
       true,
       {255, 255, 20, 20, 255, 255, 255, 255}},
      {"white keeps whatever its alpha",
       {0x00FFFFFF},
       1,
       0,
       1,
       0,
       false,
       {255, 255, 255, 255, 255, 255, 255, 255}},
      {"black hides", {black}, 1, 0, 1, 0, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      // Stretched linearly four times: column x reads the picture at
      // (x + 0.5) / 4 - 0.5, held at the ends, 255 times that, truncated.
      {"black | white", {black, white}, 2, 0, 1, 0, false, {0, 0, 31, 95, 159, 223, 255, 255}},
      {"turned half round", {black, white}, 2, 0, 1, 2, false, {255, 255, 223, 159, 95, 31, 0, 0}},
  };
  for (const Case &c : cases) {
    TMasked s(8, 6, 0xFF00FF00);
    TfsBitmapMask &mask = s.Add(PictureMask(c.picture, c.pictureWidth));
    mask.SetOperation(moReplace);
    mask.SetLeft(c.left);
    mask.SetWidth(c.width);
    // Rotation 2 mirrors the stretched row, so columns 0 and 7 swap their values.
    mask.SetRotation(c.rotation);
    mask.SetOutsideIsTransparent(c.outsideTransparent);
    s.Apply();
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < 8; ++x)
      row.push_back(s.Alpha(x, 3));
    EXPECT_EQ(row, c.row) << c.what;
  }
}

TEST(PolygonMask, GeneratedOutlines) {
  TfsPolygonMask mask;
  // A newly built polygon mask has Style 3; loading from XML does not apply this default (see the
  // loading test).
  EXPECT_EQ(mask.Style(), 3);
  mask.BuildContours();
  ASSERT_EQ(mask.Contours().size(), 1u);
  const auto &ellipse = mask.Contours()[0];
  // The ellipse has 64 points on the unit box, starting at the right middle (1, 0.5). Point 16 is
  // the bottom, so the points run towards larger y first.
  ASSERT_EQ(ellipse.size(), 64u);
  EXPECT_EQ(ellipse[0], FloatPoint(1, 0.5f));
  EXPECT_EQ(ellipse[16], FloatPoint(0.5f, 1)) << "the bottom, the first of the second quarter";
  mask.SetShape(TfsPolygonMask::psRoundRect);
  mask.BuildContours();
  const auto &round = mask.Contours()[0];
  // The rounded rectangle has 68 points, starting on the left edge at y = 0.2 and reaching the top
  // edge's corner arc end at point 16.
  ASSERT_EQ(round.size(), 68u);
  EXPECT_EQ(round[0], FloatPoint(0, 0.2f));
  EXPECT_EQ(round[16], FloatPoint(0.2f, 0));
  EXPECT_EQ(round[17], FloatPoint(0.8f, 0));
  mask.SetShape(TfsPolygonMask::psStar);
  mask.BuildContours();
  const auto &star = mask.Contours()[0];
  // The star has 10 points, starting at the top centre; its extremes touch the left, right and
  // bottom of the unit box.
  ASSERT_EQ(star.size(), 10u);
  EXPECT_FLOAT_EQ(star[0].X, 0.5f) << "the first point at the top";
  EXPECT_FLOAT_EQ(star[0].Y, 0);
  float x0 = 1, x1 = 0, y1 = 0;
  for (const TFloatPoint &p : star) {
    x0 = std::min(x0, p.X);
    x1 = std::max(x1, p.X);
    y1 = std::max(y1, p.Y);
  }
  EXPECT_FLOAT_EQ(x0, 0);
  EXPECT_FLOAT_EQ(x1, 1);
  EXPECT_FLOAT_EQ(y1, 1);
  // An unknown shape number builds no contours at all.
  mask.SetShape(7);
  mask.BuildContours();
  EXPECT_TRUE(mask.Contours().empty());
}

TEST(PolygonMask, FilledOutlineAtChosenPixels) {
  struct Case {
    const char *what;
    int32_t shape;
    float left, width;
    int32_t x, y;
    uint32_t alpha;
  };
  // In the 40-pixel box, left 0.25 and width 0.5 put the rounded rectangle between x = 10 and x =
  // 30. So column 8 is outside, 11 and 28 are inside, and 31 is past the right end.
  const Case cases[] = {
      {"the ellipse's middle", 0, 0, 1, 20, 20, 255},
      {"outside the ellipse, in the box's corner", 0, 0, 1, 2, 2, 0},
      {"inside near the ellipse's left end", 0, 0, 1, 2, 20, 255},
      {"left of a placed rounded rectangle", 1, 0.25f, 0.5f, 8, 20, 0},
      {"inside it", 1, 0.25f, 0.5f, 11, 20, 255},
      {"up to three quarters of the box", 1, 0.25f, 0.5f, 28, 20, 255},
      {"and no further", 1, 0.25f, 0.5f, 31, 20, 0},
      {"the star's middle", 2, 0, 1, 20, 22, 255},
      {"between the star's lower points", 2, 0, 1, 20, 38, 0},
  };
  for (const Case &c : cases) {
    TMasked s(40, 40, 0xFF0000FF);
    auto mask = std::make_unique<TfsPolygonMask>();
    mask->SetShape(c.shape);
    mask->SetLeft(c.left);
    mask->SetWidth(c.width);
    mask->SetOperation(moReplace);
    s.Add(std::move(mask));
    s.Apply();
    EXPECT_EQ(s.Alpha(c.x, c.y), c.alpha) << c.what;
  }
  // The edge is antialiased: some pixel along the ellipse's top half row is
  // neither clear nor opaque.
  TMasked s(40, 40, 0xFF0000FF);
  s.Add(std::make_unique<TfsPolygonMask>()).SetOperation(moReplace);
  s.Apply();
  bool soft = false;
  for (int32_t x = 0; x < 40; ++x)
    soft = soft || (s.Alpha(x, 5) > 0 && s.Alpha(x, 5) < 255);
  EXPECT_TRUE(soft);
}

// Masks with nothing to render from are left out: the shape shows as it
// would without them. An unknown class renders its zeros.
TEST(MaskEffect, MasksWithoutContentLeaveTheShapeUnmasked) {
  struct Case {
    const char *what;
    std::unique_ptr<TfsMask> mask;
    uint32_t alpha;
  };
  auto noPicture = std::make_unique<TfsBitmapMask>();
  noPicture->SetOperation(moReplace);
  auto noOutline = std::make_unique<TfsPolygonMask>();
  noOutline->SetStyle(0);
  noOutline->SetOperation(moReplace);
  auto wide = std::make_unique<TfsFeatherMask>();
  wide->SetFeather(2.5f);
  auto negative = std::make_unique<TfsFeatherMask>();
  negative->SetFeather(-0.1f);
  auto unknown = std::make_unique<TfsMask>();
  auto flipped = std::make_unique<TfsMask>();
  flipped->SetFlipAlphaChannel(true);
  // The fill alpha is 0xC8 = 200. Masks left out keep 200. The plain TfsMask renders zeros, so
  // multiply gives 0; flipped, it gives 255, and 200 × 255 div 255 = 200.
  Case cases[] = {
      {"a bitmap mask without a picture", std::move(noPicture), 200},
      {"a polygon mask without an outline", std::move(noOutline), 200},
      {"a feather larger than the shape", std::move(wide), 200},
      {"a negative feather", std::move(negative), 200},
      {"a mask of no known class multiplies by 0", std::move(unknown), 0},
      {"and flipped by 255", std::move(flipped), 200},
  };
  for (Case &c : cases) {
    TMasked s(10, 10, 0xC8FF0000);
    s.Effect->AddMask(std::move(c.mask));
    s.Apply();
    EXPECT_EQ(s.Alpha(5, 5), c.alpha) << c.what;
  }
}

// Values no panel gives, as a file may hold them: the masks draw what they
// can (or nothing), the shape renders, nothing reads or writes outside the
// maps, and the values go back to the file as they were read.
TEST(MaskEffect, OutlandishPlacementsDrawSafely) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float left, top, width, height;
    int32_t rotation, shape, operation;
  };
  // The cases mix huge, NaN, infinite and negative sizes with rotations, shapes and operations
  // outside their ranges.
  const Case cases[] = {
      {-1e12f, -1e12f, 1e12f, 1e12f, 9, 5, 300},
      {nan, nan, nan, nan, -1, -1, -7},
      {inf, -inf, -inf, inf, 1, 2, 3},
      {0.5f, 0.5f, 0.5f, 0.5f, 3, 1, 3}, // an empty rectangle for the bitmap mask
      {2, 2, -3, -3, 2, 0, 0},
  };
  for (const Case &c : cases) {
    TMasked s(12, 9, 0xFF102030);
    // One set of placements for both masks; it works through TfsPositionMask, which both the
    // bitmap and the polygon mask are used as here.
    auto configure = [&c](TfsPositionMask &m) {
      m.SetLeft(c.left);
      m.SetTop(c.top);
      m.SetWidth(c.width);
      m.SetHeight(c.height);
      m.SetRotation(c.rotation);
      m.SetOperation(c.operation);
    };
    configure(s.Add(PictureMask({0xFFFFFFFF, 0xFF000000}, 2)));
    auto polygon = std::make_unique<TfsPolygonMask>();
    polygon->SetShape(c.shape);
    configure(*polygon);
    s.Add(std::move(polygon));
    s.Apply();
    // The bitmap keeps its size and every colour byte; only alpha may change.
    EXPECT_EQ(s.Bitmap.Width(), 12);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 12; ++x)
        ASSERT_EQ(s.Bitmap.GetPixel(x, y) & 0xFFFFFF, 0x102030u);
    // The out-of-range values must survive a save and load unchanged.
    TPlainXml out("Effect");
    s.Effect->SaveToXml(*out.Root());
    TfsMaskEffect back;
    back.LoadFromXml(*out.Root());
    ASSERT_EQ(back.MaskCount(), 2);
    EXPECT_EQ(back.Masks(0)->Operation(), c.operation);
    EXPECT_EQ(dynamic_cast<TfsPositionMask &>(*back.Masks(1)).Rotation(), c.rotation);
    EXPECT_EQ(dynamic_cast<TfsPolygonMask &>(*back.Masks(1)).Shape(), c.shape);
  }
}

// ---- registry and files ---------------------------------------------------------------

TEST(MaskClasses, RegisteredInOrderWithTheirVisibility) {
  std::vector<std::string> names;
  std::vector<bool> visible;
  // Records come in registration order; Visible is false only for the plain TfsMask.
  for (const TMaskClassHolder &h : MaskClasses().Records()) {
    names.push_back(h.ClassName);
    visible.push_back(h.Visible);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TfsMask", "TfsFeatherMask", "TfsBitmapMask",
                                             "TfsPolygonMask"}));
  EXPECT_EQ(visible, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(CreateMask("TfsPolygonMask")->ClassName(), "TfsPolygonMask");
  // Lookup is case-sensitive. An unmatched name, even that of TfsPositionMask, which the masks are
  // used as, creates a plain TfsMask instead of failing.
  EXPECT_EQ(CreateMask("tfspolygonmask")->ClassName(), "TfsMask") << "names are exact";
  EXPECT_EQ(CreateMask("TfsPositionMask")->ClassName(), "TfsMask");
  EXPECT_EQ(CreateEffect("TfsMaskEffect")->ClassName(), "TfsMaskEffect");
  bool listed = false;
  for (const TEffectClassItem &item : ListEffectClasses())
    listed = listed || (item.ClassName == "TfsMaskEffect" && item.DisplayName == "Mask");
  EXPECT_TRUE(listed);
}

// A mask effect with one mask of every kind, every setting away from its
// file default; the picture is a 2 x 2 PNG embedded as Base64.
constexpr const char *MaskPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Page>
  <ClassName>TfsPage</ClassName>
  <DocWidth>60</DocWidth>
  <DocHeight>40</DocHeight>
  <Shape Index="1">
    <ClassName>TfsEllipseShape</ClassName>
    <DocLeft>10</DocLeft>
    <DocTop>8</DocTop>
    <DocWidth>30</DocWidth>
    <DocHeight>20</DocHeight>
    <FillAlpha>255</FillAlpha>
    <FillColor>$000080FF</FillColor>
    <UseFill>True</UseFill>
    <Effect Index="1">
      <ClassName>TfsMaskEffect</ClassName>
      <Enabled>True</Enabled>
      <Mask Index="1">
        <ClassName>TfsPolygonMask</ClassName>
        <Enabled>True</Enabled>
        <Operation>3</Operation>
        <Height>.75</Height>
        <Left>.125</Left>
        <Top>.125</Top>
        <Width>.75</Width>
        <Rotation>1</Rotation>
        <GlyphFontName>Serif</GlyphFontName>
        <Shape>2</Shape>
        <Style>3</Style>
        <GlyphFontStyle>
          <Bold>True</Bold>
          <Strikeout>True</Strikeout>
        </GlyphFontStyle>
        <GlyphText>Kim</GlyphText>
      </Mask>
      <Mask Index="2">
        <ClassName>TfsFeatherMask</ClassName>
        <Enabled>True</Enabled>
        <FlipAlphaChannel>True</FlipAlphaChannel>
        <Operation>4</Operation>
        <Feather>.05</Feather>
      </Mask>
      <Mask Index="3">
        <ClassName>TfsBitmapMask</ClassName>
        <Enabled>True</Enabled>
        <Operation>7</Operation>
        <Height>.5</Height>
        <Width>.5</Width>
        <Rotation>3</Rotation>
        <OutsideIsTransparent>True</OutsideIsTransparent>
        <Image>
          <ClassName>TfsBitmapResource</ClassName>
          <Data>
            <Size>77</Size>
            <Filter>Base64</Filter>
            <Buffer>iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFElEQVR42mP4z8DAAMIM////ZwAAHu8E/HMcU8wAAAAASUVORK5CYII=</Buffer>
          </Data>
          <FileName>.png</FileName>
          <Storage>Embedded</Storage>
        </Image>
      </Mask>
      <Mask Index="4">
        <ClassName>TfsMask</ClassName>
        <FlipAlphaChannel>True</FlipAlphaChannel>
        <Operation>1</Operation>
      </Mask>
    </Effect>
  </Shape>
</Page>
)";

std::unique_ptr<TfsShape> LoadPage(const std::string &text) {
  TPlainXml xml;
  xml.ReadFromString(text);
  // Builds the page shape and its children from the XML root.
  return TfsShape::CreateFromXml(xml.Root());
}

std::string SavePage(TfsShape &page) {
  TPlainXml out("Page");
  page.SaveToXml(*out.Root());
  return out.WriteToString();
}

void RenderPage(TfsShape &page) {
  constexpr float Dpm = 8;
  TBitmap32 bitmap;
  // At 8 pixels per mm, the 60 × 40 mm page becomes a 480 × 320 bitmap.
  bitmap.SetSize(int32_t(60 * Dpm), int32_t(40 * Dpm));
  bitmap.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  // The cache and destination resolutions are the same, so rendering works at one scale.
  context.DestDpm = context.CacheDpm = Dpm;
  TfsShape::RenderShape(page, bitmap, FloatRect(0, 0, 60, 40), context, true);
}

// The <Effect> element of a page's XML text on one line.
std::string EffectElement(const std::string &text) {
  const std::string flat = effecttest::Flat(text);
  // Takes the first <Effect element through its closing tag; 9 is the length of "</Effect>".
  const size_t at = flat.find("<Effect ");
  return flat.substr(at, flat.find("</Effect>", at) + 9 - at);
}

TEST(MaskFiles, EveryMaskKindLoadsRendersAndSavesBackByteForByte) {
  std::unique_ptr<TfsShape> page = LoadPage(MaskPage);
  auto *shape = dynamic_cast<TfsEffectShape *>(page->GetShape(0));
  ASSERT_NE(shape, nullptr);
  auto *effect = dynamic_cast<TfsMaskEffect *>(shape->Effects(0));
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->MaskCount(), 4);
  auto *polygon = dynamic_cast<TfsPolygonMask *>(effect->Masks(0));
  ASSERT_NE(polygon, nullptr);
  // Bold and Strikeout load as the bits 1 and 8.
  EXPECT_EQ(polygon->GlyphFontStyle(), 1 | 8);
  EXPECT_EQ(polygon->GlyphText(), u"Kim");
  EXPECT_FLOAT_EQ(dynamic_cast<TfsFeatherMask &>(*effect->Masks(1)).Feather(), 0.05f);
  EXPECT_TRUE(dynamic_cast<TfsBitmapMask &>(*effect->Masks(2)).OutsideIsTransparent());
  // Mask 4 has no Enabled element in the page text.
  EXPECT_FALSE(effect->Masks(3)->Enabled()) << "an absent Enabled loads as false";
  // Rendering runs between loading and saving, so any state rendering changes would show in the
  // saved text.
  RenderPage(*page);
  const std::string saved = SavePage(*page);
  // Only the Effect element is compared, so the rest of the page's written form is outside this
  // check.
  EXPECT_EQ(EffectElement(saved), EffectElement(MaskPage));
  std::unique_ptr<TfsShape> again = LoadPage(saved);
  RenderPage(*again);
  // A second load, render and save must reproduce the first save exactly.
  EXPECT_EQ(SavePage(*again), saved);
}

TEST(MaskFiles, LoadingReplacesTheMasksInDocumentOrderWhateverTheIndexes) {
  TfsMaskEffect effect;
  // This mask must be gone after loading, since loading replaces the list rather than adding to
  // it.
  effect.AddMask(std::make_unique<TfsFeatherMask>());
  TPlainXml xml;
  xml.ReadFromString("<Effect><ClassName>TfsMaskEffect</ClassName>"
                     "<Mask Index=\"7\"><ClassName>TfsBitmapMask</ClassName></Mask>"
                     "<Mask><ClassName>TfsNewerMask</ClassName><Glow>3</Glow>"
                     "<Operation>2</Operation></Mask>"
                     "<Mask Index=\"1\"><ClassName>TfsPolygonMask</ClassName></Mask>"
                     "</Effect>");
  effect.LoadFromXml(*xml.Root());
  // Index attributes 7 and 1 are ignored; the masks keep document order.
  ASSERT_EQ(effect.MaskCount(), 3);
  EXPECT_EQ(effect.Masks(0)->ClassName(), "TfsBitmapMask");
  EXPECT_EQ(effect.Masks(1)->ClassName(), "TfsMask") << "an unknown class";
  // The unknown class still reads the Operation it shares with every mask.
  EXPECT_EQ(effect.Masks(1)->Operation(), 2);
  EXPECT_EQ(effect.Masks(2)->ClassName(), "TfsPolygonMask");
  EXPECT_EQ(dynamic_cast<TfsPolygonMask &>(*effect.Masks(2)).Style(), 0)
      << "the creation default does not apply to loading";
  TPlainXml out("Effect");
  effect.SaveToXml(*out.Root());
  // Saving renumbers the masks from 1 in list order, so the unknown one is written with Index 2.
  const std::string text = effecttest::Flat(out.WriteToString());
  // Combined as a plain mask, but written back as it came, so that
  // re-saving loses nothing of it.
  EXPECT_NE(text.find("<Mask Index=\"2\"><ClassName>TfsNewerMask</ClassName><Glow>3</Glow>"
                      "<Operation>2</Operation></Mask>"),
            std::string::npos)
      << text;
  // No mask is written under the fallback class name; the unknown one keeps its own name and its
  // unknown Glow element.
  EXPECT_EQ(text.find("<ClassName>TfsMask</ClassName>"), std::string::npos);
}

} // namespace
