#pragma once

#include "designer/panels/TfrBase.h"

// The panel of any shape: position, size, rotation and opacity.
class TfrShape : public TfrBase {
public:
  TfrShape();
  std::string ClassName() const override { return "TfrShape"; }

protected:
  std::string SingularTitle() const override { return "Standard shape"; }
  std::string PluralTitle() const override { return "Standard shapes (%d items)"; }
  // "Preserve aspect ratio", which several panels carry.
  void AddPreserveAspect();
};

// The limits of what a panel lets a length be typed as, mm.
inline constexpr double PanelMaxLength = 10000;
inline constexpr double PanelMinSize = 0.1;
