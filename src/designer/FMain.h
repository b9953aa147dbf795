#pragma once

#include "base/fsGeometry.h"
#include "base/fsPlatformColor.h"
#include "designer/DesignerWindow.h"
#include "designer/TDesignObjectList.h"
#include "designer/TParamList.h"
#include "engine/fsInput.h"
#include "engine/fsPageDocument.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBrowserLauncher;
class TfrBase;
class TfsDocument;
class TfsShape;
class TStream;
class TXmlNode;
class TfsPage;

// The designer for a family of printed-insert products: the state of the
// main window and the flows around its documents, free of any window
// system. A derived product supplies what is abstract here; only that one
// is ever made, and its Create runs the start-up steps.
class TFMain {
public:
  struct TStartup {
    // The command-line words after the program name.
    std::vector<std::string> Args;
    // Folder of the program, with a trailing separator.
    std::string AppFolder;
    std::string SiteAddress;
  };

  TFMain(TDesignerWindow &window, TBrowserLauncher &browser, TStartup startup);
  virtual ~TFMain();
  TFMain(const TFMain &) = delete;
  TFMain &operator=(const TFMain &) = delete;

  // The creation of the window: folders, documents, tabs, reset design.
  virtual void Create();
  // The folder whose templates a templates folder made by Create starts
  // with; none when empty. Set before Create.
  void SetStarterTemplates(const std::string &folder) { FStarterTemplates = folder; }
  // The window is shown: the empty-templates question, the caption, the
  // terms timer and the file named on the command line.
  virtual void Shown();

  // The side the current print cell shows ("A" or "B").
  virtual std::string CellSide() const { return "A"; }

  // ---- the fifteen operations a product refines, in their order ----------
  virtual void BindTemplate(bool resetPrint);
  virtual void EnableDesign(bool enabled);
  virtual void EnableControls(TControlId container, bool enabled);
  virtual void BuildPrintSource(TXmlNode &node) = 0;
  virtual void LoadPrintCell(TXmlNode &node, TfsPage &cellPage);
  virtual void LoadCutoutMask();
  virtual void ApplyTemplateAlphas() = 0;
  // The picture dialog into the shape; false when it was cancelled.
  virtual bool ChoosePicture(TfsShape &bitmapShape);
  virtual void StoreTemplateParams();
  virtual bool SaveTemplateAs();
  virtual void OpenDocumentFile(const std::string &fileName);
  virtual void SaveDocumentFile(const std::string &fileName);
  virtual void BeginPrintGrid(int rows, int cols);
  virtual void BeginPrintCell(int col, int row);
  virtual float CellMidMargin();

  // ---- template objects ------------------------------------------------------
  // The nine object types, back to front.
  static const std::vector<std::string> &ObjectTypes();
  // The items of "Template Type" and "Active Image".
  static const std::vector<std::string> &TemplateTypes();
  static const std::vector<std::string> &ActiveImageNames();

  void ResetDesign();
  // The first shape of the current page of that type;
  // "<type> not found in GetShapeWithName".
  TfsShape &GetShapeWithName(const std::string &objectType) const;
  // The entry of FObjects for the shape's type.
  int GetObjectListIndex(const TfsShape &shape) const;
  // The "shape type" item of the shape's name; empty without a name.
  static std::string ShapeType(const TfsShape &shape);
  static void SetShapeType(TfsShape &shape, const std::string &objectType);
  void RecordDefaults(const TfsShape &shape);
  void ResetShape(TfsShape &shape);
  void ShowActiveSize(const TfsShape &shape);
  void ApplyPrintParams();
  void LayoutTemplate(int width, int height, double bleed);
  void StartTemplateFromPicture(TfsShape &shape);
  // Chooses a picture and makes it cover the page; false when the dialog
  // was cancelled.
  bool FitPicture(TfsShape &shape);
  void MoveOLToFront(bool restoreFocus);
  // The message box takes the message's place.
  void SyncTextBG();
  // The message's Reset: its defaults, the box follows.
  void ResetMessage();
  // The bound object of the type; none when the template lacks it.
  TfsShape *TemplateObject(const std::string &objectType) const;
  const TDesignObjectList &Objects() const { return FObjects; }
  // A template was bound and binding did not fail since.
  bool Bound() const { return FBound; }
  bool LegacyTemplate() const { return FLegacyTemplate; }

  // ---- the Template tab ---------------------------------------------------------
  struct TTemplateControls {
    int TemplateType = 0; // index into TemplateTypes(); -1 none
    int Width = 210, Height = 297;
    bool KeepAspect = true;
    double Margin = 0;
    int ActiveImage = -1; // index into ActiveImageNames(); -1 none
    int ActiveAlpha = 0;
    bool ViewMask = true;
    bool Border = true;
  };
  // What the print controls hold.
  struct TPrintControls {
    double PaperWidth = 210, PaperHeight = 297;
    double InnerX = 4, InnerY = 4, OuterX = 7, OuterY = 7;
    bool Portrait = true;
    bool Precut = true;
    // Crop marks at the cells' corners in the outer margin (uncut paper).
    bool CropMarks = false;
  };
  const TTemplateControls &TemplateControls() const { return FTemplate; }
  const TPrintControls &PrintControls() const { return FPrint; }

  void TemplateNameChanged(const std::string &name);
  void TemplateTypeChanged(int index);
  void TemplateWidthChanged(int width);
  void TemplateHeightChanged(int height);
  void KeepAspectChanged(bool keep) { FTemplate.KeepAspect = keep; }
  void TemplateMarginChanged(double margin);
  void ActiveImageChanged(int index);
  void ActiveAlphaChanged(int alpha);
  void LoadActiveImage();
  void ViewMaskChanged(bool ticked);
  void BorderChanged(bool ticked);
  void LoadTemplate() { OpenFile(okTemplates, true); }
  bool SaveTemplate() { return SaveTemplateAs(); }
  void ClearTemplateDesign();
  void PreviewTemplate();
  // A new template of that size without pictures: the frame, the message
  // and the background shown, laid out, their places the defaults.
  void NewTemplate(int width, int height, double bleed);
  // A picture file into a template object, filling the place the layout
  // gave it.
  void PlacePicture(const std::string &objectType, const std::string &fileName);
  // Reads the picture into the bitmap shape; a picture that cannot be read
  // leaves the shape as it was.
  void LoadPictureFile(TfsShape &bitmapShape, const std::string &fileName);
  // The print controls' own handlers (the Print tab).
  void PortraitChanged(bool portrait);
  void PrecutChanged(bool precut);

  // ---- the message and the pictures -----------------------------------------------
  struct TImageControls {
    int Zoom = 10;
    int Horizontal = 0, Vertical = 0;
    int Rotate = 0;
  };
  struct TTextControls {
    int Horizontal = 0, Vertical = 0, Width = 0, Height = 0, Rotate = 0;
    bool SeeThrough = false;
    std::string Message;
    std::string FontText;
    int32_t FontColour = 0;
  };
  const TImageControls &ImageControls() const { return FImage; }
  const TTextControls &TextControls() const { return FText; }
  // An angle as a rotation control shows it (the control turns the other
  // way), and a typed value brought into -179..180.
  static int RotationControlValue(float angle);
  static int CorrectRotation(int value);
  void UpdateImageControls(const TfsShape &shape);
  void UpdateTextControls(const TfsShape &shape);
  // The message and image controls from the active objects.
  void LoadMessageControls();
  void ImageZoomChanged(int percent);
  void ImageHorizontalChanged(int left);
  void ImageVerticalChanged(int top);
  void ImageRotateChanged(int value);
  void CentreImage();
  // "Load Image", "Clear Image" and the image "Reset".
  void LoadImage();
  void ClearImage();
  void ImageReset();
  void MessageTextChanged(const std::string &text);
  void TextMoved(int horizontal, int vertical);
  void TextSized(int width, int height);
  void TextRotated(int value);
  void SeeThroughChanged(bool ticked);
  void HighlightTextBox();
  void ChooseFont();
  void TextReset() { ResetMessage(); }
  // The user's own photograph into the visible user picture, covering its
  // box.
  void ReplaceUserPicture();
  // The user picture can take a picture of the user's (it is shown).
  bool UserPictureReplaceable() const;
  int HighlightTicks() const { return FHighlightTicks; }

  // ---- the print sheet --------------------------------------------------------------
  // One cell of the sheet in loop order: its column and row, the row of
  // the print grid it belongs to, its number there, the side it prints,
  // whether it prints, and its page's place and angle.
  struct TPrintCell {
    int Col = 0, Row = 0, GridRow = 0, Number = 0;
    std::string Side;
    bool Printed = true;
    float Left = 0, Top = 0, Angle = 0;
  };
  enum TPrintSetting { psPaperWidth, psPaperHeight, psOuterX, psOuterY, psInnerX, psInnerY };
  // Lays the inserts out on the single-design sheet.
  void BuildPreview();
  const std::vector<TPrintCell> &PrintCells() const { return FPrintCells; }
  int PrintRows() const { return FPrintRows; }
  int PrintCols() const { return FPrintCols; }
  bool PreviewStale() const { return FPreviewStale; }
  // A click on a cell of the print grid (its row as the grid shows it).
  void PrintCellClicked(int gridRow, int col);
  // "All" (true) and "None" (false).
  void SelectAllCells(bool printed);
  void PrintSettingChanged(TPrintSetting setting, double value);
  void Refresh() { BuildPreview(); }
  void RestoreOLOrder();
  void CopyPageSetup();
  void CopyToMultiPrint();
  void UndoMultiPrintCopy();
  // The multi-print button: copy, or undo the last copy.
  void MultiPrintButtonClicked();
  void PreviewPageChanged(TPreviewPage page);
  const std::vector<int> &MultiPrintCopies() const { return FMultiPrintCopies; }
  // The sheet to the printer the user chooses; false when cancelled.
  bool PrintSheet();
  // "Crop Marks" (uncut paper only).
  void CropMarksChanged(bool on);
  // File > "Export Sheet as PDF...": the sheet the printer would get, with
  // the correction of the printer last used; false when cancelled.
  bool ExportSheetPdf();

  // ---- the design tools (FMainDesign.cpp) ------------------------------------
  enum TAddCommand {
    acShapeAddText,
    acShapeAddMemo,
    acShapeAddCurvedText,
    acShapeAddProjectiveText,
    acShapeAddWavyText,
    acShapeAddPolygonText,
    acShapeAddBitmap,
    acShapeAddCropBitmap,
    acShapeAddMeta,
    acShapeAddLine,
    acShapeAddRectangle,
    acShapeAddEllipse,
    acShapeAddRoundRect,
    acShapeAddPolyline,
    acShapeAddFreehand
  };
  enum TAddHelpKind { ahClick, ahDrag, ahFreehand };
  struct TAddCommandInfo {
    TAddCommand Command;
    const char *Action;
    // Empty for a command without a menu item.
    const char *MenuCaption;
    // Placed by a dragged rectangle rather than a click.
    bool Drag;
    TAddHelpKind Help;
  };
  // The add commands in menu order.
  static const std::vector<TAddCommandInfo> &AddCommands();
  static const TAddCommandInfo &AddCommandInfo(TAddCommand command);
  static std::string AddHelpText(TAddHelpKind kind);
  // The new shape, prepared for the command; none when its file dialog
  // was cancelled. A picture that cannot be read raises its error.
  std::unique_ptr<TfsShape> PrepareShape(TAddCommand command);
  // Prepares the shape, hands it to the design document's insert mode and
  // shows the help of its kind.
  void AddShape(TAddCommand command);
  enum TAlignCommand { acAlignLft, acAlignCtr, acAlignRgt, acAlignTop, acAlignMid, acAlignBtm };
  static TControlId AlignAction(TAlignCommand command);
  // "Align Left" ... "Align Bottom".
  static std::string AlignHint(TAlignCommand command);
  void AlignShapes(TAlignCommand command);
  // "Align": the last alignment again (Align Left before any).
  void AlignAgain();
  std::optional<TAlignCommand> LastAlignAction() const { return FLastAlignAction; }
  // "Delete": asks before removing several shapes; alone, the user's picture
  // and message are hidden rather than deleted.
  void DeleteShapes();
  // Hides the selected user picture and message; true when there was one.
  bool HideUserObjects();
  void CopyShapes();
  void CutShapes();
  void PasteShapes();
  void UndoDesign();
  void RedoDesign();
  void MoveBack();
  void MoveFwd();
  void MoveToBg();
  void MoveToFg();
  void GroupShapes();
  void UngroupShapes();
  void ZoomWidth();
  void ZoomPage();
  void ZoomPlus();
  void ZoomMinus();
  void ToggleGrid();
  void ToggleSnapToGrid();
  // The view menu's other aids: the background aid, page layout or plain
  // view, paging, cache resolution, rotation steps and page margins.
  void SetHelpers(TfsHelperMethodType method);
  void SetViewStyle(TfsViewStyleType style);
  void ShowPage(int step);
  void ToggleRenderAtScreenRes();
  void ToggleStepRotation();
  void ToggleMargins();
  // Tab and Shift+Tab: the next (or previous) shape that can be selected.
  void FocusNextShape(bool backward);
  // A key in the design document (the engine's key codes); true when the
  // designer used it.
  bool DocumentKeyDown(uint16_t key, TShiftState shift);
  // The "Background Colour" picker: the colour as 0xBBGGRR.
  void BackgroundColourChanged(TColor colour);
  // Picture files dropped onto the design document at a client point: each
  // becomes a picture shape there. A file that cannot be read raises its
  // error; those before it stay.
  void PicturesDropped(const std::vector<std::string> &files, const TPoint &clientPoint);
  TfsShape *FreehandShape() const { return FFreehandShape; }

  // ---- other operations ---------------------------------------------------
  void RecreateDocument();
  void UpdateCaption();
  // Whether unsaved changes may go; Yes saves first.
  bool ConfirmDiscard();
  // Changes that are in no file yet.
  virtual bool HasUnsavedChanges() const;
  void ShowStatusMessage(const std::string &text);
  void UpdateShapeStatus();
  // Action states of the design tools.
  virtual void UpdateActions();
  // The property panels of the focused shape: kept while its class stays,
  // made anew when it changes, gone without a focused selected shape.
  virtual void UpdatePanels();
  TfrBase *ShapePanel() const { return FShapePanel.get(); }
  TfrBase *EffectPanel() const { return FEffectPanel.get(); }
  // "Couldn't launch default browser" when no browser starts.
  void OpenProductPage(const std::string &path, bool addReference);

  enum TOpenKind { okTemplates, okDesigns };
  // Open Template (editingTemplate false), Load Template (true), Open Design
  // (the flag unchanged).
  void OpenFile(TOpenKind kind, std::optional<bool> editingTemplate);
  void OpenTemplate(const std::string &fileName);
  void OpenDesign(const std::string &fileName);
  bool SaveDesign();

  // ---- events from the window and the design document ----------------------
  void FocusShapeChanged(TfsShape *shape);
  void SelectionChanged();
  void ShapeChanged(TfsShape *shape);
  void ShapeInsertClosed(TfsShape *shape);
  void ShapeEditClosed(TfsShape *shape);
  // A double click in the design document: a focused crop bitmap's crop.
  virtual void DocumentDoubleClicked();
  // A mouse button released in the design document: ends a freehand
  // stroke.
  virtual void DocumentMouseUp();
  // A drag of the selection left the view: nothing is dragged out of the
  // design.
  virtual void DocumentStartDrag() {}
  virtual void LeftTabChanged(TLeftTab tab);
  // The File menu opens: its items follow the buttons.
  void FileMenuOpening();
  void WindowResized();
  void StartupPictureClicked();
  // A mouse move over the design document, in its client pixels.
  void DocumentMouseMove(const TPoint &screenPoint);
  // A press on the status bar; with Shift the diagnostic message.
  void StatusBarPressed(bool shift);
  // The text of that message.
  std::string DiagnosticText() const;
  virtual void TimerFired(TDesignerTimer timer);
  void ShowTerms();
  // True when the window may close.
  bool CloseQuery() { return ConfirmDiscard(); }
  void ShowOptions();
  void ShowAbout();
  void ShowPrintingTips() { FWindow.ShowPrintingTipsDialog(); }
  void Exit();
  void HelpFaqs() { OpenProductPage("help.php", true); }
  void HelpTutorials() { OpenProductPage("tutorials.html", true); }

  // ---- state ----------------------------------------------------------------
  TfsDocument &Document() const { return *FDocument; }
  TfsDocument &PrintPreview() const { return *FPrintPreview; }
  TfsDocument &MultiprintPreview() const { return *FMultiprintPreview; }
  const std::string &AppFolder() const { return FAppFolder; }
  const std::string &TemplateFolder() const { return FTemplateFolder; }
  const std::string &TemplateFileName() const { return FTemplateFileName; }
  const std::string &DesignFileName() const { return FDesignFileName; }
  const std::string &StartFile() const { return FStartFile; }
  bool ExtraMode() const { return FExtraMode; }
  bool SpecialMode() const { return FSpecialMode; }
  bool HasTemplates() const { return FHasTemplates; }
  bool TemplateLoaded() const { return FTemplateLoaded; }
  bool EditingTemplate() const { return FEditingTemplate; }
  void SetEditingTemplate(bool value) { FEditingTemplate = value; }
  bool ClearPrintGrid() const { return FClearPrintGrid; }
  bool OLShapesFront() const { return FOLShapesFront; }
  bool UserImageVisible() const { return FUserImageVisible; }
  // The "Template Name" edit and the "Current Template" panel.
  const std::string &TemplateName() const { return FTemplateName; }
  bool UpdatingControls() const { return FUpdatingControls; }
  const std::string &CurrentTemplate() const { return FCurrentTemplate; }
  const TParamList &PageParams() const { return FPageParams; }
  // The print grid's cells, row by row: empty prints, "*" does not.
  const std::vector<std::vector<std::string>> &PrintGrid() const { return FPrintGrid; }
  void SetPrintGrid(int rows, int cols);
  const std::string &MultiPrintCaption() const { return FMultiPrintCaption; }

  // The template name a template file gives: its name without the first
  // ".fbt" (any case), "_" read as blanks.
  static std::string TemplateNameOfFile(const std::string &fileName);

protected:
  // Any of the resetting, binding or opening brackets is open: shape
  // notifications are ignored.
  bool Busy() const { return FResetting || FBinding || FOpening; }
  void SetCurrentTemplate(const std::string &name);
  void SetTemplateName(const std::string &name);
  // The nine references and the active ones from the current page.
  void BindObjectsByName();
  void BindLegacyObjects();
  void BindObject(TfsShape &shape, const std::string &objectType);
  // Writes a value into a control with the change handlers held off.
  void ShowValue(TControlId control, double value);
  void ShowChecked(TControlId control, bool checked);
  void ShowItem(TControlId control, int index);
  void ShowTemplateControls();
  void ShowPrintControls();
  // After a failed open or bind: an empty design and the start-up panel,
  // nothing that could be saved as if it were the file.
  virtual void RecoverFromFailedOpen();
  // Runs a load and bind; when it fails, the designer recovers before the
  // error goes on.
  template <class F> void BindOrRecover(F &&bind) {
    try {
      bind();
    } catch (...) {
      RecoverFromFailedOpen();
      throw;
    }
  }
  // The parameters of the page as the controls hold them.
  virtual void FillPageParams(TParamList &params);
  TfsShape *&ObjectRef(const std::string &objectType);
  void SetPreviewStale(bool stale);
  // The cells (and crop marks) of BuildPreview onto the emptied sheet.
  void LayOutCells(TXmlNode &node);
  // Height over width of the active image at 100 % zoom, when "Keep
  // Aspect Ratio" applies to a typed size; 0 otherwise.
  float ActiveAspect() const;
  void ShowImageControls();
  void EnableImageControls(bool enabled);
  void ShowFont(const TfsShape &shape);
  void HighlightTick();
  // A picture far larger than the page needs at the printer's resolution
  // is reduced to that; the file it came from is not touched.
  void ReducePicture(TfsShape &bitmapShape);
  void OpenBracket(const std::string &fileName);
  // The template object references point at nothing.
  void ForgetObjects();
  // The save dialog, then the parameters and the file written; the name
  // written, or nothing when the dialog was cancelled.
  std::optional<std::string> SaveThroughDialog(const TFileDialogSpec &spec);
  void ShapeListChanged();
  // The panels let go of the shapes and leave the window.
  void DropPanels();
  // What a new panel needs of the designer (dialogs, picture loading).
  void ConnectPanel(TfrBase &panel);
  // The picture dialog "Add a picture" into the shape; false when cancelled.
  bool ChooseAddedPicture(TfsShape &bitmapShape);
  // The picture dialog in the options' image folder; nothing when cancelled.
  std::optional<std::string> AskPictureFile(const std::string &title);
  void StackAboveBackground(const std::function<void()> &move);
  // Reads the picture aside: its error when it cannot be read.
  static void CheckPicture(const std::string &fileName);
  // The crop dialog of the window for the shape, then its crop editing.
  void EditCrop(TfsShape &cropShape);
  void ShowAddHelp(TAddHelpKind kind);
  void StepUndo(bool undo);
  // A new document of the role, the model's, shown by the window in place
  // of the one before.
  TfsDocument &ShowNewDocument(TDocumentRole role, std::unique_ptr<TfsDocument> &slot);
  // A projective text placed by a click takes its words' proportions.
  void FitProjectiveText(TfsShape &shape);
  // MoveOLToFront as part of the step Undo would take back last.
  void OutlineToFrontInStep(bool restoreFocus);
  // Runs the step and selects again what was selected after it.
  void KeepSelectionAcross(const std::function<void()> &step);

  TDesignerWindow &FWindow;
  TBrowserLauncher &FBrowser;
  TStartup FStartup;
  // The model's three documents; the window's controls show them. They go
  // after everything else of the model.
  std::unique_ptr<TfsDocument> FDesignDocument;
  std::unique_ptr<TfsDocument> FPrintPreviewDocument;
  std::unique_ptr<TfsDocument> FMultiprintDocument;
  TfsDocument *FDocument = nullptr;
  TfsDocument *FPrintPreview = nullptr;
  TfsDocument *FMultiprintPreview = nullptr;

  std::string FAppFolder;
  std::string FStarterTemplates;
  std::string FTemplateFolder;
  std::string FTemplateFileName;
  std::string FDesignFileName;
  std::string FStartFile;
  bool FExtraMode = false;
  bool FSpecialMode = false;
  bool FHasTemplates = false;
  bool FTemplateLoaded = false;
  bool FEditingTemplate = false;
  bool FUpdatingControls = false;
  bool FResetting = false;
  bool FBinding = false;
  bool FOpening = false;
  bool FClearPrintGrid = false;
  bool FOLShapesFront = false;
  bool FUserImageVisible = false;
  int FHighlightTicks = 0;
  TfsShape *FFreehandShape = nullptr;
  std::optional<TAlignCommand> FLastAlignAction;
  // MoveOLToFront files its moves for Undo (inside a design step).
  bool FRecordOLMoves = false;
  // The template objects on the design page; none until a template brings
  // them.
  TfsShape *bgColour = nullptr, *bgImage = nullptr, *usrImage = nullptr, *usrText = nullptr,
           *usrTextBG = nullptr, *olImage = nullptr, *olMask = nullptr, *olBorder = nullptr,
           *olOutline = nullptr;
  TfsShape *FActiveImage = nullptr, *FActiveText = nullptr, *FActiveTextBG = nullptr;
  TDesignObjectList FObjects;
  TTemplateControls FTemplate;
  TImageControls FImage;
  std::vector<TPrintCell> FPrintCells;
  int FPrintRows = 0, FPrintCols = 0;
  bool FPreviewStale = true;
  std::vector<int> FMultiPrintCopies;
  TPreviewPage FShownPreview = ppSinglePrint;
  TTextControls FText;
  TPrintControls FPrint;
  bool FBound = false;
  bool FLegacyTemplate = false;
  std::string FTemplateName;
  std::string FCurrentTemplate;
  TParamList FPageParams;
  std::vector<std::vector<std::string>> FPrintGrid;
  std::string FMultiPrintCaption;
  std::unique_ptr<TfrBase> FShapePanel;
  std::unique_ptr<TfrBase> FEffectPanel;
};
