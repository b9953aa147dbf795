/*
 * Adds the curved-text settings to the polygon-text panel: a curve angle from 0 to 360 and a
 * Perspective check that stands for transform method 0 when set and 1 when clear.
 */
#include "designer/panels/TfrCurvedText.h"

#include "shapes/fsPolygonText.h"

TfrCurvedText::TfrCurvedText() {
  using C = TfsCurvedText;
  TPanelControl &angle = AddNumber<C>(
      "edCurveAngle", "Curve Angle", pkDecimal, "%3.1f", 0, 360,
      [](const C &s) { return s.CurveAngle(); },
      [](C &s, double v) { s.SetCurveAngle(static_cast<float>(v)); }, false);
  // Each nudge of the angle moves it by 5.
  angle.Step = 5;
  angle.RoundedSteps = true;
  // Method 0 bends every point of the outline; 1 turns each glyph whole.
  AddCheck<C>(
      "chbPerspective", "Perspective", [](const C &s) { return s.TransformMethod() == 0; },
      [](C &s, bool v) { s.SetTransformMethod(v ? 0 : 1); });
}
