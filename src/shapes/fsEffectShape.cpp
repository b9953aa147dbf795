/*
 * Effects are post-processing steps that each shape applies in order to its rendered bitmap, with
 * effect classes created by name from a registry that falls back to the base TfsEffect.
 * TfsEffectShape owns the list, records adding, deleting and property edits as undo changes, and
 * replays them in ExecuteCommand. In RunChain each effect's Source picks its input: -2 is the
 * working bitmap, -1 is a snapshot of the shape before any effect ran, and 0 or more is a snapshot
 * left by an earlier effect. These snapshots are taken only when some effect asks for them and are
 * freed at the end of the run. XML of an effect whose class is not registered is kept and written
 * back on save.
 */
#include "shapes/fsEffectShape.h"

#include "base/fsConvert.h"
#include "base/fsStream.h"
#include "engine/fsProperties.h"
#include "engine/fsSnapshot.h"
#include "persist/fsPlainXml.h"
#include "persist/nvStorage.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {} // namespace

// ---- TfsEffect ---------------------------------------------------------------

std::string TfsEffect::DisplayName() const {
  // "TfsShadowEffect" becomes "Shadow": the prefix and the suffix are each dropped only if
  // present.
  std::string name = ClassName();
  if (name.rfind("Tfs", 0) == 0)
    name.erase(0, 3);
  const std::string tail = "Effect";
  if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
    name.erase(name.size() - tail.size());
  return name;
}

void TfsEffect::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  // Invalidates the screen before the change, so that the area drawn in the old state is
  // repainted.
  BeforeChange();
  // The old value goes in as "True" or "False", the text SetPropertyByName parses back.
  RecordProperty("Enabled", FEnabled ? "True" : "False");
  FEnabled = value;
  PropertyChanged();
}

void TfsEffect::SetSource(int32_t value) {
  if (value == FSource)
    return;
  RecordProperty("Source", std::to_string(FSource));
  FSource = value;
  PropertyChanged();
}

void TfsEffect::BeforeChange() {
  if (FOwner)
    FOwner->InvalidateScreen();
}

void TfsEffect::Apply(TBitmap32 &, const TDeviceContext &) {}

void TfsEffect::ExtendMargins(float &, float &, float &, float &) {}

void TfsEffect::SetPropertyByName(const std::string &name, const std::string &value) {
  // Each name is tested on its own, so unknown names are ignored; "Enabled" is true only for a
  // case-insensitive "True".
  if (SameText(name, "Source"))
    SetSource(StrToInt(value));
  if (SameText(name, "Enabled"))
    SetEnabled(SameText(value, "True"));
}

void TfsEffect::GetResourceNames(std::vector<std::string> &) const {}

void TfsEffect::LoadFromXml(const TXmlNode &node) {
  // Missing keys give a disabled effect reading from the working bitmap (-2).
  FEnabled = node.LoadBool("Enabled", false);
  FSource = node.LoadInteger("Source", -2);
  const std::string named = node.LoadString("ClassName", "");
  // The node is kept only when it names a class that is not registered, which is when CreateEffect
  // fell back to the base class; the base keys as just loaded are attached as a baseline.
  FForeignXml.Keep(node, !named.empty() && !EffectClasses().Find(named));
  if (!FForeignXml.Empty()) {
    auto baseline = std::make_unique<TXmlNode>();
    StoreBaseKeys(*baseline);
    FForeignXml.SetBaseline(std::move(baseline));
  }
}

void TfsEffect::StoreBaseKeys(TXmlNode &node) const {
  node.StoreString("ClassName", ClassName(), "");
  node.StoreBool("Enabled", FEnabled, false);
  node.StoreInteger("Source", FSource, -2);
}

void TfsEffect::SaveToXml(TXmlNode &node) {
  StoreBaseKeys(node);
  // The kept foreign XML is written back, leaving out the three base keys that StoreBaseKeys has
  // just written.
  FForeignXml.Restore(
      node,
      [](std::string_view key) {
        return SameText(key, "ClassName") || SameText(key, "Enabled") || SameText(key, "Source");
      },
      {});
}

void TfsEffect::Changed() {
  if (FOwner)
    FOwner->EffectChanged();
}

void TfsEffect::Assign(const TfsEffect &source) {
  // Copies by a round trip through XML; const_cast is needed because SaveToXml is not const.
  TPlainXml xml("effect");
  const_cast<TfsEffect &>(source).SaveToXml(*xml.Root());
  LoadFromXml(*xml.Root());
  Prepare();
}

TBitmap32 *TfsEffect::SourceBitmap(TBitmap32 &bitmap) const {
  if (FSource == -2)
    return &bitmap;
  if (!FOwner)
    return nullptr;
  if (FSource == -1)
    return FOwner->ShapeSnapshot();
  // Only an earlier effect has a snapshot by the time this one runs.
  const int self = FOwner->IndexOfEffect(this);
  // For an effect at index 2, only sources 0 and 1 give a bitmap; 2 or more, or this effect not
  // being found, give nullptr.
  if (FSource < 0 || FSource >= self)
    return nullptr;
  return FOwner->Effects(FSource)->Snapshot();
}

void TfsEffect::TakeSnapshot(const TBitmap32 &bitmap) {
  // The bitmap is made once and reused by later runs.
  if (!FSnapshot)
    FSnapshot = std::make_unique<TBitmap32>();
  FSnapshot->Assign(bitmap);
}

void TfsEffect::RecordProperty(const std::string &name, const std::string &oldValue) {
  if (FOwner)
    FOwner->RecordEffectProperty(*this, name, oldValue);
}

void TfsEffect::PropertyChanged() {
  // Prepare runs first, so that the owner's EffectChanged and Changed see the effect's new state.
  Prepare();
  Changed();
  if (FOwner)
    FOwner->Changed();
}

// ---- the effect registry ---------------------------------------------------------

TClassRegistry<TEffectClassHolder> &EffectClasses() {
  // A function-local static built on the first call and seeded with the hidden base class.
  static TClassRegistry<TEffectClassHolder> registry([] {
    return std::vector<TEffectClassHolder>{
        {"TfsEffect", [] { return std::make_unique<TfsEffect>(); }, false}};
  });
  return registry;
}

void RegisterEffectClass(std::string className, std::function<std::unique_ptr<TfsEffect>()> create,
                         bool visible) {
  // The first registration of a name wins; later ones are ignored.
  if (EffectClasses().Find(className))
    return;
  EffectClasses().Register({std::move(className), std::move(create), visible});
}

std::unique_ptr<TfsEffect> CreateEffect(const std::string &className) {
  auto holder = EffectClasses().Find(className);
  if (holder && holder->Create)
    return holder->Create();
  // Unknown names, or names without a creator, give a base effect, whose LoadFromXml then keeps
  // the foreign XML.
  return std::make_unique<TfsEffect>();
}

std::vector<TEffectClassItem> ListEffectClasses() {
  std::vector<TEffectClassItem> out;
  for (const auto &h : EffectClasses().Records())
    if (h.Visible && h.Create)
      out.push_back({h.Create()->DisplayName(), h.ClassName});
  return out;
}

// ---- TfsEffectShape ------------------------------------------------------------------

TfsEffectShape::TfsEffectShape() = default;

TfsEffectShape::~TfsEffectShape() = default;

TfsEffect *TfsEffectShape::Effects(int index) const {
  if (index < 0 || index >= EffectCount())
    return nullptr;
  return FEffects[static_cast<size_t>(index)].get();
}

int TfsEffectShape::IndexOfEffect(const TfsEffect *effect) const {
  for (size_t i = 0; i < FEffects.size(); ++i)
    if (FEffects[i].get() == effect)
      return static_cast<int>(i);
  return -1;
}

int TfsEffectShape::AddEffect(std::unique_ptr<TfsEffect> effect) {
  // Rejects null and effects owned by another shape; an effect already owned by this shape is
  // accepted.
  if (!effect || (effect->Owner() && effect->Owner() != this))
    return -1;
  InvalidateScreen();
  const int index = EffectCount();
  // The new index is the recorded value; undoing ckEffectAdded deletes at that index.
  RecordChange(ckEffectAdded, "", std::to_string(index));
  // The reference is taken before the move, since effect is empty afterwards.
  TfsEffect &e = *effect;
  FEffects.push_back(std::move(effect));
  e.SetOwner(this);
  EffectChanged();
  return index;
}

int TfsEffectShape::AddEffectOfClass(const std::string &className, bool enabled) {
  std::unique_ptr<TfsEffect> effect = CreateEffect(className);
  effect->SetEnabled(enabled);
  return AddEffect(std::move(effect));
}

void TfsEffectShape::InsertEffect(int index, std::unique_ptr<TfsEffect> effect) {
  // An index equal to the count appends.
  if (!effect || index < 0 || index > EffectCount() || (effect->Owner() && effect->Owner() != this))
    return;
  InvalidateScreen();
  RecordChange(ckEffectAdded, "", std::to_string(index));
  TfsEffect &e = *effect;
  FEffects.insert(FEffects.begin() + index, std::move(effect));
  e.SetOwner(this);
  EffectChanged();
}

void TfsEffectShape::DeleteEffect(int index) {
  if (index < 0 || index >= EffectCount())
    return;
  InvalidateScreen();
  // The deletion is filed before erase, while the effect still exists to be serialized.
  FileEffectDeletion(index, *FEffects[static_cast<size_t>(index)]);
  FEffects.erase(FEffects.begin() + index);
  EffectChanged();
}

void TfsEffectShape::ExchangeEffects(int i, int j) {
  // Equal or out-of-range indexes do nothing, and a swap is not recorded for undo.
  if (i == j || i < 0 || j < 0 || i >= EffectCount() || j >= EffectCount())
    return;
  InvalidateScreen();
  std::swap(FEffects[static_cast<size_t>(i)], FEffects[static_cast<size_t>(j)]);
  EffectChanged();
}

std::vector<std::string> TfsEffectShape::SourceChoices(const TfsEffect &effect) const {
  std::vector<std::string> out = {"Previous effect", "Original shape"};
  const int self = IndexOfEffect(&effect);
  // Only earlier effects are offered, matching SourceBitmap, which accepts only earlier indexes;
  // an effect not in the list gets just the two fixed entries.
  for (int i = 0; i < self; ++i)
    out.push_back("Effect " + std::to_string(i + 1) + " (" +
                  FEffects[static_cast<size_t>(i)]->DisplayName() + ")");
  return out;
}

void TfsEffectShape::EffectChanged() {
  ClearCache();
  MarkAncestorsStale();
  UpdateExtents();
  Invalidate();
  Changed();
}

void TfsEffectShape::RecordEffectProperty(const TfsEffect &effect, const std::string &name,
                                          const std::string &oldValue) {
  const int index = IndexOfEffect(&effect);
  // An effect this shape does not own records nothing.
  if (index < 0)
    return;
  RecordChange(ckEffectProperty, std::to_string(index) + "." + name, oldValue);
}

void TfsEffectShape::RecordChange(uint8_t kind, const std::string &propName,
                                  const std::string &value) {
  // While FOwnLoads is above zero nothing is recorded, so loading does not fill the undo list.
  if (FOwnLoads > 0)
    return;
  TfsShape::RecordChange(kind, propName, value);
}

void TfsEffectShape::FileEffectDeletion(int index, const TfsEffect &effect) {
  TfsShapeDocument *document = Document();
  if (FOwnLoads > 0 || !document || document->IsLoading() || !document->IsRecordingUndo())
    return;
  auto stream = std::make_unique<TMemoryStream>();
  // Serialized while the effect's archive streams still exist, since they are deleted just below.
  stream->WriteBytes(SerializeEffect(effect));
  // The record carries those bytes now.
  if (TnvStorage *archive = document->Storage()) {
    std::vector<std::string> names;
    effect.GetResourceNames(names);
    for (const std::string &name : names)
      if (archive->StreamExists(name))
        archive->DeleteStream(name);
  }
  // PropName carries the index and Value the class name, which is how the ckEffectDeleted branch
  // of ExecuteCommand reads them back.
  document->FileCommand(std::make_unique<TfsCommand>(ckEffectDeleted, ID(), std::to_string(index),
                                                     effect.ClassName(), std::move(stream)));
}

std::string TfsEffectShape::SerializeEffect(const TfsEffect &effect) const {
  TnvStorage *archive = Document() ? Document()->Storage() : nullptr;
  std::vector<std::string> names;
  // Resource names are gathered only when there is an archive to read them from.
  if (archive)
    effect.GetResourceNames(names);
  TPlainXml xml("effect");
  const_cast<TfsEffect &>(effect).SaveToXml(*xml.Root());
  return WriteSnapshot(archive, names, xml.WriteToString());
}

void TfsEffectShape::RestoreEffect(TfsEffect &effect, std::string_view bytes) {
  TPlainXml xml;
  // The reverse of SerializeEffect, followed by Prepare as after any load.
  xml.ReadFromString(ReadSnapshot(Document() ? Document()->Storage() : nullptr, bytes));
  effect.LoadFromXml(*xml.Root());
  effect.Prepare();
}

void TfsEffectShape::GetResourceNames(std::vector<std::string> &names) const {
  TfsShape::GetResourceNames(names);
  for (const auto &e : FEffects)
    e->GetResourceNames(names);
}

bool TfsEffectShape::NeedsPostProcess() const {
  for (const auto &e : FEffects)
    if (e->Enabled())
      return true;
  // Any enabled effect forces post-processing; otherwise the base class decides.
  return TfsShape::NeedsPostProcess();
}

void TfsEffectShape::RunChain(TBitmap32 &bitmap, const TDeviceContext &context) {
  if (FEffects.empty())
    return;
  // The snapshots live for this run only, also when an effect fails.
  struct TRunScope {
    TfsEffectShape &Shape;
    ~TRunScope() {
      for (const auto &e : Shape.FEffects) {
        e->SetSnapshotWanted(false);
        e->FreeSnapshot();
      }
      Shape.FSnapshot.reset();
    }
  } scope{*this};
  const int count = EffectCount();
  for (const auto &e : FEffects) {
    // The shape snapshot is taken once, of the bitmap before any effect runs, and only if some
    // effect reads Source -1.
    if (e->Source() == -1 && !FSnapshot) {
      FSnapshot = std::make_unique<TBitmap32>();
      FSnapshot->Assign(bitmap);
    }
    // Only effects named as a source take a snapshot; out-of-range sources mark nothing.
    if (e->Source() >= 0 && e->Source() < count)
      FEffects[static_cast<size_t>(e->Source())]->SetSnapshotWanted(true);
  }
  for (const auto &e : FEffects) {
    // A disabled effect that is wanted as a source still snapshots, passing on its input
    // unchanged.
    if (e->Enabled())
      e->Apply(bitmap, context);
    if (e->SnapshotWanted())
      e->TakeSnapshot(bitmap);
  }
}

void TfsEffectShape::PostProcess(TBitmap32 &bitmap, const TDeviceContext &context) {
  RunChain(bitmap, context);
  // The effects run before the base class's post-processing.
  TfsShape::PostProcess(bitmap, context);
}

void TfsEffectShape::ExtendEffectMargins(float &left, float &top, float &right, float &bottom) {
  // Every effect gets the same four values and may widen them in turn.
  for (const auto &e : FEffects)
    e->ExtendMargins(left, top, right, bottom);
}

void TfsEffectShape::ExtendMargins(float &left, float &top, float &right, float &bottom) {
  ExtendEffectMargins(left, top, right, bottom);
  TfsShape::ExtendMargins(left, top, right, bottom);
}

void TfsEffectShape::Clear() {
  FEffects.clear();
  TfsShape::Clear();
}

void TfsEffectShape::LoadFromXml(const TXmlNode *node) {
  TfsShape::LoadFromXml(node);
  TOwnLoad scope(*this);
  TXmlNodeList elements;
  node->FindChildren("Effect", elements);
  for (const TXmlNode *element : elements) {
    // A missing ClassName gives "" and so a base effect.
    std::unique_ptr<TfsEffect> effect = CreateEffect(element->LoadString("ClassName", ""));
    TfsEffect &e = *effect;
    // The effect is added before it loads, so it already has its owner.
    AddEffect(std::move(effect));
    e.LoadFromXml(*element);
    e.Prepare();
  }
  // Extents and cache are updated once, after all effects have loaded.
  UpdateExtents();
  ClearCache();
}

void TfsEffectShape::SaveToXml(TXmlNode &node) {
  TfsShape::SaveToXml(node);
  // Writing into a node that holds an earlier save leaves no effect twice.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), "Effect"))
      node.DeleteChild(i);
  for (int i = 0; i < EffectCount(); ++i) {
    TXmlNode *element = node.NewChild("Effect");
    // The 1-based Index is only written; LoadFromXml reads effects in document order.
    element->AddAttr("Index", i + 1);
    FEffects[static_cast<size_t>(i)]->SaveToXml(*element);
  }
}

bool TfsEffectShape::ExecuteCommand(const TfsCommand &command) {
  // Commands for other shapes, or kinds outside the effect range, go to the base class.
  if (command.ShapeID != ID() || command.Kind < ckEffectAdded || command.Kind > ckEffectProperty)
    return TfsShape::ExecuteCommand(command);
  switch (command.Kind) {
  case ckEffectAdded:
    // Undoing an add deletes at the index recorded as Value.
    DeleteEffect(StrToInt(command.Value));
    break;
  case ckEffectDeleted: {
    const int index = StrToInt(command.PropName);
    // An index equal to the count appends, as InsertEffect allows.
    if (index < 0 || index > EffectCount())
      break;
    std::unique_ptr<TfsEffect> effect = CreateEffect(command.Value);
    TfsEffect &e = *effect;
    InsertEffect(index, std::move(effect));
    // Without a stream the effect stays as created from its class name.
    if (command.Stream())
      RestoreEffect(e, command.Stream()->Bytes());
    // Called again after the restore, because LoadFromXml sets fields without going through the
    // setters.
    EffectChanged();
    break;
  }
  case ckEffectProperty: {
    const size_t dot = command.PropName.find('.');
    if (dot == std::string::npos)
      break;
    // PropName "2.Enabled" picks effect 2 and property "Enabled", and Value is the old value that
    // was recorded.
    if (TfsEffect *e = Effects(StrToInt(command.PropName.substr(0, dot))))
      e->SetPropertyByName(command.PropName.substr(dot + 1), command.Value);
    break;
  }
  default:
    break;
  }
  // Returns true for every effect kind, including those skipped over a bad index.
  return true;
}
