#pragma once

#include "base/fsGeometry.h"
#include "engine/fsPrinting.h"

#include <string>
#include <vector>

class TfsPage;

// How a printer's sheet is corrected: moved by OffsetX, OffsetY mm (right
// and down) and scaled by ScaleX, ScaleY per cent about the paper's top-left
// corner. Kept per printer in the options store.
struct TPrinterCalibration {
  double OffsetX = 0, OffsetY = 0;
  double ScaleX = 100, ScaleY = 100;

  static constexpr double MaxOffset = 30;
  static constexpr double MinScale = 80, MaxScale = 120;

  bool IsIdentity() const { return OffsetX == 0 && OffsetY == 0 && ScaleX == 100 && ScaleY == 100; }
  bool operator==(const TPrinterCalibration &) const = default;
  // The values brought into their ranges (a non-number becomes the
  // identity's).
  TPrinterCalibration Clamped() const;
  TfsCalibration Engine() const;
  // "dx dy sx sy" with '.' decimals, and back; a malformed text gives the
  // identity.
  std::string ToText() const;
  static TPrinterCalibration FromText(const std::string &text);
};

// The correction that undoes what a printer did to an uncorrected
// calibration sheet: the crosses at nominal1 and nominal2 (mm from the
// paper's top-left corner) were measured at measured1 and measured2.
// Raises when the crosses share a row or a column, or the result is out of
// range.
TPrinterCalibration CalibrationFromMeasurements(const TFloatPoint &nominal1,
                                                const TFloatPoint &measured1,
                                                const TFloatPoint &nominal2,
                                                const TFloatPoint &measured2);

// The crosses of the calibration sheet of that paper, mm: near the
// top-left and bottom-right corners (the two the dialog asks about), then
// the other two corners and the middle, each on whole millimetres.
std::vector<TFloatPoint> CalibrationCrosses(float paperWidth, float paperHeight);

// Fills the page (emptied first, sized to the paper) with the calibration
// sheet: rulers along the top and left edges with a tick every millimetre
// and a number every ten, and the crosses labelled with their position.
void BuildCalibrationSheet(TfsPage &page, float paperWidth, float paperHeight);
