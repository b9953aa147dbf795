#pragma once

#include "designer/panels/TfrInlay.h"

// Brightness and contrast, each on a slider.
class TfrBrightContrInlay : public TfrInlay {
public:
  TfrBrightContrInlay();
  std::string ClassName() const override { return "TfrBrightContrInlay"; }
  std::string Title() const override { return "Brightness / Contrast"; }
};
