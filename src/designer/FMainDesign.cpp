/*
 * The design-tool commands of the designer: adding shapes, pictures dropped or chosen, stacking,
 * alignment, view toggles, keys and the state of the actions. AddShape looks up the command's
 * table entry, PrepareShape builds the shape (possibly through a file dialog), and the design
 * document's insert mode takes it over; ShapeInsertClosed, DocumentMouseUp, DocumentKeyDown and
 * ShapeEditClosed then finish it. FFreehandShape is the state they share: it points at the
 * freehand stroke from its insertion until its edit closes, is cancelled, or an undo step clears
 * it. Stacking commands wrap the document's moves in undo groups, bring the outline objects back
 * on top through OutlineToFrontInStep, and keep the user's selection with KeepSelectionAcross.
 * Many commands end with UpdateActions, which sets the window's enabled and checked states from
 * the document.
 */
#include "base/fsError.h"
#include "base/fsStream.h"
#include "designer/FMain.h"
#include "designer/TFlagHold.h"
#include "designer/TPolygonDefaults.h"
#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsDocumentScopes.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "metafile/fsMetafile.h"
#include "persist/fsBitmapResource.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsCropBitmap.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsFreehandShape.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsProjectiveText.h"
#include "shapes/fsTextShape.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Shown in the status bar while a freehand stroke waits to be drawn; ShapeEditClosed empties the
// status again.
constexpr const char *FreehandStatus = "[Enter] = Finish Freehand, [Esc] = Cancel Freehand";

// Every new text shape starts at 10 points, bold, with its placeholder; only the callers passing
// hint true (single line, memo and polygon text) also get the "Double click to edit" tooltip.
void PrepareText(TfsTextBaseShape &text, const std::u16string &content, bool hint) {
  text.SetFontHeightPoints(10);
  text.SetFontStyle(fsBold);
  text.SetText(content);
  if (hint) {
    text.SetShowHint(true);
    text.SetHint("Double click to edit");
  }
}

// Rectangles, ellipses, rounded rectangles, polylines and freehand strokes all start from the same
// shared polygon defaults, applied before any per-command change.
template <class T> std::unique_ptr<T> PolygonWithDefaults() {
  auto shape = std::make_unique<T>();
  PolygonDefaults().ApplyTo(*shape);
  return shape;
}

} // namespace

// Built once on first use; Drag chooses StartInsertDrag over StartInsert in AddShape, Help chooses
// the help text, and the polyline's empty caption keeps it out of the menu.
const std::vector<TFMain::TAddCommandInfo> &TFMain::AddCommands() {
  static const std::vector<TAddCommandInfo> commands = {
      {acShapeAddText, "acShapeAddText", "Add Single Line Text", false, ahClick},
      {acShapeAddMemo, "acShapeAddMemo", "Add Memo Text", false, ahClick},
      {acShapeAddCurvedText, "acShapeAddCurvedText", "Add Curved Text", false, ahClick},
      {acShapeAddProjectiveText, "acShapeAddProjectiveText", "Add Projective Text", false, ahClick},
      {acShapeAddWavyText, "acShapeAddWavyText", "Add Wavy Text", false, ahClick},
      {acShapeAddPolygonText, "acShapeAddPolygonText", "Add Polygon Text", false, ahClick},
      {acShapeAddBitmap, "acShapeAddBitmap", "Add Picture", true, ahDrag},
      {acShapeAddCropBitmap, "acShapeAddCropBitmap", "Add Cropped Picture", true, ahDrag},
      {acShapeAddMeta, "acShapeAddMeta", "Add Metafile", true, ahDrag},
      {acShapeAddLine, "acShapeAddLine", "Add Line", true, ahDrag},
      {acShapeAddRectangle, "acShapeAddRectangle", "Add Rectangle", true, ahDrag},
      {acShapeAddEllipse, "acShapeAddEllipse", "Add Ellipse", true, ahDrag},
      {acShapeAddRoundRect, "acShapeAddRoundRect", "Add Rounded Rectangle", true, ahDrag},
      {acShapeAddPolyline, "acShapeAddPolyline", "", false, ahClick},
      {acShapeAddFreehand, "acShapeAddFreehand", "Add Freehand", false, ahFreehand},
  };
  return commands;
}

// A linear search of the table; a command that has no entry throws, so AddShape stops before any
// dialog opens.
const TFMain::TAddCommandInfo &TFMain::AddCommandInfo(TAddCommand command) {
  for (const TAddCommandInfo &info : AddCommands())
    if (info.Command == command)
      return info;
  throw EfsError("Unknown add command");
}

std::string TFMain::AddHelpText(TAddHelpKind kind) {
  switch (kind) {
  case ahClick:
    return "To add, click on the preferred location.";
  case ahDrag:
    return "To add, create a dragged rectangle on the preferred location.";
  case ahFreehand:
    // Freehand breaks out to the final return, which also serves any value outside the enum.
    break;
  }
  return "To add, draw in the preferred area. Let go of the mouse button to finish.";
}

// ---- pictures ------------------------------------------------------------------------

void TFMain::CheckPicture(const std::string &fileName) {
  // The picture is read into a throwaway resource only to test it; the bitmap is inspected under a
  // resource lock, and a missing or blank bitmap becomes the error that the callers let propagate.
  TfsBitmapResource probe;
  probe.LoadFromFile(fileName);
  TfsResourceLock lock(probe);
  const TBitmap32 *image = probe.Bitmap();
  if (!image || image->IsBlank())
    throw EfsError("Unable to read the picture " + fileName);
}

// The order matters: CheckPicture throws before the shape is touched, so an unreadable file leaves
// the shape as it was and the image folder unchanged.
bool TFMain::ChooseAddedPicture(TfsShape &bitmapShape) {
  const std::optional<std::string> file = AskPictureFile("Add a picture");
  if (!file)
    return false;
  CheckPicture(*file);
  if (auto *crop = dynamic_cast<TfsCropBitmap *>(&bitmapShape)) {
    // The full picture stays a linked file: no reduction here.
    crop->Image().LoadFromFile(*file);
  } else {
    LoadPictureFile(bitmapShape, *file);
  }
  // Without Options the folder of the chosen picture is not remembered.
  if (Options)
    Options->SetImageFolder(fs::path(*file).parent_path().string());
  return true;
}

void TFMain::EditCrop(TfsShape &cropShape) {
  // Shapes other than crop bitmaps are ignored.
  auto *crop = dynamic_cast<TfsCropBitmap *>(&cropShape);
  if (!crop)
    return;
  // The crop bitmap calls this with its image and a rectangle to fill; the window's dialog gets
  // the shape's document size and LowresDPM, and its answer is returned to the shape.
  crop->OnCropDialog = [this](TfsCropBitmap &sender, const TBitmap32 &image, TRect &rect) {
    TDesignerWindow::TCropRequest request;
    request.Image = &image;
    request.BoxWidth = sender.DocWidth();
    request.BoxHeight = sender.DocHeight();
    request.LowresDpm = sender.LowresDPM();
    return FWindow.ChooseCropArea(request, rect);
  };
  // The callback is installed before editing starts so the edit can reach the dialog.
  FDocument->EditShape(*crop);
}

// ---- adding shapes ------------------------------------------------------------------

std::unique_ptr<TfsShape> TFMain::PrepareShape(TAddCommand command) {
  // The placeholder shared by the single-line kinds of text.
  const std::u16string typeHere = u"Type text here";
  switch (command) {
  case acShapeAddText: {
    auto s = std::make_unique<TfsTextShape>();
    PrepareText(*s, typeHere, true);
    return s;
  }
  case acShapeAddMemo: {
    auto s = std::make_unique<TfsMemoShape>();
    // Lines are separated by \r; with auto size off and word wrap on, the text wraps inside the
    // box the user drags.
    PrepareText(*s, u"This is memo text.\rLine 2\rLine 3...", true);
    s->SetAutoSize(false);
    s->SetWordWrap(true);
    return s;
  }
  case acShapeAddCurvedText: {
    auto s = std::make_unique<TfsCurvedText>();
    PrepareText(*s, typeHere, false);
    s->SetCurveAngle(10);
    return s;
  }
  case acShapeAddProjectiveText: {
    auto s = std::make_unique<TfsProjectiveText>();
    PrepareText(*s, typeHere, false);
    return s;
  }
  case acShapeAddWavyText: {
    auto s = std::make_unique<TfsWavyText>();
    PrepareText(*s, typeHere, false);
    s->WaveX().SetWaveLength(20);
    s->WaveX().SetAmplitude(2);
    return s;
  }
  case acShapeAddPolygonText: {
    auto s = std::make_unique<TfsPolygonText>();
    PrepareText(*s, typeHere, true);
    return s;
  }
  case acShapeAddBitmap: {
    auto s = std::make_unique<TfsBitmapShape>();
    // A cancelled dialog yields null, and AddShape then does nothing.
    if (!ChooseAddedPicture(*s))
      return nullptr;
    return s;
  }
  case acShapeAddCropBitmap:
    // A crop bitmap is placed empty; its picture is chosen in ShapeInsertClosed once the user has
    // placed it.
    return std::make_unique<TfsCropBitmap>();
  case acShapeAddMeta: {
    TFileDialogSpec spec;
    spec.Title = "Open a metafile from disk";
    spec.Filter = "Metafiles (*.wmf, *.emf)|*.wmf;*.emf|All Files (*.*)|*.*";
    // Without Options the dialog opens in the "images" folder under the program folder.
    spec.InitialDir = Options ? Options->ImageFolder() : FAppFolder + "images";
    const std::optional<std::string> file = FWindow.OpenFileDialog(spec);
    if (!file)
      return nullptr;
    // Read aside first: a file that is no metafile adds nothing.
    TMemoryStream bytes;
    bytes.LoadFromFile(*file);
    TfsMetafile probe;
    probe.LoadFromBytes(bytes.Bytes());
    // The shape reads the file from disk again itself; the probe above is only the test.
    auto s = std::make_unique<TfsExposedMetafile>();
    s->Picture().LoadFromFile(*file);
    return s;
  }
  case acShapeAddLine:
    return std::make_unique<TfsLineShape>();
  case acShapeAddRectangle:
    return PolygonWithDefaults<TfsRectangleShape>();
  case acShapeAddEllipse:
    return PolygonWithDefaults<TfsEllipseShape>();
  case acShapeAddRoundRect:
    return PolygonWithDefaults<TfsRoundRectShape>();
  case acShapeAddPolyline:
    return PolygonWithDefaults<TfsPolygonShape>();
  case acShapeAddFreehand: {
    auto s = PolygonWithDefaults<TfsFreehandShape>();
    // A freehand stroke is drawn as a line without fill.
    s->SetUseFill(false);
    return s;
  }
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

void TFMain::ShowAddHelp(TAddHelpKind kind) {
  // Help is shown when Options is missing; otherwise each kind has its own option.
  bool show = true;
  if (Options)
    show = kind == ahClick  ? Options->ShowAddClickHelpDialog()
           : kind == ahDrag ? Options->ShowAddDragHelpDialog()
                            : Options->ShowAddFreehandHelpDialog();
  if (!show)
    return;
  // The callback turns the user's "don't show" tick into the option of this kind only, and does
  // nothing without Options.
  FWindow.ShowAddShapeHelp(AddHelpText(kind), false, [kind](bool dontShow) {
    if (!Options)
      return;
    switch (kind) {
    case ahClick:
      Options->SetShowAddClickHelpDialog(!dontShow);
      break;
    case ahDrag:
      Options->SetShowAddDragHelpDialog(!dontShow);
      break;
    case ahFreehand:
      Options->SetShowAddFreehandHelpDialog(!dontShow);
      break;
    }
  });
}

void TFMain::AddShape(TAddCommand command) {
  // The table lookup comes first, so an unknown command throws before any dialog opens.
  const TAddCommandInfo &info = AddCommandInfo(command);
  std::unique_ptr<TfsShape> shape = PrepareShape(command);
  if (!shape)
    return;
  // Kept before ownership moves to the document; it is valid only while the document still holds
  // the shape.
  TfsShape *added = shape.get();
  // Starting an insertion closes one still waiting, which must not take
  // this stroke's place.
  if (info.Drag)
    FDocument->StartInsertDrag(std::move(shape));
  else
    FDocument->StartInsert(std::move(shape));
  // Recording the stroke lets DocumentMouseUp, DocumentKeyDown and ShapeEditClosed recognise it.
  if (command == acShapeAddFreehand) {
    FFreehandShape = added;
    ShowStatusMessage(FreehandStatus);
  }
  ShowAddHelp(info.Help);
}

void TFMain::ShapeInsertClosed(TfsShape *shape) {
  // A null shape means the insertion was cancelled.
  if (!shape) {
    // The waiting shape is gone with its insertion.
    FFreehandShape = nullptr;
    ShowStatusMessage("Insert cancelled");
  } else if (shape != FFreehandShape) {
    if (auto *projective = dynamic_cast<TfsProjectiveText *>(shape))
      FitProjectiveText(*projective);
    OutlineToFrontInStep(false);
  }
  if (shape) {
    {
      TUpdateBracket update(*FDocument);
      FDocument->SetFocusShape(shape);
    }
    FWindow.FocusDesignDocument();
    // Cancelling the picture dialog leaves an empty crop shape on the page, without crop editing.
    if (dynamic_cast<TfsCropBitmap *>(shape) && ChooseAddedPicture(*shape))
      EditCrop(*shape);
  }
  UpdateActions();
  UpdatePanels();
}

// Callers must pass a projective text; ShapeInsertClosed does so only after its dynamic_cast. For
// example, words measuring h 10 and w 40 in a shape 12 high give a width of 12 × 40 / 10 = 48,
// with the height kept at 12.
void TFMain::FitProjectiveText(TfsShape &shape) {
  auto &text = static_cast<TfsProjectiveText &>(shape);
  // Its font height is its height, and a new one's frame is no shape of
  // its text: given the proportions of its words, it reads straight.
  float h = 0, w = 0;
  text.MeasureText(1, static_cast<int32_t>(text.Text().size()), h, w);
  // Non-positive or NaN measurements, or a zero height, leave the shape as placed.
  if (!(h > 0) || !(w > 0) || !(text.DocHeight() > 0))
    return;
  // The continuation joins the resize to the insertion's undo step; the group is closed on both
  // the normal and the failing path.
  FDocument->BeginUndoContinuation();
  try {
    text.SetDocSize(text.DocHeight() * w / h, text.DocHeight());
  } catch (...) {
    FDocument->EndUndoGroup();
    throw;
  }
  FDocument->EndUndoGroup();
}

void TFMain::ShapeEditClosed(TfsShape *shape) {
  // Only the stroke's edit brings the outline objects to front and forgets the stroke; the status
  // is cleared after any edit.
  if (shape && shape == FFreehandShape) {
    OutlineToFrontInStep(true);
    FFreehandShape = nullptr;
  }
  ShowStatusMessage("");
}

void TFMain::DocumentDoubleClicked() {
  TfsShape *focus = FDocument->FocusShape();
  if (focus && focus->Selected() && dynamic_cast<TfsCropBitmap *>(focus))
    EditCrop(*focus);
}

void TFMain::DocumentMouseUp() {
  auto *freehand = dynamic_cast<TfsFreehandShape *>(FFreehandShape);
  // Acts only while the recorded stroke is the shape being edited.
  if (!freehand || FDocument->EditingShape() != freehand)
    return;
  // The release of the click that placed the stroke ends nothing: only a
  // drawn stroke is finished.
  for (const TFloatContour &c : freehand->Points())
    if (c.size() >= 2) {
      FDocument->EndEdit(true);
      return;
    }
}

void TFMain::PicturesDropped(const std::vector<std::string> &files, const TPoint &clientPoint) {
  TfsDocument &d = *FDocument;
  TfsPage *page = d.CurrentPage();
  // Drops are ignored without a current page or before a template has been loaded.
  if (!page || !FTemplateLoaded)
    return;
  const TFloatPoint at = d.ClientToPagePoint(clientPoint, false);
  // The drop point becomes page-relative; each further picture lands 5 units lower and further
  // right.
  float x = at.X - page->DocLeft(), y = at.Y - page->DocTop();
  TfsShape *last = nullptr;
  for (const std::string &file : files) {
    // Each file is checked before its shape exists, so an unreadable file throws with the earlier
    // pictures already added.
    CheckPicture(file);
    auto shape = std::make_unique<TfsBitmapShape>();
    LoadPictureFile(*shape, file);
    // A photograph at its own resolution can be far larger than the insert.
    const float w = shape->DocWidth(), h = shape->DocHeight();
    // Shrinks, never enlarges: a 400 × 300 picture on a 100 × 150 page gives min(1, 0.25, 0.5) =
    // 0.25, so 100 × 75; the 1e-3 floor avoids dividing by zero.
    const float fit =
        std::min({1.0f, d.PageWidth() / std::max(w, 1e-3f), d.PageHeight() / std::max(h, 1e-3f)});
    shape->SetGeometry(x, y, w * fit, h * fit, 0);
    last = shape.get();
    d.ClearSelection();
    d.AddShape(std::move(shape));
    x += 5;
    y += 5;
  }
  // An empty file list changes nothing.
  if (!last)
    return;
  // Only after all pictures are added are the outline objects raised, and the last picture is
  // selected and focused.
  OutlineToFrontInStep(false);
  {
    TUpdateBracket update(d);
    last->SetSelected(true);
    d.SetFocusShape(last);
  }
  FWindow.FocusDesignDocument();
  UpdateActions();
}

// ---- arranging ----------------------------------------------------------------------

TControlId TFMain::AlignAction(TAlignCommand command) {
  // Relies on the window's align actions being consecutive, in TAlignCommand order, starting at
  // acAlignLft.
  return static_cast<TControlId>(static_cast<int>(TControlId::acAlignLft) + command);
}

std::string TFMain::AlignHint(TAlignCommand command) {
  // Indexed by the command, so this order must follow TAlignCommand.
  static const char *const sides[] = {"Left", "Center", "Right", "Top", "Middle", "Bottom"};
  return std::string("Align ") + sides[command];
}

void TFMain::AlignShapes(TAlignCommand command) {
  // Recorded before aligning, so AlignAgain and the acAlign hint repeat it.
  FLastAlignAction = command;
  TfsDocument &d = *FDocument;
  switch (command) {
  case acAlignLft:
    d.AlignLefts();
    break;
  case acAlignCtr:
    d.CentreHorizontally();
    break;
  case acAlignRgt:
    d.AlignRights();
    break;
  case acAlignTop:
    d.AlignTops();
    break;
  case acAlignMid:
    d.CentreVertically();
    break;
  case acAlignBtm:
    d.AlignBottoms();
    break;
  }
  UpdateActions();
}

void TFMain::AlignAgain() {
  AlignShapes(FLastAlignAction.value_or(acAlignLft));
}

bool TFMain::HideUserObjects() {
  TfsDocument &d = *FDocument;
  std::vector<TfsShape *> hide;
  // Only selected shapes whose shape type is usrText or usrImage are taken; any other selected
  // shape stays as it is.
  for (int n = 0; TfsShape *s = d.GetSelected(n); ++n) {
    const std::string type = ShapeType(*s);
    if (type == "usrText" || type == "usrImage")
      hide.push_back(s);
  }
  if (hide.empty())
    return false;
  // Hiding is no step the user can take back.
  d.SuspendUndo();
  // Undo is resumed on both the normal and the failing path.
  try {
    TUpdateBracket update(d);
    for (TfsShape *s : hide) {
      s->SetVisible(false);
      s->SetAllowSelect(false);
      // The hidden user picture also loses its image.
      if (ShapeType(*s) == "usrImage")
        if (auto *bitmap = dynamic_cast<TfsBitmapShape *>(s))
          bitmap->Image().Clear();
    }
  } catch (...) {
    d.ResumeUndo();
    throw;
  }
  d.ResumeUndo();
  // The image controls are switched off only when the bound user picture was among the hidden
  // shapes.
  if (std::find(hide.begin(), hide.end(), usrImage) != hide.end())
    EnableImageControls(false);
  return true;
}

void TFMain::DeleteShapes() {
  TfsDocument &d = *FDocument;
  const int n = d.SelectedCount();
  // With several shapes selected the whole selection goes, the user's objects included, once the
  // user answers Yes; any other answer keeps everything.
  if (n > 1) {
    char question[80];
    std::snprintf(question, sizeof question, "Do you really want to delete %d shapes?", n);
    if (FWindow.AskYesNoCancel(question) != maYes)
      return;
    d.DeleteSelection();
  } else if (!HideUserObjects()) {
    d.DeleteSelection();
  }
  UpdateActions();
}

void TFMain::CopyShapes() {
  FDocument->CopySelection();
  UpdateActions();
}

void TFMain::CutShapes() {
  FDocument->CutSelection();
  UpdateActions();
}

void TFMain::PasteShapes() {
  FDocument->PasteSelection();
  // Pasted shapes may land above the outline objects.
  KeepSelectionAcross([this] { OutlineToFrontInStep(true); });
  UpdateActions();
  FWindow.FocusDesignDocument();
}

void TFMain::UndoDesign() {
  StepUndo(true);
}

void TFMain::RedoDesign() {
  StepUndo(false);
}

void TFMain::StepUndo(bool undo) {
  // The active objects' shape types are taken before the step, because the pointers are re-found
  // by type afterwards.
  const auto typeOf = [](TfsShape *s) { return s ? ShapeType(*s) : std::string(); };
  const std::string image = typeOf(FActiveImage), text = typeOf(FActiveText),
                    textBG = typeOf(FActiveTextBG);
  if (undo)
    FDocument->Undo();
  else
    FDocument->Redo();
  // A step back rebuilds the shapes it restores: the template objects are
  // found again by their names.
  for (const std::string &type : ObjectTypes()) {
    // Each reference is cleared and then set to the first shape of its type in the document, or
    // left null.
    TfsShape *&ref = ObjectRef(type);
    ref = nullptr;
    for (int i = 0; i < FDocument->ShapeCount() && !ref; ++i)
      if (ShapeType(*FDocument->GetShape(i)) == type)
        ref = FDocument->GetShape(i);
  }
  // A slot that had no active object stays empty.
  FActiveImage = image.empty() ? nullptr : TemplateObject(image);
  FActiveText = text.empty() ? nullptr : TemplateObject(text);
  FActiveTextBG = textBG.empty() ? nullptr : TemplateObject(textBG);
  // The stroke pointer may name a shape the step took away, so it is dropped.
  FFreehandShape = nullptr;
  UpdateActions();
}

namespace {

// The page indices of the template's background objects lie below every
// shape of the user's; a shape sent further back would vanish behind the
// background colour.
int BackgroundFloor(TfsDocument &d, const std::vector<TfsShape *> &background) {
  // One past the highest index among the given objects: bgColour at 0 and bgImage at 1 give 2; a
  // null object does not raise it.
  int floor = 0;
  for (TfsShape *s : background)
    if (s && d.CurrentPage())
      floor = std::max(floor, d.CurrentPage()->IndexOfShape(s) + 1);
  return floor;
}

int LowestSelectedIndex(TfsDocument &d) {
  // The first selected shape in document order, or -1 when nothing is selected.
  int lowest = -1;
  for (int i = 0; i < d.ShapeCount(); ++i)
    if (d.GetShape(i)->Selected()) {
      lowest = i;
      break;
    }
  return lowest;
}

} // namespace

// One undo step: the move, then the selection back above the template's
// background, one step at a time.
void TFMain::StackAboveBackground(const std::function<void()> &move) {
  TfsDocument &d = *FDocument;
  d.BeginUndoGroup();
  try {
    move();
    // Bounded by the shape count so that a BringForward that cannot move cannot loop forever; with
    // a floor of 2 and the selection sent to index 0, two steps bring it back above the
    // background.
    for (int guard = d.ShapeCount(); guard > 0; --guard) {
      const int lowest = LowestSelectedIndex(d);
      if (lowest < 0 || lowest >= BackgroundFloor(d, {bgColour, bgImage}))
        break;
      d.BringForward();
    }
  } catch (...) {
    d.EndUndoGroup();
    throw;
  }
  d.EndUndoGroup();
  UpdateActions();
}

void TFMain::MoveBack() {
  StackAboveBackground([this] { FDocument->SendBackward(); });
}

void TFMain::MoveToBg() {
  StackAboveBackground([this] { FDocument->SendToBack(); });
}

void TFMain::OutlineToFrontInStep(bool restoreFocus) {
  TfsDocument &d = *FDocument;
  TFlagHold recording(FRecordOLMoves);
  // The continuation joins the outline moves to the step before, so one Undo takes both back; the
  // group is closed on both paths.
  d.BeginUndoContinuation();
  try {
    MoveOLToFront(restoreFocus);
  } catch (...) {
    d.EndUndoGroup();
    throw;
  }
  d.EndUndoGroup();
}

void TFMain::KeepSelectionAcross(const std::function<void()> &step) {
  TfsDocument &d = *FDocument;
  // The selection is kept as pointers; a shape no longer on the current page after the step is not
  // selected again.
  std::vector<TfsShape *> selected;
  for (int n = 0; TfsShape *s = d.GetSelected(n); ++n)
    selected.push_back(s);
  step();
  // Putting the outline objects back keeps only the focused shape
  // selected; the user's selection is all of them.
  TUpdateBracket update(d);
  d.ClearSelection();
  for (TfsShape *s : selected)
    if (d.CurrentPage() && d.CurrentPage()->IndexOfShape(s) >= 0)
      s->SetSelected(true);
}

void TFMain::MoveFwd() {
  FDocument->BringForward();
  KeepSelectionAcross([this] { OutlineToFrontInStep(true); });
  UpdateActions();
}

void TFMain::MoveToFg() {
  FDocument->BringToFront();
  KeepSelectionAcross([this] { OutlineToFrontInStep(true); });
  UpdateActions();
}

// A group, and the shapes taken out of one, may land above the outline
// objects.
void TFMain::GroupShapes() {
  FDocument->GroupSelection();
  KeepSelectionAcross([this] { OutlineToFrontInStep(true); });
  UpdateActions();
}

void TFMain::UngroupShapes() {
  FDocument->UngroupSelection();
  KeepSelectionAcross([this] { OutlineToFrontInStep(true); });
  UpdateActions();
}

// ---- the view -----------------------------------------------------------------------

void TFMain::ZoomWidth() {
  FDocument->SetZoomPercent(100);
  FDocument->FitWidth();
}

void TFMain::ZoomPage() {
  FDocument->FitPage();
}

void TFMain::ZoomPlus() {
  FDocument->ZoomIn();
}

void TFMain::ZoomMinus() {
  FDocument->ZoomOut();
}

void TFMain::ToggleGrid() {
  // Any helper other than the grid switches to the grid; the grid switches to none.
  FDocument->SetHelperMethod(FDocument->HelperMethod() == hmGrid ? hmNone : hmGrid);
  UpdateActions();
}

void TFMain::ToggleSnapToGrid() {
  FDocument->SetSnapToGrid(!FDocument->SnapToGrid());
  UpdateActions();
}

void TFMain::SetHelpers(TfsHelperMethodType method) {
  FDocument->SetHelperMethod(method);
  UpdateActions();
}

void TFMain::SetViewStyle(TfsViewStyleType style) {
  FDocument->SetViewStyle(style);
  UpdateActions();
}

void TFMain::ShowPage(int step) {
  TfsDocument &d = *FDocument;
  const int index = d.CurrentPageIndex() + step;
  // A step beyond the first or last page is ignored.
  if (index < 0 || index >= d.PageCount())
    return;
  d.SetCurrentPageIndex(index);
  UpdateActions();
  UpdatePanels();
}

void TFMain::ToggleRenderAtScreenRes() {
  FDocument->SetRenderAtScreenRes(!FDocument->RenderAtScreenRes());
  UpdateActions();
}

// Rotating by the handle snaps to 15 degree steps (Alt frees it), or turns
// freely (Alt snaps to 5 degrees).
void TFMain::ToggleStepRotation() {
  // A positive step angle means stepped rotation is on.
  FDocument->SetStepAngle(FDocument->StepAngle() > 0 ? 0.0f : 15.0f);
  UpdateActions();
}

void TFMain::ToggleMargins() {
  FDocument->SetShowMargins(!FDocument->ShowMargins());
  UpdateActions();
}

void TFMain::FocusNextShape(bool backward) {
  TfsDocument &d = *FDocument;
  const int count = d.ShapeCount();
  // Starts from the lowest selected shape; with none (-1) forward begins at 0 and backward at the
  // last shape, and either direction wraps around: with 5 shapes, forward from 4 goes to 0.
  int index = LowestSelectedIndex(d);
  TUpdateBracket update(d);
  d.ClearSelection();
  // Shapes that cannot be selected are skipped; when none can be, the selection stays cleared.
  // With no shapes the loop does not run.
  for (int step = 0; step < count; ++step) {
    index = backward ? (index <= 0 ? count - 1 : index - 1) : (index + 1 >= count ? 0 : index + 1);
    TfsShape *s = d.GetShape(index);
    if (s && s->AllowSelect()) {
      s->SetSelected(true);
      d.SetFocusShape(s);
      return;
    }
  }
}

bool TFMain::DocumentKeyDown(uint16_t key, TShiftState shift) {
  TfsDocument &d = *FDocument;
  // Enter finishes the waiting stroke and Escape cancels it, before any other key handling.
  if (FFreehandShape && d.EditingShape() == FFreehandShape &&
      (key == vkReturn || key == vkEscape)) {
    d.EndEdit(key == vkReturn);
    return true;
  }
  // The shape being edited in place has the keys.
  if (d.DragState() == TfsDocument::dsEditing)
    return false;
  const bool ctrl = shift & ssCtrl;
  switch (key) {
  case vkTab:
    FocusNextShape(shift & ssShift);
    return true;
  case vkDelete:
    DeleteShapes();
    return true;
  // Letters arrive as upper-case key codes; without Ctrl they are reported as unused.
  case 'C':
    if (ctrl)
      CopyShapes();
    return ctrl;
  case 'V':
    if (ctrl)
      PasteShapes();
    return ctrl;
  case 'X':
    if (ctrl)
      CutShapes();
    return ctrl;
  default:
    return false;
  }
}

void TFMain::BackgroundColourChanged(TColor colour) {
  // Acts only when the background colour object exists and is a polygon shape.
  if (auto *fill = dynamic_cast<TfsPolygonShape *>(bgColour))
    fill->SetFillColor(colour);
}

// ---- action states ------------------------------------------------------------------

void TFMain::UpdateActions() {
  TfsDocument &d = *FDocument;
  const int n = d.SelectedCount();
  const int m = d.ShapeCount();
  auto enable = [this](TControlId control, bool on) { FWindow.SetControlEnabled(control, on); };
  auto check = [this](TControlId control, bool on) { FWindow.SetControlChecked(control, on); };

  check(TControlId::acStyleLayout, d.ViewStyle() == vsPrintLayout);
  check(TControlId::acStyleNormal, d.ViewStyle() != vsPrintLayout);
  const int page = d.CurrentPage() ? d.CurrentPageIndex() : -1;
  enable(TControlId::acPageNext, page >= 0 && page + 1 < d.PageCount());
  enable(TControlId::acPagePrev, page > 0);
  enable(TControlId::acUndo, d.UndoCount() > 0);
  enable(TControlId::acRedo, d.RedoCount() > 0);
  check(TControlId::acHelpersNone, d.HelperMethod() == hmNone);
  check(TControlId::acHelpersDots, d.HelperMethod() == hmDots);
  check(TControlId::acHelpersGrid, d.HelperMethod() == hmGrid);
  check(TControlId::acHelpersPattern, d.HelperMethod() == hmPattern);
  check(TControlId::acSnapToGrid, d.SnapToGrid());
  check(TControlId::acStepRotation, d.StepAngle() > 0);
  check(TControlId::acRenderAtScreenRes, d.RenderAtScreenRes());
  check(TControlId::acMargin, d.ShowMargins());
  enable(TControlId::acGroup, n > 1);
  // n == 1 guarantees that GetSelected(0) exists before it is used.
  enable(TControlId::acUngroup, n == 1 && d.GetSelected(0)->IsGroupShape());
  for (TControlId name : {TControlId::acMoveBack, TControlId::acMoveFwd, TControlId::acMoveToBg,
                          TControlId::acMoveToFg})
    enable(name, n >= 1 && n < m);
  for (int a = acAlignLft; a <= acAlignBtm; ++a)
    enable(AlignAction(static_cast<TAlignCommand>(a)), n > 1);
  enable(TControlId::acAlign, n > 1);
  enable(TControlId::miShapeAlign, n > 1);
  if (FLastAlignAction)
    FWindow.SetControlHint(TControlId::acAlign, AlignHint(*FLastAlignAction));
  for (TControlId name :
       {TControlId::acCut, TControlId::acCopy, TControlId::acDelete, TControlId::acShapeDelete})
    enable(name, n >= 1);
  bool canPaste = false;
  // A failure while checking the clipboard leaves Paste disabled instead of propagating.
  try {
    canPaste = d.CanPaste();
  } catch (const std::exception &) {
    canPaste = false;
  }
  enable(TControlId::acPaste, canPaste);
  // Save is enabled only while the design document reports modifications.
  enable(TControlId::acFileSave, d.Modified());
}
