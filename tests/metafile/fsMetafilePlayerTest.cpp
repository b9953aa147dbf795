// Playing metafiles into bitmaps: each record family drawn from a small
// hand-built file, the pixels checked against where the records put them.
#include "metafile/fsMetafilePlayer.h"

#include "metafile/MetafileBuilder.h"
#include "persist/fsBmpFormat.h"
#include "support/InstalledFace.h"
#include "text/fsTextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

using namespace mftest;

namespace {

// Untouched pixels keep this colour; InkOf counts every other colour.
constexpr TColor32 Paper = clWhite32;
// Stock-object handles, passed to SelectObject in place of created objects.
constexpr uint32_t NullPen = 0x80000008;
constexpr uint32_t NullBrush = 0x80000005;

// Bounds of the inked pixels, with exclusive right and bottom. They start inverted so the first
// pixel found sets all four, and they stay inverted when nothing is inked.
struct TInk {
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = INT32_MIN, Bottom = INT32_MIN; // exclusive
  int64_t Pixels = 0;
  bool Empty() const { return Pixels == 0; }
};

// The pixels that are no longer paper, or only those of colour c.
TInk InkOf(const TBitmap32 &b, std::function<bool(TColor32)> is = nullptr) {
  TInk ink;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TColor32 c = b.GetPixel(x, y);
      if (is ? is(c) : c != Paper) {
        ++ink.Pixels;
        ink.Left = std::min(ink.Left, x);
        ink.Top = std::min(ink.Top, y);
        ink.Right = std::max(ink.Right, x + 1);
        ink.Bottom = std::max(ink.Bottom, y + 1);
      }
    }
  return ink;
}

// Matches the colour exactly, so antialiased edge pixels of a shape are not counted.
TInk InkOfColour(const TBitmap32 &b, TColor32 c) {
  return InkOf(b, [c](TColor32 p) { return p == c; });
}

// By default the bitmap is 100 by 100 and the target covers it. The clip is far larger than any
// bitmap, so only the bitmap edges bound the drawing.
struct TPlay {
  TRect Target = Rect(0, 0, 100, 100);
  TSize Size = {100, 100};
  TRect Clip = Rect(0, 0, 100000, 100000);
  // Handed to the player as OnRecord, with the record index. The hook must call PlayRecord itself
  // for the record to draw, and returning false stops playback, as the replacement test shows.
  std::function<bool(TfsMetafilePlayer &, size_t)> Hook;
};

// A played picture.
struct TShot {
  std::unique_ptr<TBitmap32> B;
  TColor32 GetPixel(int32_t x, int32_t y) const { return B->GetPixel(x, y); }
  operator const TBitmap32 &() const { return *B; }
};

// Loads the bytes, fills a fresh bitmap with Paper, and plays with the settings in how. Errors
// from LoadFromBytes are not caught here.
TShot Play(const std::string &bytes, const TPlay &how = TPlay()) {
  TfsMetafile mf;
  mf.LoadFromBytes(bytes);
  auto b = std::make_unique<TBitmap32>();
  b->SetSize(how.Size.cx, how.Size.cy);
  b->FillAll(Paper);
  TfsMetafilePlayer player(mf, *b, how.Target, how.Clip);
  // Set before Play so the hook sees every record.
  player.OnRecord = how.Hook;
  player.Play();
  return {std::move(b)};
}

// Common EMF records.
TParams Brush(uint32_t ih, uint32_t rgb, uint32_t style = 0, uint32_t hatch = 0) {
  return TParams().U32(ih).U32(style).U32(Ref(rgb)).U32(hatch);
}
// The width is written as a point whose second coordinate is 0.
TParams Pen(uint32_t ih, uint32_t style, int32_t width, uint32_t rgb) {
  return TParams().U32(ih).U32(style).I32(width).I32(0).U32(Ref(rgb));
}
TParams U32(uint32_t v) {
  return TParams().U32(v);
}
TParams Box(int32_t l, int32_t t, int32_t r, int32_t b) {
  return TParams().RectL(l, t, r, b);
}
// Writes the six floats in the order m11, m12, m21, m22, dx, dy. The cases below match x' = m11 x
// + m21 y + dx and y' = m12 x + m22 y + dy.
TParams Xform(float m11, float m12, float m21, float m22, float dx, float dy) {
  return TParams().F32(m11).F32(m12).F32(m21).F32(m22).F32(dx).F32(dy);
}

// An EMF that fills with red and draws no outline.
TEmfBuilder RedFill() {
  TEmfBuilder b;
  b.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
  b.Add(emr::SelectObject, U32(1));
  b.Add(emr::SelectObject, U32(NullPen));
  return b;
}

void ExpectBox(const TInk &ink, TRect r) {
  EXPECT_EQ(ink.Left, r.Left);
  EXPECT_EQ(ink.Top, r.Top);
  EXPECT_EQ(ink.Right, r.Right);
  EXPECT_EQ(ink.Bottom, r.Bottom);
}

// 40 by 20 = 800 pixels, because the right and bottom edges of the box are not filled.
TEST(MetafilePlayer, FilledRectangleCoversExactlyItsPixels) {
  TEmfBuilder b = RedFill();
  b.Add(emr::Rectangle, Box(10, 10, 50, 30));
  TShot bmp = Play(b.Bytes());
  const TInk red = InkOfColour(bmp, clRed32);
  ExpectBox(red, Rect(10, 10, 50, 30));
  EXPECT_EQ(red.Pixels, 40 * 20);
  // All the ink is red, so no outline was drawn.
  EXPECT_EQ(InkOf(bmp).Pixels, red.Pixels);
}

TEST(MetafilePlayer, OnePixelPenOutlinesTheBorderPixels) {
  TEmfBuilder b;
  b.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
  b.Add(emr::SelectObject, U32(1));
  b.Add(emr::CreatePen, Pen(2, 0, 1, 0x0000FF));
  b.Add(emr::SelectObject, U32(2));
  b.Add(emr::Rectangle, Box(10, 10, 50, 30));
  TShot bmp = Play(b.Bytes());
  const TInk blue = InkOfColour(bmp, clBlue32);
  ExpectBox(blue, Rect(10, 10, 50, 30));
  // The outline takes the full top and bottom rows, 40 pixels each, and the left and right columns
  // without their corners, 18 each: 116 pixels.
  EXPECT_EQ(blue.Pixels, 2 * 40 + 2 * 18);
  ExpectBox(InkOfColour(bmp, clRed32), Rect(11, 11, 49, 29));
}

TEST(MetafilePlayer, MappingModesAndWorldTransformsPlaceTheRectangle) {
  struct TCase {
    const char *Name;
    std::function<void(TEmfBuilder &)> Setup;
    TRect Logical;
    TRect Device;
  };
  const TCase cases[] = {
      {"text", [](TEmfBuilder &) {}, Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
      {"window and viewport origins",
       [](TEmfBuilder &b) {
         // Device = logical - window origin + viewport origin: 110 - 100 + 5 = 15 and 120 - 100 +
         // 5 = 25.
         b.Add(emr::SetWindowOrgEx, TParams().I32(100).I32(100));
         b.Add(emr::SetViewportOrgEx, TParams().I32(5).I32(5));
       },
       Rect(110, 120, 130, 140), Rect(15, 25, 35, 45)},
      {"anisotropic",
       [](TEmfBuilder &b) {
         // x scales by 50/1000 and y by 100/500, so 200..600 becomes 10..30 and 50..150 becomes
         // 10..30.
         b.Add(emr::SetMapMode, U32(8));
         b.Add(emr::SetWindowExtEx, TParams().I32(1000).I32(500));
         b.Add(emr::SetViewportExtEx, TParams().I32(50).I32(100));
       },
       Rect(200, 50, 600, 150), Rect(10, 10, 30, 30)},
      {"isotropic keeps the aspect",
       [](TEmfBuilder &b) {
         // The extents ask for a scale of 0.5 across and 1 down. Keeping the aspect uses 0.5 on
         // both axes, so 20..60 becomes 10..30 each way.
         b.Add(emr::SetMapMode, U32(7));
         b.Add(emr::SetWindowExtEx, TParams().I32(100).I32(100));
         b.Add(emr::SetViewportExtEx, TParams().I32(50).I32(100));
       },
       Rect(20, 20, 60, 60), Rect(10, 10, 30, 30)},
      {"window extent ignored in text mode",
       [](TEmfBuilder &b) { b.Add(emr::SetWindowExtEx, TParams().I32(7).I32(3)); },
       Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
      // Ten reference pixels per millimetre: a tenth of a millimetre is a
      // pixel, and y points up.
      {"low metric", [](TEmfBuilder &b) { b.Add(emr::SetMapMode, U32(2)); }, Rect(10, -10, 50, -30),
       Rect(10, 10, 50, 30)},
      {"high metric", [](TEmfBuilder &b) { b.Add(emr::SetMapMode, U32(3)); },
       Rect(100, -100, 500, -300), Rect(10, 10, 50, 30)},
      {"world scale and offset",
       [](TEmfBuilder &b) { b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 3, 5, 6)); },
       Rect(5, 5, 15, 10), Rect(15, 21, 35, 36)},
      {"world transform before the page transform",
       [](TEmfBuilder &b) {
         // The world offset comes first and moves 0..40 to 20..60. The 2-to-1 page scale then
         // halves it to 10..30, and y 20..60 is only halved.
         b.Add(emr::SetMapMode, U32(8));
         b.Add(emr::SetWindowExtEx, TParams().I32(2).I32(2));
         b.Add(emr::SetViewportExtEx, TParams().I32(1).I32(1));
         b.Add(emr::SetWorldTransform, Xform(1, 0, 0, 1, 20, 0));
       },
       Rect(0, 20, 40, 60), Rect(10, 10, 30, 30)},
      {"modify: left multiply applies the new transform first",
       [](TEmfBuilder &b) {
         // Left multiply translates by 5 and then scales by 2, so 0 becomes 10 and 10 becomes 30.
         b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 2, 0, 0));
         b.Add(emr::ModifyWorldTransform, Xform(1, 0, 0, 1, 5, 5).U32(2));
       },
       Rect(0, 0, 10, 10), Rect(10, 10, 30, 30)},
      {"modify: right multiply applies it last",
       [](TEmfBuilder &b) {
         // Right multiply scales by 2 and then translates by 5, so 0 becomes 5 and 10 becomes 25.
         b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 2, 0, 0));
         b.Add(emr::ModifyWorldTransform, Xform(1, 0, 0, 1, 5, 5).U32(3));
       },
       Rect(0, 0, 10, 10), Rect(5, 5, 25, 25)},
      {"modify: identity",
       [](TEmfBuilder &b) {
         // Mode 1 resets to identity whatever the matrix of zeros says, dropping the scale and
         // offset set just before.
         b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 2, 9, 9));
         b.Add(emr::ModifyWorldTransform, Xform(0, 0, 0, 0, 0, 0).U32(1));
       },
       Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
  };
  // Each case starts from RedFill, adds its setup records, then the same rectangle.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b = RedFill();
    c.Setup(b);
    b.Add(emr::Rectangle, Box(c.Logical.Left, c.Logical.Top, c.Logical.Right, c.Logical.Bottom));
    const TInk red = InkOfColour(Play(b.Bytes()), clRed32);
    ExpectBox(red, c.Device);
    // Comparing the count with the box area shows the rectangle is solid. For example, the world
    // scale case maps x to 2·5+5 = 15 and 2·15+5 = 35, and y to 3·5+6 = 21 and 3·10+6 = 36: 20 by
    // 15 pixels.
    EXPECT_EQ(red.Pixels, int64_t(c.Device.Width()) * c.Device.Height());
  }
}

TEST(MetafilePlayer, RotatedWorldTransformTurnsTheShape) {
  // A quarter turn about the origin, then moved right: the wide bar stands.
  TEmfBuilder b = RedFill();
  // x' = -y + 60 and y' = x. So x 10..50 becomes rows 10..50, and y 10..20 becomes columns 40..50.
  b.Add(emr::SetWorldTransform, Xform(0, 1, -1, 0, 60, 0));
  b.Add(emr::Rectangle, Box(10, 10, 50, 20));
  ExpectBox(InkOfColour(Play(b.Bytes()), clRed32), Rect(40, 10, 50, 50));
}

TEST(MetafilePlayer, FrameIsStretchedOntoTheTargetRectangle) {
  TEmfBuilder b = RedFill();
  b.Add(emr::Rectangle, Box(10, 10, 50, 30));
  TPlay how;
  how.Size = {300, 200};
  how.Target = Rect(100, 50, 300, 100); // twice as wide, half as high, moved
  // x runs from 100 + 2·10 = 120 to 100 + 2·50 = 200; y runs from 50 + 10/2 = 55 to 50 + 30/2 =
  // 65.
  ExpectBox(InkOfColour(Play(b.Bytes(), how), clRed32), Rect(120, 55, 200, 65));

  // A frame that does not start at 0 starts at the target's corner.
  TEmfBuilder off(Rect(500, 500, 1500, 1500));
  off.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
  off.Add(emr::SelectObject, U32(1));
  off.Add(emr::SelectObject, U32(NullPen));
  off.Add(emr::Rectangle, Box(50, 50, 60, 60));
  ExpectBox(InkOfColour(Play(off.Bytes()), clRed32), Rect(0, 0, 10, 10));
}

TEST(MetafilePlayer, WmfWindowMapsOntoTheTarget) {
  struct TCase {
    const char *Name;
    TRect Box;
    bool Window;
    TRect Expected;
  };
  // With the box as window, 1000 units span 100 pixels, so left 100, top 100, right 500, bottom
  // 300 become 10, 10, 50, 30. A box starting at 100 shifts that to 0, 0, 40, 20. Window records
  // of extent 500 take the box's place, so the same rectangle becomes 20, 20, 100, 60.
  const TCase cases[] = {
      {"bounding box as window", Rect(0, 0, 1000, 1000), false, Rect(10, 10, 50, 30)},
      {"bounding box with an origin", Rect(100, 100, 1100, 1100), false, Rect(0, 0, 40, 20)},
      {"window records", Rect(0, 0, 5, 5), true, Rect(20, 20, 100, 60)},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TWmfBuilder w(c.Box);
    if (c.Window) {
      w.Add(meta::SetWindowOrg, TParams().I16(0).I16(0));
      w.Add(meta::SetWindowExt, TParams().I16(500).I16(500));
    }
    w.Add(meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0xFF0000)).U16(0));
    w.Add(meta::SelectObject, TParams().U16(0));
    // Pen style 5 is the null style, so only the fill shows.
    w.Add(meta::CreatePenIndirect, TParams().U16(5).I16(0).I16(0).U32(0));
    w.Add(meta::SelectObject, TParams().U16(1));
    w.Add(meta::Rectangle, TParams().I16(300).I16(500).I16(100).I16(100)); // b, r, t, l
    ExpectBox(InkOfColour(Play(w.Bytes()), clRed32), c.Expected);
  }
}

TEST(MetafilePlayer, SaveAndRestoreBringBackObjectsTransformsAndClip) {
  TEmfBuilder b = RedFill();
  b.Add(emr::SaveDc);
  b.Add(emr::CreateBrushIndirect, Brush(2, 0x0000FF));
  b.Add(emr::SelectObject, U32(2));
  b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 2, 0, 0));
  b.Add(emr::IntersectClipRect, Box(0, 0, 5, 5));
  b.Add(emr::SaveDc);
  b.Add(emr::SetWorldTransform, Xform(3, 0, 0, 3, 0, 0));
  b.Add(emr::RestoreDc, TParams().I32(-2)); // back past both saves
  b.Add(emr::Rectangle, Box(40, 40, 60, 60));
  TShot bmp = Play(b.Bytes());
  // Restoring two levels brings back the red brush, the identity transform and no clip. Had the
  // 0..5 clip survived, the rectangle at 40..60 would have been clipped away.
  ExpectBox(InkOfColour(bmp, clRed32), Rect(40, 40, 60, 60));
  EXPECT_TRUE(InkOfColour(bmp, clBlue32).Empty());

  // Restoring to a save that does not exist changes nothing.
  TEmfBuilder n = RedFill();
  n.Add(emr::SaveDc);
  n.Add(emr::CreateBrushIndirect, Brush(2, 0x0000FF));
  n.Add(emr::SelectObject, U32(2));
  // Only one save exists, so -5 has nothing to go back to and the blue brush stays selected.
  n.Add(emr::RestoreDc, TParams().I32(-5));
  n.Add(emr::Rectangle, Box(40, 40, 60, 60));
  ExpectBox(InkOfColour(Play(n.Bytes()), clBlue32), Rect(40, 40, 60, 60));
}

TEST(MetafilePlayer, WmfObjectsTakeTheLowestFreeSlot) {
  // The frame is 100 units on 100 pixels, so WMF units are pixels here.
  TWmfBuilder w(Rect(0, 0, 100, 100), 1000, 4);
  w.Add(meta::CreatePalette, TParams().U16(0x300).U16(0)); // slot 0, never drawn
  w.Add(meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0xFF0000)).U16(0)); // slot 1
  w.Add(meta::DeleteObject, TParams().U16(0));
  w.Add(meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0x00FF00)).U16(0)); // slot 0 again
  w.Add(meta::CreatePenIndirect, TParams().U16(5).I16(0).I16(0).U32(0));        // slot 2
  // Slot 2 holds the null-style pen.
  w.Add(meta::SelectObject, TParams().U16(2));
  w.Add(meta::SelectObject, TParams().U16(1));
  w.Add(meta::Rectangle, TParams().I16(20).I16(20).I16(10).I16(10));
  w.Add(meta::SelectObject, TParams().U16(0));
  w.Add(meta::Rectangle, TParams().I16(40).I16(40).I16(30).I16(30));
  TShot bmp = Play(w.Bytes());
  // Slot 1 kept the red brush created second. Slot 0, freed by the delete, went to the green
  // brush.
  ExpectBox(InkOfColour(bmp, clRed32), Rect(10, 10, 20, 20));
  ExpectBox(InkOfColour(bmp, clLime32), Rect(30, 30, 40, 40));
}

TEST(MetafilePlayer, StockObjectsAndDeletedObjects) {
  TEmfBuilder b;
  b.Add(emr::SelectObject, U32(0x80000004)); // black brush
  b.Add(emr::SelectObject, U32(NullPen));
  b.Add(emr::Rectangle, Box(0, 0, 10, 10));
  b.Add(emr::SelectObject, U32(0x80000002)); // grey brush
  b.Add(emr::Rectangle, Box(20, 0, 30, 10));
  b.Add(emr::CreateBrushIndirect, Brush(3, 0x0000FF));
  b.Add(emr::DeleteObject, U32(3));
  b.Add(emr::SelectObject, U32(3)); // gone: the grey brush stays
  b.Add(emr::Rectangle, Box(40, 0, 50, 10));
  b.Add(emr::SelectObject, U32(NullBrush));
  b.Add(emr::SelectObject, U32(0x80000007)); // black pen
  b.Add(emr::Rectangle, Box(60, 0, 70, 10));
  TShot bmp = Play(b.Bytes());
  // Black covers the black-brushed square 0..10 and the black outline of 60..70, so the box spans
  // both.
  ExpectBox(InkOfColour(bmp, clBlack32), Rect(0, 0, 70, 10));
  // The grey brush filled two 10 by 10 squares: 20..30, and 40..50 because the deleted brush could
  // not be selected.
  EXPECT_EQ(InkOfColour(bmp, 0xFF808080).Pixels, 200);
  EXPECT_EQ(bmp.GetPixel(65, 5), Paper); // the null brush leaves the inside
  EXPECT_EQ(bmp.GetPixel(60, 5), clBlack32);
}

TEST(MetafilePlayer, ClipRectanglesAndClipPaths) {
  struct TCase {
    const char *Name;
    std::function<void(TEmfBuilder &)> Clip;
    int64_t Pixels;
    TRect Ink;
  };
  const TCase cases[] = {
      {"intersect", [](TEmfBuilder &b) { b.Add(emr::IntersectClipRect, Box(20, 20, 40, 50)); },
       20 * 30, Rect(20, 20, 40, 50)},
      {"intersect twice",
       [](TEmfBuilder &b) {
         // Expected counts: the single intersection keeps 20 by 30 pixels, and the two
         // intersections meet in 30..40 by 20..30. The exclusion cuts 20 by 20 out of the 80 by 80
         // rectangle.
         b.Add(emr::IntersectClipRect, Box(20, 20, 40, 50));
         b.Add(emr::IntersectClipRect, Box(30, 0, 100, 30));
       },
       10 * 10, Rect(30, 20, 40, 30)},
      {"exclude", [](TEmfBuilder &b) { b.Add(emr::ExcludeClipRect, Box(20, 20, 40, 40)); },
       80 * 80 - 20 * 20, Rect(10, 10, 90, 90)},
      {"region reset",
       [](TEmfBuilder &b) {
         b.Add(emr::IntersectClipRect, Box(20, 20, 40, 50));
         // A region of size 0 with mode 5 resets the clip, undoing the intersection, so the whole
         // 80 by 80 rectangle comes back.
         b.Add(emr::ExtSelectClipRgn, TParams().U32(0).U32(5));
       },
       80 * 80, Rect(10, 10, 90, 90)},
      {"region rectangles",
       [](TEmfBuilder &b) {
         TParams r;
         // A region header counting two rectangles with bounds 0..100, then the rectangles 0..20
         // and 60..100. Against the rectangle 10..90 they leave 10 by 10 and 30 by 30 pixels.
         r.U32(32).U32(1).U32(2).U32(32).RectL(0, 0, 100, 100);
         r.RectL(0, 0, 20, 20).RectL(60, 60, 100, 100);
         b.Add(emr::ExtSelectClipRgn,
               TParams().U32(static_cast<uint32_t>(r.Size())).U32(5).Bytes(r.Str()));
       },
       10 * 10 + 30 * 30, Rect(10, 10, 90, 90)},
      {"path",
       [](TEmfBuilder &b) {
         // A triangle from (50, 10) to (90, 90) and (10, 90) covers half of the 80 by 80 box: 3200
         // pixels.
         b.Add(emr::BeginPath);
         b.Add(emr::MoveToEx, TParams().I32(50).I32(10));
         b.Add(emr::LineTo, TParams().I32(90).I32(90));
         b.Add(emr::LineTo, TParams().I32(10).I32(90));
         b.Add(emr::CloseFigure);
         b.Add(emr::EndPath);
         b.Add(emr::SelectClipPath, U32(1));
       },
       80 * 80 / 2, Rect(10, 10, 90, 90)},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b = RedFill();
    c.Clip(b);
    b.Add(emr::Rectangle, Box(10, 10, 90, 90));
    TShot bmp = Play(b.Bytes());
    const TInk ink = InkOf(bmp);
    ExpectBox(ink, c.Ink);
    // Antialiased edges of a clip path count as ink too: a pixel's worth
    // of slack per unit of edge.
    EXPECT_NEAR(double(ink.Pixels), double(c.Pixels), 200.0);
    // Only the path case has antialiased clip edges; rectangle clips must count exactly.
    if (std::string(c.Name) != "path") {
      EXPECT_EQ(ink.Pixels, c.Pixels);
    }
  }
}

TEST(MetafilePlayer, CallersClipAndBitmapEdgesBoundEveryRecord) {
  TEmfBuilder b = RedFill();
  // Both shapes cover far more than the bitmap; only the caller's clip limits them to 50 by 50
  // pixels.
  b.Add(emr::Rectangle, Box(-1000, -1000, 1000, 1000));
  b.Add(emr::ExtSelectClipRgn, TParams().U32(0).U32(5)); // a reset stays inside the caller's clip
  b.Add(emr::Ellipse, Box(-500, -500, 500, 500));
  TPlay how;
  how.Clip = Rect(10, 20, 60, 70);
  const TInk ink = InkOf(Play(b.Bytes(), how));
  ExpectBox(ink, Rect(10, 20, 60, 70));
  EXPECT_EQ(ink.Pixels, 50 * 50);
}

TEST(MetafilePlayer, HatchedBrushesDrawLinesOnTheBackground) {
  struct TCase {
    uint32_t Hatch;
    bool Opaque;
    std::function<bool(int32_t, int32_t)> Line; // in target pixels
  };
  // Line rules per hatch: 0 draws every eighth row, 1 every eighth column, 4 both, and 2 the
  // diagonals where x - y is a multiple of 8. The box starts at 16, a multiple of 8, so each rule
  // holds from its corner.
  const TCase cases[] = {
      {0, false, [](int32_t, int32_t y) { return y % 8 == 0; }},
      {1, false, [](int32_t x, int32_t) { return x % 8 == 0; }},
      {4, false, [](int32_t x, int32_t y) { return x % 8 == 0 || y % 8 == 0; }},
      {2, false, [](int32_t x, int32_t y) { return (x - y) % 8 == 0; }},
      {0, true, [](int32_t, int32_t y) { return y % 8 == 0; }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "hatch " << c.Hatch << (c.Opaque ? " opaque" : ""));
    TEmfBuilder b;
    // Mode 2 fills the gaps between hatch lines with the yellow background colour; mode 1 leaves
    // paper.
    b.Add(emr::SetBkMode, U32(c.Opaque ? 2 : 1));
    b.Add(emr::SetBkColor, U32(Ref(0xFFFF00)));
    // Style 2 is the hatched style here, used with the case's hatch index.
    b.Add(emr::CreateBrushIndirect, Brush(1, 0x0000FF, 2, c.Hatch));
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::SelectObject, U32(NullPen));
    b.Add(emr::Rectangle, Box(16, 16, 48, 48));
    TShot bmp = Play(b.Bytes());
    for (int32_t y = 16; y < 48; ++y)
      for (int32_t x = 16; x < 48; ++x) {
        const TColor32 want = c.Line(x, y) ? clBlue32 : c.Opaque ? clYellow32 : Paper;
        ASSERT_EQ(bmp.GetPixel(x, y), want) << x << "," << y;
      }
    // The pixel just left of the box stays paper, so the hatch is limited to the shape.
    EXPECT_EQ(bmp.GetPixel(15, 16), Paper);
  }
}

TEST(MetafilePlayer, DibPatternBrushTilesItsPixels) {
  // The top row is red, then lime; the bottom row is blue, then black.
  const TDib dib = Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  TEmfBuilder b;
  TParams p;
  // head is the byte length of the six words before the header: index, usage, two offsets and two
  // sizes, 6 · 4 = 24.
  const size_t head = 24;
  p.U32(1).U32(0).U32(TEmfBuilder::Offset(head)).U32(static_cast<uint32_t>(dib.Header.size()));
  p.U32(TEmfBuilder::Offset(head + dib.Header.size())).U32(static_cast<uint32_t>(dib.Bits.size()));
  p.Bytes(dib.Header).Bytes(dib.Bits);
  b.Add(emr::CreateDibPatternBrushPt, p);
  b.Add(emr::SelectObject, U32(1));
  b.Add(emr::SelectObject, U32(NullPen));
  b.Add(emr::Rectangle, Box(10, 10, 20, 20));
  TShot bmp = Play(b.Bytes());
  EXPECT_EQ(bmp.GetPixel(10, 10), clRed32);
  EXPECT_EQ(bmp.GetPixel(11, 10), clLime32);
  EXPECT_EQ(bmp.GetPixel(10, 11), clBlue32);
  EXPECT_EQ(bmp.GetPixel(11, 11), clBlack32);
  // The tile repeats from the box corner. (13, 15) is 3 and 5 past that corner, both odd, so it
  // takes the bottom right pixel, black.
  EXPECT_EQ(bmp.GetPixel(13, 15), clBlack32);
  // 10 by 10 pixels, all in tile colours; black counts as ink too.
  EXPECT_EQ(InkOf(bmp).Pixels, 100);
}

TEST(MetafilePlayer, PathsFillStrokeAndFollowTheFillMode) {
  // Adds a closed four-sided figure that starts at (l, t).
  auto square = [](TEmfBuilder &b, int32_t l, int32_t t, int32_t r, int32_t bo) {
    b.Add(emr::MoveToEx, TParams().I32(l).I32(t));
    b.Add(emr::LineTo, TParams().I32(r).I32(t));
    b.Add(emr::LineTo, TParams().I32(r).I32(bo));
    b.Add(emr::LineTo, TParams().I32(l).I32(bo));
    b.Add(emr::CloseFigure);
  };
  struct TCase {
    const char *Name;
    uint32_t Fill; // 1 alternate, 2 winding
    uint32_t Op;
    bool Hole, Outline;
  };
  const TCase cases[] = {
      {"fill, alternate", 1, emr::FillPath, true, false},
      {"fill, winding", 2, emr::FillPath, false, false},
      {"stroke", 1, emr::StrokePath, true, true},
      {"stroke and fill", 2, emr::StrokeAndFillPath, false, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b = RedFill();
    // A one-pixel blue pen. Fill-only operations must leave it unused, so the outline checks see
    // no blue in those cases.
    b.Add(emr::CreatePen, Pen(2, 0, 1, 0x0000FF));
    b.Add(emr::SelectObject, U32(2));
    b.Add(emr::SetPolyFillMode, U32(c.Fill));
    b.Add(emr::BeginPath);
    square(b, 10, 10, 90, 90);
    square(b, 30, 30, 70, 70); // the same way round
    b.Add(emr::EndPath);
    b.Add(c.Op);
    // Drawing outside the path afterwards is not part of it.
    b.Add(emr::SelectObject, U32(NullPen));
    TShot bmp = Play(b.Bytes());
    const bool filled = c.Op != emr::StrokePath;
    // (20, 20) lies between the squares and (50, 50) inside the inner one. Alternate fill leaves
    // the inner square a hole; winding fill, with both squares running the same way, fills it.
    // (10, 50) and (30, 50) lie on the two outlines.
    EXPECT_EQ(bmp.GetPixel(20, 20) == clRed32, filled);
    EXPECT_EQ(bmp.GetPixel(50, 50) == clRed32, filled && !c.Hole);
    EXPECT_EQ(bmp.GetPixel(10, 50) == clBlue32, c.Outline);
    EXPECT_EQ(bmp.GetPixel(30, 50) == clBlue32, c.Outline);
    EXPECT_EQ(bmp.GetPixel(5, 5), Paper);
  }
}

TEST(MetafilePlayer, PolyPolygonFormsShareTheFillMode) {
  auto build = [](uint32_t type, uint32_t fill) {
    TEmfBuilder b = RedFill();
    b.Add(emr::SetPolyFillMode, U32(fill));
    TParams p;
    // Bounds, two polygons, eight points in all, four in each: an outer square 10..90 and an inner
    // square 30..70, both running the same way.
    p.RectL(0, 0, 0, 0).U32(2).U32(8).U32(4).U32(4);
    const int32_t pts[] = {10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70};
    for (int32_t v : pts)
      type == emr::PolyPolygon ? p.I32(v) : p.I16(v);
    b.Add(type, p);
    return Play(b.Bytes());
  };
  for (uint32_t type : {uint32_t(emr::PolyPolygon), uint32_t(emr::PolyPolygon16)}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(build(type, 1).GetPixel(50, 50), Paper);
    EXPECT_EQ(build(type, 2).GetPixel(50, 50), clRed32);
    // Alternate fill leaves the hole: 80·80 - 40·40 = 4800 pixels.
    EXPECT_EQ(InkOfColour(build(type, 1), clRed32).Pixels, 80 * 80 - 40 * 40);
  }
}

TEST(MetafilePlayer, PolygonsAndPolylinesInBothPointSizes) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit points" : "16-bit points");
    TEmfBuilder b = RedFill();
    auto pts = [&](std::initializer_list<int32_t> v) {
      TParams p;
      // Bounds, then the point count, which is half the number of coordinates.
      p.RectL(0, 0, 0, 0).U32(static_cast<uint32_t>(v.size() / 2));
      for (int32_t x : v)
        wide ? p.I32(x) : p.I16(x);
      return p;
    };
    b.Add(wide ? emr::Polygon : emr::Polygon16, pts({10, 10, 50, 10, 50, 50, 10, 50}));
    b.Add(emr::CreatePen, Pen(2, 0, 1, 0x0000FF));
    b.Add(emr::SelectObject, U32(2));
    b.Add(wide ? emr::Polyline : emr::Polyline16, pts({60, 70, 90, 70}));
    TShot bmp = Play(b.Bytes());
    // The square 10..50 fills 40 by 40 pixels, without its right and bottom edges.
    EXPECT_EQ(InkOfColour(bmp, clRed32).Pixels, 40 * 40);
    const TInk line = InkOfColour(bmp, clBlue32);
    // The one-pixel line covers x 60 through 90 on row 70, end pixel included, so the box ends at
    // 91.
    ExpectBox(line, Rect(60, 70, 91, 71));
  }
}

TEST(MetafilePlayer, PenWidthsStylesAndLines) {
  struct TCase {
    const char *Name;
    uint32_t Style;
    int32_t Width;
    bool Scaled; // drawn at twice the size
    int32_t Thickness;
    bool Gaps;
  };
  // A cosmetic width of 0 stays one pixel at any scale, while widths in logical units double under
  // the 2x transform. The null style draws nothing, which also counts as gaps.
  const TCase cases[] = {
      {"cosmetic", 0, 0, false, 1, false},
      {"cosmetic stays thin when scaled", 0, 0, true, 1, false},
      {"one unit grows with the scale", 0, 1, true, 2, false},
      {"wide", 0, 5, false, 5, false},
      {"wide scaled", 0, 5, true, 10, false},
      {"dashed", 1, 0, false, 1, true},
      {"dotted", 2, 0, false, 1, true},
      {"null", 5, 3, false, 0, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b;
    b.Add(emr::SetBkMode, U32(1));
    if (c.Scaled)
      b.Add(emr::SetWorldTransform, Xform(2, 0, 0, 2, 0, 0));
    b.Add(emr::CreatePen, Pen(1, c.Style | 0x200 /* flat ends */, c.Width, 0x0000FF));
    b.Add(emr::SelectObject, U32(1));
    // Halving the coordinates when scaled puts the line on the same pixels, 10..90 on row 50.
    const int32_t k = c.Scaled ? 2 : 1;
    b.Add(emr::MoveToEx, TParams().I32(10 / k).I32(50 / k));
    b.Add(emr::LineTo, TParams().I32(90 / k).I32(50 / k));
    TShot bmp = Play(b.Bytes());
    int32_t thick = 0;
    for (int32_t y = 0; y < 100; ++y)
      thick += bmp.GetPixel(40, y) != Paper || bmp.GetPixel(41, y) != Paper ? 1 : 0;
    // Wide lines may gain a pixel of antialiasing; one-pixel lines must match exactly.
    EXPECT_NEAR(thick, c.Thickness, c.Thickness > 1 ? 1 : 0);
    int32_t gaps = 0;
    const int32_t row = 50 + (c.Thickness > 1 ? 0 : 0);
    // Starts two pixels in from each end, so only the line's interior is examined.
    for (int32_t x = 12; x < 88; ++x)
      gaps += bmp.GetPixel(x, row) == Paper ? 1 : 0;
    EXPECT_EQ(gaps > 0, c.Gaps || c.Thickness == 0);
  }
}

TEST(MetafilePlayer, CurvesStayInsideTheirBoxes) {
  struct TCase {
    const char *Name;
    uint32_t Type;
    double Area; // of the filled part, in pixels
  };
  // r is the radius of the circle fitting the 80 by 80 box.
  const double r = 40;
  const TCase cases[] = {
      {"ellipse", emr::Ellipse, std::numbers::pi * r * r},
      // From the right end to the top: a quarter round counter-clockwise.
      {"pie", emr::Pie, std::numbers::pi * r * r / 4},
      {"chord", emr::Chord, (std::numbers::pi / 4 - 0.5) * r * r},
      {"arc", emr::Arc, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b = RedFill();
    b.Add(emr::CreatePen, Pen(2, 0, 0, 0x0000FF));
    // Only the arc selects the blue pen. The other shapes keep RedFill's null pen, so all their
    // ink is fill.
    if (c.Type == emr::Arc)
      b.Add(emr::SelectObject, U32(2));
    // Pie, chord and arc take the radial points (100, 50), right of the centre, and (50, 0),
    // straight above it. Counter-clockwise between them is the upper right quarter. A chord cuts
    // that quarter along the line between the two points, leaving πr²/4 - r²/2.
    TParams p = Box(10, 10, 90, 90);
    if (c.Type != emr::Ellipse)
      p.I32(100).I32(50).I32(50).I32(0);
    b.Add(c.Type, p);
    TShot bmp = Play(b.Bytes());
    // Requiring a full red channel and green below full counts red pixels and red blended with
    // white at the rim, but not blue or white.
    const TInk red =
        InkOf(bmp, [](TColor32 v) { return RedComponent(v) == 255 && GreenComponent(v) < 255; });
    // The tolerance allows about 0.6 of a pixel along the circumference 2πr, plus one.
    EXPECT_NEAR(double(red.Pixels), c.Area, 2 * std::numbers::pi * r * 0.6 + 1);
    const TInk ink = InkOf(bmp);
    EXPECT_GE(ink.Left, 10);
    EXPECT_GE(ink.Top, 10);
    // The limit of 91 allows one pixel of antialiased rim past the box.
    EXPECT_LE(ink.Right, 91);
    EXPECT_LE(ink.Bottom, 91);
    if (c.Type == emr::Pie || c.Type == emr::Arc || c.Type == emr::Chord) {
      // Only the upper right quarter is drawn.
      EXPECT_GE(ink.Left, 49);
      EXPECT_LE(ink.Bottom, 52);
    }
    if (c.Type == emr::Arc) {
      // (70, 30) lies inside the quarter. An arc draws only its curve, so that pixel stays paper.
      EXPECT_EQ(bmp.GetPixel(70, 30), Paper);
    }
  }
}

TEST(MetafilePlayer, RoundRectangleCutsItsCorners) {
  TEmfBuilder b = RedFill();
  // The corner ellipse is 40 by 40, so each corner is a quarter circle of radius 20.
  b.Add(emr::RoundRect, Box(10, 10, 90, 90).I32(40).I32(40));
  TShot bmp = Play(b.Bytes());
  // (11, 11) lies outside the corner's quarter circle.
  EXPECT_EQ(bmp.GetPixel(11, 11), Paper);
  EXPECT_EQ(bmp.GetPixel(50, 11), clRed32);
  EXPECT_EQ(bmp.GetPixel(11, 50), clRed32);
  EXPECT_EQ(bmp.GetPixel(50, 50), clRed32);
  // Each corner loses a 20 by 20 square minus a quarter circle, so the four corners together lose
  // (4 - π) · 20².
  const double area = 80.0 * 80 - (4 - std::numbers::pi) * 20 * 20;
  EXPECT_NEAR(double(InkOf(bmp).Pixels), area, 60);
}

TEST(MetafilePlayer, BezierWithStraightControlsIsItsChord) {
  TEmfBuilder b;
  b.Add(emr::CreatePen, Pen(1, 0, 0, 0x0000FF));
  b.Add(emr::SelectObject, U32(1));
  // All four control points lie on row 40, so the curve is the straight line from 10 to 80.
  b.Add(emr::PolyBezier, TParams()
                             .RectL(0, 0, 0, 0)
                             .U32(4)
                             .I32(10)
                             .I32(40)
                             .I32(30)
                             .I32(40)
                             .I32(60)
                             .I32(40)
                             .I32(80)
                             .I32(40));
  TShot bmp = Play(b.Bytes());
  // The end pixel is included: 10..81 by 40..41.
  ExpectBox(InkOfColour(bmp, clBlue32), Rect(10, 40, 81, 41));
  // A bent one leaves the line.
  TEmfBuilder c;
  // This curve uses the default pen, since no pen record comes before it.
  c.Add(emr::PolyBezier, TParams()
                             .RectL(0, 0, 0, 0)
                             .U32(4)
                             .I32(10)
                             .I32(40)
                             .I32(10)
                             .I32(10)
                             .I32(80)
                             .I32(10)
                             .I32(80)
                             .I32(40));
  const TInk bent = InkOf(Play(c.Bytes()));
  // At t = 0.5 this cubic Bézier's y is (40 + 3·10 + 3·10 + 40) / 8 = 17.5, so its top lies
  // between rows 10 and 20.
  EXPECT_LE(bent.Top, 20);
  EXPECT_GE(bent.Top, 10);
}

TEST(MetafilePlayer, StretchDibitsPutsTheRowsTheRightWayUp) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    // The same four colours, top row red then lime, stored in either row order.
    const TDib dib = Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}, topDown);
    TParams p;
    // head: bounds 16 bytes, six 32-bit corner and size values 24, four offset and size words 16,
    // then usage, operation, destination width and height 16, for 72 in all.
    const size_t head = 72;
    // Destination corner (10, 20), source corner (0, 0), source size 2 by 2.
    p.RectL(0, 0, 0, 0).I32(10).I32(20).I32(0).I32(0).I32(2).I32(2);
    p.U32(TEmfBuilder::Offset(head)).U32(static_cast<uint32_t>(dib.Header.size()));
    p.U32(TEmfBuilder::Offset(head + dib.Header.size()))
        .U32(static_cast<uint32_t>(dib.Bits.size()));
    // The destination is 40 by 20, so each source pixel becomes a 20 by 10 block.
    p.U32(0).U32(0x00CC0020).I32(40).I32(20);
    p.Bytes(dib.Header).Bytes(dib.Bits);
    TEmfBuilder b;
    b.Add(emr::StretchDiBits, p);
    TShot bmp = Play(b.Bytes());
    // These are the corners of the stretched picture: top left red, top right lime, bottom left
    // blue, bottom right yellow, whichever way the rows were stored.
    EXPECT_EQ(bmp.GetPixel(10, 20), clRed32);
    EXPECT_EQ(bmp.GetPixel(49, 20), clLime32);
    EXPECT_EQ(bmp.GetPixel(10, 39), clBlue32);
    EXPECT_EQ(bmp.GetPixel(49, 39), clYellow32);
    ExpectBox(InkOf(bmp), Rect(10, 20, 50, 40));
  }
}

TEST(MetafilePlayer, BitBltWithoutSourceFillsWithTheBrushAndWmfStretchDib) {
  TEmfBuilder b = RedFill();
  TParams p;
  p.RectL(0, 0, 0, 0).I32(5).I32(5).I32(10).I32(10).U32(0x00F00021).I32(0).I32(0);
  // The six zero words at the end give the record no source bitmap offsets or sizes, so only the
  // brush fills the 10 by 10 destination at (5, 5).
  p.Bytes(Xform(1, 0, 0, 1, 0, 0).Str()).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
  b.Add(emr::BitBlt, p);
  ExpectBox(InkOfColour(Play(b.Bytes()), clRed32), Rect(5, 5, 15, 15));

  // A single column: lime above blue.
  const TDib dib = Dib24(1, 2, {0x00FF00, 0x0000FF});
  TWmfBuilder w(Rect(0, 0, 100, 100), 1000);
  TParams s;
  s.U32(0x00CC0020).U16(0).I16(2).I16(1).I16(0).I16(0); // rop, usage, src h, w, y, x
  s.I16(20).I16(10).I16(30).I16(40);                    // dest h, w, y, x
  s.Bytes(dib.Header).Bytes(dib.Bits);
  w.Add(meta::StretchDib, s);
  TShot bmp = Play(w.Bytes());
  // The frame is 100 units on 100 pixels. The destination, 10 wide and 20 high at (40, 30), splits
  // into a lime top half and a blue bottom half.
  ExpectBox(InkOfColour(bmp, clLime32), Rect(40, 30, 50, 40));
  ExpectBox(InkOfColour(bmp, clBlue32), Rect(40, 40, 50, 50));
}

TEST(MetafilePlayer, MaskAndImageBlitsLeaveTransparentPixels) {
  // The classic pair: AND a mask (white outside), then OR the image (black
  // outside). On a transparent page the outside stays transparent.
  const TDib mask = Dib24(2, 1, {0x000000, 0xFFFFFF});
  // In the mask, black marks the pixel to keep. In the image, the kept pixel is red and the
  // outside is black.
  const TDib image = Dib24(2, 1, {0xFF0000, 0x000000});
  TEmfBuilder b;
  for (const auto &[dib, rop] : {std::pair{mask, 0x008800C6u}, std::pair{image, 0x00EE0086u}}) {
    TParams p;
    const size_t head = 72;
    // Both blits stretch the 2 by 1 picture onto 20 by 10 at (0, 0), each source pixel becoming a
    // 10 by 10 block.
    p.RectL(0, 0, 0, 0).I32(0).I32(0).I32(0).I32(0).I32(2).I32(1);
    p.U32(TEmfBuilder::Offset(head)).U32(static_cast<uint32_t>(dib.Header.size()));
    p.U32(TEmfBuilder::Offset(head + dib.Header.size()))
        .U32(static_cast<uint32_t>(dib.Bits.size()));
    p.U32(0).U32(rop).I32(20).I32(10);
    p.Bytes(dib.Header).Bytes(dib.Bits);
    b.Add(emr::StretchDiBits, p);
  }
  TfsMetafile mf;
  mf.LoadFromBytes(b.Bytes());
  TBitmap32 bmp;
  bmp.SetSize(100, 100);
  // Starts from a fully transparent page combined by merge, so the outside block can be checked by
  // its alpha.
  bmp.FillAll(clTransparent32);
  bmp.SetCombineMode(cmMerge);
  TfsMetafilePlayer(mf, bmp, Rect(0, 0, 100, 100), bmp.BoundsRect()).Play();
  EXPECT_EQ(bmp.GetPixel(5, 5), clRed32);
  // (15, 5) lies in the right-hand block, where the mask's white and the image's black meet.
  EXPECT_EQ(AlphaComponent(bmp.GetPixel(15, 5)), 0);
}

TEST(MetafilePlayer, ReplacementPenAndBrushHoldForTheRecordsTheyWrap) {
  TEmfBuilder b;
  b.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
  b.Add(emr::SelectObject, U32(1));
  b.Add(emr::CreatePen, Pen(2, 0, 1, 0x000000));
  b.Add(emr::SelectObject, U32(2));
  b.Add(emr::Rectangle, Box(10, 10, 40, 40));
  b.Add(emr::Rectangle, Box(50, 50, 80, 80));
  const std::string bytes = b.Bytes();
  TfsMetafilePen pen;
  pen.Color = clBlue32;
  pen.Width = 3;
  TfsMetafileBrush brush;
  brush.Color = clLime32;
  TPlay how;
  size_t rectangles = 0;
  how.Hook = [&](TfsMetafilePlayer &p, size_t i) {
    // Record 0 is the header, so index 5 falls on the first Rectangle, after the two brush records
    // and the two pen records.
    const bool first = i == 5; // the first rectangle only
    if (!first) {
      p.PlayRecord(i);
      return true;
    }
    // SelectPen and SelectBrush return what was selected before, so the hook can put the picture's
    // objects back after the record.
    const TfsMetafilePen keptPen = p.SelectPen(pen);
    const TfsMetafileBrush keptBrush = p.SelectBrush(brush);
    p.PlayRecord(i);
    // Putting the kept objects back returns the replacements, and their colours show they were in
    // force during the record.
    EXPECT_EQ(p.SelectPen(keptPen).Color, clBlue32);
    EXPECT_EQ(p.SelectBrush(keptBrush).Color, clLime32);
    ++rectangles;
    return true;
  };
  TShot bmp = Play(bytes, how);
  EXPECT_EQ(rectangles, 1u);
  EXPECT_EQ(bmp.GetPixel(25, 25), clLime32);
  // (11, 25) is one pixel inside the left edge at 10, still within the 3-pixel pen.
  EXPECT_EQ(bmp.GetPixel(11, 25), clBlue32); // three pixels of pen
  EXPECT_EQ(bmp.GetPixel(65, 65), clRed32);  // the picture's own brush again
  // The second rectangle plays with the picture's own one-pixel black pen and red brush.
  EXPECT_EQ(bmp.GetPixel(50, 65), clBlack32);
  EXPECT_EQ(bmp.GetPixel(51, 65), clRed32);

  // A hook that answers false stops the playback.
  TPlay stop;
  stop.Hook = [](TfsMetafilePlayer &p, size_t i) {
    p.PlayRecord(i);
    // Record 5 is played before the hook returns false, so the first rectangle is drawn and
    // nothing after it.
    return i < 5;
  };
  TShot half = Play(bytes, stop);
  EXPECT_EQ(half.GetPixel(25, 25), clRed32);
  EXPECT_EQ(half.GetPixel(65, 65), Paper);
}

TEST(MetafilePlayer, UnknownRecordsAndCommentsAreSkipped) {
  TEmfBuilder b = RedFill();
  // Type 9999 is no known record, and the comment carries an "EMF+" marker; both must be passed
  // over without changing the drawing state.
  b.Add(9999, TParams().U32(1).U32(2));
  b.Add(emr::GdiComment, TParams().U32(8).Bytes("EMF+").U32(0x4001));
  b.Add(emr::Rectangle, Box(10, 10, 20, 20));
  // 10 by 10 red pixels, the same as if the two records were absent.
  EXPECT_EQ(InkOfColour(Play(b.Bytes()), clRed32).Pixels, 100);
}

TEST(MetafilePlayer, TextIsDrawnAtItsAlignedReference) {
  InstallTextLayer();
  REQUIRE_FACE("DejaVu Sans");
  struct TCase {
    const char *Name;
    uint32_t Align;
    std::function<void(const TInk &)> Check;
  };
  const TCase cases[] = {
      {"top left", 0,
       [](const TInk &i) {
         EXPECT_GE(i.Left, 20);
         EXPECT_LE(i.Left, 24);
         EXPECT_GE(i.Top, 40);
         EXPECT_LE(i.Bottom, 64);
       }},
      {"baseline", 24,
       [](const TInk &i) {
         EXPECT_LE(i.Bottom, 42);
         EXPECT_GE(i.Top, 20);
       }},
      {"right", 2, [](const TInk &i) { EXPECT_LE(i.Right, 21); }},
      {"centre", 6,
       [](const TInk &i) {
         EXPECT_LT(i.Left, 20);
         EXPECT_GT(i.Right, 20);
         EXPECT_NEAR((i.Left + i.Right) / 2.0, 20, 3);
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b(Rect(0, 0, 2000, 1000));
    TParams font;
    // Object index 1, height -20, width, escapement, orientation, weight 400, four style bytes and
    // four more bytes, followed by the face name.
    font.U32(1).I32(-20).I32(0).I32(0).I32(0).I32(400).U8(0).U8(0).U8(0).U8(0).U32(0);
    std::u16string face = u"DejaVu Sans";
    // The face field is fixed at 32 UTF-16 units, padded with zeros.
    face.resize(32, u'\0');
    font.Utf16(face);
    b.Add(emr::ExtCreateFontIndirectW, font);
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::SetTextColor, U32(Ref(0x0000FF)));
    b.Add(emr::SetBkMode, U32(1));
    // Following the case names: 0 hangs the text below and right of the reference, 24 puts the
    // baseline on it, 2 ends the text at it, and 6 centres it.
    b.Add(emr::SetTextAlign, U32(c.Align));
    TParams t;
    t.RectL(0, 0, 0, 0).U32(1).F32(1).F32(1);
    // Reference (20, 40), 3 characters, and the string at offset 68, the length of all fields
    // before it: 16 + 4 + 8 + 8 + 4 + 4 + 4 + 16 + 4. Options are 0, the clip rectangle is empty,
    // and an advance offset of 0 means no advances.
    t.I32(20).I32(40).U32(3).U32(TEmfBuilder::Offset(68)).U32(0).RectL(0, 0, 0, 0).U32(0);
    t.Utf16(u"HiH");
    b.Add(emr::ExtTextOutW, t);
    TPlay how;
    how.Size = {200, 100};
    how.Target = Rect(0, 0, 200, 100);
    TShot bmp = Play(b.Bytes(), how);
    const TInk ink = InkOf(bmp);
    ASSERT_FALSE(ink.Empty());
    c.Check(ink);
    // Exact blue counts only glyph interiors, not their antialiased edges; more than 20 shows the
    // text colour was used.
    EXPECT_GT(InkOf(bmp, [](TColor32 v) { return v == clBlue32; }).Pixels, 20);
  }
}

TEST(MetafilePlayer, TextSpacingFollowsTheAdvances) {
  InstallTextLayer();
  REQUIRE_FACE("DejaVu Sans");
  // Returns the horizontal span of the ink for "iii", drawn with or without explicit advances.
  auto width = [](bool spaced) {
    TEmfBuilder b(Rect(0, 0, 3000, 1000));
    TParams font;
    font.U32(1).I32(-20).I32(0).I32(0).I32(0).I32(400).U8(0).U8(0).U8(0).U8(0).U32(0);
    std::u16string face = u"DejaVu Sans";
    face.resize(32, u'\0');
    font.Utf16(face);
    b.Add(emr::ExtCreateFontIndirectW, font);
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::SetBkMode, U32(1));
    TParams t;
    t.RectL(0, 0, 0, 0).U32(1).F32(1).F32(1);
    t.I32(10).I32(40).U32(3).U32(TEmfBuilder::Offset(68)).U32(0).RectL(0, 0, 0, 0);
    // The advances start at 76: the 68 fixed bytes, 6 bytes of "iii" and 2 bytes of padding.
    t.U32(spaced ? TEmfBuilder::Offset(76) : 0);
    t.Utf16(u"iii").U16(0);
    // An advance of 60 per character puts the three letters 60 units apart.
    t.I32(60).I32(60).I32(60);
    b.Add(emr::ExtTextOutW, t);
    TPlay how;
    how.Size = {300, 100};
    how.Target = Rect(0, 0, 300, 100);
    const TInk ink = InkOf(Play(b.Bytes(), how));
    return ink.Right - ink.Left;
  };
  const int32_t plain = width(false), spaced = width(true);
  // Without advances, the three narrow letters stay under 40 pixels wide.
  EXPECT_LT(plain, 40);
  EXPECT_GE(spaced, 120); // two gaps of 60 and a letter
  EXPECT_LE(spaced, 135);
}

TEST(MetafilePlayer, WmfTextOutDrawsItsBytes) {
  InstallTextLayer();
  REQUIRE_FACE("DejaVu Sans");
  TWmfBuilder w(Rect(0, 0, 200, 100), 1000);
  TParams font;
  // A 16-bit font record: height -30, weight 700, four style bytes, four more bytes, then a
  // 32-byte face name.
  font.I16(-30).I16(0).I16(0).I16(0).I16(700).U8(0).U8(0).U8(0).U8(0).U32(0);
  std::string face = "DejaVu Sans";
  face.resize(32, '\0');
  font.Bytes(face);
  w.Add(meta::CreateFontIndirect, font);
  w.Add(meta::SelectObject, TParams().U16(0));
  w.Add(meta::SetTextColor, TParams().U32(Ref(0xFF0000)));
  w.Add(meta::SetBkMode, TParams().U16(1));
  // 3 bytes of "WMF", then a zero byte so the coordinates start at an even offset.
  w.Add(meta::TextOut, TParams().I16(3).Bytes("WMF").U8(0).I16(30).I16(50)); // y 30, x 50
  TPlay how;
  how.Size = {200, 100};
  how.Target = Rect(0, 0, 200, 100);
  TShot bmp = Play(w.Bytes(), how);
  const TInk ink = InkOf(bmp);
  ASSERT_FALSE(ink.Empty());
  // The frame is 200 by 100 units on a 200 by 100 target, so the reference is pixel (50, 30) and
  // the text cell hangs below it.
  EXPECT_GE(ink.Left, 50);
  EXPECT_GE(ink.Top, 30);
  EXPECT_LE(ink.Bottom, 64);
  EXPECT_GT(ink.Right - ink.Left, 40);
  EXPECT_GT(InkOfColour(bmp, clRed32).Pixels, 30);
}

// A geometric pen of ExtCreatePen: style, width, solid black.
TParams ExtPen(uint32_t ih, uint32_t style, uint32_t width, std::vector<uint32_t> dashes = {}) {
  TParams p;
  // Object index, then four zero words, so the pen has no pattern bitmap.
  p.U32(ih).U32(0).U32(0).U32(0).U32(0);
  // Style and width, then brush style, colour and hatch all 0, then the number of dash entries
  // that follow.
  p.U32(style).U32(width).U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(dashes.size()));
  for (uint32_t d : dashes)
    p.U32(d);
  return p;
}

bool Dark(TColor32 c) {
  // Luma thresholds that tell the black pen from paper despite antialiasing.
  return Luma(c) < 100;
}
bool Light(TColor32 c) {
  return Luma(c) > 230;
}

TEST(MetafilePlayer, GeometricPenCapsAndJoins) {
  struct TCap {
    const char *Name;
    uint32_t Cap;
    bool End, Corner; // ink past the end on the axis, and at the square corner
  };
  const TCap caps[] = {
      {"flat", 0x200, false, false}, {"square", 0x100, true, true}, {"round", 0x000, true, false}};
  for (const TCap &c : caps) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b;
    b.Add(emr::ExtCreatePen, ExtPen(1, 0x10000 | c.Cap, 10));
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::MoveToEx, TParams().I32(20).I32(50));
    // A 10-unit line from x 20 to 80 on row 50 spans rows 45..55. Square and round caps reach 5
    // past the end, so x 17 is inked. At (16, 46), 4 past the end and 4 off the axis, the square
    // cap covers the corner; the round cap does not, since that point lies √32 ≈ 5.66 > 5 from the
    // end.
    b.Add(emr::LineTo, TParams().I32(80).I32(50));
    TShot bmp = Play(b.Bytes());
    EXPECT_TRUE(Dark(bmp.GetPixel(50, 46)) && Dark(bmp.GetPixel(50, 54)));
    EXPECT_TRUE(Light(bmp.GetPixel(50, 44)));
    EXPECT_EQ(Dark(bmp.GetPixel(17, 50)), c.End);
    EXPECT_EQ(Dark(bmp.GetPixel(16, 46)), c.Corner);
    EXPECT_EQ(Light(bmp.GetPixel(16, 46)), !c.Corner);
  }
  struct TJoin {
    const char *Name;
    uint32_t Join;
    int32_t TopMin, TopMax; // the highest inked row above the vertex at y 20
  };
  // The segments meet at (50, 20) at an angle of 2·atan(30/60) ≈ 53°. With half width 5, a mitre
  // tip reaches 5 / sin(26.6°) ≈ 11.2 above the vertex, row 8.8. A round join reaches 5 above, row
  // 15, and a bevel only about 2.2 above, row 17.8.
  const TJoin joins[] = {
      {"mitre", 0x2000, 8, 10}, {"round", 0x0000, 14, 16}, {"bevel", 0x1000, 17, 19}};
  for (const TJoin &j : joins) {
    SCOPED_TRACE(j.Name);
    TEmfBuilder b;
    b.Add(emr::ExtCreatePen, ExtPen(1, 0x10000 | 0x200 | j.Join, 10));
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::Polyline,
          TParams().RectL(0, 0, 0, 0).U32(3).I32(20).I32(80).I32(50).I32(20).I32(80).I32(80));
    const TInk ink = InkOf(Play(b.Bytes()));
    EXPECT_GE(ink.Top, j.TopMin);
    EXPECT_LE(ink.Top, j.TopMax);
  }
}

TEST(MetafilePlayer, UserDashesAndOpaqueGaps) {
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "transparent");
    TEmfBuilder b;
    b.Add(emr::SetBkMode, U32(opaque ? 2 : 1));
    b.Add(emr::SetBkColor, U32(Ref(0xFFFF00)));
    b.Add(emr::ExtCreatePen, ExtPen(1, 7, 1, {4, 4})); // cosmetic, user style
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::MoveToEx, TParams().I32(10).I32(50));
    b.Add(emr::LineTo, TParams().I32(90).I32(50));
    TShot bmp = Play(b.Bytes());
    // Dashes start every eight pixels; between them paper or background.
    std::vector<int32_t> starts;
    for (int32_t x = 10; x < 90; ++x)
      if (bmp.GetPixel(x, 50) == clBlack32 && bmp.GetPixel(x - 1, 50) != clBlack32)
        starts.push_back(x);
    // Needs at least eight dashes across the 80-pixel line, each starting eight pixels after the
    // last: 4 on and 4 off.
    ASSERT_GE(starts.size(), 8u);
    for (size_t i = 1; i < starts.size(); ++i)
      EXPECT_EQ(starts[i] - starts[i - 1], 8);
    // The pixel just before the second dash lies in a gap.
    const TColor32 gap = bmp.GetPixel(starts[1] - 1, 50);
    EXPECT_EQ(gap, opaque ? clYellow32 : Paper);
  }
}

TEST(MetafilePlayer, PixelsOpaqueTextBoxesAndUnscaledDibs) {
  TEmfBuilder b;
  b.Add(15, TParams().I32(7).I32(9).U32(Ref(0x00FF00))); // SetPixelV
  b.Add(emr::SetBkColor, U32(Ref(0x0000FF)));
  TParams t; // no characters, an opaque rectangle
  t.RectL(0, 0, 0, 0).U32(1).F32(1).F32(1);
  // Reference (0, 0), no characters, options 2, and the rectangle 20..30 by 20..25, which takes
  // the background colour: 10 by 5 = 50 blue pixels.
  t.I32(0).I32(0).U32(0).U32(TEmfBuilder::Offset(68)).U32(2).RectL(20, 20, 30, 25).U32(0);
  b.Add(emr::ExtTextOutW, t);
  const TDib dib = Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00});
  TParams d; // SetDIBitsToDevice: all scan lines of a 2 x 2 picture at (40, 40)
  // head: bounds 16, six corner and size values 24, four offset and size words 16, then usage,
  // first scan line and line count 12, for 68 in all.
  const size_t head = 68;
  d.RectL(0, 0, 0, 0).I32(40).I32(40).I32(0).I32(0).I32(2).I32(2);
  d.U32(TEmfBuilder::Offset(head)).U32(static_cast<uint32_t>(dib.Header.size()));
  d.U32(TEmfBuilder::Offset(head + dib.Header.size())).U32(static_cast<uint32_t>(dib.Bits.size()));
  d.U32(0).U32(0).U32(2).Bytes(dib.Header).Bytes(dib.Bits);
  b.Add(80, d);
  TShot bmp = Play(b.Bytes());
  EXPECT_EQ(bmp.GetPixel(7, 9), clLime32);
  EXPECT_EQ(InkOfColour(bmp, clBlue32).Pixels, 50 + 1); // the box and the picture's blue
  EXPECT_EQ(bmp.GetPixel(20, 20), clBlue32);
  EXPECT_EQ(bmp.GetPixel(29, 24), clBlue32);
  EXPECT_EQ(bmp.GetPixel(30, 24), Paper);
  EXPECT_EQ(bmp.GetPixel(29, 25), Paper);
  EXPECT_EQ(bmp.GetPixel(40, 40), clRed32);
  EXPECT_EQ(bmp.GetPixel(41, 40), clLime32);
  EXPECT_EQ(bmp.GetPixel(40, 41), clBlue32);
  EXPECT_EQ(bmp.GetPixel(41, 41), clYellow32);
  // One set pixel, the 50-pixel box and the 4 picture pixels.
  EXPECT_EQ(InkOf(bmp).Pixels, 1 + 50 + 4);
}

TEST(MetafilePlayer, AlphaBlendUsesTheSourceAlpha) {
  // One pixel of half-transparent red, premultiplied, over white.
  TParams h;
  // A 1 by 1 header with 32 bits per pixel and 4 bytes of image.
  h.U32(40).I32(1).I32(1).U16(1).U16(32).U32(0).U32(4).U32(0).U32(0).U32(0).U32(0);
  // The bytes are in blue, green, red, alpha order: red 0x80 with alpha 0x80.
  const std::string bits("\x00\x00\x80\x80", 4);
  TParams p;
  // head: bounds 16, destination 16, blend word 4, source corner 8, transform 24, two words 8,
  // four offset and size words 16, source size 8, for 100 in all.
  const size_t head = 100;
  // Destination corner (10, 10), size 10 by 10.
  p.RectL(0, 0, 0, 0).I32(10).I32(10).I32(10).I32(10);
  p.U32(0x01FF0000); // AC_SRC_ALPHA, constant alpha 255
  p.I32(0).I32(0).Bytes(Xform(1, 0, 0, 1, 0, 0).Str()).U32(0).U32(0);
  p.U32(TEmfBuilder::Offset(head)).U32(40).U32(TEmfBuilder::Offset(head + 40)).U32(4);
  p.I32(1).I32(1).Bytes(h.Str()).Bytes(bits);
  TEmfBuilder b;
  b.Add(114, p);
  TShot bmp = Play(b.Bytes());
  const TColor32 c = bmp.GetPixel(15, 15);
  // Over white, red stays 0x80 + 255 · (1 - 0x80/255) = 255, and green and blue become about 255 ·
  // 127/255 = 127.
  EXPECT_EQ(RedComponent(c), 255);
  EXPECT_NEAR(GreenComponent(c), 127, 2);
  EXPECT_NEAR(BlueComponent(c), 127, 2);
  // (9, 15) lies just left of the destination.
  EXPECT_EQ(bmp.GetPixel(9, 15), Paper);
}

TEST(MetafilePlayer, ArcDirectionChoosesTheWayRound) {
  const double r = 40;
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
    TEmfBuilder b = RedFill();
    // The record of type 57 with 2 is what turns this case clockwise.
    if (clockwise)
      b.Add(57, U32(2));
    b.Add(emr::Pie, Box(10, 10, 90, 90).I32(100).I32(50).I32(50).I32(0));
    TShot bmp = Play(b.Bytes());
    const double quarter = std::numbers::pi * r * r / 4;
    // Clockwise from the right end to the top sweeps the other three quarters.
    EXPECT_NEAR(double(InkOf(bmp).Pixels), clockwise ? 3 * quarter : quarter, 150);
    EXPECT_EQ(bmp.GetPixel(30, 70) == Paper, !clockwise); // the lower left quarter
  }
}

TEST(MetafilePlayer, WmfRecordFamilies) {
  struct TCase {
    const char *Name;
    std::function<void(TWmfBuilder &)> Records;
    std::function<void(const TShot &)> Check;
  };
  // A red brush in slot 0 and the null-style pen in slot 1.
  auto red = [](TWmfBuilder &w) {
    w.Add(meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0xFF0000)).U16(0)); // slot 0
    w.Add(meta::SelectObject, TParams().U16(0));
    w.Add(meta::CreatePenIndirect, TParams().U16(5).I16(0).I16(0).U32(0)); // slot 1
    w.Add(meta::SelectObject, TParams().U16(1));
  };
  const TCase cases[] = {
      {"clip rectangles",
       [&](TWmfBuilder &w) {
         red(w);
         // The order is bottom, right, top, left throughout. Clipping to 20..80 and then cutting
         // out 40..60 leaves 60² - 20² pixels.
         w.Add(meta::IntersectClipRect, TParams().I16(80).I16(80).I16(20).I16(20));
         w.Add(meta::ExcludeClipRect, TParams().I16(60).I16(60).I16(40).I16(40));
         w.Add(meta::Rectangle, TParams().I16(100).I16(100).I16(0).I16(0));
       },
       [](const TShot &s) {
         ExpectBox(InkOfColour(s, clRed32), Rect(20, 20, 80, 80));
         EXPECT_EQ(InkOfColour(s, clRed32).Pixels, 60 * 60 - 20 * 20);
       }},
      {"saved clip",
       [&](TWmfBuilder &w) {
         red(w);
         w.Add(meta::SaveDc);
         w.Add(meta::IntersectClipRect, TParams().I16(30).I16(30).I16(20).I16(20));
         // Restoring the save drops the intersection, so the whole rectangle 10..50 is drawn.
         w.Add(meta::RestoreDc, TParams().I16(-1));
         w.Add(meta::Rectangle, TParams().I16(50).I16(50).I16(10).I16(10));
       },
       [](const TShot &s) { ExpectBox(InkOfColour(s, clRed32), Rect(10, 10, 50, 50)); }},
      {"poly-polygon",
       [&](TWmfBuilder &w) {
         red(w);
         TParams p;
         // Two polygons of 4 and 3 points: the square 10..40 and the triangle (60, 60), (90, 60),
         // (60, 90). (88, 88) lies outside that triangle.
         p.U16(2).U16(4).U16(3);
         for (int16_t v : {10, 10, 40, 10, 40, 40, 10, 40, 60, 60, 90, 60, 60, 90})
           p.I16(v);
         w.Add(meta::PolyPolygon, p);
       },
       [](const TShot &s) {
         EXPECT_EQ(s.GetPixel(25, 25), clRed32);
         EXPECT_EQ(s.GetPixel(62, 62), clRed32);
         EXPECT_EQ(s.GetPixel(88, 88), Paper);
         EXPECT_EQ(s.GetPixel(50, 50), Paper);
       }},
      {"lines",
       [&](TWmfBuilder &w) {
         w.Add(meta::CreatePenIndirect, TParams().U16(0).I16(0).I16(0).U32(Ref(0x0000FF)));
         w.Add(meta::SelectObject, TParams().U16(0));
         // A horizontal line at y 20 from x 10 to 50, then a vertical line at x 60 from y 30 to
         // 70. End pixels are included, so the box reaches 61 and 71.
         w.Add(meta::MoveTo, TParams().I16(20).I16(10)); // y, x
         w.Add(meta::LineTo, TParams().I16(20).I16(50));
         w.Add(meta::Polyline, TParams().I16(2).I16(60).I16(30).I16(60).I16(70));
       },
       [](const TShot &s) {
         ExpectBox(InkOfColour(s, clBlue32), Rect(10, 20, 61, 71));
         EXPECT_EQ(s.GetPixel(30, 20), clBlue32);
         EXPECT_EQ(s.GetPixel(60, 50), clBlue32);
       }},
      {"pattern fill",
       [&](TWmfBuilder &w) {
         red(w);
         // Height 10 and width 20 at (40, 30), filled with the selected brush.
         w.Add(meta::PatBlt,
               TParams().U32(0x00F00021).I16(10).I16(20).I16(30).I16(40)); // h, w, y, x
       },
       [](const TShot &s) { ExpectBox(InkOfColour(s, clRed32), Rect(40, 30, 60, 40)); }},
      {"ellipse and window",
       [&](TWmfBuilder &w) {
         // The window starts at -50 and spans 100, so the ellipse from -40 to 40 lands on pixels
         // 10..90.
         w.Add(meta::SetWindowOrg, TParams().I16(-50).I16(-50));
         w.Add(meta::SetWindowExt, TParams().I16(100).I16(100));
         red(w);
         w.Add(meta::Ellipse, TParams().I16(40).I16(40).I16(-40).I16(-40));
       },
       [](const TShot &s) {
         const TInk ink = InkOf(s); // with the antialiased rim
         EXPECT_NEAR(double(ink.Pixels), std::numbers::pi * 40 * 40,
                     2 * std::numbers::pi * 40 * 0.6);
         ExpectBox(ink, Rect(10, 10, 90, 90));
         EXPECT_EQ(s.GetPixel(50, 50), clRed32);
         EXPECT_EQ(s.GetPixel(12, 12), Paper);
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case uses 100 units on 100 pixels.
    TWmfBuilder w(Rect(0, 0, 100, 100), 1000);
    c.Records(w);
    c.Check(Play(w.Bytes()));
  }
}

TEST(MetafilePlayer, RotatedAndUnderlinedText) {
  InstallTextLayer();
  REQUIRE_FACE("DejaVu Sans");
  auto play = [](int32_t escapement, bool underline) {
    TEmfBuilder b(Rect(0, 0, 2000, 2000));
    TParams font;
    // Escapement and orientation are in tenths of a degree, so 900 is a quarter turn.
    font.U32(1).I32(-20).I32(0).I32(escapement).I32(escapement).I32(400);
    font.U8(0).U8(underline ? 1 : 0).U8(0).U8(0).U32(0);
    std::u16string face = u"DejaVu Sans";
    face.resize(32, u'\0');
    font.Utf16(face);
    b.Add(emr::ExtCreateFontIndirectW, font);
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::SetBkMode, U32(1));
    // As in the alignment test, 24 puts the baseline on the reference (100, 100).
    b.Add(emr::SetTextAlign, U32(24));
    TParams t;
    t.RectL(0, 0, 0, 0).U32(1).F32(1).F32(1);
    t.I32(100).I32(100).U32(5).U32(TEmfBuilder::Offset(68)).U32(0).RectL(0, 0, 0, 0).U32(0);
    t.Utf16(u"LLLLL");
    b.Add(emr::ExtTextOutW, t);
    TPlay how;
    how.Size = {200, 200};
    how.Target = Rect(0, 0, 200, 200);
    return InkOf(Play(b.Bytes(), how));
  };
  const TInk flat = play(0, false), up = play(900, false), under = play(0, true);
  EXPECT_GT(flat.Right - flat.Left, flat.Bottom - flat.Top);
  // A quarter turn counter-clockwise: the line rises from the reference.
  EXPECT_GT(up.Bottom - up.Top, up.Right - up.Left);
  // The rotated text rises from the reference, so it stays left of and above pixel 101.
  EXPECT_LE(up.Bottom, 101);
  EXPECT_LT(up.Top, 60);
  EXPECT_LE(up.Right, 101);
  // The underline lies below the baseline.
  EXPECT_LE(flat.Bottom, 101);
  // An underline drawn below the baseline pushes the ink past row 101 and adds pixels.
  EXPECT_GT(under.Bottom, 101);
  EXPECT_GT(under.Pixels, flat.Pixels);
}

TEST(MetafilePlayer, LinesAndCurvesGoOnFromTheCurrentPosition) {
  TEmfBuilder b;
  b.Add(emr::CreatePen, Pen(1, 0, 0, 0x0000FF));
  b.Add(emr::SelectObject, U32(1));
  b.Add(emr::MoveToEx, TParams().I32(10).I32(10));
  // Bounds and 2 points: lines from (10, 10) to (50, 10) and on to (50, 50).
  b.Add(emr::PolylineTo, TParams().RectL(0, 0, 0, 0).U32(2).I32(50).I32(10).I32(50).I32(50));
  b.Add(emr::LineTo, TParams().I32(10).I32(50));
  b.Add(emr::MoveToEx, TParams().I32(10).I32(80));
  // Record type 5 takes three points after the current position. All lie on row 80, so whatever it
  // draws stays on that row from 10 to 80.
  b.Add(5, TParams().RectL(0, 0, 0, 0).U32(3).I32(30).I32(80).I32(60).I32(80).I32(80).I32(80));
  b.Add(emr::LineTo, TParams().I32(80).I32(90));
  TShot bmp = Play(b.Bytes());
  // One point on each segment, including the final LineTo from (80, 80) to (80, 90).
  for (TPoint p : {Point(30, 10), Point(50, 30), Point(30, 50), Point(45, 80), Point(80, 85)})
    EXPECT_EQ(bmp.GetPixel(p.X, p.Y), clBlue32) << p.X << "," << p.Y;
  EXPECT_EQ(bmp.GetPixel(10, 30), Paper); // the figure was not closed
  ExpectBox(InkOf(bmp), Rect(10, 10, 81, 91));
}

TEST(MetafilePlayer, BlitsFromASourceBitmapCountRowsFromTheTop) {
  const TDib dib = Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00});
  auto blit = [&](uint32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh) {
    TParams p;
    // head: bounds 16, destination 16, operation 4, source corner 8, transform 24, two words 8,
    // four offset and size words 16, for 92 in all. Type 77 adds a source width and height, making
    // 100.
    const size_t head = type == emr::BitBlt ? 92 : 100;
    p.RectL(0, 0, 0, 0).I32(x).I32(y).I32(w).I32(h).U32(0x00CC0020).I32(sx).I32(sy);
    p.Bytes(Xform(1, 0, 0, 1, 0, 0).Str()).U32(0).U32(0);
    p.U32(TEmfBuilder::Offset(head)).U32(static_cast<uint32_t>(dib.Header.size()));
    p.U32(TEmfBuilder::Offset(head + dib.Header.size()));
    p.U32(static_cast<uint32_t>(dib.Bits.size()));
    if (type != emr::BitBlt)
      p.I32(sw).I32(sh);
    p.Bytes(dib.Header).Bytes(dib.Bits);
    return p;
  };
  TEmfBuilder b;
  // Source (1, 0) counts rows from the top, so it picks lime, not the bottom row's yellow.
  b.Add(emr::BitBlt, blit(emr::BitBlt, 10, 10, 1, 1, 1, 0, 0, 0)); // the top right pixel
  // Type 77 stretches the whole 2 by 2 source onto 20 by 20 at (20, 20): 400 pixels in four 10 by
  // 10 blocks.
  b.Add(77, blit(77, 20, 20, 20, 20, 0, 0, 2, 2));
  TShot bmp = Play(b.Bytes());
  EXPECT_EQ(bmp.GetPixel(10, 10), clLime32);
  EXPECT_EQ(InkOf(bmp).Pixels, 1 + 400);
  EXPECT_EQ(bmp.GetPixel(20, 20), clRed32);
  EXPECT_EQ(bmp.GetPixel(39, 20), clLime32);
  EXPECT_EQ(bmp.GetPixel(20, 39), clBlue32);
  EXPECT_EQ(bmp.GetPixel(39, 39), clYellow32);
}

TEST(MetafilePlayer, WmfDibPatternBrush) {
  const TDib dib = Dib24(2, 1, {0xFF0000, 0x0000FF});
  TWmfBuilder w(Rect(0, 0, 100, 100), 1000);
  // Record 0x0142, with a DIB as its tail, creates the brush that the next record selects from
  // slot 0.
  w.Add(0x0142, TParams().U16(5).U16(0).Bytes(dib.Header).Bytes(dib.Bits));
  w.Add(meta::SelectObject, TParams().U16(0));
  w.Add(meta::CreatePenIndirect, TParams().U16(5).I16(0).I16(0).U32(0));
  w.Add(meta::SelectObject, TParams().U16(1));
  w.Add(meta::Rectangle, TParams().I16(20).I16(20).I16(10).I16(10));
  TShot bmp = Play(w.Bytes());
  EXPECT_EQ(bmp.GetPixel(10, 10), clRed32);
  EXPECT_EQ(bmp.GetPixel(11, 10), clBlue32);
  // Columns alternate red and blue from x 10, so (12, 15), an even column, is red.
  EXPECT_EQ(bmp.GetPixel(12, 15), clRed32);
  // The odd columns, half of the 10 by 10 box, are blue.
  EXPECT_EQ(InkOfColour(bmp, clBlue32).Pixels, 50);
}

TEST(MetafilePlayer, TextStaysUprightWhenTheMappingTurnsYUp) {
  InstallTextLayer();
  REQUIRE_FACE("DejaVu Sans");
  for (bool yUp : {false, true}) {
    SCOPED_TRACE(yUp ? "low metric" : "text mode");
    TEmfBuilder b;
    if (yUp)
      b.Add(emr::SetMapMode, U32(2)); // a pixel per unit, y up
    TParams font;
    font.U32(1).I32(-40).I32(0).I32(0).I32(0).I32(400).U8(0).U8(0).U8(0).U8(0).U32(0);
    std::u16string face = u"DejaVu Sans";
    face.resize(32, u'\0');
    font.Utf16(face);
    b.Add(emr::ExtCreateFontIndirectW, font);
    b.Add(emr::SelectObject, U32(1));
    b.Add(emr::SetBkMode, U32(1));
    TParams t;
    t.RectL(0, 0, 0, 0).U32(1).F32(1).F32(1);
    // In the y-up case the reference y is -20, and the flip maps it to row 20, the same row as +20
    // in text mode.
    t.I32(30).I32(yUp ? -20 : 20).U32(1).U32(TEmfBuilder::Offset(68)).U32(0);
    t.RectL(0, 0, 0, 0).U32(0).Utf16(u"T");
    b.Add(emr::ExtTextOutW, t);
    TShot bmp = Play(b.Bytes());
    const TInk ink = InkOf(bmp);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.Top, 20); // below the reference: the cell hangs from it
    // The cell of a 40-unit font fits within 48 rows below the reference.
    EXPECT_LE(ink.Bottom, 20 + 48);
    // Counts the inked pixels of one row.
    auto rowInk = [&](int32_t y) {
      int n = 0;
      for (int32_t x = 0; x < 100; ++x)
        n += bmp.GetPixel(x, y) != Paper;
      return n;
    };
    // The bar of the T is at its top.
    EXPECT_GT(rowInk(ink.Top + 1), 3 * rowInk(ink.Bottom - 2));
  }
}

} // namespace
