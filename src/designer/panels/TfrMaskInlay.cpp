/*
 * Builds the masks panel of a mask effect as a set of controls, each paired with a binding whose
 * Load fills the control from the effect, whose Apply writes the user's input back and whose
 * Select records a pick. The lambdas share two fields that carry state between calls.
 * FSelectedMask is the picked mask's index: the list's Select sets it, adding a mask sets it, and
 * the list's Load corrects it. FNewKind is the kind the next "Add mask" creates. The operation,
 * inversion, feather and place controls all act on the mask at FSelectedMask, and Shows hides the
 * ones that do not fit its class.
 */
#include "designer/panels/TfrMaskInlay.h"

#include "designer/TFlagHold.h"
#include "effects/fsMaskEffects.h"

namespace {

// The cast is unchecked, so the effect must be a TfsMaskEffect. Every caller here tests the
// returned pointer and treats null as "no mask picked", for example while FSelectedMask is -1.
TfsMask *Picked(const TfsEffect &e, int index) {
  return static_cast<const TfsMaskEffect &>(e).Masks(index);
}

} // namespace

const std::vector<std::string> &TfrMaskInlay::MaskKindNames() {
  // The order is a contract: CreateMaskOfKind and MaskKindName index into this list, so index 0 is
  // the feather and 1 to 3 are the outline shapes.
  static const std::vector<std::string> names = {"Feather", "Oval", "Rounded rectangle", "Star"};
  return names;
}

std::unique_ptr<TfsMask> TfrMaskInlay::CreateMaskOfKind(int kind) {
  if (kind == 0)
    return std::make_unique<TfsFeatherMask>();
  // Kind 2 gives a rounded rectangle and kind 3 a star. Kind 1, and any other value besides 0, 2
  // or 3, gives an ellipse outline.
  auto outline = std::make_unique<TfsPolygonMask>();
  outline->SetShape(kind == 2   ? TfsPolygonMask::psRoundRect
                    : kind == 3 ? TfsPolygonMask::psStar
                                : TfsPolygonMask::psEllipse);
  return outline;
}

// The feather class is tested first. A polygon mask with a shape outside the switch falls through
// to the later checks. A bitmap mask is named "Picture", which is not in the kind list, so it can
// never be added from this panel.
std::string TfrMaskInlay::MaskKindName(const TfsMask &mask) {
  if (dynamic_cast<const TfsFeatherMask *>(&mask))
    return MaskKindNames()[0];
  if (const auto *p = dynamic_cast<const TfsPolygonMask *>(&mask)) {
    switch (p->Shape()) {
    case TfsPolygonMask::psEllipse:
      return MaskKindNames()[1];
    case TfsPolygonMask::psRoundRect:
      return MaskKindNames()[2];
    case TfsPolygonMask::psStar:
      return MaskKindNames()[3];
    default:
      break;
    }
  }
  if (dynamic_cast<const TfsBitmapMask *>(&mask))
    return "Picture";
  return mask.ClassName();
}

TfrMaskInlay::TfrMaskInlay() {
  using E = TfsMaskEffect;

  TPanelControl list;
  list.Name = "clbMasks";
  list.Caption = "Masks:";
  list.Kind = pkCheckList;
  TBinding lb;
  // Rebuilds the rows from scratch, numbered from 1 (for example "2. Star"), with each check mark
  // taken from the mask's enabled flag.
  lb.Load = [this](const TfsEffect &e, TPanelControl &c) {
    const auto &m = static_cast<const E &>(e);
    c.Items.clear();
    c.ItemChecks.clear();
    for (int i = 0; i < m.MaskCount(); ++i) {
      c.Items.push_back(std::to_string(i + 1) + ". " + MaskKindName(*m.Masks(i)));
      c.ItemChecks.push_back(m.Masks(i)->Enabled());
    }
    // Without a pick the last mask shows: it has the last word on the edge.
    if (FSelectedMask < 0 || FSelectedMask >= m.MaskCount())
      FSelectedMask = m.MaskCount() - 1;
    // An effect with no masks gives MaskCount() - 1 = -1, so nothing is selected and Shows hides
    // the per-mask controls.
    c.Index = FSelectedMask;
  };
  // A changed check mark enables or disables its mask.
  lb.Apply = [](TfsEffect &e, const TPanelInput &in) {
    // This uses the row index of the toggled check rather than FSelectedMask, so ticking a row
    // does not have to pick it first.
    if (TfsMask *m = Picked(e, in.Index))
      m->SetEnabled(in.Checked);
  };
  lb.Select = [this](int index) { FSelectedMask = index; };
  Add(std::move(list), std::move(lb));

  TPanelControl kind;
  kind.Name = "cbbMaskKind";
  kind.Caption = "New mask:";
  kind.Kind = pkChoice;
  kind.Items = MaskKindNames();
  TBinding kb;
  // FNewKind lives in the panel, not the effect, so the chosen kind survives a reload of the
  // effect.
  kb.Load = [this](const TfsEffect &, TPanelControl &c) { c.Index = FNewKind; };
  kb.Select = [this](int index) { FNewKind = index; };
  Add(std::move(kind), std::move(kb));

  TPanelControl add;
  add.Name = "btnAddMask";
  add.Caption = "Add mask";
  add.Kind = pkButton;
  TBinding ab;
  ab.Apply = [this](TfsEffect &e, const TPanelInput &) {
    // The value AddMask returns becomes the pick, so the operation, feather and place controls
    // move to the new mask.
    FSelectedMask = static_cast<E &>(e).AddMask(CreateMaskOfKind(FNewKind));
  };
  Add(std::move(add), std::move(ab));

  TPanelControl remove;
  remove.Name = "btnRemoveMask";
  remove.Caption = "Remove mask";
  remove.Kind = pkButton;
  TBinding rb;
  rb.Apply = [this](TfsEffect &e, const TPanelInput &) {
    // FSelectedMask is not reset here. If it now points past the end, the list's next Load moves
    // it to the last mask.
    static_cast<E &>(e).DeleteMask(FSelectedMask);
  };
  Add(std::move(remove), std::move(rb));

  TPanelControl op;
  op.Name = "cbbMaskOperation";
  op.Caption = "Operation:";
  op.Kind = pkChoice;
  op.Items = MaskOperationNames();
  TBinding ob;
  ob.Load = [this](const TfsEffect &e, TPanelControl &c) {
    const TfsMask *m = Picked(e, FSelectedMask);
    const int i = m ? m->Operation() : -1;
    // A stored operation outside the item list shows as no choice (-1) instead of an unrelated
    // item.
    c.Index = i >= 0 && i < static_cast<int>(c.Items.size()) ? i : -1;
  };
  ob.Apply = [this](TfsEffect &e, const TPanelInput &in) {
    if (TfsMask *m = Picked(e, FSelectedMask))
      m->SetOperation(in.Index);
  };
  Add(std::move(op), std::move(ob));

  TPanelControl flip;
  flip.Name = "chbFlipAlphaChannel";
  flip.Caption = "Invert mask";
  flip.Kind = pkCheck;
  TBinding fb;
  fb.Load = [this](const TfsEffect &e, TPanelControl &c) {
    const TfsMask *m = Picked(e, FSelectedMask);
    // With no picked mask the box is unchecked.
    c.Checked = m && m->FlipAlphaChannel();
  };
  fb.Apply = [this](TfsEffect &e, const TPanelInput &in) {
    if (TfsMask *m = Picked(e, FSelectedMask))
      m->SetFlipAlphaChannel(in.Checked);
  };
  Add(std::move(flip), std::move(fb));

  // The feather as a thousandth of the larger side of the shape, up to a
  // quarter of it: beyond that the soft edge eats the whole picture.
  TPanelControl feather;
  feather.Name = "trbFeather";
  feather.Caption = "Feather:";
  feather.Kind = pkSlider;
  feather.Min = 0;
  feather.Max = 250;
  TBinding eb;
  eb.Load = [this](const TfsEffect &e, TPanelControl &c) {
    const auto *m = dynamic_cast<const TfsFeatherMask *>(Picked(e, FSelectedMask));
    // The feather is stored as a fraction: 0.05 gives position 50 and the label "5.0%". A value
    // above 0.25 pins the slider at 250 while the label still shows the true per cent.
    c.Position = m ? std::clamp(RoundInt(m->Feather() * 1000.0), 0, 250) : 0;
    c.Label = m ? FormatNumber("%3.1f%%", m->Feather() * 100.0) : "";
  };
  eb.Apply = [this](TfsEffect &e, const TPanelInput &in) {
    if (auto *m = dynamic_cast<TfsFeatherMask *>(Picked(e, FSelectedMask)))
      m->SetFeather(static_cast<float>(in.Number / 1000.0));
  };
  Add(std::move(feather), std::move(eb));

  // Where an outline sits in the shape's box, in per cent of its width and
  // height (Width and Height are the outline's extent).
  using P = TfsPositionMask;
  // A table of getter and setter member pointers, so all four place fields share one Load and one
  // Apply built in the loop.
  const struct {
    const char *Name, *Caption;
    float (P::*Get)() const;
    void (P::*Set)(float);
  } places[] = {{"edMaskLeft", "Left [%]", &P::Left, &P::SetLeft},
                {"edMaskTop", "Top [%]", &P::Top, &P::SetTop},
                {"edMaskWidth", "Width [%]", &P::Width, &P::SetWidth},
                {"edMaskHeight", "Height [%]", &P::Height, &P::SetHeight}};
  for (const auto &place : places) {
    TPanelControl c;
    c.Name = place.Name;
    c.Caption = place.Caption;
    c.Kind = pkDecimal;
    c.Min = -1000;
    c.Max = 1000;
    c.Decimals = 1;
    TBinding b;
    b.Load = [this, get = place.Get](const TfsEffect &e, TPanelControl &c) {
      const auto *m = dynamic_cast<const P *>(Picked(e, FSelectedMask));
      // Stored as a fraction and shown as a per cent: 0.25 shows as "25.0", and typing 25 stores
      // 25 / 100 = 0.25.
      c.Text = m ? FormatNumber("%3.1f", double((m->*get)()) * 100) : "";
    };
    b.Apply = [this, set = place.Set](TfsEffect &e, const TPanelInput &in) {
      if (auto *m = dynamic_cast<P *>(Picked(e, FSelectedMask)))
        (m->*set)(static_cast<float>(in.Number / 100));
    };
    Add(std::move(c), std::move(b));
  }

  Shows = [this](const TfsEffect &e, const std::string &name) {
    const TfsMask *m = Picked(e, FSelectedMask);
    // The prefix test covers all four place fields at once.
    if (name.rfind("edMask", 0) == 0)
      return dynamic_cast<const TfsPositionMask *>(m) != nullptr;
    if (name == "cbbMaskOperation" || name == "chbFlipAlphaChannel" || name == "btnRemoveMask")
      return m != nullptr;
    if (name == "trbFeather")
      return dynamic_cast<const TfsFeatherMask *>(m) != nullptr;
    // Everything else (the list, the new-kind choice and "Add mask") is always shown.
    return true;
  };
}
