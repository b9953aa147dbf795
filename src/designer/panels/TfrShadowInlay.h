#pragma once

#include "designer/panels/TfrInlay.h"

// Offset, blur, intensity and colour of a drop shadow.
class TfrShadowInlay : public TfrInlay {
public:
  TfrShadowInlay();
  std::string ClassName() const override { return "TfrShadowInlay"; }
  std::string Title() const override { return "Shadow"; }
};
