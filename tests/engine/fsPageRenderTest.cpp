#include "engine/fsPageRender.h"

#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "raster/fsGR32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr TColor32 Red32 = 0xFFFF0000;
constexpr TColor32 White32 = 0xFFFFFFFF;

// A shape that fills its box red.
class TRedSquare : public TfsShape {
public:
  void Paint(TBitmap32 &bitmap, const TDeviceContext &) override {
    const TFloatPoint a = LocalToDevice({0, 0}), b = LocalToDevice({DocWidth(), DocHeight()});
    bitmap.FillRect(Rect(int32_t(std::lrint(a.X)), int32_t(std::lrint(a.Y)),
                         int32_t(std::lrint(b.X)), int32_t(std::lrint(b.Y))),
                    Red32);
  }
};

// A white 20 x 10 mm page, one pixel a millimetre, with a red 5 x 5 mm
// square in its top-left corner, rendered whole for print: the turns and
// mirrorings lay the drawn page as asked, so the square lands in the
// corner worked out by hand.
TEST(PageRender, TurnsAndMirrorsLayTheDrawnPageAsAsked) {
  TfsDocument doc;
  doc.CurrentPage()->SetBounds(0, 0, 20, 10);
  auto square = std::make_unique<TRedSquare>();
  square->SetBounds(0, 0, 5, 5);
  doc.AddShape(std::move(square));
  const struct {
    const char *What;
    int Rotation;
    bool MirrorX, MirrorY;
    int32_t Width, Height;
    TPoint Red, White;
  } cases[] = {
      {"as it is", 0, false, false, 20, 10, {1, 1}, {18, 8}},
      {"a quarter turn left", 1, false, false, 10, 20, {1, 18}, {8, 1}},
      {"a half turn", 2, false, false, 20, 10, {18, 8}, {1, 1}},
      {"a quarter turn right", 3, false, false, 10, 20, {8, 1}, {1, 18}},
      {"mirrored left to right", 0, true, false, 20, 10, {18, 1}, {1, 1}},
      {"mirrored top to bottom", 0, false, true, 20, 10, {1, 8}, {1, 1}},
      {"turned right, then mirrored left to right", 3, true, false, 10, 20, {1, 1}, {8, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TPageRender render;
    render.Device.DeviceType = dtPrinter;
    render.Device.DestDpm = render.Device.CacheDpm = 1;
    render.Area = FloatRect(0, 0, 20, 10);
    render.Rotation = c.Rotation;
    render.MirrorX = c.MirrorX;
    render.MirrorY = c.MirrorY;
    TBitmap32 target;
    target.SetSize(20, 10);
    RenderPage(*doc.CurrentPage(), target, render);
    ASSERT_EQ(target.Width(), c.Width);
    ASSERT_EQ(target.Height(), c.Height);
    EXPECT_EQ(target.GetPixel(c.Red.X, c.Red.Y), Red32);
    EXPECT_EQ(target.GetPixel(c.White.X, c.White.Y), White32);
  }
}

} // namespace
