#pragma once

#include "designer/DesignerWindow.h"
#include "designer/panels/TfrEffectBase.h"
#include "designer/panels/TfrInlay.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TfsEffectShape;

// The "Effect" page of a shape with an effect chain: the effects
// installed on the focused shape (a check mark each: enabled), the effect
// classes that can be added, adding, removing and moving effects, and the
// inlay with the picked effect's settings. Every change is one undo step;
// a slider drag too.
class TfrEffect : public TfrEffectBase {
public:
  TfrEffect();
  ~TfrEffect() override;
  std::string ClassName() const override { return "TfrEffect"; }

  void Update() override;
  void ItemChosen(const std::string &name, int index) override;
  void ItemChecked(const std::string &name, int index, bool checked) override;
  void ButtonClicked(const std::string &name) override;

  // The focused shape when it has an effect chain.
  TfsEffectShape *EffectShape() const { return FShape; }
  // The picked installed effect, -1 for none.
  int SelectedEffect() const { return FSelected; }
  TfrInlay *Inlay() const { return FInlay.get(); }
  // The class names behind the items of the available list.
  const std::vector<std::string> &AvailableClasses() const { return FAvailable; }

  // Shows a message to the user ("Select an effect in available list first").
  std::function<void(const std::string &Text)> OnShowMessage;
  // The platform's open dialog, for the texture's picture.
  std::function<std::optional<std::string>(const TFileDialogSpec &Spec)> OnOpenFileDialog;

protected:
  std::string SingularTitle() const override { return "Effects"; }
  std::string PluralTitle() const override { return "Effects (focused only)"; }

private:
  // The inlay for the picked effect: kept while its class fits, its
  // controls after the panel's own.
  void ShowInlay();
  void ApplyToEffect(size_t inlayIndex, const TPanelInput &input);
  // Moves the picked effect by one place (up: -1), as an undoable removal
  // and insertion.
  void MoveEffect(int by);
  // The controls shown again after a change of the panel's own.
  void Reload() { SetDocument(Document()); }

  TfsEffectShape *FShape = nullptr;
  int FSelected = -1;
  std::unique_ptr<TfrInlay> FInlay;
  size_t FOwnControls = 0;
  std::vector<std::string> FAvailable;
};
