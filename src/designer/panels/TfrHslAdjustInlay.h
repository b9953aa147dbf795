#pragma once

#include "designer/panels/TfrInlay.h"

// Hue, saturation and lightness offsets, each on a slider.
class TfrHslAdjustInlay : public TfrInlay {
public:
  TfrHslAdjustInlay();
  std::string ClassName() const override { return "TfrHslAdjustInlay"; }
  std::string Title() const override { return "HSL Adjustment"; }
};
