/*
 * Holds the selected shapes of a document and fills each control through its binding from the
 * first shape, blanking it where a later shape shows otherwise. Every user edit goes through the
 * control's binding into each shape that binding concerns. SetDocument gathers the selection and
 * calls Update while FUpdating is held, and the edit handlers drop anything arriving meanwhile.
 * Applied edits run between BeginChange and EndChange, which keep a stack of whether an undo group
 * was opened. Slider drags and live text fields form gestures: after a gesture's first recorded
 * change, later ones run unrecorded while the document's undo count stays where that change left
 * it.
 */
#include "designer/panels/TfrBase.h"

#include "base/fsConvert.h"
#include "designer/TFlagHold.h"
#include "engine/fsDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The search resumes after the inserted text, so a replacement is never searched again; for
// example "Bitmap Images (%d items)" with "%d" replaced by "3" becomes "Bitmap Images (3 items)".
void ReplaceAll(std::string &text, const std::string &what, const std::string &with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

bool IsNumberKind(TPanelControlKind kind) {
  return kind == pkDecimal || kind == pkLength || kind == pkInteger;
}

bool IsTextKind(TPanelControlKind kind) {
  return IsNumberKind(kind) || kind == pkText || kind == pkMemo || kind == pkReadOnly ||
         kind == pkLabel;
}

// EndChange on every way out of an applied change.
class TChangeScope {
public:
  // Counts the exceptions already in flight, so the destructor can tell whether it runs because of
  // one thrown after this point.
  explicit TChangeScope(TfrBase &panel) : FPanel(panel), FErrors(std::uncaught_exceptions()) {
    FPanel.BeginChange();
  }
  // On a normal exit an exception from EndChange passes out. While unwinding, EndChange's
  // exceptions are swallowed, because a second exception leaving a destructor then would end the
  // program.
  ~TChangeScope() noexcept(false) {
    if (std::uncaught_exceptions() <= FErrors) {
      FPanel.EndChange();
      return;
    }
    try {
      FPanel.EndChange();
    } catch (...) {
    }
  }
  TChangeScope(const TChangeScope &) = delete;
  TChangeScope &operator=(const TChangeScope &) = delete;

private:
  TfrBase &FPanel;
  int FErrors;
};

} // namespace

TfrBase::TfrBase() = default;
TfrBase::~TfrBase() = default;

void TfrBase::SetDocument(TfsDocument *document) {
  FDocument = document;
  // Shapes are taken in document order, and the focus shape is then swapped to the front so that
  // Update loads from it; a focus shape that is not selected leaves the order as found.
  FShapes.clear();
  if (FDocument) {
    for (int i = 0; i < FDocument->ShapeCount(); ++i)
      if (TfsShape *shape = FDocument->GetShape(i); shape && shape->Selected())
        FShapes.push_back(shape);
    const auto focus = std::find(FShapes.begin(), FShapes.end(), FDocument->FocusShape());
    if (focus != FShapes.end() && focus != FShapes.begin())
      std::iter_swap(FShapes.begin(), focus);
  }
  {
    // Update runs with FUpdating held, so the window's change events, raised while the controls
    // refresh, do not write back into the shapes.
    TFlagHold hold(FUpdating);
    Update();
  }
  // While a live field is typed into nothing was loaded to show.
  if (OnUpdate && FEditing.empty())
    OnUpdate(*this);
}

TfsShape *TfrBase::Shapes(int index) const {
  return index >= 0 && index < ShapeCount() ? FShapes[static_cast<size_t>(index)] : nullptr;
}

void TfrBase::Update() {
  // A live field being typed into keeps what the user typed.
  if (FShapes.empty() || !FEditing.empty())
    return;
  // With three shapes a plural title of "Bitmap Images (%d items)" becomes "Bitmap Images (3
  // items)".
  if (FShapes.size() == 1) {
    FTitle = SingularTitle();
  } else {
    FTitle = PluralTitle();
    ReplaceAll(FTitle, "%s", SingularTitle());
    ReplaceAll(FTitle, "%d", std::to_string(FShapes.size()));
  }
  const TfsShape &first = *FShapes.front();
  // Control i pairs with binding i. A control whose binding has no Load, or does not concern the
  // first shape, keeps whatever it showed before.
  for (size_t i = 0; i < FControls.size(); ++i) {
    const TBinding &b = FBindings[i];
    TPanelControl &c = FControls[i];
    if (!b.Load || !b.Concerns(first))
      continue;
    b.Load(first, c);
    if (!b.Compared)
      continue;
    // For a compared binding, each further shape it concerns is loaded into a copy and compared.
    // Shapes it does not concern do not count toward "differ".
    for (size_t k = 1; k < FShapes.size(); ++k) {
      if (!b.Concerns(*FShapes[k]))
        continue;
      TPanelControl other = c;
      b.Load(*FShapes[k], other);
      CompareWith(c, other);
    }
  }
}

// Text kinds lose their text, choices go to -1, fonts lose text, index and note, and sliders show
// "Various"; checks, colours and lists keep the first shape's value.
void TfrBase::CompareWith(TPanelControl &control, const TPanelControl &other) {
  if (IsTextKind(control.Kind)) {
    if (other.Text != control.Text)
      control.Text.clear();
  } else if (control.Kind == pkChoice) {
    if (other.Index != control.Index)
      control.Index = -1;
  } else if (control.Kind == pkFont) {
    if (other.Text != control.Text) {
      control.Text.clear();
      control.Index = -1;
      control.Note.clear();
    }
  } else if (control.Kind == pkSlider) {
    if (other.Label != control.Label)
      control.Label = "Various";
  }
}

void TfrBase::BeginChange() {
  // One shape too: a text that sizes itself records its new box after the
  // font, and both are one change to the user.
  const bool open = !FUpdating && !FShapes.empty() && FDocument;
  if (open)
    FDocument->BeginUndoGroup();
  FOpenChanges.push_back(open);
}

void TfrBase::EndChange() {
  // An EndChange with no open BeginChange does nothing.
  if (FOpenChanges.empty())
    return;
  const bool open = FOpenChanges.back();
  FOpenChanges.pop_back();
  if (open && FDocument)
    FDocument->EndUndoGroup();
}

const TPanelControl *TfrBase::Control(const std::string &name) const {
  for (const TPanelControl &c : FControls)
    if (c.Name == name)
      return &c;
  return nullptr;
}

TPanelControl *TfrBase::FindControl(const std::string &name) {
  for (TPanelControl &c : FControls)
    if (c.Name == name)
      return &c;
  return nullptr;
}

// The binding is found by the control's index, which relies on FBindings staying parallel to
// FControls.
const TfrBase::TBinding *TfrBase::Binding(const std::string &name) const {
  for (size_t i = 0; i < FControls.size(); ++i)
    if (FControls[i].Name == name)
      return &FBindings[i];
  return nullptr;
}

void TfrBase::TruncateControls(size_t count) {
  // Both vectors are cut together to stay parallel; a count not below the current size leaves both
  // as they are.
  if (count < FControls.size()) {
    FControls.resize(count);
    FBindings.resize(count);
  }
}

void TfrBase::Change(const std::function<void()> &edit) {
  TChangeScope change(*this);
  edit();
}

TPanelControl &TfrBase::AddControl(TPanelControl control, TBinding binding) {
  FControls.push_back(std::move(control));
  FBindings.push_back(std::move(binding));
  return FControls.back();
}


// ---- edits ---------------------------------------------------------------------

void TfrBase::FieldEntered(const std::string &name) {
  const TPanelControl *c = Control(name);
  if (FUpdating || !c || !c->Live)
    return;
  // Only live fields start an edit here. FEditing keeps Update from overwriting the typed text,
  // and the gesture lets the keystrokes share one undo step.
  FEditing = name;
  BeginGesture(name);
}

void TfrBase::FieldChanged(const std::string &name, const std::string &text) {
  const TPanelControl *c = Control(name);
  if (FUpdating || !c || !c->Live)
    return;
  TInput in;
  in.Text = text;
  if (IsNumberKind(c->Kind)) {
    // Half-typed numbers wait for the next key.
    const std::string_view trimmed = TrimControl(text);
    if (trimmed.empty() || !TryStrToFloat(trimmed, in.Number) || !std::isfinite(in.Number))
      return;
    in.Number = Clamped(*c, in.Number);
  }
  // Typing into a field is an edit of it even when the focus was not seen
  // going in.
  if (FEditing.empty())
    FEditing = name;
  if (!InGesture(name))
    BeginGesture(name);
  Apply(name, in);
}

void TfrBase::FieldLeft(const std::string &name, const std::string &text) {
  const TPanelControl *c = Control(name);
  if (FUpdating || !c)
    return;
  if (!c->Live) {
    ApplyField(*c, text);
    return;
  }
  // Leaving a live field applies it a last time, ends the edit and shows
  // the shapes again, whatever happens.
  try {
    ApplyField(*c, text);
  } catch (...) {
    FEditing.clear();
    EndGesture();
    try {
      SetDocument(FDocument);
    } catch (...) {
    }
    throw;
  }
  FEditing.clear();
  EndGesture();
  SetDocument(FDocument);
}

void TfrBase::ApplyField(const TPanelControl &c, const std::string &text) {
  // Passing through a field changes nothing: the shown text may be rounded.
  if (text == c.Text && FEditing != c.Name)
    return;
  TInput in;
  in.Text = text;
  if (IsNumberKind(c.Kind)) {
    const std::string_view trimmed = TrimControl(text);
    // A blank number field, as shown when the shapes differ, applies nothing.
    if (trimmed.empty())
      return;
    in.Number = Clamped(c, StrToFloat(trimmed));
  } else if (c.Kind == pkReadOnly) {
    return;
  }
  Apply(c.Name, in);
}

void TfrBase::FieldStepped(const std::string &name, int steps) {
  const TPanelControl *c = Control(name);
  if (FUpdating || !c || !IsNumberKind(c->Kind) || steps == 0)
    return;
  double value = 0;
  // Shown text that is not a number starts the step from 0 put into min..max: with range 5..20 it
  // starts at 5, and one step of 1 applies 6.
  if (!TryStrToFloat(TrimControl(c->Text), value))
    value = std::clamp(0.0, c->Min, c->Max);
  // With rounding, a shown "2.6" stepped once by 1 becomes 3 + 1 = 4.
  if (c->RoundedSteps || c->Kind == pkInteger)
    value = std::nearbyint(value);
  TInput in;
  in.Number = Clamped(*c, value + steps * c->Step);
  Apply(name, in);
}

void TfrBase::CheckChanged(const std::string &name, bool checked) {
  TInput in;
  in.Checked = checked;
  Apply(name, in);
}

void TfrBase::ItemChosen(const std::string &name, int index) {
  const TPanelControl *c = Control(name);
  if (!c || index < 0 || index >= static_cast<int>(c->Items.size()))
    return;
  TInput in;
  in.Index = index;
  in.Text = c->Items[static_cast<size_t>(index)];
  Apply(name, in);
}

// The base panel ignores check marks; panels with check lists override this.
void TfrBase::ItemChecked(const std::string &, int, bool) {}

void TfrBase::ColourChosen(const std::string &name, TColor colour) {
  TInput in;
  in.Colour = colour;
  Apply(name, in);
}

void TfrBase::SliderMoved(const std::string &name, int position) {
  const TPanelControl *c = Control(name);
  if (FUpdating || !c || c->Kind != pkSlider)
    return;
  TInput in;
  in.Number = Clamped(*c, position);
  // An unmerged binding ends any gesture, so each position is recorded as its own undo step. A
  // merged one starts a gesture on the first move, and SliderReleased ends it.
  const TBinding *b = Binding(name);
  if (b && !b->Merged)
    EndGesture();
  else if (!InGesture(name))
    BeginGesture(name);
  Apply(name, in);
}

void TfrBase::SliderReleased(const std::string &name) {
  if (InGesture(name))
    EndGesture();
}

void TfrBase::ButtonClicked(const std::string &) {}

// The range applies only when Max exceeds Min, so the default 0..0 leaves any value; integers
// round to the nearest whole number under the current rounding mode.
double TfrBase::Clamped(const TPanelControl &control, double value) {
  if (control.Max > control.Min)
    value = std::clamp(value, control.Min, control.Max);
  return control.Kind == pkInteger ? std::nearbyint(value) : value;
}

void TfrBase::Apply(const std::string &name, const TInput &input) {
  const TBinding *b = Binding(name);
  if (FUpdating || !b || !b->Apply)
    return;
  ApplyToShapes(*b, input);
}

void TfrBase::ApplyToShapes(const TBinding &binding, const TInput &input) {
  if (FShapes.empty())
    return;
  const std::vector<TfsShape *> shapes = FShapes;
  // The first change of a gesture sees -1 and is recorded. If it moves the undo count from 4 to 5,
  // 5 is kept, and the next change, still seeing 5, runs unrecorded; any other recorded change in
  // between moves the count and makes the next one recorded again.
  const bool quiet = FDocument && !FGesture.empty() && FGestureUndoCount >= 0 &&
                     FDocument->UndoCount() == FGestureUndoCount;
  {
    TChangeScope change(*this);
    if (quiet)
      FDocument->BeginUnrecorded();
    try {
      for (TfsShape *shape : shapes)
        if (binding.Concerns(*shape))
          binding.Apply(*shape, input);
    } catch (...) {
      if (quiet)
        FDocument->EndUnrecorded();
      throw;
    }
    if (quiet)
      FDocument->EndUnrecorded();
  }
  // The count after this change is kept, so that the gesture's next change can tell whether
  // anything was recorded in between.
  if (!FGesture.empty() && FDocument)
    FGestureUndoCount = FDocument->UndoCount();
}

void TfrBase::BeginGesture(const std::string &name) {
  FGesture = name;
  // -1 means the gesture has not recorded anything yet, so its first change is always recorded.
  FGestureUndoCount = -1;
}

void TfrBase::EndGesture() {
  FGesture.clear();
  FGestureUndoCount = -1;
}

bool TfrBase::InGesture(const std::string &name) const {
  return !FGesture.empty() && FGesture == name;
}
