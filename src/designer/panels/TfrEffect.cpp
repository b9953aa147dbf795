/*
 * Builds and drives the effect page of a shape with an effect chain. The panel's own controls come
 * first: the installed list, the available list and four buttons. The inlay for the picked effect
 * appends its controls after them. Update re-reads the focused shape and the pick, then ShowInlay
 * keeps, swaps or drops the inlay. Every document change runs inside Change and is followed by
 * Reload, so the lists and the inlay load again from the shape. FSelected indexes the shape's
 * effects, and FOwnControls marks where the inlay's controls begin.
 */
#include "designer/panels/TfrEffect.h"

#include "designer/panels/TfrTextureInlay.h"
#include "engine/fsDocument.h"
#include "shapes/fsEffectShape.h"

#include <algorithm>

namespace {

const char *const AddMessage = "Select an effect in available list first";

} // namespace

TfrEffect::TfrEffect() {
  TPanelControl installed;
  installed.Name = "clbInstalled";
  installed.Caption = "Installed Effects:";
  installed.Kind = pkCheckList;
  TBinding ib;
  ib.Concerns = IsA<TfsEffectShape>();
  // Refills names and check marks from the shape on every load, one entry per effect in chain
  // order, then marks the panel's pick (-1 marks none).
  ib.Load = [this](const TfsShape &s, TPanelControl &c) {
    const auto &shape = static_cast<const TfsEffectShape &>(s);
    c.Items.clear();
    c.ItemChecks.clear();
    for (int i = 0; i < shape.EffectCount(); ++i) {
      c.Items.push_back(shape.Effects(i)->DisplayName());
      c.ItemChecks.push_back(shape.Effects(i)->Enabled());
    }
    c.Index = FSelected;
  };
  AddControl(std::move(installed), std::move(ib));

  TPanelControl available;
  available.Name = "lbAvailable";
  available.Caption = "Available Effects:";
  available.Kind = pkList;
  std::vector<TEffectClassItem> classes = ListEffectClasses();
  // std::rotate over [shadow, shadow+1) moves only the Shadow entry to the front and keeps the
  // others in order; e.g. A, B, Shadow, C becomes Shadow, A, B, C.
  const auto shadow = std::find_if(classes.begin(), classes.end(), [](const TEffectClassItem &i) {
    return i.DisplayName == "Shadow";
  });
  if (shadow != classes.end())
    std::rotate(classes.begin(), shadow, shadow + 1);
  for (const TEffectClassItem &i : classes) {
    available.Items.push_back(i.DisplayName);
    // FAvailable runs parallel to the list items, so an item index picks its class name.
    FAvailable.push_back(i.ClassName);
  }
  AddControl(std::move(available), TBinding{});

  for (auto [n, caption] : {std::pair{"btnAddEffect", "<"},
                            {"btnRemoveEffect", ">"},
                            {"btnEffectUp", "Up"},
                            {"btnEffectDn", "Dn"}}) {
    TPanelControl button;
    button.Name = n;
    button.Caption = caption;
    button.Kind = pkButton;
    AddControl(std::move(button), TBinding{});
  }
  // Counts every control added so far, the base page's ones included; TruncateControls cuts back
  // to this count to drop an inlay's controls.
  FOwnControls = FControls.size();
}

TfrEffect::~TfrEffect() = default;

void TfrEffect::Update() {
  FShape = dynamic_cast<TfsEffectShape *>(Shapes(0));
  // A pick past the last effect, left after a removal, falls back to none.
  if (!FShape || FSelected >= FShape->EffectCount())
    FSelected = -1;
  // ShowInlay runs first, so the inlay's controls are already in the list when the base update
  // runs.
  ShowInlay();
  TfrEffectBase::Update();
}

void TfrEffect::ShowInlay() {
  TfsEffect *effect = FShape ? FShape->Effects(FSelected) : nullptr;
  if (!effect) {
    if (FInlay) {
      FInlay.reset();
      TruncateControls(FOwnControls);
    }
    return;
  }
  // The inlay is kept while its class name still matches the effect's; otherwise the old inlay's
  // controls are cut off before the new inlay's are appended.
  if (!FInlay || FInlay->ClassName() != InlayClass(*effect)) {
    TruncateControls(FOwnControls);
    FInlay = CreateInlay(*effect);
    // The texture inlay's file dialog goes to the panel's handler; with no handler set it gets an
    // empty optional.
    if (auto *texture = dynamic_cast<TfrTextureInlay *>(FInlay.get()))
      texture->OnOpenFileDialog = [this](const TFileDialogSpec &spec) {
        return OnOpenFileDialog ? OnOpenFileDialog(spec) : std::nullopt;
      };
    const std::vector<TPanelControl> &controls = FInlay->Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
      TPanelControl c = controls[i];
      // The inlay's title heads its controls (pnlEffectName).
      if (c.Group.empty())
        c.Group = FInlay->Title();
      const TfrInlay::TBinding &ib = FInlay->Binding(i);
      TBinding b;
      // Inlay controls concern the focused shape alone, whatever else is selected.
      b.Concerns = [this](const TfsShape &s) { return &s == FShape; };
      // Load looks up the picked effect when it runs, not when the binding is made, so it follows
      // later swaps of the effect object.
      b.Load = [this, i](const TfsShape &, TPanelControl &c) {
        if (TfsEffect *e = FShape ? FShape->Effects(FSelected) : nullptr)
          FInlay->Load(i, *e, c);
      };
      // Only inlay controls that can write get an Apply, and it goes through ApplyToEffect for
      // undo handling.
      if (ib.Apply)
        b.Apply = [this, i](TfsShape &, const TInput &in) { ApplyToEffect(i, in); };
      b.Merged = ib.Merged;
      AddControl(std::move(c), std::move(b));
    }
  }
  FInlay->SetEffect(effect);
}

void TfrEffect::ApplyToEffect(size_t inlayIndex, const TPanelInput &input) {
  TfsEffect *effect = FShape ? FShape->Effects(FSelected) : nullptr;
  if (!effect || !FInlay)
    return;
  const TfrInlay::TBinding &b = FInlay->Binding(inlayIndex);
  TfsDocument *document = Document();
  // Applies only when the setter files no record of its own and the document is recording undo;
  // otherwise the write goes straight to the effect.
  if (!b.Records && document && document->IsRecordingUndo()) {
    // Effects whose setters file nothing are replaced by an equal copy
    // first: the removal files their whole former state, so that one undo
    // brings it back.
    const std::string bytes = FShape->SerializeEffect(*effect);
    const std::string className = effect->ClassName();
    FShape->DeleteEffect(FSelected);
    std::unique_ptr<TfsEffect> copy = CreateEffect(className);
    // The old effect object is gone after the delete, so effect and the inlay must point to the
    // copy before the write.
    effect = copy.get();
    FShape->InsertEffect(FSelected, std::move(copy));
    FShape->RestoreEffect(*effect, bytes);
    FInlay->SetEffect(effect);
  }
  b.Apply(*effect, input);
}

void TfrEffect::ItemChosen(const std::string &name, int index) {
  if (Updating())
    return;
  if (name == "clbInstalled") {
    // An index out of range, or no effect shape, leaves no effect picked.
    FSelected = FShape && index >= 0 && index < FShape->EffectCount() ? index : -1;
    Reload();
    return;
  }
  if (name == "lbAvailable") {
    if (TPanelControl *c = FindControl(name))
      c->Index = index >= 0 && index < static_cast<int>(c->Items.size()) ? index : -1;
    return;
  }
  if (FInlay) {
    const auto &controls = FInlay->Controls();
    for (size_t i = 0; i < controls.size(); ++i)
      if (controls[i].Name == name && FInlay->Binding(i).Select) {
        FInlay->Binding(i).Select(index);
        Reload();
        return;
      }
  }
  TfrEffectBase::ItemChosen(name, index);
}

void TfrEffect::ItemChecked(const std::string &name, int index, bool checked) {
  if (Updating() || !FShape)
    return;
  if (name == "clbInstalled") {
    const TPanelControl *c = Control(name);
    if (!c || index < 0 || index >= FShape->EffectCount())
      return;
    // Starts from the shown marks, pads any effect the list lacks with true and sets the toggled
    // one. E.g. marks [true, false] with three effects become [true, false, true]; checking index
    // 1 gives all true. All marks are written in one Change.
    std::vector<bool> checks = c->ItemChecks;
    checks.resize(static_cast<size_t>(FShape->EffectCount()), true);
    checks[static_cast<size_t>(index)] = checked;
    TfsEffectShape *shape = FShape;
    Change([&] {
      for (int i = 0; i < shape->EffectCount(); ++i)
        shape->Effects(i)->SetEnabled(checks[static_cast<size_t>(i)]);
    });
    Reload();
    return;
  }
  if (const TBinding *b = Binding(name); b && b->Apply) {
    TInput in;
    in.Index = index;
    in.Checked = checked;
    ApplyToShapes(*b, in);
    Reload();
  }
}

void TfrEffect::ButtonClicked(const std::string &name) {
  if (Updating())
    return;
  if (name == "btnAddEffect") {
    const TPanelControl *c = Control("lbAvailable");
    // With no valid pick in the available list, the user gets AddMessage and nothing is added.
    if (!c || c->Index < 0 || c->Index >= static_cast<int>(FAvailable.size())) {
      if (OnShowMessage)
        OnShowMessage(AddMessage);
      return;
    }
    if (!FShape)
      return;
    TfsEffectShape *shape = FShape;
    const std::string className = FAvailable[static_cast<size_t>(c->Index)];
    int added = -1;
    Change([&] { added = shape->AddEffectOfClass(className, true); });
    // A negative result from AddEffectOfClass leaves the pick as it was.
    if (added >= 0)
      FSelected = added;
    Reload();
  } else if (name == "btnRemoveEffect") {
    if (!FShape || FSelected < 0)
      return;
    TfsEffectShape *shape = FShape;
    const int index = FSelected;
    // The pick is not moved here; the next Update resets it to none when it now points past the
    // last effect.
    Change([&] { shape->DeleteEffect(index); });
    Reload();
  } else if (name == "btnEffectUp") {
    MoveEffect(-1);
  } else if (name == "btnEffectDn") {
    MoveEffect(1);
  } else if (name == "btnChange" && dynamic_cast<TfrTextureInlay *>(FInlay.get())) {
    const auto file = static_cast<TfrTextureInlay &>(*FInlay).ChooseFile();
    const TBinding *b = Binding(name);
    if (!file || !b)
      return;
    TInput in;
    in.Text = *file;
    ApplyToShapes(*b, in);
    Reload();
  } else if (const TBinding *b = Binding(name); b && b->Apply) {
    ApplyToShapes(*b, TInput{});
    Reload();
  }
}

void TfrEffect::MoveEffect(int by) {
  if (!FShape || FSelected < 0)
    return;
  // E.g. FSelected 2 moved up (by -1) goes to 1; a move past either end does nothing.
  const int from = FSelected, to = FSelected + by;
  if (to < 0 || to >= FShape->EffectCount())
    return;
  TfsEffectShape *shape = FShape;
  // The serialize, delete, create, insert and restore steps all run inside one Change, so the move
  // is one undo step.
  Change([&] {
    const TfsEffect &effect = *shape->Effects(from);
    const std::string bytes = shape->SerializeEffect(effect);
    const std::string className = effect.ClassName();
    shape->DeleteEffect(from);
    std::unique_ptr<TfsEffect> moved = CreateEffect(className);
    // The reference is taken before std::move empties moved, so the restore can reach the inserted
    // effect.
    TfsEffect &m = *moved;
    shape->InsertEffect(to, std::move(moved));
    shape->RestoreEffect(m, bytes);
    shape->EffectChanged();
  });
  FSelected = to;
  Reload();
}
