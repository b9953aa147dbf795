#pragma once

#include "designer/panels/TPanelControl.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class TfsDocument;
class TfsShape;

// The base of the property panels beside the design view: the selected
// shapes of the design document, the controls that show their values, and
// every edit written back into all of them as one undo step. Derived panels
// add their controls with a getter and a setter for the shape class each
// concerns; loading, comparing ("Various") and applying are done here.

// Whether the shape is an S; every shape is a shape, which needs no cast
// (and a cast of a reference's address would be compared with null).
template <class S, class T> bool IsShapeOf(const T &shape) {
  if constexpr (std::is_same_v<S, T>)
    return true;
  else
    return dynamic_cast<const S *>(&shape) != nullptr;
}

class TfrBase {
public:
  TfrBase();
  virtual ~TfrBase();
  TfrBase(const TfrBase &) = delete;
  TfrBase &operator=(const TfrBase &) = delete;

  // The panel's class name ("TfrShape", ...).
  virtual std::string ClassName() const = 0;

  // Takes the selected shapes of the document's current page, the focused
  // one first, and loads the controls from them.
  void SetDocument(TfsDocument *document);
  TfsDocument *Document() const { return FDocument; }
  int ShapeCount() const { return static_cast<int>(FShapes.size()); }
  // None for an index outside the list.
  TfsShape *Shapes(int index) const;
  // The controls from the shapes; the updating flag is set meanwhile.
  virtual void Update();
  bool Updating() const { return FUpdating; }

  // One undo step for a change, to one shape or several.
  void BeginChange();
  void EndChange();

  // The title label (lblTitle).
  const std::string &Title() const { return FTitle; }
  const std::vector<TPanelControl> &Controls() const { return FControls; }
  // None for a name the panel does not have.
  const TPanelControl *Control(const std::string &name) const;

  // ---- what the user did to a control ----------------------------------------
  // The focus went into a text field.
  virtual void FieldEntered(const std::string &name);
  // A live field's text changed.
  virtual void FieldChanged(const std::string &name, const std::string &text);
  // A field was left with that text: applied when it is not blank; "'%s' is
  // not a valid floating point value" for a number field holding no number.
  virtual void FieldLeft(const std::string &name, const std::string &text);
  // The arrows (or the wheel) of a number field moved it by steps.
  void FieldStepped(const std::string &name, int steps);
  void CheckChanged(const std::string &name, bool checked);
  virtual void ItemChosen(const std::string &name, int index);
  // The check mark of an item of a check list was changed.
  virtual void ItemChecked(const std::string &name, int index, bool checked);
  void ColourChosen(const std::string &name, TColor colour);
  // Every position of a drag arrives here; the drag is one undo step.
  void SliderMoved(const std::string &name, int position);
  void SliderReleased(const std::string &name);
  virtual void ButtonClicked(const std::string &name);

  // The controls were loaded again (the window shows them).
  std::function<void(TfrBase &Sender)> OnUpdate;

protected:
  virtual std::string SingularTitle() const = 0;
  // With %d for the count (and %s for the singular title where it occurs).
  virtual std::string PluralTitle() const = 0;

  // What a control does: which shapes it concerns, how it shows a shape's
  // value, and how it sets one.
  using TInput = TPanelInput;
  struct TBinding {
    std::function<bool(const TfsShape &)> Concerns;
    std::function<void(const TfsShape &, TPanelControl &)> Load;
    std::function<void(TfsShape &, const TInput &)> Apply;
    bool Compared = false;
    // The number's format ("%3.1f") for fields loaded from a number.
    const char *Format = nullptr;
    // A slider drag is one undo step; otherwise every step is one.
    bool Merged = true;
  };

  TPanelControl &AddControl(TPanelControl control, TBinding binding);
  TPanelControl *FindControl(const std::string &name);
  const TBinding *Binding(const std::string &name) const;
  // Drops the controls from index count on (panels whose controls follow
  // what they edit).
  void TruncateControls(size_t count);
  // One change: BeginChange and EndChange around edit, whatever happens.
  void Change(const std::function<void()> &edit);

  template <class S> static std::function<bool(const TfsShape &)> IsA() {
    return [](const TfsShape &s) { return IsShapeOf<S>(s); };
  }
  // A number field of shapes of class S: shown with format, typed values
  // kept inside min..max.
  template <class S>
  TPanelControl &AddNumber(const std::string &name, const std::string &caption,
                           TPanelControlKind kind, const char *format, double min, double max,
                           std::function<double(const S &)> get,
                           std::function<void(S &, double)> set, bool compared) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = kind;
    c.Min = min;
    c.Max = max;
    c.Decimals = DecimalsOf(format);
    TBinding b;
    b.Concerns = IsA<S>();
    b.Format = format;
    b.Load = [get, format](const TfsShape &s, TPanelControl &c) {
      c.Text = FormatNumber(format, get(static_cast<const S &>(s)));
    };
    b.Apply = [set](TfsShape &s, const TInput &in) { set(static_cast<S &>(s), in.Number); };
    b.Compared = compared;
    return AddControl(std::move(c), std::move(b));
  }
  template <class S>
  TPanelControl &AddCheck(const std::string &name, const std::string &caption,
                          std::function<bool(const S &)> get, std::function<void(S &, bool)> set) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkCheck;
    TBinding b;
    b.Concerns = IsA<S>();
    b.Load = [get](const TfsShape &s, TPanelControl &c) {
      c.Checked = get(static_cast<const S &>(s));
    };
    b.Apply = [set](TfsShape &s, const TInput &in) { set(static_cast<S &>(s), in.Checked); };
    return AddControl(std::move(c), std::move(b));
  }
  template <class S>
  TPanelControl &AddChoice(const std::string &name, const std::string &caption,
                           std::vector<std::string> items, std::function<int(const S &)> get,
                           std::function<void(S &, int)> set, bool compared) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkChoice;
    c.Items = std::move(items);
    TBinding b;
    b.Concerns = IsA<S>();
    b.Load = [get](const TfsShape &s, TPanelControl &c) {
      const int i = get(static_cast<const S &>(s));
      c.Index = i >= 0 && i < static_cast<int>(c.Items.size()) ? i : -1;
    };
    b.Apply = [set](TfsShape &s, const TInput &in) { set(static_cast<S &>(s), in.Index); };
    b.Compared = compared;
    return AddControl(std::move(c), std::move(b));
  }
  template <class S>
  TPanelControl &AddColour(const std::string &name, const std::string &caption,
                           const std::string &customText, std::function<TColor(const S &)> get,
                           std::function<void(S &, TColor)> set) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkColour;
    c.CustomText = customText;
    TBinding b;
    b.Concerns = IsA<S>();
    b.Load = [get](const TfsShape &s, TPanelControl &c) {
      c.Colour = get(static_cast<const S &>(s));
    };
    b.Apply = [set](TfsShape &s, const TInput &in) { set(static_cast<S &>(s), in.Colour); };
    return AddControl(std::move(c), std::move(b));
  }

  // The shapes of the list the binding concerns, each given the input, as
  // one change. A copy of the list is walked: every change reloads it.
  void ApplyToShapes(const TBinding &binding, const TInput &input);

  // A typed number kept inside the control's range (whole for integers).
  static double Clamped(const TPanelControl &control, double value);
  // The first shape of the list.
  TfsShape *First() const { return FShapes.empty() ? nullptr : FShapes.front(); }

  // Gestures: a slider drag or a live text edit leaves one undo step. The
  // first change of a gesture is recorded; later ones are not, as long as
  // nothing else was recorded in between.
  void BeginGesture(const std::string &name);
  void EndGesture();
  bool InGesture(const std::string &name) const;

  std::vector<TPanelControl> FControls;

private:
  void Apply(const std::string &name, const TInput &input);
  // A field's text, left by the user, into the shapes.
  void ApplyField(const TPanelControl &control, const std::string &text);
  // The control cleared for a further shape that shows otherwise.
  static void CompareWith(TPanelControl &control, const TPanelControl &other);

  TfsDocument *FDocument = nullptr;
  std::vector<TfsShape *> FShapes;
  std::vector<TBinding> FBindings; // one per control, same order
  std::string FTitle;
  bool FUpdating = false;
  // Per open BeginChange: whether it opened an undo group.
  std::vector<bool> FOpenChanges;
  // The live field being typed into.
  std::string FEditing;
  std::string FGesture;
  int FGestureUndoCount = -1;
};
