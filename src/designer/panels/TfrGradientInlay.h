#pragma once

#include "designer/panels/TfrInlay.h"

// What a gradient replaces, its colours or preset, direction and input.
class TfrGradientInlay : public TfrInlay {
public:
  TfrGradientInlay();
  std::string ClassName() const override { return "TfrGradientInlay"; }
  std::string Title() const override { return "Gradient"; }
};
