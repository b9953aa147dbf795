/*
 * Adds the Mirrored and Flipped checks that every shape's effect page starts with; derived panels
 * append theirs after.
 */
#include "designer/panels/TfrEffectBase.h"

#include "engine/fsShape.h"

TfrEffectBase::TfrEffectBase() {
  AddCheck<TfsShape>(
      "chbMirrored", "Mirrored", [](const TfsShape &s) { return s.Mirrored(); },
      [](TfsShape &s, bool v) { s.SetMirrored(v); });
  AddCheck<TfsShape>(
      "chbFlipped", "Flipped", [](const TfsShape &s) { return s.Flipped(); },
      [](TfsShape &s, bool v) { s.SetFlipped(v); });
}
