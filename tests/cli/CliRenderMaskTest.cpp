#include "cli/CliRun.h"
#include "designer/KeyringFile.h"
#include "designer/panels/TfrEffect.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsStandardEffects.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr float Left = 10, Top = 10, Side = 40;

// A 60 mm square page with a blue picture of Side mm at (Left, Top),
// given a feathered oval and a drop shadow through the effect panel as
// the user does, saved as a design.
void WriteDesign(const std::filesystem::path &picture, const std::filesystem::path &file) {
  RegisterStandardShapes();
  RegisterStandardEffects();
  TfsDocument doc;
  doc.CurrentPage()->SetIsDefaultPage(false);
  doc.CurrentPage()->SetBounds(0, 0, 60, 60);
  auto owned = std::make_unique<TfsBitmapShape>();
  owned->Image().LoadFromFile(picture.string());
  owned->SetBounds(Left, Top, Side, Side);
  TfsBitmapShape &shape = *owned;
  doc.AddShape(std::move(owned));
  shape.SetSelected(true);
  doc.SetFocusShape(&shape);

  TfrEffect panel;
  panel.SetDocument(&doc);
  auto pick = [&](const std::string &name) {
    const auto &items = panel.Control("lbAvailable")->Items;
    panel.ItemChosen("lbAvailable",
                     static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin()));
    panel.ButtonClicked("btnAddEffect");
  };
  pick("Mask");
  panel.ItemChosen("cbbMaskKind", 1); // Oval
  panel.ButtonClicked("btnAddMask");
  panel.ItemChosen("cbbMaskKind", 0); // Feather
  panel.ButtonClicked("btnAddMask");
  for (int p = 10; p <= 100; p += 10)
    panel.SliderMoved("trbFeather", p);
  panel.SliderReleased("trbFeather");
  pick("Shadow");
  panel.SetDocument(&doc);
  ASSERT_EQ(shape.EffectCount(), 2);
  ASSERT_EQ(static_cast<TfsMaskEffect *>(shape.Effects(0))->MaskCount(), 2);

  TMemoryStream side;
  doc.SaveToStream(side);
  SaveSidesToFile(file, side.Bytes(), side.Bytes());
}

} // namespace

// The rendered design shows the picture opaque inside the oval, the paper
// outside it, and a soft ramp across the feather rather than a hard edge.
TEST(CliRenderMask, FeatheredOvalShowsASoftEdge) {
  testsupport::TempDir dir;
  testsupport::WriteSolidBmp(dir / "blue.bmp", 80, 80, 0x2080C0);
  WriteDesign(dir / "blue.bmp", dir / "oval.fbd");
  if (HasFailure())
    return;
  const TRun run = Cli({"render", (dir / "oval.fbd").string(), "--side", "A", "--dpi", "300", "-o",
                        (dir / "oval.png").string()});
  ASSERT_EQ(run.Code, 0) << run.Err;
  TBitmap32 png;
  TfsImageFiler reader;
  reader.SetFileName((dir / "oval.png").string());
  reader.MaxWidth = 0;
  reader.MaxHeight = 0;
  reader.LoadBitmap(&png);
  const double px = 300 / 25.4;
  ASSERT_EQ(png.Width(), static_cast<int>(std::nearbyint(60 * px)));
  auto at = [&](double x, double y) {
    return png.GetPixel(static_cast<int32_t>(x * px), static_cast<int32_t>(y * px));
  };
  auto red = [](TColor32 c) { return static_cast<int>((c >> 16) & 0xFF); };
  const double mid = Left + Side / 2;

  EXPECT_EQ(at(mid, mid), 0xFF2080C0u) << "inside: the picture, opaque";
  EXPECT_EQ(at(Left + 1, Top + 1), 0xFFFFFFFFu) << "the box's corner, outside the oval: paper";
  EXPECT_EQ(at(Left + 1, mid - 8), 0xFFFFFFFFu) << "left of the oval, above the shadow: paper";

  // Across the left edge of the oval, along its middle row: from paper to
  // the picture without ever getting lighter, through many shades.
  int shades = 0, last = 255;
  for (int32_t x = static_cast<int32_t>((Left - 1) * px); x < static_cast<int32_t>(mid * px); ++x) {
    const int r = red(png.GetPixel(x, static_cast<int32_t>(mid * px)));
    EXPECT_LE(r, last + 1) << "at x " << x;
    last = r;
    if (r > 0x30 && r < 0xF0)
      ++shades;
  }
  EXPECT_EQ(last, 0x20);
  // 10% of 40 mm blurred and the outer half cut: a ramp of about 2 mm, some
  // 24 pixels at 300 dpi; a hard edge has one or two.
  EXPECT_GE(shades, 12);
}
