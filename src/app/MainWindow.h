#pragma once

#include "designer/DesignerWindow.h"
#include "designer/TL_main.h"

#include <QMainWindow>

#include <map>
#include <memory>

class QLabel;
class QMenu;
class QPrinter;
class QTableWidget;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTimer;
class TBrowserLauncher;
class TfsDocumentView;
class TPanelView;

// The designer's main window: the widgets around the keyring model, which
// decides everything and reaches the widgets through TDesignerWindow.
class TMainWindow : public QMainWindow, public TDesignerWindow {
  Q_OBJECT
public:
  // args: the command-line words after the program name. Without a
  // browser the desktop's URL handler is used.
  TMainWindow(std::vector<std::string> args, std::string appFolder,
              TBrowserLauncher *browser = nullptr, QWidget *parent = nullptr);
  ~TMainWindow() override;

  TFTLMain &Designer() const { return *FDesigner; }
  // The start-up steps that follow the first show have run, and the terms
  // timer they start has fired: what a test waits for before it clicks.
  bool StartedUp() const;
  TfsDocumentView *DocumentView(TDocumentRole role) const;

  // ---- TDesignerWindow --------------------------------------------------------
  void ShowDocument(TDocumentRole role, TfsDocument *document) override;
  void SetCaption(const std::string &caption) override;
  void SetStatusText(int panel, const std::string &text) override;
  void SetTabVisible(TLeftTab tab, bool visible) override;
  void ShowLeftTab(TLeftTab tab) override;
  void ShowRightPage(TRightPage page) override;
  void ShowPreviewPage(TPreviewPage page) override;
  void SetPreviewTabsVisible(bool visible) override;
  void SetSideTabsVisible(bool visible) override;
  void SetSideTab(int index) override;
  void SetControlEnabled(TControlId control, bool enabled) override;
  void SetControlVisible(TControlId control, bool visible) override;
  void SetControlText(TControlId control, const std::string &text) override;
  void SetControlChecked(TControlId control, bool checked) override;
  void SetControlValue(TControlId control, double value) override;
  void SetControlItemIndex(TControlId control, int index) override;
  bool ControlEnabled(TControlId control) const override;
  void EnableControlsIn(TControlId container, bool enabled) override;
  void StartTimer(TDesignerTimer timer) override;
  void StopTimer(TDesignerTimer timer) override;
  bool ShowNoTemplatesDialog() override;
  bool ShowTermsDialog() override;
  bool ShowPaperTypeDialog() override;
  void ShowPrintingTipsDialog() override;
  void ShowAboutBox() override;
  void ShowOptionsDialog() override;
  TModalAnswer AskYesNoCancel(const std::string &text) override;
  void ShowMessage(const std::string &text) override;
  bool ChooseFont(TFontChoice &choice) override;
  bool PrintDocument(TfsDocument &document) override;
  void ShowPrintGrid(const std::vector<std::vector<std::string>> &grid) override;
  TRecoveryAnswer AskRecovery(const TRecoveryInfo &info) override;
  std::optional<std::string> OpenFileDialog(const TFileDialogSpec &spec) override;
  std::optional<std::string> ChooseFolder(const std::string &title,
                                          const std::string &initialDir) override;
  std::optional<std::string> SaveFileDialog(const TFileDialogSpec &spec) override;
  std::optional<std::string> ShowBrowser(TBrowserKind kind, bool noDesigns) override;
  void ShowPanels(TfrBase *shapePanel, TfrBase *effectPanel) override;
  void ShowShapePage() override;
  void Close() override;
  void SetControlHint(TControlId control, const std::string &hint) override;
  void ShowAddShapeHelp(const std::string &text, bool dontShow,
                        const std::function<void(bool)> &DontShowChanged) override;
  bool ChooseCropArea(const TCropRequest &request, TRect &crop) override;
  void FocusDesignDocument() override;

  void WriteSheetPdf(TfsDocument &document, const std::string &fileName,
                     const TPrinterCalibration &calibration) override;

  // Runs a command of the model; an error is shown with its message.
  void Run(const std::function<void()> &command);
  // "Calibrate...": the printer calibration dialog; OK keeps the
  // correction for the printer chosen.
  void Calibrate();
  // The calibration sheet of that paper, uncorrected, through the print
  // dialog on the named printer (the dialog's own choice when empty).
  void PrintCalibrationSheet(const std::string &printerName, float width, float height);

protected:
  // The platform's print dialog over the printer; false when cancelled.
  virtual bool ExecPrintDialog(QPrinter &printer);
  // The printers the Calibrate dialog offers, the default first.
  virtual std::vector<std::string> PrinterNames() const;
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildMenus();
  // The design tools' actions, their menus and the Design tab's tool bar.
  void BuildDesignActions();
  QWidget *BuildDesignTools(QWidget *parent);
  QAction *Act(const char *name, const QString &text, const QKeySequence &keys,
               std::function<void()> run);
  // A menu item that runs the action and follows its state.
  QAction *Mirror(QMenu *menu, const char *name, const QString &caption, QAction *action);
  // The add items of the shape-adding menu, named with the prefix.
  void AddShapeItems(QMenu *menu, const char *prefix, bool withPolygonText);
  void ShowDesignMenu(const QPoint &at);
  QWidget *BuildLeftTabs();
  QWidget *BuildPrintTab();
  QWidget *BuildDesignOldTab();
  QWidget *BuildTemplateTab();
  QWidget *BuildRightPages();
  // The view of a panel on a property page, made anew for another panel.
  void ShowPanel(int page, TfrBase *panel);
  void BuildStatusBar();
  QObject *Control(const std::string &name) const;
  QObject *Control(TControlId control) const;
  TfsDocumentView *MakeView(TDocumentRole role, TfsDocument &document);

  std::unique_ptr<TBrowserLauncher> FOwnBrowser;
  QTabWidget *FLeftTabs = nullptr;
  QStackedWidget *FRightPages = nullptr;
  QWidget *FDesignPage = nullptr;
  QTabBar *FSideTabs = nullptr;
  QTabWidget *FPreviews = nullptr;
  QWidget *FStartupPage = nullptr;
  QLabel *FStartupPicture = nullptr;
  QLabel *FPanels[4] = {};
  QTableWidget *FPrintGrid = nullptr;
  QMenu *FShapeAddMenu = nullptr;
  QMenu *FAlignMenu = nullptr;
  std::map<TDocumentRole, TfsDocumentView *> FViews;
  std::map<TDesignerTimer, QTimer *> FTimers;
  // The property pages and the panel view each shows.
  QTabWidget *FPropertyPages = nullptr;
  TPanelView *FPanelViews[2] = {};
  bool FShownOnce = false;
  bool FStartedUp = false;
  bool FClosing = false;
  bool FSettingTabs = false;
  // Made last: its start-up steps use every widget above.
  std::unique_ptr<TFTLMain> FDesigner;
};
