#pragma once

#include "designer/panels/TfrInlay.h"

#include <string>
#include <vector>

class TfsMask;

// The masks of a mask effect: the list with a check mark per mask
// (enabled), adding a mask of a kind (a feather, or an oval, rounded
// rectangle or star outline), removing one, and the picked mask's
// operation, inversion, feather and, for outlines, place in the box.
class TfrMaskInlay : public TfrInlay {
public:
  TfrMaskInlay();
  std::string ClassName() const override { return "TfrMaskInlay"; }
  std::string Title() const override { return "Masks"; }

  // The kinds offered by "Add mask", in list order.
  static const std::vector<std::string> &MaskKindNames();
  // A new mask of that kind (index into MaskKindNames).
  static std::unique_ptr<TfsMask> CreateMaskOfKind(int kind);
  // The kind's name of a mask ("Feather", "Oval", ...); its class name for
  // others.
  static std::string MaskKindName(const TfsMask &mask);

  int SelectedMask() const { return FSelectedMask; }
  int NewMaskKind() const { return FNewKind; }

private:
  int FSelectedMask = -1;
  int FNewKind = 0;
};
