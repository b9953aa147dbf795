#pragma once

#include "designer/panels/TfrInlay.h"

// The frame's line and its fill.
class TfrFrameInlay : public TfrInlay {
public:
  TfrFrameInlay();
  std::string ClassName() const override { return "TfrFrameInlay"; }
  std::string Title() const override { return "Frame"; }
};
