#pragma once

#include "designer/TControlId.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TBitmap32;
class TByteMap;
class TfsDocument;
class TfrBase;
struct TPrinterCalibration;
struct TRecoveryInfo;
struct TRect;

// The tabs of the left tab set.
enum TLeftTab { ltDesignOld, ltDesign, ltPrint, ltTemplate };
// The pages of the right page set, switched by the program.
enum TRightPage { rpDesignView, rpPrintPreviews, rpStartup };
// The pages of the print previews.
enum TPreviewPage { ppSinglePrint, ppMultiPrint };
// The engine documents the window shows.
enum TDocumentRole { drDesign, drPrintPreview, drMultiprintPreview };
// Answers of a Yes/No/Cancel question.
enum TModalAnswer { maYes, maNo, maCancel };
// The window's timers. The autosave timer repeats once a minute.
enum TDesignerTimer { dtTextHighlight, dtTermsAndConditions, dtAutosave };
// Answers of the recovery offer.
enum TRecoveryAnswer { raRecover, raDiscard, raLater };

// What the template and design browser opens on.
enum TBrowserKind { bkTemplates, bkDesigns };

// A file dialog's settings. Filter is "description (*.ext)|*.ext".
struct TFileDialogSpec {
  std::string Title;
  std::string Filter;
  std::string DefaultExt; // without the dot
  std::string InitialDir;
  std::string FileName;
  bool OverwritePrompt = false;
};

// The font dialog's settings: filled from the text, changed by the user.
struct TFontChoice {
  std::string Name;
  int Points = 10;
  bool Bold = false;
  bool Italic = false;
  int32_t Colour = 0; // 0xBBGGRR
};

// What the designer's model asks of its window. The program implements it
// with Qt widgets; tests with a recorder. Controls are named as the window
// publishes them (BSaveDesign, GBImage, miEdit...; see TControlId.h).
class TDesignerWindow {
public:
  virtual ~TDesignerWindow() = default;

  // Shows the model's document of the role in a fresh control, replacing
  // the one shown before; nullptr takes the control away, which the model
  // does before its document goes. The model owns its documents.
  virtual void ShowDocument(TDocumentRole role, TfsDocument *document) = 0;

  virtual void SetCaption(const std::string &caption) = 0;
  virtual void SetStatusText(int panel, const std::string &text) = 0;

  virtual void SetTabVisible(TLeftTab tab, bool visible) = 0;
  virtual void ShowLeftTab(TLeftTab tab) = 0;
  virtual void ShowRightPage(TRightPage page) = 0;
  virtual void ShowPreviewPage(TPreviewPage page) = 0;
  virtual void SetPreviewTabsVisible(bool visible) = 0;
  // The "Side A"/"Side B" tabs.
  virtual void SetSideTabsVisible(bool visible) = 0;
  virtual void SetSideTab(int index) = 0;

  // Controls by their identifiers (TControlId.h).
  virtual void SetControlEnabled(TControlId control, bool enabled) = 0;
  virtual void SetControlVisible(TControlId control, bool visible) = 0;
  virtual void SetControlText(TControlId control, const std::string &text) = 0;
  virtual void SetControlChecked(TControlId control, bool checked) = 0;
  // A spin edit's value; the window does not report it back as an edit.
  virtual void SetControlValue(TControlId control, double value) = 0;
  // A combo box's selected item, -1 for none.
  virtual void SetControlItemIndex(TControlId control, int index) = 0;
  virtual bool ControlEnabled(TControlId control) const = 0;
  // Every control inside the container, recursing into its children.
  virtual void EnableControlsIn(TControlId container, bool enabled) = 0;

  // The print grid's cells, row by row: empty prints, "*" does not.
  virtual void ShowPrintGrid(const std::vector<std::vector<std::string>> &grid) = 0;

  virtual void StartTimer(TDesignerTimer timer) = 0;
  virtual void StopTimer(TDesignerTimer timer) = 0;

  // Modal dialogs. The empty-templates dialog answers true for "Download";
  // the terms dialog true when the user accepts; the paper type dialog true
  // for pre-cut paper.
  virtual bool ShowNoTemplatesDialog() = 0;
  virtual bool ShowTermsDialog() = 0;
  virtual bool ShowPaperTypeDialog() = 0;
  virtual void ShowPrintingTipsDialog() = 0;
  virtual void ShowAboutBox() = 0;
  virtual void ShowOptionsDialog() = 0;
  virtual TModalAnswer AskYesNoCancel(const std::string &text) = 0;
  virtual void ShowMessage(const std::string &text) = 0;
  // False when the user cancels.
  virtual bool ChooseFont(TFontChoice &choice) = 0;
  // The platform's print dialog, then every page of the document to the
  // chosen printer; false when the user cancels.
  virtual bool PrintDocument(TfsDocument &document) = 0;
  // The document's current page as one PDF page of its size, rendered as
  // the printer would get it and corrected by the calibration.
  virtual void WriteSheetPdf(TfsDocument &document, const std::string &fileName,
                             const TPrinterCalibration &calibration) {
    (void)document;
    (void)fileName;
    (void)calibration;
  }
  // The offer of a design left by a program that did not end normally:
  // "Recover", "Discard" or "Later".
  virtual TRecoveryAnswer AskRecovery(const TRecoveryInfo &info) = 0;
  // Nothing when the user cancels.
  virtual std::optional<std::string> OpenFileDialog(const TFileDialogSpec &spec) = 0;
  virtual std::optional<std::string> SaveFileDialog(const TFileDialogSpec &spec) = 0;
  // The template and design browser on the kind, its "&Designs" button
  // disabled with noDesigns: the chosen file's full path, nothing when it
  // was closed without one. A window without a browser answers nothing.
  virtual std::optional<std::string> ShowBrowser(TBrowserKind kind, bool noDesigns) {
    (void)kind;
    (void)noDesigns;
    return std::nullopt;
  }
  // A folder the user picks; nothing when the dialog is cancelled. A
  // window without a folder dialog answers nothing.
  virtual std::optional<std::string> ChooseFolder(const std::string &title,
                                                  const std::string &initialDir) {
    (void)title;
    (void)initialDir;
    return std::nullopt;
  }
  // The property panels on the "Shape" and "Effect" pages; none empties a
  // page. A panel stays the window's until it is given another one.
  virtual void ShowPanels(TfrBase *shapePanel, TfrBase *effectPanel) {
    (void)shapePanel;
    (void)effectPanel;
  }
  // The "Shape" page of the property pages comes to the front.
  virtual void ShowShapePage() {}
  // ---- the design tools ------------------------------------------------------
  // A control's hint (an action's tooltip).
  virtual void SetControlHint(TControlId control, const std::string &hint) {
    (void)control;
    (void)hint;
  }
  // The "Add" help, shown modally: the text and "Don't show this message
  // again" ticked as given; each tick or untick is reported at once.
  virtual void ShowAddShapeHelp(const std::string &text, bool dontShow,
                                const std::function<void(bool)> &DontShowChanged) {
    (void)text;
    (void)dontShow;
    (void)DontShowChanged;
  }
  // "Select Crop Area" over the picture of a crop bitmap: the crop in the
  // picture's pixels, changed when the user confirms (true).
  struct TCropRequest {
    const TBitmap32 *Image = nullptr;
    float BoxWidth = 0, BoxHeight = 0; // mm
    float LowresDpm = 0;
    // Evaluates the shape's masks over a map of the crop's size (initially
    // 255); empty for a shape without a mask.
    std::function<void(TByteMap &Map, const TRect &Rect)> ApplyMasks;
  };
  virtual bool ChooseCropArea(const TCropRequest &request, TRect &crop) {
    (void)request;
    (void)crop;
    return false;
  }
  // The design document takes the keyboard focus.
  virtual void FocusDesignDocument() {}

  // The window shows it was closed on its own; used by Exit.
  virtual void Close() = 0;
};
