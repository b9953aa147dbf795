#pragma once

#include "designer/panels/TfrShape.h"

// The font controls every text panel has.
class TfrTextBaseShape : public TfrShape {
public:
  TfrTextBaseShape();

protected:
  // "Alignment:" and "AutoSize" of the single-line and memo panels.
  void AddAlignmentAndAutoSize();
  // A name as the user sees it, and the installed family drawn in its
  // place when there is no such font; empty when it is installed.
  static std::string SubstituteOf(const std::string &fontName,
                                  const std::vector<std::string> &families);
};
