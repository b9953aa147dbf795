/*
 * Base panel for every shape: left, top, width, height, rotation and opacity, plus
 * AddPreserveAspect for subclasses to call. A typed move or rotation is dropped when the shape
 * forbids it. Width and height both go through SetSize, which applies the locked aspect and the
 * shape's own size limits.
 */
#include "designer/panels/TfrShape.h"

#include "designer/TFlagHold.h"
#include "engine/fsShape.h"

namespace {

// A typed width or height: the other side follows a locked aspect, and the
// shape's own limits apply.
void SetSize(TfsShape &s, float width, float height, bool widthTyped) {
  // The ratio is width over height: typing a width of 40 with a ratio of 2 gives a height of 20.
  // The > 0 test keeps a zero ratio out of the division.
  if (s.PreserveAspect() && s.AspectRatio() > 0) {
    if (widthTyped)
      height = width / s.AspectRatio();
    else
      width = height * s.AspectRatio();
  }
  // When ConstrainSize returns false the bounds are left as they were.
  if (!s.ConstrainSize(width, height))
    return;
  // Left and top are kept, so a resize holds the top-left corner in place.
  s.SetBounds(s.DocLeft(), s.DocTop(), width, height);
}

} // namespace

TfrShape::TfrShape() {
  const char *f = "%3.1f";
  AddNumber<TfsShape>(
      "edLeft", "Left", pkLength, f, -PanelMaxLength, PanelMaxLength,
      [](const TfsShape &s) { return s.DocLeft(); },
      [](TfsShape &s, double v) {
        // When moving is not allowed the typed value is ignored, and the next Load shows the
        // unchanged position again.
        if (s.AllowMove())
          s.SetDocLeft(static_cast<float>(v));
      },
      true);
  AddNumber<TfsShape>(
      "edTop", "Top", pkLength, f, -PanelMaxLength, PanelMaxLength,
      [](const TfsShape &s) { return s.DocTop(); },
      [](TfsShape &s, double v) {
        if (s.AllowMove())
          s.SetDocTop(static_cast<float>(v));
      },
      true);
  AddNumber<TfsShape>(
      "edWidth", "Width", pkLength, f, PanelMinSize, PanelMaxLength,
      [](const TfsShape &s) { return s.DocWidth(); },
      [](TfsShape &s, double v) { SetSize(s, static_cast<float>(v), s.DocHeight(), true); }, true);
  AddNumber<TfsShape>(
      "edHeight", "Height", pkLength, f, PanelMinSize, PanelMaxLength,
      [](const TfsShape &s) { return s.DocHeight(); },
      [](TfsShape &s, double v) { SetSize(s, s.DocWidth(), static_cast<float>(v), false); }, true);
  TPanelControl &angle = AddNumber<TfsShape>(
      "edAngle", "Rotation Angle", pkDecimal, f, -360, 360,
      [](const TfsShape &s) { return s.DocAngle(); },
      [](TfsShape &s, double v) {
        // The rotation turns about the centre, so the centre stays where it is.
        if (s.AllowRotate())
          s.RotateAboutCentre(static_cast<float>(v));
      },
      true);
  angle.RoundedSteps = true;

  TPanelControl alpha;
  alpha.Name = "trbAlpha";
  alpha.Caption = "Opacity";
  alpha.Kind = pkSlider;
  alpha.Min = 0;
  alpha.Max = 100;
  TBinding b;
  b.Concerns = IsA<TfsShape>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    // MasterAlpha runs from 0 to 255 but is shown as a per cent: 102 shows as 40%, and Apply turns
    // 40 back into 40 / 100 * 255 = 102.
    c.Position = RoundInt(s.MasterAlpha() / 255.0 * 100);
    c.Label = std::to_string(c.Position) + "%";
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    s.SetMasterAlpha(RoundInt(in.Number / 100 * 255));
  };
  b.Compared = true;
  AddControl(std::move(alpha), std::move(b));
}

void TfrShape::AddPreserveAspect() {
  AddCheck<TfsShape>(
      "chbPreserveAspect", "Preserve aspect ratio",
      [](const TfsShape &s) { return s.PreserveAspect(); },
      [](TfsShape &s, bool v) { s.SetPreserveAspect(v); });
}
