/*
 * Fakes the designer's window. Each setter stores its value in a public map or field keyed by
 * control name, panel or role. Each dialog logs an entry in order and returns the next queued
 * answer, or a fixed default when none is queued. The open, browse, save and folder dialogs all
 * draw from the one FileAnswers queue. Tests read the stored state and use Count for how often an
 * entry was logged; TFakeBrowser records each address opened and reports success from a flag.
 */
#pragma once

#include "designer/BrowserLauncher.h"
#include "designer/DesignerWindow.h"
#include "designer/PrintCalibration.h"
#include "designer/uRecovery.h"
#include "engine/fsDocument.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A window that keeps what the designer asked of it and answers its
// dialogs from queues the test fills.
class TFakeDesignerWindow : public TDesignerWindow {
public:
  void ShowDocument(TDocumentRole role, TfsDocument *document) override {
    // Letting go reads the document shown: the model must still have it.
    if (TfsDocument *shown = Documents[role]; shown && !document)
      Log.push_back("LetGo " + std::to_string(role) + " " + std::to_string(shown->PageCount()));
    // Log entries name the role by its number. Only showing a document logs ShowDocument;
    // replacing one with null logs LetGo.
    if (document)
      Log.push_back("ShowDocument " + std::to_string(role));
    Documents[role] = document;
  }
  void SetCaption(const std::string &caption) override {
    Caption = caption;
    Log.push_back("Caption " + caption);
  }
  void SetStatusText(int panel, const std::string &text) override { Status[panel] = text; }
  void SetTabVisible(TLeftTab tab, bool visible) override { TabVisible[tab] = visible; }
  void ShowLeftTab(TLeftTab tab) override { LeftTab = tab; }
  void ShowPanels(TfrBase *shapePanel, TfrBase *effectPanel) override {
    ShapePanel = shapePanel;
    EffectPanel = effectPanel;
  }
  void ShowShapePage() override { ++ShapePageShown; }
  void ShowRightPage(TRightPage page) override { RightPage = page; }
  void ShowPreviewPage(TPreviewPage page) override { PreviewPage = page; }
  void SetPreviewTabsVisible(bool visible) override { PreviewTabsVisible = visible; }
  void SetSideTabsVisible(bool visible) override { SideTabsVisible = visible; }
  void SetSideTab(int index) override { SideTab = index; }
  void SetControlEnabled(TControlId control, bool enabled) override {
    Enabled[ControlName(control)] = enabled;
  }
  void SetControlVisible(TControlId control, bool visible) override {
    Visible[ControlName(control)] = visible;
  }
  void SetControlText(TControlId control, const std::string &text) override {
    Text[ControlName(control)] = text;
  }
  void SetControlChecked(TControlId control, bool checked) override {
    Checked[ControlName(control)] = checked;
  }
  void SetControlValue(TControlId control, double value) override {
    Values[ControlName(control)] = value;
  }
  void SetControlItemIndex(TControlId control, int index) override {
    ItemIndex[ControlName(control)] = index;
  }
  // A control never set reports enabled.
  bool ControlEnabled(TControlId control) const override {
    auto it = Enabled.find(ControlName(control));
    return it == Enabled.end() || it->second;
  }
  void EnableControlsIn(TControlId container, bool enabled) override {
    ContainerEnabled[ControlName(container)] = enabled;
  }
  void ShowPrintGrid(const std::vector<std::vector<std::string>> &grid) override { Grid = grid; }
  void StartTimer(TDesignerTimer timer) override { Timers.insert(timer); }
  void StopTimer(TDesignerTimer timer) override { Timers.erase(timer); }

  // Defaults when a queue is empty: no download from the empty-templates dialog, terms accepted,
  // pre-cut paper, Cancel, recovery later and no file chosen.
  bool ShowNoTemplatesDialog() override {
    Log.push_back("NoTemplatesDialog");
    return Next(NoTemplatesAnswers, false);
  }
  bool ShowTermsDialog() override {
    Log.push_back("TermsDialog");
    return Next(TermsAnswers, true);
  }
  bool ShowPaperTypeDialog() override {
    Log.push_back("PaperTypeDialog");
    return Next(PaperTypeAnswers, true);
  }
  void ShowPrintingTipsDialog() override { Log.push_back("PrintingTipsDialog"); }
  void ShowAboutBox() override { Log.push_back("AboutBox"); }
  void ShowOptionsDialog() override { Log.push_back("OptionsDialog"); }
  TModalAnswer AskYesNoCancel(const std::string &text) override {
    Log.push_back("Ask " + text);
    return Next(YesNoCancelAnswers, maCancel);
  }
  void ShowMessage(const std::string &text) override { Messages.push_back(text); }
  bool ChooseFont(TFontChoice &choice) override {
    Log.push_back("FontDialog " + choice.Name + " " + std::to_string(choice.Points));
    if (FontAnswers.empty())
      return false;
    choice = FontAnswers.front();
    FontAnswers.pop_front();
    return true;
  }
  bool PrintDocument(TfsDocument &document) override {
    Log.push_back("Print " + std::to_string(document.ShapeCount()));
    Printed = &document;
    return PrintAnswer;
  }
  TRecoveryAnswer AskRecovery(const TRecoveryInfo &info) override {
    Offered.push_back(info);
    return Next(RecoveryAnswers, raLater);
  }
  // Open, browse, save and folder dialogs share FileAnswers, so a test queues their answers in the
  // order the model will ask.
  std::optional<std::string> OpenFileDialog(const TFileDialogSpec &spec) override {
    LastDialog = spec;
    Log.push_back("OpenDialog " + spec.Title);
    return Next(FileAnswers, std::optional<std::string>());
  }
  std::optional<std::string> ShowBrowser(TBrowserKind kind, bool noDesigns) override {
    Log.push_back(std::string("Browser ") + (kind == bkTemplates ? "templates" : "designs") +
                  (noDesigns ? " no designs" : ""));
    return Next(FileAnswers, std::optional<std::string>());
  }
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &spec) override {
    LastDialog = spec;
    Log.push_back("SaveDialog " + spec.Title);
    return Next(FileAnswers, std::optional<std::string>());
  }
  std::optional<std::string> ChooseFolder(const std::string &title, const std::string &) override {
    Log.push_back("FolderDialog " + title);
    return Next(FileAnswers, std::optional<std::string>());
  }
  void WriteSheetPdf(TfsDocument &document, const std::string &fileName,
                     const TPrinterCalibration &calibration) override {
    Log.push_back("SheetPdf " + fileName);
    Printed = &document;
    SheetCalibration = calibration;
  }
  void Close() override { Closed = true; }
  void SetControlHint(TControlId control, const std::string &hint) override {
    Hints[ControlName(control)] = hint;
  }
  // Queued ticks are replayed through the callback during the call and then cleared, so they apply
  // to one showing only.
  void ShowAddShapeHelp(const std::string &text, bool,
                        const std::function<void(bool)> &DontShowChanged) override {
    Log.push_back("Help " + text);
    // The user ticks (true) or unticks (false) the box, in order.
    for (bool tick : HelpTicks)
      DontShowChanged(tick);
    HelpTicks.clear();
  }
  bool ChooseCropArea(const TCropRequest &request, TRect &crop) override {
    Log.push_back("Crop");
    CropAsked = request;
    // No CropAnswer means the user cancelled; the request is recorded either way.
    if (!CropAnswer)
      return false;
    crop = *CropAnswer;
    return true;
  }
  void FocusDesignDocument() override { ++DesignFocused; }

  TfsDocument *Document(TDocumentRole role) const {
    auto it = Documents.find(role);
    return it == Documents.end() ? nullptr : it->second;
  }
  int Count(const std::string &entry) const {
    int n = 0;
    for (const std::string &e : Log)
      n += e == entry;
    return n;
  }

  // Pointers only: the fake never deletes the documents it is shown.
  std::map<TDocumentRole, TfsDocument *> Documents;
  std::vector<std::string> Log;
  // The panels the window shows now.
  TfrBase *ShapePanel = nullptr;
  TfrBase *EffectPanel = nullptr;
  int ShapePageShown = 0;
  std::string Caption;
  std::map<int, std::string> Status;
  std::map<TLeftTab, bool> TabVisible;
  // LeftTab, RightPage and PreviewPage start at values other than those the start-up test expects,
  // so passing it shows that Create set them.
  TLeftTab LeftTab = ltDesignOld;
  TRightPage RightPage = rpDesignView;
  TPreviewPage PreviewPage = ppMultiPrint;
  bool PreviewTabsVisible = true;
  bool SideTabsVisible = true;
  int SideTab = -1;
  std::map<std::string, bool> Enabled, Visible, Checked, ContainerEnabled;
  std::map<std::string, std::string> Text;
  std::map<std::string, double> Values;
  std::map<std::string, int> ItemIndex;
  std::set<TDesignerTimer> Timers;
  std::vector<std::vector<std::string>> Grid;
  std::vector<std::string> Messages;
  std::vector<TRecoveryInfo> Offered;
  TFileDialogSpec LastDialog;
  bool Closed = false;
  bool PrintAnswer = true;
  TfsDocument *Printed = nullptr;
  TPrinterCalibration SheetCalibration;

  std::deque<bool> NoTemplatesAnswers, TermsAnswers, PaperTypeAnswers;
  std::deque<TModalAnswer> YesNoCancelAnswers;
  std::deque<TRecoveryAnswer> RecoveryAnswers;
  std::deque<std::optional<std::string>> FileAnswers;
  std::deque<TFontChoice> FontAnswers;
  std::map<std::string, std::string> Hints;
  std::vector<bool> HelpTicks;
  std::optional<TRect> CropAnswer;
  TCropRequest CropAsked;
  int DesignFocused = 0;

private:
  // Takes the front of a queue, or the given default when it is empty, so a test queues only the
  // answers it cares about.
  template <class T> static T Next(std::deque<T> &queue, T otherwise) {
    if (queue.empty())
      return otherwise;
    T v = queue.front();
    queue.pop_front();
    return v;
  }
};

// Records every address asked for, even when Works is false, and reports success as Works says.
class TFakeBrowser : public TBrowserLauncher {
public:
  bool OpenUrl(const std::string &address) override {
    Opened.push_back(address);
    return Works;
  }
  std::vector<std::string> Opened;
  bool Works = true;
};
