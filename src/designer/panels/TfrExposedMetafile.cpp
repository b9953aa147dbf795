/*
 * Adds the metafile's override controls: a check, colour and width for the pen, and a check,
 * colour and style for the brush, plus the aspect option.
 */
#include "designer/panels/TfrExposedMetafile.h"

#include "shapes/fsExposedMetafile.h"

TfrExposedMetafile::TfrExposedMetafile() {
  using M = TfsExposedMetafile;
  AddCheck<M>(
      "chbOverridePen", "Override Pen", [](const M &s) { return s.OverridePen(); },
      [](M &s, bool v) { s.SetOverridePen(v); });
  AddColour<M>(
      "cpbPenColor", "Color", "Custom", [](const M &s) { return s.Pen().Color; },
      [](M &s, TColor v) {
        // The pen is copied, one field changed and set back whole, so its other fields keep their
        // values.
        TfsPen pen = s.Pen();
        pen.Color = v;
        s.SetPen(pen);
      });
  AddNumber<M>(
      "edPenWidth", "Width", pkInteger, "%.0f", 0, 100, [](const M &s) { return s.Pen().Width; },
      [](M &s, double v) {
        TfsPen pen = s.Pen();
        // The width is truncated to an integer, e.g. 2.9 becomes 2.
        pen.Width = static_cast<int32_t>(v);
        s.SetPen(pen);
      },
      false);
  AddCheck<M>(
      "chbOverrideBrush", "Override Brush", [](const M &s) { return s.OverrideBrush(); },
      [](M &s, bool v) { s.SetOverrideBrush(v); });
  AddColour<M>(
      "cpbBrushColor", "Color", "Custom", [](const M &s) { return s.Brush().Color; },
      [](M &s, TColor v) {
        TfsBrush brush = s.Brush();
        brush.Color = v;
        s.SetBrush(brush);
      });
  // The item index is stored as the brush style, so the items must stay in the style values'
  // order.
  AddChoice<M>(
      "cbbBrushStyle", "Style",
      {"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal", "Cross", "DiagCross"},
      [](const M &s) { return s.Brush().Style; },
      [](M &s, int v) {
        TfsBrush brush = s.Brush();
        brush.Style = v;
        s.SetBrush(brush);
      },
      false);
  AddPreserveAspect();
}
