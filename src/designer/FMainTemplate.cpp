// The template objects of the designer: making them, finding them again in
// a loaded page, writing their parameters back, and the Template tab.

#include "designer/FMain.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/TFlagHold.h"
#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsDocumentScopes.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsBitmapResource.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;

// These are the three shape classes a template object can have. KindOf maps the nine object types
// onto them, and any other name falls back to rectangle.
enum TObjectKind { okRectangle, okBitmap, okMemo };

TObjectKind KindOf(const std::string &objectType) {
  if (objectType == "usrText")
    return okMemo;
  if (objectType == "bgImage" || objectType == "usrImage" || objectType == "olImage" ||
      objectType == "olMask")
    return okBitmap;
  return okRectangle;
}

const char *KindClassName(TObjectKind kind) {
  switch (kind) {
  case okRectangle:
    return "TfsRectangleShape";
  case okBitmap:
    return "TfsBitmapShape";
  case okMemo:
    return "TfsMemoShape";
  }
  return "";
}

bool IsOfKind(TfsShape &shape, TObjectKind kind) {
  switch (kind) {
  case okRectangle:
    return dynamic_cast<TfsRectangleShape *>(&shape) != nullptr;
  case okBitmap:
    return dynamic_cast<TfsBitmapShape *>(&shape) != nullptr;
  case okMemo:
    return dynamic_cast<TfsMemoShape *>(&shape) != nullptr;
  }
  return false;
}

std::unique_ptr<TfsShape> MakeObject(const std::string &objectType) {
  switch (KindOf(objectType)) {
  case okRectangle:
    return std::make_unique<TfsRectangleShape>();
  case okBitmap:
    return std::make_unique<TfsBitmapShape>();
  case okMemo:
    return std::make_unique<TfsMemoShape>();
  }
  return nullptr;
}

// The outline and fill setters act only on polygon shapes. Any other shape, or nullptr, is left
// untouched, since dynamic_cast of nullptr yields nullptr.
void SetOutline(TfsShape *shape, float width, TColor color) {
  if (auto *p = dynamic_cast<TfsPolygonShape *>(shape)) {
    p->SetOutlineWidth(width);
    p->SetOutlineColor(color);
  }
}

void SetFill(TfsShape *shape, TColor color) {
  if (auto *p = dynamic_cast<TfsPolygonShape *>(shape))
    p->SetFillColor(color);
}

void SetFillAlpha(TfsShape *shape, int32_t alpha) {
  if (auto *p = dynamic_cast<TfsPolygonShape *>(shape))
    p->SetFillAlpha(alpha);
}

// Absent objects are skipped, so layouts also work on templates that lack some of them.
void Place(TfsShape *shape, float left, float top, float width, float height) {
  if (shape)
    shape->SetBounds(left, top, width, height);
}

// Booleans are written as "-1" and "0"; TryStrToBool reads them back in ApplyPrintParams.
std::string BoolText(bool value) {
  return value ? "-1" : "0";
}

} // namespace

// ---- the nine objects ------------------------------------------------------------

const std::vector<std::string> &TFMain::ObjectTypes() {
  // These are the nine template object types, in the order ResetDesign creates them.
  static const std::vector<std::string> types = {"bgColour",  "bgImage",  "usrImage",
                                                 "usrTextBG", "usrText",  "olImage",
                                                 "olMask",    "olBorder", "olOutline"};
  return types;
}

const std::vector<std::string> &TFMain::TemplateTypes() {
  static const std::vector<std::string> types = {"basic", "clock face"};
  return types;
}

const std::vector<std::string> &TFMain::ActiveImageNames() {
  static const std::vector<std::string> names = {"cutout image", "cutout mask", "background image",
                                                 "user image"};
  return names;
}

// Maps an object type to the TFMain member that holds its shape, through a table of member
// pointers. Callers can read or rebind that member; an unknown type throws EfsError.
TfsShape *&TFMain::ObjectRef(const std::string &objectType) {
  static const std::pair<const char *, TfsShape * TFMain::*> refs[] = {
      {"bgColour", &TFMain::bgColour},  {"bgImage", &TFMain::bgImage},
      {"usrImage", &TFMain::usrImage},  {"usrTextBG", &TFMain::usrTextBG},
      {"usrText", &TFMain::usrText},    {"olImage", &TFMain::olImage},
      {"olMask", &TFMain::olMask},      {"olBorder", &TFMain::olBorder},
      {"olOutline", &TFMain::olOutline}};
  for (const auto &[type, ref] : refs)
    if (objectType == type)
      return this->*ref;
  throw EfsError("Object Type \"" + objectType + "\"not found GetObjectListIndex");
}

TfsShape *TFMain::TemplateObject(const std::string &objectType) const {
  // The const_cast only reuses the lookup; the member is read, not assigned.
  return const_cast<TFMain *>(this)->ObjectRef(objectType);
}

// Empties the design and builds the nine objects afresh, hidden and not selectable, on a 210 x 297
// page. Undo is suspended for the rebuild and cleared after it, so the reset cannot be undone, and
// the design ends unmodified.
void TFMain::ResetDesign() {
  TFlagHold resetting(FResetting);
  TfsDocument &d = *FDocument;
  d.SuspendUndo();
  {
    TUpdateBracket update(d);
    while (d.ShapeCount() > 0)
      d.DeleteShape(d.ShapeCount() - 1);
    d.SetPageWidth(210);
    d.SetPageHeight(297);
    d.SetShowMargins(false);
    d.SetViewStyle(vsNormal);
    d.SetRenderAtScreenRes(true);
    ForgetObjects();

    for (const std::string &type : ObjectTypes()) {
      std::unique_ptr<TfsShape> shape = MakeObject(type);
      shape->SetVisible(false);
      shape->SetAllowSelect(false);
      // The member is set before the shape moves into the document, while the raw pointer is still
      // at hand.
      ObjectRef(type) = shape.get();
      d.AddShape(std::move(shape));
    }
    // The static_cast holds because MakeObject built usrText as a memo from its type.
    auto &memo = static_cast<TfsMemoShape &>(*usrText);
    memo.SetAutoSize(false);
    memo.SetAlignment(TfsTextBaseShape::taCenter);
    memo.SetWordWrap(true);
    for (TfsShape *s : {usrTextBG, olBorder, bgColour})
      SetOutline(s, 0.0001f, White);
    SetOutline(olOutline, 0.25f, Black);

    // FObjects has one entry per shape, indexed by page position. Each object's entry gets its
    // type, and the shape's name then carries that type as "shape type".
    FObjects = TDesignObjectList(d.ShapeCount());
    for (const std::string &type : ObjectTypes()) {
      const int at = d.CurrentPage()->IndexOfShape(ObjectRef(type));
      if (at >= 0)
        FObjects.Item(at).ObjectType = type;
    }
    for (int i = 0; i < FObjects.Count(); ++i)
      SetShapeType(*d.GetShape(i), FObjects.Item(i).ObjectType);
  }
  d.ResumeUndo();
  d.ClearUndo();

  SetTemplateName("");
  FTemplate.ActiveImage = -1;
  ShowItem(TControlId::CBActiveImage, -1);
  FPageParams.Clear();
  FLegacyTemplate = false;
  FBound = false;
  FActiveImage = usrImage;
  FActiveText = usrText;
  FActiveTextBG = usrTextBG;
  d.SetModified(false);
}

// Searches linearly by the "shape type" in each shape's name. The first match wins, and no match
// throws.
TfsShape &TFMain::GetShapeWithName(const std::string &objectType) const {
  const TfsDocument &d = *FDocument;
  for (int i = 0; i < d.ShapeCount(); ++i) {
    TfsShape *s = d.GetShape(i);
    if (s && ShapeType(*s) == objectType)
      return *s;
  }
  throw EfsError(objectType + " not found in GetShapeWithName");
}

// An unnamed shape has no type, so it throws instead of matching an entry.
int TFMain::GetObjectListIndex(const TfsShape &shape) const {
  if (shape.Name().empty())
    throw EfsError("Invalid shape for GetObjectListIndex");
  const std::string type = ShapeType(shape);
  const int index = FObjects.IndexOfType(type);
  if (index < 0)
    throw EfsError("Object Type \"" + type + "\"not found GetObjectListIndex");
  return index;
}

std::string TFMain::ShapeType(const TfsShape &shape) {
  if (shape.Name().empty())
    return {};
  // A shape's Name is a parameter list in comma text, and the type is its "shape type" item.
  return TParamList(shape.Name()).Value("shape type");
}

void TFMain::SetShapeType(TfsShape &shape, const std::string &objectType) {
  if (objectType.empty())
    return;
  // Replaces the whole name, so any other parameters in it are dropped.
  TParamList list;
  list.SetValue("shape type", objectType);
  shape.SetName(list.CommaText());
}

// The current geometry becomes the object's default, which ResetShape later restores.
void TFMain::RecordDefaults(const TfsShape &shape) {
  TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
  entry.DefHeight = shape.DocHeight();
  entry.DefWidth = shape.DocWidth();
  entry.DefLeft = shape.DocLeft();
  entry.DefTop = shape.DocTop();
  entry.DefAngle = shape.DocAngle();
}

void TFMain::ResetShape(TfsShape &shape) {
  const TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
  shape.SetDocHeight(entry.DefHeight);
  shape.SetDocWidth(entry.DefWidth);
  shape.SetDocLeft(entry.DefLeft);
  shape.SetDocTop(entry.DefTop);
  shape.SetDocAngle(entry.DefAngle);
}

void TFMain::ShowActiveSize(const TfsShape &shape) {
  // The controls are set while FUpdatingControls is held, so their change handlers do not push the
  // values back onto the shapes.
  TFlagHold updating(FUpdatingControls);
  FTemplate.Height = RoundInt(shape.DocHeight());
  FTemplate.Width = RoundInt(shape.DocWidth());
  FTemplate.ActiveAlpha = shape.MasterAlpha();
  ShowValue(TControlId::SETemplateHeight, FTemplate.Height);
  ShowValue(TControlId::SETemplateWidth, FTemplate.Width);
  ShowValue(TControlId::SEActiveAlpha, FTemplate.ActiveAlpha);
}

// ---- binding -----------------------------------------------------------------------

void TFMain::BindObject(TfsShape &shape, const std::string &objectType) {
  // The shape's class must fit the type's kind; otherwise EfsError names both classes.
  const TObjectKind kind = KindOf(objectType);
  if (!IsOfKind(shape, kind))
    throw EfsError("Template object \"" + objectType + "\" is a " + shape.ClassName() + ", not a " +
                   KindClassName(kind));
  ObjectRef(objectType) = &shape;
  // A visible user image stays selectable but cannot be deleted. The message and its box are
  // hidden and locked, whatever state they had in the file.
  if (objectType == "usrImage" && shape.Visible()) {
    shape.SetAllowDelete(false);
    shape.SetAllowSelect(true);
  } else if (objectType == "usrText" || objectType == "usrTextBG") {
    shape.SetAllowDelete(false);
    shape.SetAllowSelect(false);
    shape.SetVisible(false);
  }
}

// Binds every named shape to the type in its name, first recording its geometry as defaults and
// reading its zoom size. Unnamed shapes are skipped, and a named shape whose type has no FObjects
// entry throws from GetObjectListIndex.
void TFMain::BindObjectsByName() {
  TfsDocument &d = *FDocument;
  TUpdateBracket update(d);
  for (int i = 0; i < d.ShapeCount(); ++i) {
    TfsShape &shape = *d.GetShape(i);
    if (shape.Name().empty())
      continue;
    RecordDefaults(shape);
    const TParamList params(shape.Name());
    TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
    entry.ObjectType = params.Value("shape type");
    entry.ZoomHeight = TfsShape::TextToFloat(params.Value("zoom height"));
    entry.ZoomWidth = TfsShape::TextToFloat(params.Value("zoom width"));
    BindObject(shape, entry.ObjectType);
  }
}

// A template from before the parameters were versioned names only five
// objects, by their place on the page. The other four are taken by name
// when the page has them; otherwise they stay absent and their controls
// have nothing to act on.
void TFMain::BindLegacyObjects() {
  TfsDocument &d = *FDocument;
  TUpdateBracket update(d);
  static const char *const byPlace[] = {"bgColour", "usrImage", "usrText", "olImage", "olMask"};
  // A page with fewer than five shapes throws at the first missing position.
  for (int i = 0; i < 5; ++i) {
    TfsShape *shape = i < d.ShapeCount() ? d.GetShape(i) : nullptr;
    if (!shape)
      throw EfsError("The template has no object at position " + std::to_string(i));
    BindObject(*shape, byPlace[i]);
    // Named as the objects of today's templates are, so that saving it
    // gives a template that binds by name.
    SetShapeType(*shape, byPlace[i]);
  }
  // For each type the first shape carrying it wins; a type that is not found leaves its member as
  // it was.
  for (const char *type : {"bgImage", "usrTextBG", "olBorder", "olOutline"})
    for (int i = 0; i < d.ShapeCount(); ++i) {
      TfsShape &shape = *d.GetShape(i);
      if (ShapeType(shape) == type) {
        BindObject(shape, type);
        break;
      }
    }
}

// Rebinds the members to the current page's shapes and loads the Template tab from the page's
// parameters. resetPrint marks a fresh open: the view is refitted, the print settings are read
// from the file, and the print grid is flagged to be cleared.
void TFMain::BindTemplate(bool resetPrint) {
  {
    TFlagHold binding(FBinding);
    FBound = false;
    FTemplateLoaded = true;
    if (resetPrint) {
      FWindow.ShowRightPage(rpDesignView);
      FDocument->FitPage();
    }
    ForgetObjects();
    TfsPage *page = FDocument->CurrentPage();
    FPageParams.SetCommaText(page ? page->GetDisplayName() : std::string());
    // A page with no "template version" item is read as legacy.
    FLegacyTemplate = FPageParams.Value("template version").empty();
    if (FLegacyTemplate) {
      // Said once when the file is opened, not at every side switch and
      // print snapshot that binds it again.
      if (resetPrint)
        FWindow.ShowMessage("Code to be debugged");
      BindLegacyObjects();
    } else {
      BindObjectsByName();
    }
    FActiveImage = usrImage;
    FActiveText = usrText;
    FActiveTextBG = usrTextBG;

    SetTemplateName(FPageParams.Value("template name"));
    FTemplate.TemplateType = -1;
    const std::string type = FPageParams.Value("template type");
    // Type names match ignoring case; an unknown name leaves -1.
    for (size_t i = 0; i < TemplateTypes().size(); ++i)
      if (SameText(TemplateTypes()[i], type))
        FTemplate.TemplateType = static_cast<int>(i);
    ShowItem(TControlId::CBTemplateType, FTemplate.TemplateType);

    if (resetPrint) {
      ApplyPrintParams();
      FClearPrintGrid = true;
    }
    if (olImage)
      ShowActiveSize(*olImage);
    {
      TFlagHold updating(FUpdatingControls);
      // The user image (item 3) is the active image after binding.
      FTemplate.ActiveImage = 3;
      ShowItem(TControlId::CBActiveImage, 3);
      FTemplate.ActiveAlpha = usrImage ? usrImage->MasterAlpha() : 0;
      ShowValue(TControlId::SEActiveAlpha, FTemplate.ActiveAlpha);
    }
    LoadMessageControls();
    if (auto *fill = dynamic_cast<TfsPolygonShape *>(bgColour))
      ShowValue(TControlId::CPBbgColour, fill->FillColor());

    FUserImageVisible = usrImage && usrImage->Visible();
    EnableDesign(true);
    FDocument->SetModified(false);
    FDocument->ClearUndo();
    UpdateShapeStatus();
    // FBound is set last, after the undo list and the modified flag have been reset.
    FBound = true;
  }
}

void TFMain::RecoverFromFailedOpen() {
  // References into the failed page are gone with it; what is left is an
  // empty design that cannot be taken for the file.
  ResetDesign();
  FTemplateLoaded = false;
  FDesignFileName.clear();
  SetCurrentTemplate("");
  FWindow.ShowRightPage(rpStartup);
  EnableDesign(false);
  UpdateCaption();
  UpdateShapeStatus();
}

// ---- writing the parameters back ----------------------------------------------------

void TFMain::FillPageParams(TParamList &params) {
  // Version "2" written here is what makes BindTemplate bind this page by name next time.
  params.SetValue("template name", FTemplateName);
  // A design whose template named no type still saves; the item is left
  // out, as it was in the file.
  if (FTemplate.TemplateType >= 0 &&
      FTemplate.TemplateType < static_cast<int>(TemplateTypes().size()))
    params.SetValue("template type", TemplateTypes()[static_cast<size_t>(FTemplate.TemplateType)]);
  params.SetValue("template version", "2");
  params.SetValue("bleed margin", FloatToStr(FTemplate.Margin));
  params.SetValue("innerX margin", FloatToStr(FPrint.InnerX));
  params.SetValue("innerY margin", FloatToStr(FPrint.InnerY));
  params.SetValue("outerX margin", FloatToStr(FPrint.OuterX));
  params.SetValue("outerY margin", FloatToStr(FPrint.OuterY));
  params.SetValue("portrait", BoolText(FPrint.Portrait));
  params.SetValue("precut", BoolText(FPrint.Precut));
}

// Rewrites the page's name and every named shape's name from the current state. A shape's name
// then holds only its type and zoom size.
void TFMain::StoreTemplateParams() {
  TfsPage *page = FDocument->CurrentPage();
  if (!page)
    return;
  FPageParams.Clear();
  FillPageParams(FPageParams);
  page->SetName(FPageParams.CommaText());
  TfsDocument &d = *FDocument;
  for (int i = 0; i < d.ShapeCount(); ++i) {
    TfsShape &shape = *d.GetShape(i);
    if (shape.Name().empty())
      continue;
    const TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
    TParamList params;
    params.SetValue("shape type", entry.ObjectType);
    params.SetValue("zoom height", FloatToStr(entry.ZoomHeight));
    params.SetValue("zoom width", FloatToStr(entry.ZoomWidth));
    shape.SetName(params.CommaText());
  }
}

void TFMain::ApplyPrintParams() {
  TFlagHold updating(FUpdatingControls);
  // FTemplate.Margin is not part of FPrint, so when the bleed item is missing it keeps its
  // previous value.
  FPrint = TPrintControls();
  // The file's values in this order, up to the first one missing or
  // malformed; the rest keep the defaults.
  double *const numbers[] = {&FTemplate.Margin, &FPrint.InnerX, &FPrint.InnerY, &FPrint.OuterX,
                             &FPrint.OuterY};
  static const char *const numberKeys[] = {"bleed margin", "innerX margin", "innerY margin",
                                           "outerX margin", "outerY margin"};
  bool ok = true;
  // E.g. with a valid bleed and innerX but a malformed innerY, those two are taken; innerY, the
  // outer margins, portrait and precut stay at their defaults.
  for (size_t i = 0; ok && i < 5; ++i) {
    double value = 0;
    ok = TryStrToFloat(FPageParams.Value(numberKeys[i]), value);
    if (ok)
      *numbers[i] = value;
  }
  bool flag = false;
  if (ok && (ok = TryStrToBool(FPageParams.Value("portrait"), flag)))
    FPrint.Portrait = flag;
  // Precut is read only if every value before it was read.
  if (ok && TryStrToBool(FPageParams.Value("precut"), flag))
    FPrint.Precut = flag;
  ShowValue(TControlId::SETemplateMargin, FTemplate.Margin);
  ShowPrintControls();
}

void TFMain::ShowPrintControls() {
  TFlagHold updating(FUpdatingControls);
  // Each pair of check boxes is set as opposites.
  ShowValue(TControlId::SEPaperWidth, FPrint.PaperWidth);
  ShowValue(TControlId::SEPaperHeight, FPrint.PaperHeight);
  ShowValue(TControlId::SEInnerMarginX, FPrint.InnerX);
  ShowValue(TControlId::SEInnerMarginY, FPrint.InnerY);
  ShowValue(TControlId::SEOuterMarginX, FPrint.OuterX);
  ShowValue(TControlId::SEOuterMarginY, FPrint.OuterY);
  ShowChecked(TControlId::CBPortrait, FPrint.Portrait);
  ShowChecked(TControlId::CBLandscape, !FPrint.Portrait);
  ShowChecked(TControlId::CBPrecut, FPrint.Precut);
  ShowChecked(TControlId::CBUncut, !FPrint.Precut);
}

void TFMain::ShowTemplateControls() {
  TFlagHold updating(FUpdatingControls);
  FWindow.SetControlText(TControlId::ETemplateName, FTemplateName);
  ShowItem(TControlId::CBTemplateType, FTemplate.TemplateType);
  ShowValue(TControlId::SETemplateWidth, FTemplate.Width);
  ShowValue(TControlId::SETemplateHeight, FTemplate.Height);
  ShowChecked(TControlId::CBKeepAspect, FTemplate.KeepAspect);
  ShowValue(TControlId::SETemplateMargin, FTemplate.Margin);
  ShowItem(TControlId::CBActiveImage, FTemplate.ActiveImage);
  ShowValue(TControlId::SEActiveAlpha, FTemplate.ActiveAlpha);
  ShowChecked(TControlId::CBViewmask, FTemplate.ViewMask);
  ShowChecked(TControlId::CBBorder, FTemplate.Border);
}

void TFMain::ShowValue(TControlId control, double value) {
  // These helpers are thin wrappers over the window's control setters.
  FWindow.SetControlValue(control, value);
}

void TFMain::ShowChecked(TControlId control, bool checked) {
  FWindow.SetControlChecked(control, checked);
}

void TFMain::ShowItem(TControlId control, int index) {
  FWindow.SetControlItemIndex(control, index);
}

// ---- laying a template out --------------------------------------------------------

void TFMain::LayoutTemplate(int width, int height, double bleed) {
  // Sizes the page to the template plus a bleed on each side and places the objects on it. E.g.
  // 100 x 150 with bleed 3 gives a 106 x 156 page. olBorder's rectangle runs along the middle of
  // the bleed band with an outline b wide, and olOutline sits 0.1 inside the trimmed edge.
  TfsDocument &d = *FDocument;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float b = static_cast<float>(bleed);
  const float pw = w + 2 * b, ph = h + 2 * b;
  d.SetPageWidth(pw);
  d.SetPageHeight(ph);
  d.FitPage();

  Place(olMask, 0, 0, pw, ph);
  Place(olBorder, b / 2, b / 2, pw - b, ph - b);
  SetOutline(olBorder, b, White);
  SetFillAlpha(olBorder, 0);
  Place(olOutline, b + 0.1f, b + 0.1f, w - 0.2f, h - 0.2f);
  SetOutline(olOutline, 0.2f, Black);
  SetFillAlpha(olOutline, 0);
  Place(olImage, b, b, w, h);
  Place(bgImage, b, b, w, h);
  Place(bgColour, 0, 0, pw, ph);

  const int index = FObjects.IndexOfType("usrText");
  if (index >= 0) {
    TDesignObject &message = FObjects.Item(index);
    // The message defaults to half the template in each direction, using integer division, centred
    // on the page. E.g. width 101 on a 107 page: 101 / 2 = 50, left = nearbyint(57 / 2) =
    // nearbyint(28.5) = 28 under the default round-to-nearest-even.
    message.DefWidth = static_cast<float>(width / 2);
    message.DefHeight = static_cast<float>(height / 2);
    message.DefLeft = static_cast<float>(std::nearbyint((pw - float(width / 2)) / 2));
    message.DefTop = static_cast<float>(std::nearbyint((ph - float(height / 2)) / 2));
  }
  // The message is reset to these new defaults, which also lines its box up with it.
  ResetMessage();
  ApplyTemplateAlphas();
}

// Copies the message's geometry onto its background box, so the box stays under the text.
void TFMain::SyncTextBG() {
  if (!FActiveText || !FActiveTextBG)
    return;
  FActiveTextBG->SetDocLeft(FActiveText->DocLeft());
  FActiveTextBG->SetDocTop(FActiveText->DocTop());
  FActiveTextBG->SetDocHeight(FActiveText->DocHeight());
  FActiveTextBG->SetDocWidth(FActiveText->DocWidth());
  FActiveTextBG->SetDocAngle(FActiveText->DocAngle());
}

void TFMain::ResetMessage() {
  if (!FActiveText)
    return;
  ResetShape(*FActiveText);
  SyncTextBG();
  UpdateTextControls(*FActiveText);
  if (!FActiveTextBG)
    return;
  // The box's check follows the box; a change runs its handler.
  const bool seeThrough = FActiveTextBG->MasterAlpha() == 0;
  ShowChecked(TControlId::CBTextBG, seeThrough);
  // Only a real change calls the handler.
  if (seeThrough != FText.SeeThrough)
    SeeThroughChanged(seeThrough);
}

// ---- pictures ------------------------------------------------------------------------

std::optional<std::string> TFMain::AskPictureFile(const std::string &title) {
  TFileDialogSpec spec;
  spec.Title = title;
  spec.Filter = OpenFilter();
  // With no Options, the dialog starts in the images folder under the application folder.
  spec.InitialDir = Options ? Options->ImageFolder() : FAppFolder + "images";
  return FWindow.OpenFileDialog(spec);
}

bool TFMain::ChoosePicture(TfsShape &bitmapShape) {
  const std::optional<std::string> file = AskPictureFile("Open picture");
  if (!file)
    return false;
  LoadPictureFile(bitmapShape, *file);
  if (Options)
    Options->SetImageFolder(fs::path(*file).parent_path().string());
  return true;
}

void TFMain::LoadPictureFile(TfsShape &bitmapShape, const std::string &fileName) {
  auto *bitmap = dynamic_cast<TfsBitmapShape *>(&bitmapShape);
  if (!bitmap)
    throw EfsError("Template object \"" + ShapeType(bitmapShape) + "\" is a " +
                   bitmapShape.ClassName() + ", not a TfsBitmapShape");
  // Read and decoded aside first: a picture that cannot be read leaves the
  // object with the one it had.
  {
    TfsBitmapResource probe;
    probe.LoadFromFile(fileName);
    TfsResourceLock lock(probe);
    const TBitmap32 *image = probe.Bitmap();
    if (!image || image->IsBlank())
      throw EfsError("Unable to read the picture " + fileName);
  }
  // The shape's own image is replaced only after the probe succeeds, and is then reduced.
  bitmap->Image().LoadFromFile(fileName);
  ReducePicture(*bitmap);
}

bool TFMain::FitPicture(TfsShape &shape) {
  if (!ChoosePicture(shape))
    return false;
  FActiveImage = &shape;
  // Sizes the picture to cover the whole page while keeping its aspect, using the shape's size as
  // read after the load. E.g. page 100 x 150 and shape 200 x 200: r = (200 / 150) / (200 / 100) =
  // 0.667 < 1, so the width becomes 100 / 0.667 = 150 and the height stays 150.
  const double ph = FDocument->PageHeight(), pw = FDocument->PageWidth();
  const double h = shape.DocHeight(), w = shape.DocWidth();
  shape.SetGeometry(0, 0, static_cast<float>(pw), static_cast<float>(ph), 0);
  const double r = (h / ph) / (w / pw);
  if (r >= 1)
    shape.SetDocHeight(static_cast<float>(r * ph));
  else
    shape.SetDocWidth(static_cast<float>(pw / r));
  // That covering size becomes both the 100 % zoom and the default geometry.
  TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
  entry.ZoomWidth = shape.DocWidth();
  entry.ZoomHeight = shape.DocHeight();
  RecordDefaults(shape);
  UpdateImageControls(shape);
  shape.SetVisible(true);
  return true;
}

// Starts a new template from a picture in olImage or bgImage. It fits the picture, gives the
// message and its box their starting look, shows the frame objects and lays the template out.
void TFMain::StartTemplateFromPicture(TfsShape &shape) {
  if (!FitPicture(shape))
    return;
  SetFill(bgColour, White);
  if (bgColour)
    ShowValue(TControlId::CPBbgColour, White);
  if (auto *memo = dynamic_cast<TfsMemoShape *>(usrText)) {
    memo->SetFontHeightPoints(10);
    memo->SetFontStyle(fsBold);
    memo->SetFontColor(Black);
    memo->SetText(u"your message goes here");
    FWindow.SetControlText(TControlId::Memo, "your message goes here");
    FWindow.SetControlText(TControlId::EFont,
                           memo->GetFontName() + " - " +
                               std::to_string(RoundInt(memo->FontHeightPoints())) + " point");
  }
  SetFill(usrTextBG, 0x808080);
  if (usrTextBG)
    usrTextBG->SetMasterAlpha(0);
  for (TfsShape *s : {olBorder, olOutline, olImage, usrText, usrTextBG, bgColour})
    if (s)
      s->SetVisible(true);
  // ShowActiveSize copies this 50 x 50 into FTemplate, so the layout that follows is for a 50 x 50
  // template with the file's bleed.
  shape.SetDocHeight(50);
  shape.SetDocWidth(50);
  ApplyPrintParams();
  ShowActiveSize(shape);
  BorderChanged(true);
  LayoutTemplate(FTemplate.Width, FTemplate.Height, FTemplate.Margin);
  FTemplateLoaded = true;
}

void TFMain::LoadCutoutMask() {
  // The mask covers the whole page and is shown only while View mask is ticked.
  if (!olMask || !ChoosePicture(*olMask))
    return;
  olMask->SetBounds(0, 0, FDocument->PageWidth(), FDocument->PageHeight());
  olMask->SetVisible(FTemplate.ViewMask);
}

// ---- keeping the outline in front --------------------------------------------------

void TFMain::MoveOLToFront(bool restoreFocus) {
  // Brings olImage, olMask, olBorder and olOutline to the top, in that order, by selecting each in
  // turn and calling BringToFront. It does nothing when neither a print snapshot nor the option
  // asks for it.
  if (!FOLShapesFront && Options && !Options->MoveOLShapesToFrontInDesignMode())
    return;
  TfsDocument &d = *FDocument;
  TfsShape *focus = d.FocusShape();
  // Already in front, in their order: nothing to move.
  std::vector<TfsShape *> outline;
  for (TfsShape *s : {olImage, olMask, olBorder, olOutline})
    if (s)
      outline.push_back(s);
  // E.g. 9 shapes and 4 outline objects: positions 5 to 8 must hold olImage, olMask, olBorder and
  // olOutline.
  bool inFront = int(outline.size()) <= d.ShapeCount();
  for (size_t i = 0; inFront && i < outline.size(); ++i)
    inFront = d.GetShape(d.ShapeCount() - int(outline.size()) + int(i)) == outline[i];
  if (inFront && !outline.empty())
    return;
  // Outline objects already in front: nothing the user would want saved
  // has changed.
  const bool modified = d.Modified();
  std::vector<TfsShape *> order;
  for (int i = 0; i < d.ShapeCount(); ++i)
    order.push_back(d.GetShape(i));
  // A design step files the moves with itself, so that Undo finds the
  // shapes where it left them.
  const bool suspend = !FOLShapesFront && !FRecordOLMoves;
  if (FOLShapesFront) {
    d.SetUndoEnabled(true);
    d.ClearUndo();
    d.SetUndoPastSave(true);
  } else if (suspend) {
    d.SuspendUndo();
  }
  try {
    TUpdateBracket update(d);
    // Clearing the selection first makes BringToFront move only the one object selected.
    d.ClearSelection();
    for (const char *type : {"olImage", "olMask", "olBorder", "olOutline"}) {
      // A legacy template may lack the frame objects.
      if (!TemplateObject(type))
        continue;
      TfsShape &shape = GetShapeWithName(type);
      shape.SetAllowSelect(true);
      shape.SetSelected(true);
      d.BringToFront();
      shape.SetSelected(false);
      shape.SetAllowSelect(false);
    }
    // The earlier focus is restored only if that shape is still on the page.
    if (restoreFocus && focus && d.CurrentPage() && d.CurrentPage()->IndexOfShape(focus) >= 0) {
      focus->SetSelected(true);
      d.SetFocusShape(focus);
    }
  } catch (...) {
    if (suspend)
      d.ResumeUndo();
    throw;
  }
  if (suspend)
    d.ResumeUndo();
  bool same = int(order.size()) == d.ShapeCount();
  for (int i = 0; same && i < d.ShapeCount(); ++i)
    same = order[size_t(i)] == d.GetShape(i);
  // If the order ended as it began, the modified flag is put back.
  if (same)
    d.SetModified(modified);
}

// ---- the Template tab ------------------------------------------------------------------

void TFMain::TemplateNameChanged(const std::string &name) {
  FTemplateName = name;
}

void TFMain::TemplateTypeChanged(int index) {
  FTemplate.TemplateType = index;
}

float TFMain::ActiveAspect() const {
  // Returns height over width of the active image's 100 % zoom. It returns 0 when the aspect is
  // not kept, a control update is running, there is no active image, or no zoom is known; 0 tells
  // the size handlers not to couple.
  if (FUpdatingControls || !FTemplate.KeepAspect || !FActiveImage)
    return 0;
  const TDesignObject &entry = FObjects.Item(GetObjectListIndex(*FActiveImage));
  if (entry.ZoomHeight == 0 || entry.ZoomWidth == 0)
    return 0;
  return entry.ZoomHeight / entry.ZoomWidth;
}

void TFMain::TemplateWidthChanged(int width) {
  FTemplate.Width = width;
  const float r = ActiveAspect();
  if (r == 0)
    return;
  TFlagHold updating(FUpdatingControls);
  // E.g. a zoom of 150 x 100 gives r = 1.5, so width 80 sets the height to 120.
  FTemplate.Height = RoundInt(float(width) * r);
  ShowValue(TControlId::SETemplateHeight, FTemplate.Height);
}

void TFMain::TemplateHeightChanged(int height) {
  FTemplate.Height = height;
  const float r = ActiveAspect();
  if (r == 0)
    return;
  TFlagHold updating(FUpdatingControls);
  // The inverse of the width case: height 120 with r 1.5 gives width 80.
  FTemplate.Width = RoundInt(float(height) / r);
  ShowValue(TControlId::SETemplateWidth, FTemplate.Width);
}

void TFMain::TemplateMarginChanged(double margin) {
  FTemplate.Margin = margin;
}

void TFMain::ActiveImageChanged(int index) {
  FTemplate.ActiveImage = index;
  // Follows the item order of ActiveImageNames: 0 cutout, 1 mask, 2 background, 3 user image.
  static const char *const objects[] = {"olImage", "olMask", "bgImage", "usrImage"};
  // An out-of-range index is stored but leaves FActiveImage as it was.
  if (index < 0 || index > 3)
    return;
  FActiveImage = TemplateObject(objects[index]);
  if (FActiveImage)
    UpdateImageControls(*FActiveImage);
  TFlagHold updating(FUpdatingControls);
  FTemplate.ActiveAlpha = FActiveImage ? FActiveImage->MasterAlpha() : 0;
  ShowValue(TControlId::SEActiveAlpha, FTemplate.ActiveAlpha);
}

void TFMain::ActiveAlphaChanged(int alpha) {
  FTemplate.ActiveAlpha = alpha;
  // Alpha values that the code itself sets are not applied to the image.
  if (!FUpdatingControls && FActiveImage)
    FActiveImage->SetMasterAlpha(alpha);
}

void TFMain::LoadActiveImage() {
  FEditingTemplate = true;
  // Items 0 and 2 start a template from the picture, 1 loads the mask, and 3 fits the user image
  // to the page; any other index returns before the design is enabled.
  switch (FTemplate.ActiveImage) {
  case 0:
    if (olImage)
      StartTemplateFromPicture(*olImage);
    break;
  case 1:
    LoadCutoutMask();
    break;
  case 2:
    if (bgImage)
      StartTemplateFromPicture(*bgImage);
    break;
  case 3:
    if (usrImage)
      FitPicture(*usrImage);
    break;
  default:
    return;
  }
  EnableDesign(true);
}

void TFMain::ViewMaskChanged(bool ticked) {
  FTemplate.ViewMask = ticked;
  if (olMask)
    olMask->SetVisible(ticked);
}

void TFMain::BorderChanged(bool ticked) {
  FTemplate.Border = ticked;
  ShowChecked(TControlId::CBBorder, ticked);
  if (olOutline)
    olOutline->SetVisible(ticked);
}

void TFMain::ClearTemplateDesign() {
  ResetDesign();
  // ResetDesign's 210 x 297 page size is shown as the template size.
  TFlagHold updating(FUpdatingControls);
  FTemplate.Width = 210;
  FTemplate.Height = 297;
  ShowValue(TControlId::SETemplateWidth, 210);
  ShowValue(TControlId::SETemplateHeight, 297);
}

void TFMain::PreviewTemplate() {
  LayoutTemplate(FTemplate.Width, FTemplate.Height, FTemplate.Margin);
}

void TFMain::PortraitChanged(bool portrait) {
  FPrint.Portrait = portrait;
  ShowChecked(TControlId::CBPortrait, portrait);
  ShowChecked(TControlId::CBLandscape, !portrait);
  SetPreviewStale(true);
}

void TFMain::PrecutChanged(bool precut) {
  FPrint.Precut = precut;
  ShowChecked(TControlId::CBPrecut, precut);
  ShowChecked(TControlId::CBUncut, !precut);
  FWindow.SetControlVisible(TControlId::BShowPrintingTips, precut);
  SetPreviewStale(true);
}

void TFMain::NewTemplate(int width, int height, double bleed) {
  // Makes a new template of the given size and bleed from the objects ResetDesign built, then
  // records every object's laid-out geometry as its default.
  TFlagHold updating(FUpdatingControls);
  FTemplate.Width = width;
  FTemplate.Height = height;
  FTemplate.Margin = bleed;
  ShowTemplateControls();
  SetFill(bgColour, White);
  if (auto *memo = dynamic_cast<TfsMemoShape *>(usrText)) {
    memo->SetFontHeightPoints(10);
    memo->SetFontStyle(fsBold);
    memo->SetFontColor(Black);
    memo->SetText(u"your message goes here");
  }
  SetFill(usrTextBG, 0x808080);
  if (usrTextBG)
    usrTextBG->SetMasterAlpha(0);
  // The cutout shows once it has a picture (PlacePicture).
  for (TfsShape *s : {olBorder, olOutline, usrText, usrTextBG, bgColour})
    if (s)
      s->SetVisible(true);
  LayoutTemplate(width, height, bleed);
  // The defaults are recorded after the layout, so ResetShape returns objects to their laid-out
  // places.
  for (TfsShape *s :
       {bgColour, bgImage, usrImage, usrTextBG, usrText, olImage, olMask, olBorder, olOutline})
    if (s)
      RecordDefaults(*s);
  FTemplateLoaded = true;
}

void TFMain::PlacePicture(const std::string &objectType, const std::string &fileName) {
  TfsShape *shape = TemplateObject(objectType);
  if (!shape)
    throw EfsError(objectType + " not found in GetShapeWithName");
  // Read before the load, so the picture can be put back into its object's place.
  const float left = shape->DocLeft(), top = shape->DocTop();
  const float width = shape->DocWidth(), height = shape->DocHeight();
  LoadPictureFile(*shape, fileName);
  // The picture fills the place the layout gave its object; that size is
  // its 100 % zoom.
  shape->SetGeometry(left, top, width, height, 0);
  TDesignObject &entry = FObjects.Item(GetObjectListIndex(*shape));
  entry.ZoomWidth = width;
  entry.ZoomHeight = height;
  RecordDefaults(*shape);
  // The mask stays hidden unless View mask is ticked; every other object is shown.
  shape->SetVisible(objectType != "olMask" || FTemplate.ViewMask);
}
