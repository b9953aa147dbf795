/*
 * Fill and outline controls for polygon-based shapes, plus the preserve-aspect check. Each Apply
 * first sets the value on the shape and then copies the same value into the shared
 * PolygonDefaults() record. SingularTitle names the panel after the class of the first shape.
 */
#include "designer/panels/TfrPolygonShape.h"

#include "designer/TPolygonDefaults.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>

TfrPolygonShape::TfrPolygonShape() {
  using P = TfsPolygonShape;
  AddCheck<P>(
      "chbUseFill", "Polygon Fill", [](const P &s) { return s.UseFill(); },
      [](P &s, bool v) {
        s.SetUseFill(v);
        PolygonDefaults().UseFill = v;
      });
  AddColour<P>(
      "cpbFillColor", "Color:", "Custom", [](const P &s) { return s.FillColor(); },
      [](P &s, TColor v) {
        s.SetFillColor(v);
        PolygonDefaults().FillColor = v;
      });

  TPanelControl alpha;
  alpha.Name = "trbFillAlpha";
  alpha.Caption = "Fill Alpha";
  alpha.Kind = pkSlider;
  alpha.Min = 0;
  alpha.Max = 255;
  TBinding b;
  b.Concerns = IsA<P>();
  b.Load = [](const TfsShape &s, TPanelControl &c) {
    // The clamp keeps the slider inside 0..255 even if the stored alpha lies outside that range,
    // and the label shows the clamped number.
    c.Position = std::clamp(static_cast<const P &>(s).FillAlpha(), 0, 255);
    c.Label = std::to_string(c.Position);
  };
  b.Apply = [](TfsShape &s, const TInput &in) {
    // The cast drops any fraction, and the same whole number goes to both the shape and the
    // defaults.
    const auto v = static_cast<int32_t>(in.Number);
    static_cast<P &>(s).SetFillAlpha(v);
    PolygonDefaults().FillAlpha = v;
  };
  AddControl(std::move(alpha), std::move(b));

  AddCheck<P>(
      "chbUseOutline", "Polygon Outline", [](const P &s) { return s.UseOutline(); },
      [](P &s, bool v) {
        s.SetUseOutline(v);
        PolygonDefaults().UseOutline = v;
      });
  AddColour<P>(
      "cpbOutlineColor", "Color:", "Custom", [](const P &s) { return s.OutlineColor(); },
      [](P &s, TColor v) {
        s.SetOutlineColor(v);
        PolygonDefaults().OutlineColor = v;
      });
  AddNumber<P>(
      "edOutlineWidth", "Width:", pkLength, "%3.1f", 0, 100,
      [](const P &s) { return s.OutlineWidth(); },
      [](P &s, double v) {
        s.SetOutlineWidth(static_cast<float>(v));
        // The width goes to the shape and the defaults as the same float.
        PolygonDefaults().OutlineWidth = static_cast<float>(v);
      },
      false);
  AddPreserveAspect();
}

std::string TfrPolygonShape::SingularTitle() const {
  // With no first shape the class name is empty, which falls through to "Polygon Shape". The names
  // are compared exactly.
  const std::string cls = First() ? First()->ClassName() : "";
  if (cls == "TfsEllipseShape")
    return "Ellipse";
  if (cls == "TfsRectangleShape")
    return "Rectangle";
  if (cls == "TfsRoundRectShape")
    return "Rounded Rectangle";
  return "Polygon Shape";
}
