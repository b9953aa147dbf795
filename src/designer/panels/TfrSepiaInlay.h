#pragma once

#include "designer/panels/TfrInlay.h"

// The depth of the sepia toning.
class TfrSepiaInlay : public TfrInlay {
public:
  TfrSepiaInlay();
  std::string ClassName() const override { return "TfrSepiaInlay"; }
  std::string Title() const override { return "Sepia"; }
};
