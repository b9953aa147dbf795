/*
 * Makes a printer calibration sheet and turns measurements from it into a per-printer correction.
 * BuildCalibrationSheet fills a page with millimetre rulers and with crosses placed by
 * CalibrationCrosses. The user prints the sheet and measures two crosses, and
 * CalibrationFromMeasurements solves offset and scale for each axis from those two points.
 * TPrinterCalibration keeps the values within range through Clamped, stores them as text with
 * ToText and FromText, and hands them to the engine through Engine. Engine gives scales as
 * fractions, where the stored scales are per cent.
 */
#include "designer/PrintCalibration.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "engine/fsPage.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

constexpr TColor Black = 0x000000;
// Lines of the sheet, mm.
constexpr float LineWidth = 0.2f;

// A filled black rectangle with no outline; every ruler tick and every cross arm is one of these.
void AddBar(TfsPage &page, float left, float top, float width, float height) {
  auto bar = std::make_unique<TfsRectangleShape>();
  bar->SetUseOutline(false);
  bar->SetUseFill(true);
  bar->SetFillColor(Black);
  bar->SetBounds(left, top, width, height);
  page.AddShape(std::move(bar));
}

// Each char is widened to one UTF-16 unit, which keeps the ASCII texts used on this sheet intact.
// The label is 7 points, unwrapped and 3.5 mm high.
void AddLabel(TfsPage &page, float left, float top, float width, const std::string &text) {
  auto label = std::make_unique<TfsMemoShape>();
  label->SetFontHeightPoints(7);
  label->SetFontColor(Black);
  label->SetWordWrap(false);
  label->SetText(std::u16string(text.begin(), text.end()));
  label->SetBounds(left, top, width, 3.5f);
  page.AddShape(std::move(label));
}

// %g gives the shortest form, so 30 prints as "30" and 12.5 as "12.5", with no trailing zeros.
std::string Mm(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

} // namespace

// A finite value is clamped into its range, for example OffsetX 45 becomes 30 and ScaleY 70
// becomes 80. A NaN or infinite value falls back to the identity, 0 for an offset and 100 for a
// scale.
TPrinterCalibration TPrinterCalibration::Clamped() const {
  auto clamp = [](double v, double lo, double hi, double fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
  };
  return {clamp(OffsetX, -MaxOffset, MaxOffset, 0), clamp(OffsetY, -MaxOffset, MaxOffset, 0),
          clamp(ScaleX, MinScale, MaxScale, 100), clamp(ScaleY, MinScale, MaxScale, 100)};
}

// Clamps first, so the engine never gets an out-of-range value, and turns per cent into a factor,
// for example 102.5 becomes 1.025.
TfsCalibration TPrinterCalibration::Engine() const {
  const TPrinterCalibration c = Clamped();
  return {float(c.OffsetX), float(c.OffsetY), float(c.ScaleX / 100), float(c.ScaleY / 100)};
}

// Three decimals are kept, so a round trip through FromText restores each value to within 0.0005.
std::string TPrinterCalibration::ToText() const {
  char text[128];
  std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", OffsetX, OffsetY, ScaleX, ScaleY);
  return text;
}

// The classic locale makes '.' the decimal point whatever the global locale is. If any of the four
// numbers is missing or unreadable, the result is the identity; text after the fourth number is
// ignored, and the values read are clamped.
TPrinterCalibration TPrinterCalibration::FromText(const std::string &text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  TPrinterCalibration c;
  if (!(in >> c.OffsetX >> c.OffsetY >> c.ScaleX >> c.ScaleY))
    return {};
  return c.Clamped();
}

TPrinterCalibration CalibrationFromMeasurements(const TFloatPoint &nominal1,
                                                const TFloatPoint &measured1,
                                                const TFloatPoint &nominal2,
                                                const TFloatPoint &measured2) {
  // The printer put q at q * s + o; the correction draws p at (p - o) / s.
  auto axis = [](double n1, double m1, double n2, double m2, double &offset, double &scale) {
    // Written negated so that NaN inputs also fail. The two points must be at least 1 mm apart on
    // this axis both as drawn and as measured, otherwise the slope below would be undefined or
    // wild.
    if (!(std::abs(n2 - n1) >= 1) || !(std::abs(m2 - m1) >= 1))
      throw EfsError("The two crosses must be at least 1 mm apart in each direction");
    // A worked X axis: crosses drawn at 30 and 180, measured at 31 and 182. Then s = 151/150 ≈
    // 1.00667 and o = 31 - 30.2 = 0.8, giving scale ≈ 99.34 per cent and offset ≈ -0.795 mm. A
    // point p is then drawn at (p - o) / s, which the printer puts back at p.
    const double s = (m2 - m1) / (n2 - n1);
    const double o = m1 - n1 * s;
    scale = 100 / s;
    offset = -o / s;
  };
  TPrinterCalibration c;
  axis(nominal1.X, measured1.X, nominal2.X, measured2.X, c.OffsetX, c.ScaleX);
  axis(nominal1.Y, measured1.Y, nominal2.Y, measured2.Y, c.OffsetY, c.ScaleY);
  // A value out of range, or a NaN (which never compares equal), makes the clamped copy differ, so
  // the measurements are rejected instead of quietly clamped.
  if (!(c.Clamped() == c))
    throw EfsError("The measurements give a correction of more than " +
                   Mm(TPrinterCalibration::MaxOffset) + " mm or " +
                   Mm(100 - TPrinterCalibration::MinScale) + " per cent: please measure again");
  return c;
}

// Paper sizes are floored so that every cross sits on a whole millimetre, 30 mm in from the edges.
// For A4 (210x297) the crosses are (30,30), (180,267), (180,30), (30,267) and (105,148).
std::vector<TFloatPoint> CalibrationCrosses(float paperWidth, float paperHeight) {
  const float w = std::floor(paperWidth), h = std::floor(paperHeight);
  const float m = 30;
  return {FloatPoint(m, m), FloatPoint(w - m, h - m), FloatPoint(w - m, m), FloatPoint(m, h - m),
          FloatPoint(std::floor(w / 2), std::floor(h / 2))};
}

// The margins are zeroed so that shape coordinates are millimetres from the paper's own edges,
// which is where the user measures from.
void BuildCalibrationSheet(TfsPage &page, float paperWidth, float paperHeight) {
  page.ClearShapes();
  page.SetDocWidth(paperWidth);
  page.SetDocHeight(paperHeight);
  page.SetMarginLeft(0);
  page.SetMarginTop(0);
  page.SetMarginRight(0);
  page.SetMarginBottom(0);
  // Each bar is centred on its millimetre line; for example, the 10 mm tick spans 9.9 to 10.1 mm.
  const float half = LineWidth / 2;
  // Rulers hanging from the top edge and standing out from the left one,
  // from 0 so a ruler laid against the paper reads the same numbers.
  for (int mm = 1; float(mm) < paperWidth; ++mm) {
    // Ticks are 8 mm at multiples of 10, 6 mm at other multiples of 5 and 4 mm elsewhere. The loop
    // starts at 1 and stops before the paper edge, so no tick is drawn at 0 or on the far edge.
    const float len = mm % 10 == 0 ? 8.f : mm % 5 == 0 ? 6.f : 4.f;
    AddBar(page, float(mm) - half, 0, LineWidth, len);
    // A number is drawn only where at least 5 mm of paper remains beyond the tick, so that it is
    // not cut off at the edge.
    if (mm % 10 == 0 && float(mm) + 5 < paperWidth)
      AddLabel(page, float(mm) + 0.6f, 5, 9, Mm(mm));
  }
  for (int mm = 1; float(mm) < paperHeight; ++mm) {
    const float len = mm % 10 == 0 ? 8.f : mm % 5 == 0 ? 6.f : 4.f;
    AddBar(page, 0, float(mm) - half, len, LineWidth);
    if (mm % 10 == 0 && float(mm) + 5 < paperHeight)
      AddLabel(page, 5, float(mm) + 0.4f, 9, Mm(mm));
  }
  // Each cross is two 10 mm bars meeting at the point, with its position label 1 mm right of and 1
  // mm below the centre.
  for (const TFloatPoint &p : CalibrationCrosses(paperWidth, paperHeight)) {
    AddBar(page, p.X - 5, p.Y - half, 10, LineWidth);
    AddBar(page, p.X - half, p.Y - 5, LineWidth, 10);
    AddLabel(page, p.X + 1, p.Y + 1, 24, "x " + Mm(p.X) + " y " + Mm(p.Y) + " mm");
  }
  // The instruction sits 12 mm below the middle of the page, below the arms of the middle cross,
  // which end 5 mm below its centre.
  AddLabel(page, 30, paperHeight / 2 + 12, 150,
           "Calibration sheet: measure each cross from the paper's left and top edges");
}
