/*
 * Drives the designer's main window model. TFMain owns three engine documents (design, print
 * preview, multiprint preview) in unique_ptr slots and hands them to the window through
 * ShowDocument. It turns document events and window events into calls back on the window. Create
 * must run before Shown: Create reads the startup arguments, prepares the template folder and
 * builds the documents, and Shown then offers a download when no templates exist and opens a start
 * file. Opening a file goes through OpenBracket, which recovers to an empty design and rethrows on
 * failure; the document event handlers return early while Busy() answers true.
 */
#include "designer/FMain.h"
#include "designer/panels/TfrBase.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/BrowserLauncher.h"
#include "designer/TFlagHold.h"
#include "designer/uOptions.h"
#include "engine/fsDocument.h"
#include "engine/fsDocumentScopes.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsPlainXml.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char *ProductName = "Tallisyn 2";

// Does a case-insensitive suffix match on each entry's name. The name must be longer than the
// extension, so a file named just ".fbt" does not count. A missing folder or an iteration error
// answers false.
bool HasFileWithExtension(const std::string &folder, std::string_view ext) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > ext.size() &&
        SameText(std::string_view(name).substr(name.size() - ext.size()), ext))
      return true;
  }
  return false;
}

// Drops the folder part: "/a/b/Tag.fbt" gives "Tag.fbt".
std::string FileNameOnly(const std::string &fileName) {
  return fs::path(fileName).filename().string();
}

// This is the extension test used by Shown and OpenFile: "Tag.FBT" gives ".fbt". A name shorter
// than four characters comes back whole, lowercased.
std::string LastFourLower(const std::string &fileName) {
  return LowerCase(fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : fileName);
}

// Each template file of the starter folder that can be copied; a failure
// only costs the user that template.
void CopyStarterTemplates(const std::string &from, const std::string &to) {
  // Directory errors end the loop quietly. Per-file errors land in fileError and are ignored, and
  // skip_existing leaves a same-named file in the target untouched.
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &file = it->path();
    std::error_code fileError;
    if (it->is_regular_file(fileError) && SameText(file.extension().string(), ".fbt"))
      fs::copy_file(file, fs::path(to) / file.filename(), fs::copy_options::skip_existing,
                    fileError);
  }
}

// The settings the design document has whenever it is made.
void SetUpDesignDocument(TfsDocument &d) {
  d.SetMode(vmEdit);
  // The designer's own keys act on the page, so that the engine's Delete,
  // F2 and clipboard keys never reach a template object.
  d.SetAllowKeyInput(false);
  d.SetRulerUnits(ruMilli);
  d.SetRenderDPI(150);
  d.SetDefaultGridSize(5);
  d.SetDefaultMarginLeft(10);
  d.SetDefaultMarginTop(10);
  d.SetDefaultMarginRight(10);
  d.SetDefaultMarginBottom(10);
  d.SetDefaultPageColor(0xC0DCC0);
  d.SetDefaultPageWidth(210);
  d.SetDefaultPageHeight(297);
  // A new document may have no page, so one is added before the page size is set to 210 x 297 mm.
  if (d.PageCount() == 0)
    d.AddPage();
  d.SetPageWidth(210);
  d.SetPageHeight(297);
}

void SetUpPreviewDocument(TfsDocument &d) {
  d.SetMode(vmBrowse);
  d.SetDefaultMarginLeft(15);
  d.SetDefaultMarginTop(15);
  d.SetDefaultMarginRight(15);
  d.SetDefaultMarginBottom(15);
  d.SetPrintQuality(pqMedium);
  d.SetRenderDPI(150);
  d.SetDefaultPageWidth(210);
  d.SetDefaultPageHeight(297);
  if (d.PageCount() == 0)
    d.AddPage();
  d.SetPageWidth(210);
  d.SetPageHeight(297);
}

} // namespace

TFMain::TFMain(TDesignerWindow &window, TBrowserLauncher &browser, TStartup startup)
    : FWindow(window), FBrowser(browser), FStartup(std::move(startup)) {}

// All three roles are cleared, including any never shown. The unique_ptr members still hold their
// documents here and are destroyed only after this body.
TFMain::~TFMain() {
  // The controls let go of the documents before the documents go.
  for (TDocumentRole role : {drDesign, drPrintPreview, drMultiprintPreview})
    FWindow.ShowDocument(role, nullptr);
}

void TFMain::Create() {
  FBinding = false;
  FOpening = false;
  // Without an Options object the freehand entries are shown.
  const bool freehand = !Options || Options->FreehandEnabled();
  FWindow.SetControlVisible(TControlId::miShapeAddFreehand, freehand);
  FWindow.SetControlVisible(TControlId::miPopupAddFreehand, freehand);

  FWindow.SetCaption(ProductName);
  FWindow.SetTabVisible(ltDesignOld, false);

  const std::vector<std::string> &args = FStartup.Args;
  FStartFile.clear();
  // args[0] is either the word "extra", which turns on extra mode and the Template tab, or a start
  // file; an empty first argument is neither. "special" counts only as the second argument.
  if (!args.empty() && args[0] == "extra")
    FExtraMode = true;
  else if (!args.empty() && !args[0].empty())
    FStartFile = args[0];
  FSpecialMode = args.size() > 1 && args[1] == "special";
  FWindow.SetTabVisible(ltTemplate, FExtraMode);

  FWindow.ShowLeftTab(ltDesign);
  FWindow.ShowRightPage(rpStartup);
  FWindow.ShowPreviewPage(ppSinglePrint);

  FPageParams.Clear();
  FAppFolder = FStartup.AppFolder;
  // The trailing slash lets FAppFolder + "templates" form a path.
  if (!FAppFolder.empty() && FAppFolder.back() != '/')
    FAppFolder += '/';
  FTemplateFileName.clear();
  FDesignFileName.clear();
  FTemplateFolder = FAppFolder + "templates";
  std::error_code ec;
  // Only a folder made now is filled: one the user emptied stays empty.
  const bool newFolder =
      !fs::exists(FTemplateFolder, ec) && fs::create_directories(FTemplateFolder, ec);
  if (newFolder && !FStarterTemplates.empty())
    CopyStarterTemplates(FStarterTemplates, FTemplateFolder);
  // This is checked after the copy, so freshly copied starter templates count.
  FHasTemplates = HasFileWithExtension(FTemplateFolder, ".fbt");

  // RecreateDocument builds the design document; each preview then replaces any earlier one in its
  // role.
  RecreateDocument();
  FPrintPreview = &ShowNewDocument(drPrintPreview, FPrintPreviewDocument);
  SetUpPreviewDocument(*FPrintPreview);
  FMultiprintPreview = &ShowNewDocument(drMultiprintPreview, FMultiprintDocument);
  SetUpPreviewDocument(*FMultiprintPreview);

  FUpdatingControls = false;
  ResetDesign();
  ShowTemplateControls();
  ShowPrintControls();

  // FClearPrintGrid makes SetPrintGrid empty every cell. The single cell is then marked "*" (does
  // not print), and the grid is shown again with that mark.
  FClearPrintGrid = true;
  SetPrintGrid(1, 1);
  // assign rather than = "*", which GCC 12 misreads as an overlapping copy
  FPrintGrid[0][0].assign(1, '*');
  FWindow.ShowPrintGrid(FPrintGrid);
  // The design controls stay disabled until a template is bound.
  EnableDesign(false);

  FTemplateLoaded = false;
  FEditingTemplate = false;
  FWindow.SetControlText(TControlId::LDesignHeader, "Design Keyring");
  FWindow.SetControlText(TControlId::LDesignAdvancedHeader, "Design Keyring");
  FWindow.SetControlText(TControlId::LPrintHeader, "Print Keyring");
  FFreehandShape = nullptr;
  FMultiPrintCaption = "copy to multi print page";
  FWindow.SetControlText(TControlId::BCopyToMultiPrint, FMultiPrintCaption);
}

void TFMain::Shown() {
  // The dialog comes only when the template folder held no .fbt file at Create; answering
  // "Download" opens the download page.
  if (!FHasTemplates && FWindow.ShowNoTemplatesDialog())
    OpenProductPage("download.html", true);
  UpdateCaption();
  // When this timer fires, TimerFired stops it and shows the terms if they are not yet accepted.
  FWindow.StartTimer(dtTermsAndConditions);
  if (FStartFile.empty())
    return;
  // A start file with any other extension is ignored.
  const std::string ext = LastFourLower(FStartFile);
  if (ext == ".fbt")
    OpenTemplate(FStartFile);
  else if (ext == ".fbd")
    OpenDesign(FStartFile);
}

// ---- the fifteen operations ---------------------------------------------------

void TFMain::EnableDesign(bool enabled) {
  EnableControls(TControlId::PPrintLayout, enabled);
  EnableControls(TControlId::GBText, enabled);
  EnableControls(TControlId::GBBGColour, enabled);
  // GBImage also needs FUserImageVisible before it is enabled.
  EnableControls(TControlId::GBImage, enabled && FUserImageVisible);
  for (TControlId name :
       {TControlId::BLoadImage, TControlId::BSaveDesign, TControlId::tbAdd, TControlId::tbAddText,
        TControlId::tbAddPic, TControlId::miEdit, TControlId::miShape, TControlId::miView})
    FWindow.SetControlEnabled(name, enabled);
}

void TFMain::EnableControls(TControlId container, bool enabled) {
  FWindow.EnableControlsIn(container, enabled);
}

void TFMain::LoadPrintCell(TXmlNode &node, TfsPage &cellPage) {
  cellPage.LoadFromXml(&node);
}

// Returns the path written, with the extension added, e.g. "MyTag" with DefaultExt "fbd" becomes
// "MyTag.fbd". StoreTemplateParams runs before SaveDocumentFile, and an exception from the save
// passes to the caller.
std::optional<std::string> TFMain::SaveThroughDialog(const TFileDialogSpec &spec) {
  std::optional<std::string> file = FWindow.SaveFileDialog(spec);
  if (!file)
    return std::nullopt;
  // A name typed without an extension gets the kind's.
  if (fs::path(*file).extension().empty())
    *file += "." + spec.DefaultExt;
  StoreTemplateParams();
  SaveDocumentFile(*file);
  return file;
}

// Answers false on cancel. On success only the file name is kept; the dialog's folder always
// starts at FTemplateFolder.
bool TFMain::SaveTemplateAs() {
  TFileDialogSpec spec;
  spec.Title = "Save template design";
  spec.Filter = "keyring templates (*.fbt)|*.fbt";
  spec.DefaultExt = "fbt";
  spec.InitialDir = FTemplateFolder;
  spec.FileName = FTemplateFileName;
  const std::optional<std::string> file = SaveThroughDialog(spec);
  if (!file)
    return false;
  FTemplateFileName = FileNameOnly(*file);
  return true;
}

// The file name is not used here: opening replaces the design document with a fresh one.
void TFMain::OpenDocumentFile(const std::string &) {
  RecreateDocument();
}

void TFMain::SaveDocumentFile(const std::string &fileName) {
  FDocument->SaveToFile(fileName);
}

void TFMain::BeginPrintGrid(int, int) {}

void TFMain::BeginPrintCell(int, int) {}

float TFMain::CellMidMargin() {
  return 0;
}

// ---- other operations ---------------------------------------------------------

void TFMain::ForgetObjects() {
  // Clears every cached shape pointer into the design document. RecreateDocument calls this before
  // the document is replaced.
  bgColour = bgImage = usrImage = usrText = usrTextBG = nullptr;
  olImage = olMask = olBorder = olOutline = nullptr;
  FActiveImage = FActiveText = FActiveTextBG = nullptr;
  FFreehandShape = nullptr;
}

// The order matters: the window is detached first, then resetting the slot destroys the old
// document, then the new one is shown. The returned document is owned by slot.
TfsDocument &TFMain::ShowNewDocument(TDocumentRole role, std::unique_ptr<TfsDocument> &slot) {
  // The control lets go of the old document before it goes.
  FWindow.ShowDocument(role, nullptr);
  slot = std::make_unique<TfsDocument>();
  FWindow.ShowDocument(role, slot.get());
  return *slot;
}

void TFMain::RecreateDocument() {
  // The shapes of the old document go with it.
  ForgetObjects();
  DropPanels();
  FDocument = &ShowNewDocument(drDesign, FDesignDocument);
  TfsDocument &d = *FDocument;
  SetUpDesignDocument(d);
  // As the reset design has it: an opened file's cached shapes (texts,
  // effects) are drawn at the view's scale, not at the resolution stored
  // in the file, so they stay sharp at any zoom.
  d.SetRenderAtScreenRes(true);
  // Each handler captures this; the documents are owned by TFMain's members and go with it.
  d.OnFocusShape = [this](TfsDocument &, TfsShape *shape) { FocusShapeChanged(shape); };
  d.OnSelectionChanged = [this](TfsDocument &) { SelectionChanged(); };
  d.OnShapeChanged = [this](TfsDocument &, TfsShape *shape) { ShapeChanged(shape); };
  d.OnShapeListChanged = [this](TfsDocument &) { ShapeListChanged(); };
  d.OnShapeInsertClosed = [this](TfsDocument &, TfsShape *shape) { ShapeInsertClosed(shape); };
  d.OnShapeEditClosed = [this](TfsDocument &, TfsShape *shape) { ShapeEditClosed(shape); };
  d.OnShapeLoadAdditionalInfo = [this](TfsDocument &doc, TfsShape &, TXmlNode &) {
    // Once per shape read would rescan the page for every shape; the page
    // reports its new shape list when it is read.
    if (!doc.IsLoading())
      UpdateShapeStatus();
  };
  d.OnMouseUp = [this](TfsDocument &, TMouseButton, TShiftState, const TPoint &) {
    DocumentMouseUp();
  };
  d.OnStartDrag = [this](TfsDocument &) { DocumentStartDrag(); };
}

void TFMain::FocusShapeChanged(TfsShape *shape) {
  if (Busy())
    return;
  UpdatePanels();
  UpdateActions();
  // In extra mode the focused shape's name goes to status panel 1, unless FFreehandShape is set or
  // no shape has focus.
  if (FExtraMode && !FFreehandShape && shape)
    ShowStatusMessage(shape->Name());
}

void TFMain::SelectionChanged() {
  if (Busy())
    return;
  UpdatePanels();
  UpdateActions();
  // A selection brings the Design tab and its Shape page forward.
  if (FDocument->HasSelection()) {
    FWindow.ShowLeftTab(ltDesign);
    FWindow.ShowShapePage();
  }
  UpdateShapeStatus();
}

void TFMain::ShapeChanged(TfsShape *) {
  if (Busy())
    return;
  UpdateActions();
  UpdatePanels();
}

void TFMain::ShapeListChanged() {
  if (!Busy())
    UpdateShapeStatus();
}

void TFMain::UpdateCaption() {
  std::string caption = ProductName;
  // For example, template "Heart Tag" and design "a.fbd" give "Tallisyn 2 - Heart Tag - a.fbd".
  if (!FCurrentTemplate.empty())
    caption += " - " + FCurrentTemplate;
  if (!FDesignFileName.empty())
    caption += " - " + FDesignFileName;
  FWindow.SetCaption(caption);
}

bool TFMain::HasUnsavedChanges() const {
  return FDocument->Modified();
}

bool TFMain::ConfirmDiscard() {
  if (!HasUnsavedChanges())
    return true;
  // Yes saves in the current mode, and a cancelled save dialog answers false, so the discard is
  // called off too. No answers true; Cancel falls out of the switch to false.
  switch (FWindow.AskYesNoCancel(FEditingTemplate
                                     ? "Do you want to save the changes to your template?"
                                     : "Do you want to save the changes to your design?")) {
  case maYes:
    return FEditingTemplate ? SaveTemplateAs() : SaveDesign();
  case maNo:
    return true;
  case maCancel:
    break;
  }
  return false;
}

void TFMain::ShowStatusMessage(const std::string &text) {
  FWindow.SetStatusText(1, text);
}

void TFMain::UpdateShapeStatus() {
  const TfsDocument &d = *FDocument;
  // Indexes are zero-based and comma-separated: with shapes 0 and 2 selected, panel 3 reads
  // "Selected Shape No: 0,2".
  FWindow.SetStatusText(2, "Total Shapes: " + std::to_string(d.ShapeCount()));
  std::string selected;
  for (int i = 0; i < d.ShapeCount(); ++i) {
    if (!d.GetShape(i)->Selected())
      continue;
    if (!selected.empty())
      selected += ',';
    selected += std::to_string(i);
  }
  FWindow.SetStatusText(3, "Selected Shape No: " +
                               (selected.empty() ? std::string("None") : selected));
}

void TFMain::OpenProductPage(const std::string &path, bool addReference) {
  // An empty site address in the startup settings falls back to ProductSiteAddress. A browser that
  // cannot be launched raises EfsError.
  const std::string site = FStartup.SiteAddress.empty() ? ProductSiteAddress : FStartup.SiteAddress;
  if (!FBrowser.OpenUrl(ProductPageAddress(site, path, addReference)))
    throw EfsError("Couldn't launch default browser");
}

void TFMain::SetTemplateName(const std::string &name) {
  FTemplateName = name;
  FWindow.SetControlText(TControlId::ETemplateName, name);
}

void TFMain::SetCurrentTemplate(const std::string &name) {
  FCurrentTemplate = name;
  FWindow.SetControlText(TControlId::LCurrentTemplate, name);
}

void TFMain::SetPrintGrid(int rows, int cols) {
  // Negative counts clamp to zero. Cells keep their text unless FClearPrintGrid is set, and the
  // flag is reset after one use, so only the next call empties the grid.
  FPrintGrid.resize(static_cast<size_t>(std::max(rows, 0)));
  for (auto &row : FPrintGrid) {
    row.resize(static_cast<size_t>(std::max(cols, 0)));
    if (FClearPrintGrid)
      for (auto &cell : row)
        cell.clear();
  }
  FClearPrintGrid = false;
  FWindow.ShowPrintGrid(FPrintGrid);
}

// For example, "/t/Heart_Tag.FBT" gives "Heart Tag". The first ".fbt" found case-insensitively is
// cut out wherever it stands, and every underscore becomes a space.
std::string TFMain::TemplateNameOfFile(const std::string &fileName) {
  std::string name = FileNameOnly(fileName);
  const std::string lower = LowerCase(name);
  const size_t at = lower.find(".fbt");
  if (at != std::string::npos)
    name.erase(at, 4);
  for (char &c : name)
    if (c == '_')
      c = ' ';
  return name;
}

// ---- files --------------------------------------------------------------------

void TFMain::OpenBracket(const std::string &fileName) {
  TFlagHold opening(FOpening);
  try {
    OpenDocumentFile(fileName);
  } catch (...) {
    // The old document is gone: start again from an empty design rather
    // than keep references into shapes that no longer exist.
    RecoverFromFailedOpen();
    // The rethrow means the rest of OpenTemplate or OpenDesign does not run after a failed open.
    throw;
  }
}

void TFMain::OpenFile(TOpenKind kind, std::optional<bool> editingTemplate) {
  // The argument sets which question ConfirmDiscard asks and whether the browser's Designs button
  // is disabled. Without it the current mode stays.
  if (editingTemplate)
    FEditingTemplate = *editingTemplate;
  if (!ConfirmDiscard())
    return;
  TFileDialogSpec spec;
  if (kind == okTemplates) {
    spec.Filter = "keyring templates (*.fbt)|*.fbt";
    spec.Title = "Open template design";
    spec.InitialDir = FTemplateFolder;
  } else {
    spec.Filter = "keyring designs (*.fbd)|*.fbd";
    spec.Title = "Open keyring design";
    // Without Options, designs start in the "designs" folder of the app folder.
    spec.InitialDir = Options ? Options->SaveDesignFolder() : FAppFolder + "designs";
  }
  // The browser unless the user switched it off in the options.
  const std::optional<std::string> file =
      !Options || Options->ShowTemplateDesignThumbnails()
          ? FWindow.ShowBrowser(kind == okTemplates ? bkTemplates : bkDesigns, FEditingTemplate)
          : FWindow.OpenFileDialog(spec);
  if (!file)
    return;
  // A chosen file of any other extension is ignored.
  const std::string ext = LastFourLower(*file);
  if (ext == ".fbt")
    OpenTemplate(*file);
  else if (ext == ".fbd")
    OpenDesign(*file);
}

void TFMain::OpenTemplate(const std::string &fileName) {
  OpenBracket(fileName);
  // Opening a template drops the design file name, so the caption shows only the template.
  FTemplateFileName = FileNameOnly(fileName);
  FDesignFileName.clear();
  BindOrRecover([this] { BindTemplate(true); });
  SetTemplateName(TemplateNameOfFile(FTemplateFileName));
  SetCurrentTemplate(FTemplateName);
  UpdateCaption();
  UpdateShapeStatus();
  UpdateActions();
  UpdatePanels();
}

void TFMain::OpenDesign(const std::string &fileName) {
  // An empty name does nothing; the current document stays.
  if (fileName.empty())
    return;
  OpenBracket(fileName);
  FDesignFileName = FileNameOnly(fileName);
  BindOrRecover([this] { BindTemplate(true); });
  // Unlike OpenTemplate, no name is taken from the file; FTemplateName is shown as it stands after
  // binding.
  SetCurrentTemplate(FTemplateName);
  UpdateCaption();
  FEditingTemplate = false;
  UpdateActions();
  UpdatePanels();
}

bool TFMain::SaveDesign() {
  // Nothing bound, nothing of the user's to save (the shortcut can fire
  // before the File menu has followed the button).
  if (!FTemplateLoaded)
    return false;
  TFileDialogSpec spec;
  spec.Title = "Save keyring design";
  spec.Filter = "keyring designs (*.fbd)|*.fbd";
  spec.DefaultExt = "fbd";
  // The dialog starts at the last design folder, and after a save the chosen folder becomes the
  // new one.
  spec.InitialDir = Options ? Options->SaveDesignFolder() : FAppFolder + "designs";
  spec.FileName = FDesignFileName;
  spec.OverwritePrompt = true;
  const std::optional<std::string> file = SaveThroughDialog(spec);
  if (!file)
    return false;
  FDesignFileName = FileNameOnly(*file);
  if (Options)
    Options->SetSaveDesignFolder(fs::path(*file).parent_path().string());
  UpdateCaption();
  return true;
}

// ---- events ---------------------------------------------------------------------

void TFMain::LeftTabChanged(TLeftTab tab) {
  switch (tab) {
  case ltDesign:
  case ltDesignOld:
    // The design tabs show the design view only once a template is bound.
    FWindow.ShowRightPage(FTemplateLoaded ? rpDesignView : rpStartup);
    RestoreOLOrder();
    break;
  case ltTemplate:
    FWindow.ShowRightPage(rpDesignView);
    break;
  case ltPrint:
    FWindow.ShowRightPage(rpPrintPreviews);
    // Showing the previews lays the sheet out afresh.
    BuildPreview();
    break;
  }
  // Every tab change resets the preview to the single print page and restores the copy button's
  // caption.
  FWindow.ShowPreviewPage(ppSinglePrint);
  FMultiPrintCaption = "copy to multi print page";
  FWindow.SetControlText(TControlId::BCopyToMultiPrint, FMultiPrintCaption);
}

void TFMain::FileMenuOpening() {
  // Each time the menu opens, its items mirror the buttons' enabled state; PDF export follows
  // Print.
  FWindow.SetControlEnabled(TControlId::miSaveDesign,
                            FWindow.ControlEnabled(TControlId::BSaveDesign));
  FWindow.SetControlEnabled(TControlId::miPrint, FWindow.ControlEnabled(TControlId::BPrint));
  FWindow.SetControlEnabled(TControlId::miExportSheetPdf,
                            FWindow.ControlEnabled(TControlId::BPrint));
}

void TFMain::WindowResized() {
  // Documents not yet made are skipped.
  for (TfsDocument *d : {FDocument, FPrintPreview, FMultiprintPreview})
    if (d)
      d->FitPage();
}

void TFMain::StartupPictureClicked() {
  OpenProductPage("", true);
}

void TFMain::DocumentMouseMove(const TPoint &screenPoint) {
  TfsPage *page = FDocument->CurrentPage();
  if (!page) {
    FWindow.SetStatusText(0, "");
    return;
  }
  // Status panel 0 shows the cursor in page coordinates with one decimal in a width of six, e.g.
  // "X=  12.5, Y=  40.0".
  const TFloatPoint p = page->ScreenToLocal({float(screenPoint.X), float(screenPoint.Y)});
  char text[64];
  std::snprintf(text, sizeof text, "X=%6.1f, Y=%6.1f", double(p.X), double(p.Y));
  FWindow.SetStatusText(0, text);
}

std::string TFMain::DiagnosticText() const {
  const TfsDocument &d = *FDocument;
  // Shown when the status bar is pressed with Shift: the undo count, then one line per shape with
  // its index, name and visibility.
  std::string text = "Undo count: " + std::to_string(d.UndoCount()) + "\r\n";
  for (int i = 0; i < d.ShapeCount(); ++i) {
    const TfsShape &s = *d.GetShape(i);
    text += std::to_string(i) + ": " + s.Name() +
            "; Visible = " + (s.Visible() ? "True" : "False") + "\r\n";
  }
  return text;
}

void TFMain::StatusBarPressed(bool shift) {
  if (shift)
    FWindow.ShowMessage(DiagnosticText());
}

void TFMain::TimerFired(TDesignerTimer timer) {
  // The highlight timer only ticks the highlight. Every other timer stops the terms timer and
  // shows the terms when Options exists and they are not accepted.
  if (timer == dtTextHighlight) {
    HighlightTick();
    return;
  }
  FWindow.StopTimer(dtTermsAndConditions);
  if (Options && !Options->AcceptTermsAndConditions())
    ShowTerms();
}

void TFMain::ShowTerms() {
  const bool accepted = FWindow.ShowTermsDialog();
  // A decline is stored as false, so the next firing of the terms timer shows them again.
  if (Options)
    Options->SetAcceptTermsAndConditions(accepted);
}

void TFMain::ShowOptions() {
  FWindow.ShowOptionsDialog();
  // The options dialog may change the freehand setting, so the menu entries are read again after
  // it closes.
  const bool freehand = !Options || Options->FreehandEnabled();
  FWindow.SetControlVisible(TControlId::miShapeAddFreehand, freehand);
  FWindow.SetControlVisible(TControlId::miPopupAddFreehand, freehand);
}

void TFMain::ShowAbout() {
  FWindow.ShowAboutBox();
}

void TFMain::Exit() {
  FWindow.Close();
}
