/*
 * Holds an inlay's controls and their bindings in two parallel vectors, and maps an effect to the
 * inlay class that shows it. Derived constructors append controls through the Add helpers.
 * SetEffect then loads every control from the effect, and Load may be called again for single
 * controls.
 */
#include "designer/panels/TfrInlay.h"

#include "designer/TFlagHold.h"
#include "designer/panels/TfrBrightContrInlay.h"
#include "designer/panels/TfrFrameInlay.h"
#include "designer/panels/TfrGradientInlay.h"
#include "designer/panels/TfrHslAdjustInlay.h"
#include "designer/panels/TfrMaskInlay.h"
#include "designer/panels/TfrSepiaInlay.h"
#include "designer/panels/TfrShadowInlay.h"
#include "designer/panels/TfrTextureInlay.h"
#include "effects/fsColorEffects.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"
#include "effects/fsTextureEffects.h"
#include "shapes/fsEffectShape.h"

#include <cstdio>
#include <cstring>

// Every inlay starts with the lbEnabled label, so it is always control 0 and derived controls
// follow it.
TfrInlay::TfrInlay() {
  TPanelControl c;
  c.Name = "lbEnabled";
  c.Kind = pkLabel;
  TBinding b;
  b.Load = [](const TfsEffect &e, TPanelControl &c) {
    c.Text = e.Enabled() ? "Enabled" : "Disabled";
  };
  Add(std::move(c), std::move(b));
}

TfrInlay::~TfrInlay() = default;

void TfrInlay::SetEffect(TfsEffect *effect) {
  FEffect = effect;
  // A null effect is stored, but the controls keep the values last loaded.
  if (!FEffect)
    return;
  TFlagHold hold(FUpdating);
  for (size_t i = 0; i < FControls.size(); ++i)
    Load(i, *FEffect, FControls[i]);
}

void TfrInlay::Load(size_t index, const TfsEffect &effect, TPanelControl &control) const {
  // at() throws when the index has no binding.
  const TBinding &b = FBindings.at(index);
  if (b.Load)
    b.Load(effect, control);
  // With no Shows function every control is visible.
  control.Visible = !Shows || Shows(effect, control.Name);
}

TPanelControl &TfrInlay::Add(TPanelControl control, TBinding binding) {
  FControls.push_back(std::move(control));
  FBindings.push_back(std::move(binding));
  return FControls.back();
}

void TfrInlay::AddSource() {
  TPanelControl c;
  c.Name = "cbbSource";
  c.Caption = "Replacement Source:";
  c.Kind = pkChoice;
  TBinding b;
  b.Load = [](const TfsEffect &e, TPanelControl &c) {
    c.Items = e.Owner() ? e.Owner()->SourceChoices(e)
                        : std::vector<std::string>{"Previous effect", "Original shape"};
    // The item index is Source + 2: Source -2 shows "Previous effect", -1 "Original shape", and 0
    // the first effect before this one; a value with no item shows none.
    const int i = e.Source() + 2;
    c.Index = i >= 0 && i < static_cast<int>(c.Items.size()) ? i : -1;
  };
  b.Apply = [](TfsEffect &e, const TPanelInput &in) { e.SetSource(in.Index - 2); };
  // The base setter files the old source.
  b.Records = true;
  Add(std::move(c), std::move(b));
}


namespace {

struct TInlayKind {
  std::function<bool(const TfsEffect *)> Fits;
  std::string ClassName;
  std::function<std::unique_ptr<TfrInlay>()> Create;
};

template <class E, class I> TInlayKind Kind(const char *inlayClass) {
  return {[](const TfsEffect *e) { return dynamic_cast<const E *>(e) != nullptr; }, inlayClass,
          [] { return std::make_unique<I>(); }};
}

// The first kind that fits wins, so each effect class must come before any class it derives from;
// TfsEffect is last and fits every effect.
const std::vector<TInlayKind> &Kinds() {
  static const std::vector<TInlayKind> kinds = {
      Kind<TfsBrightContrEffect, TfrBrightContrInlay>("TfrBrightContrInlay"),
      Kind<TfsHSLAdjustEffect, TfrHslAdjustInlay>("TfrHslAdjustInlay"),
      Kind<TfsSepiaEffect, TfrSepiaInlay>("TfrSepiaInlay"),
      Kind<TfsShadowEffect, TfrShadowInlay>("TfrShadowInlay"),
      Kind<TfsFrameEffect, TfrFrameInlay>("TfrFrameInlay"),
      Kind<TfsGradientEffect, TfrGradientInlay>("TfrGradientInlay"),
      Kind<TfsTextureEffect, TfrTextureInlay>("TfrTextureInlay"),
      Kind<TfsMaskEffect, TfrMaskInlay>("TfrMaskInlay"),
      Kind<TfsEffect, TfrInlay>("TfrInlay"),
  };
  return kinds;
}

const TInlayKind &KindOf(const TfsEffect &effect) {
  for (const TInlayKind &k : Kinds())
    if (k.Fits(&effect))
      return k;
  // Falls back to the last kind, the base inlay.
  return Kinds().back();
}

} // namespace

// The effect panel compares this with the shown inlay's ClassName to decide whether to keep it, so
// each name must match its inlay's ClassName.
std::string InlayClass(const TfsEffect &effect) {
  return KindOf(effect).ClassName;
}

std::unique_ptr<TfrInlay> CreateInlay(const TfsEffect &effect) {
  return KindOf(effect).Create();
}
