#pragma once

#include "designer/panels/TPanelControl.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TfsEffect;

// The settings of one effect below the effect panel's lists. The base
// shows only whether the effect is enabled; each effect class with
// settings has an inlay of its own. An inlay describes its controls and
// how each loads from and writes to the effect; the effect panel shows
// them and files every change for undo.
class TfrInlay {
public:
  TfrInlay();
  virtual ~TfrInlay();
  TfrInlay(const TfrInlay &) = delete;
  TfrInlay &operator=(const TfrInlay &) = delete;

  virtual std::string ClassName() const { return "TfrInlay"; }
  // The caption of pnlEffectName.
  virtual std::string Title() const { return "Effect Properties"; }

  // Takes the effect and loads the controls; the updating flag is set
  // meanwhile.
  void SetEffect(TfsEffect *effect);
  TfsEffect *Effect() const { return FEffect; }
  bool Updating() const { return FUpdating; }

  struct TBinding {
    std::function<void(const TfsEffect &, TPanelControl &)> Load;
    std::function<void(TfsEffect &, const TPanelInput &)> Apply;
    // Lists and choices that pick within the inlay and change nothing.
    std::function<void(int)> Select;
    // The effect's setter files its own undo record.
    bool Records = false;
    // A slider drag is one undo step; otherwise every step is one.
    bool Merged = true;
  };
  const std::vector<TPanelControl> &Controls() const { return FControls; }
  const TBinding &Binding(size_t index) const { return FBindings.at(index); }
  // Loads the control from the effect (visibility included).
  void Load(size_t index, const TfsEffect &effect, TPanelControl &control) const;

protected:
  TPanelControl &Add(TPanelControl control, TBinding binding);

  // A slider of effects of class E: position -> property by set, property
  // -> position by get, the label by label.
  template <class E>
  TPanelControl &AddSlider(const std::string &name, const std::string &caption, int min, int max,
                           std::function<int(const E &)> get, std::function<void(E &, int)> set,
                           std::function<std::string(const E &)> label, bool records,
                           bool merged = true) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkSlider;
    c.Min = min;
    c.Max = max;
    TBinding b;
    b.Load = [get, label, min, max](const TfsEffect &e, TPanelControl &c) {
      const E &x = static_cast<const E &>(e);
      c.Position = std::clamp(get(x), min, max);
      c.Label = label(x);
    };
    b.Apply = [set](TfsEffect &e, const TPanelInput &in) {
      set(static_cast<E &>(e), static_cast<int>(in.Number));
    };
    b.Records = records;
    b.Merged = merged;
    return Add(std::move(c), std::move(b));
  }
  // A number field shown with format and read as a decimal number.
  template <class E>
  void AddField(const std::string &name, const std::string &caption, const char *format, double min,
                double max, std::function<double(const E &)> get,
                std::function<void(E &, double)> set, bool records, const std::string &group = {}) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkDecimal;
    c.Min = min;
    c.Max = max;
    c.Group = group;
    c.Decimals = DecimalsOf(format);
    TBinding b;
    b.Load = [get, format](const TfsEffect &e, TPanelControl &c) {
      c.Text = FormatNumber(format, get(static_cast<const E &>(e)));
    };
    b.Apply = [set](TfsEffect &e, const TPanelInput &in) { set(static_cast<E &>(e), in.Number); };
    b.Records = records;
    Add(std::move(c), std::move(b));
  }
  template <class E>
  void AddColour(const std::string &name, const std::string &caption,
                 std::function<TColor(const E &)> get, std::function<void(E &, TColor)> set,
                 bool records, const std::string &group = {}) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkColour;
    c.CustomText = "Custom";
    c.Group = group;
    TBinding b;
    b.Load = [get](const TfsEffect &e, TPanelControl &c) {
      c.Colour = get(static_cast<const E &>(e));
    };
    b.Apply = [set](TfsEffect &e, const TPanelInput &in) { set(static_cast<E &>(e), in.Colour); };
    b.Records = records;
    Add(std::move(c), std::move(b));
  }
  // A choice list; get gives the item shown (-1 or beyond: none).
  template <class E>
  void AddChoice(const std::string &name, const std::string &caption,
                 std::vector<std::string> items, std::function<int(const E &)> get,
                 std::function<void(E &, int)> set, bool records) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkChoice;
    c.Items = std::move(items);
    TBinding b;
    b.Load = [get](const TfsEffect &e, TPanelControl &c) {
      const int i = get(static_cast<const E &>(e));
      c.Index = i >= 0 && i < static_cast<int>(c.Items.size()) ? i : -1;
    };
    b.Apply = [set](TfsEffect &e, const TPanelInput &in) { set(static_cast<E &>(e), in.Index); };
    b.Records = records;
    Add(std::move(c), std::move(b));
  }
  template <class E>
  void AddCheck(const std::string &name, const std::string &caption,
                std::function<bool(const E &)> get, std::function<void(E &, bool)> set,
                bool records) {
    TPanelControl c;
    c.Name = name;
    c.Caption = caption;
    c.Kind = pkCheck;
    TBinding b;
    b.Load = [get](const TfsEffect &e, TPanelControl &c) {
      c.Checked = get(static_cast<const E &>(e));
    };
    b.Apply = [set](TfsEffect &e, const TPanelInput &in) { set(static_cast<E &>(e), in.Checked); };
    b.Records = records;
    Add(std::move(c), std::move(b));
  }
  // The effect's input: "Previous effect", "Original shape", then the
  // effects before it; item index = Source + 2.
  void AddSource();
  // Which controls the effect's values use (hidden otherwise).
  std::function<bool(const TfsEffect &, const std::string &name)> Shows;

private:
  TfsEffect *FEffect = nullptr;
  bool FUpdating = false;
  std::vector<TPanelControl> FControls;
  std::vector<TBinding> FBindings; // one per control, same order
};

// The inlay for an effect: the first whose effect class the effect is or
// derives from; the base for any other.
std::string InlayClass(const TfsEffect &effect);
std::unique_ptr<TfrInlay> CreateInlay(const TfsEffect &effect);
