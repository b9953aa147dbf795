/*
 * Builds the designer's main Qt window and serves as the window side of a designer model held in
 * FDesigner. The constructor creates the menus, shared actions, left tabs, right-hand page stack,
 * status bar and timers, then creates the model and calls its Create. Each user event is forwarded
 * to a model method through Run, which turns a thrown std::exception into a critical message box.
 * The model in turn drives the window through methods such as Control, SetControlText and
 * ShowDocument, which find controls by object name. Writes that come from the model are kept from
 * being reported back, either by blocking signals or through the FSettingTabs flag.
 */
#include "app/MainWindow.h"

#include "app/QtBrowserLauncher.h"
#include "app/TColourPickerButton.h"
#include "app/TFAbout.h"
#include "app/TFCalibrate.h"
#include "app/TFConfig.h"
#include "app/TFDialogTexts.h"
#include "app/TFFontDialog.h"
#include "app/TFTextDialog.h"
#include "app/TPanelView.h"
#include "app/TfrmAddShapeHelpDialog.h"
#include "app/TfrmCropDialog.h"
#include "app/TfrmOpenTemplate.h"
#include "app/TfrmOptions.h"
#include "app/TfsDocumentPrinting.h"
#include "app/TfsDocumentView.h"
#include "app/TfsRulerWidget.h"
#include "designer/AppFolders.h"
#include "designer/BrowserLauncher.h"
#include "designer/PrintCalibration.h"
#include "designer/SettingsStore.h"
#include "designer/uMessages.h"
#include "designer/uOptions.h"
#include "designer/uRecovery.h"
#include "designer/uRegistry.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "qtprint/fsQtPrinter.h"
#include "tallisyn_version.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// QString::fromStdString reads the bytes as UTF-8. Every std::string the model hands over passes
// through here on its way to a widget.
QString Q(const std::string &s) {
  return QString::fromStdString(s);
}

// "description|*.a;*.b|description|*.c" as a Qt filter: each pair one
// entry, its masks in brackets unless the description names them.
QString QtFilter(const std::string &filter) {
  // Worked example: "Pictures|*.png;*.bmp|All (*.*)|*.*" splits into four parts and becomes
  // "Pictures (*.png *.bmp);;All (*.*)". The first description gets its masks added; the second
  // already names them, so it is kept as it stands.
  const QStringList parts = Q(filter).split('|');
  QStringList entries;
  // Parts are read in pairs, description then masks, so the step is 2. An empty filter gives the
  // single part "", and the result is an empty filter string.
  for (int i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i];
    // A last description with no masks after it is kept as written, as is any description that
    // already holds a bracket.
    if (i + 1 >= parts.size() || description.contains('(')) {
      entries << description;
      continue;
    }
    QString masks = parts[i + 1];
    masks.replace(';', ' ');
    entries << description + " (" + masks + ")";
  }
  return entries.join(";;");
}

// The window's place and size go through the program's one settings store,
// which keeps text: the geometry as Base64.
QByteArray StoredGeometry() {
  // Gives an empty array when no store is installed, when nothing is stored, or when the stored
  // value is not text. The constructor takes an empty array to mean "keep the default size".
  TSettingsStore *store = GetSettingsStore();
  const std::optional<TSettingValue> value =
      store ? store->ReadValue("Window", "Geometry") : std::nullopt;
  // The setting is a variant, and only its string alternative is accepted. A number stored under
  // the same key reads as nothing.
  const std::string *text = value ? std::get_if<std::string>(&*value) : nullptr;
  return text ? QByteArray::fromBase64(QByteArray::fromStdString(*text)) : QByteArray();
}

// Writes nothing when no settings store is installed, for example after TAppStartup has cleared
// it.
void StoreGeometry(const QByteArray &geometry) {
  if (TSettingsStore *store = GetSettingsStore())
    store->WriteValue("Window", "Geometry", geometry.toBase64().toStdString());
}

// The box owns a QVBoxLayout. Callers reach it through layout() and cast it back to QVBoxLayout
// when they add sub-layouts.
QGroupBox *Group(const char *name, const QString &title, QWidget *parent) {
  auto *g = new QGroupBox(title, parent);
  g->setObjectName(name);
  new QVBoxLayout(g);
  return g;
}

// Returns the pointer it was given, so a widget can be created and named in one expression. The
// names matter because Control and findChild look widgets up by them.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(name);
  return widget;
}

// The label starts empty and gets its text later through its object name. Its font is the default
// one, 1.4 times larger and bold.
QLabel *Header(const char *name, QWidget *parent) {
  auto *l = Named(new QLabel(parent), name);
  QFont f = l->font();
  f.setPointSizeF(f.pointSizeF() * 1.4);
  f.setBold(true);
  l->setFont(f);
  return l;
}

} // namespace

// Construction order matters. BuildMenus creates the shared actions and the two popup menus, and
// BuildLeftTabs then looks them up. The model is created only after every widget and timer exists.
TMainWindow::TMainWindow(std::vector<std::string> args, std::string appFolder,
                         TBrowserLauncher *browser, QWidget *parent)
    : QMainWindow(parent) {
  setObjectName("FMain");
  setWindowIcon(TFConfig::ProgramIcon());
  // With no launcher passed in, the window owns one in FOwnBrowser. The reference handed to the
  // model then lives as long as the window.
  if (!browser) {
    FOwnBrowser = std::make_unique<TQtBrowserLauncher>();
    browser = FOwnBrowser.get();
  }
  // BuildMenus has to run before BuildLeftTabs. BuildDesignTools needs FShapeAddMenu, FAlignMenu
  // and the actions that BuildDesignActions creates.
  BuildMenus();
  auto *split = Named(new QSplitter(this), "Splitter");
  split->addWidget(BuildLeftTabs());
  split->addWidget(BuildRightPages());
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);
  setCentralWidget(split);
  BuildStatusBar();
  // Timer1 repeats every 100 ms and the autosave timer every 60 s. The terms timer fires once, 100
  // ms after it starts. None of them is started here; the model starts and stops them through
  // StartTimer and StopTimer.
  for (TDesignerTimer t : {dtTextHighlight, dtTermsAndConditions, dtAutosave}) {
    auto *timer = new QTimer(this);
    timer->setObjectName(t == dtTextHighlight        ? "Timer1"
                         : t == dtTermsAndConditions ? "TimerTermsAndConditions"
                                                     : "TimerAutosave");
    timer->setInterval(t == dtAutosave ? 60 * 1000 : 100);
    timer->setSingleShot(t == dtTermsAndConditions);
    // FDesigner is read when the timer fires, not when the connection is made. Connecting before
    // the model exists is therefore fine, since no timer runs yet.
    connect(timer, &QTimer::timeout, this, [this, t] { Run([&] { FDesigner->TimerFired(t); }); });
    FTimers[t] = timer;
  }

  // A default size is set first. A stored geometry, when present, replaces it.
  resize(1200, 820);
  const QByteArray geometry = StoredGeometry();
  if (!geometry.isEmpty())
    restoreGeometry(geometry);

  // The model gets the command-line arguments and the program folder and keeps a reference to this
  // window and to the browser launcher.
  FDesigner = std::make_unique<TFTLMain>(
      *this, *browser, TFMain::TStartup{std::move(args), std::move(appFolder), ""});
  FDesigner->SetStarterTemplates(StarterTemplatesFolder(RunningExecutable()).string());
  FDesigner->Create();
}

// Both steps run while the Qt child widgets still exist. The QMainWindow base destroys its
// children only after this body and the members have finished.
TMainWindow::~TMainWindow() {
  // The panel views point into the model's panels.
  for (TPanelView *view : FPanelViews)
    if (view)
      view->Detach();
  // The model goes first: it points into the document views.
  FDesigner.reset();
}

// ---- building ---------------------------------------------------------------------

void TMainWindow::BuildMenus() {
  // Local helper like Act that also places the action in a menu. Each trigger goes through Run, so
  // an exception from the model becomes a message box.
  auto action = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &keys,
                       std::function<void()> run) {
    auto *a = Named(new QAction(text, this), name);
    if (!keys.isEmpty())
      a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [this, run] { Run(run); });
    menu->addAction(a);
    return a;
  };
  // Menus are named like their entries ("miFile" and so on), so the model can enable or hide them
  // through Control.
  QMenu *file = Named(menuBar()->addMenu("&File"), "miFile");
  action(file, "miOpenTemplate", "Open &Template", QKeySequence("Ctrl+N"),
         [this] { FDesigner->OpenFile(TFMain::okTemplates, false); });
  action(file, "miOpenDesign", "Open &Design", QKeySequence("Ctrl+O"),
         [this] { FDesigner->OpenFile(TFMain::okDesigns, std::nullopt); });
  action(file, "miSaveDesign", "&Save Design", QKeySequence("Ctrl+S"),
         [this] { FDesigner->SaveDesign(); });
  action(file, "miPrint", "&Print...", QKeySequence("Ctrl+P"), [this] { FDesigner->PrintSheet(); });
  action(file, "miExportSheetPdf", "&Export Sheet as PDF...", {},
         [this] { FDesigner->ExportSheetPdf(); });
  file->addSeparator();
  action(file, "miExit", "E&xit", QKeySequence("Ctrl+Q"), [this] { FDesigner->Exit(); });
  // Just before the File menu opens, the model may update its entries.
  connect(file, &QMenu::aboutToShow, this,
          [this] { Run([this] { FDesigner->FileMenuOpening(); }); });

  // The shared actions must exist before the Edit, Shape and View menus look them up by name.
  BuildDesignActions();
  // find is a lookup by object name. The names used below must match the ones given in
  // BuildDesignActions.
  auto find = [this](const char *name) { return findChild<QAction *>(name); };
  QMenu *edit = Named(menuBar()->addMenu("&Edit"), "miEdit");
  edit->addAction(find("acUndo"));
  edit->addAction(find("acRedo"));
  edit->addSeparator();
  for (const char *name : {"acCut", "acCopy", "acPaste", "acDelete"})
    edit->addAction(find(name));

  // The Shape menu holds mirror items instead of the actions themselves. Its captions can then
  // differ from the short toolbar captions ("Move Bk") while the enabled and checked states still
  // follow the action.
  QMenu *shape = Named(menuBar()->addMenu("S&hape"), "miShape");
  AddShapeItems(Named(shape->addMenu("Add Shape..."), "miShapeAdd"), "miShape", false);
  shape->addAction(find("acShapeDelete"));
  shape->addSeparator();
  // Mirror copies the state of the action it follows, so these items are disabled at first, like
  // the actions.
  Mirror(shape, "miMoveBackwards", "Move Backwards", find("acMoveBack"));
  Mirror(shape, "miMoveForwards", "Move Forwards", find("acMoveFwd"));
  Mirror(shape, "miToBackground", "To Background", find("acMoveToBg"));
  Mirror(shape, "miToForeground", "To Foreground", find("acMoveToFg"));
  shape->addSeparator();
  shape->addAction(find("acGroup"));
  shape->addAction(find("acUngroup"));
  shape->addSeparator();
  QMenu *align = Named(shape->addMenu("Align..."), "miShapeAlign");
  // The item name drops the "ac" of the action name: "acAlignLft" + 2 is "AlignLft", which gives
  // "miAlignLft".
  for (auto [name, caption] : {std::pair{"acAlignLft", "Left"},
                               {"acAlignCtr", "Center"},
                               {"acAlignRgt", "Right"},
                               {"acAlignTop", "Top"},
                               {"acAlignMid", "Middle"},
                               {"acAlignBtm", "Bottom"}})
    Mirror(align, (std::string("mi") + (name + 2)).c_str(), caption, find(name));

  // The View menu shares the actions directly, so their check marks and shortcuts are the actions'
  // own.
  QMenu *view = Named(menuBar()->addMenu("&View"), "miView");
  for (const char *name : {"acZoomPlus", "acZoomMinus", "acZoomPage", "acZoomWidth"})
    view->addAction(find(name));
  view->addSeparator();
  for (const char *name : {"acStyleLayout", "acStyleNormal"})
    view->addAction(find(name));
  view->addSeparator();
  for (const char *name : {"acHelpersNone", "acHelpersDots", "acHelpersGrid", "acHelpersPattern"})
    view->addAction(find(name));
  for (const char *name : {"acSnapToGrid", "acStepRotation", "acMargin", "acRenderAtScreenRes"})
    view->addAction(find(name));
  view->addSeparator();
  for (const char *name : {"acPagePrev", "acPageNext"})
    view->addAction(find(name));

  // Both popup menus are built here, before BuildLeftTabs hands them to the Add and Align tool
  // buttons.
  FShapeAddMenu = Named(new QMenu(this), "pmShapeAdd");
  // The popup also gets the polygon-text command, which AddShapeItems adds as a hidden item.
  AddShapeItems(FShapeAddMenu, "miPopup", true);
  // This popup holds the shared align actions themselves, so its items show the actions' own
  // captions and states.
  FAlignMenu = Named(new QMenu(this), "pmAlignment");
  for (auto [name, caption] : {std::pair{"acAlignLft", "Align Left"},
                               {"acAlignCtr", "Align Center"},
                               {"acAlignRgt", "Align Right"},
                               {"acAlignTop", "Align Top"},
                               {"acAlignMid", "Align Middle"},
                               {"acAlignBtm", "Align Bottom"}})
    FAlignMenu->addAction(find(name));

  // The Help items are plain window actions with no enabled state of their own to follow.
  QMenu *help = Named(menuBar()->addMenu("&Help"), "miHelp");
  action(help, "miFAQs", "&FAQs", QKeySequence("F1"), [this] { FDesigner->HelpFaqs(); });
  action(help, "miTutorials", "&Tutorials", {}, [this] { FDesigner->HelpTutorials(); });
  help->addSeparator();
  action(help, "miOptions", "&Options...", {}, [this] { FDesigner->ShowOptions(); });
  action(help, "miTerms", "&Terms and Conditions...", {}, [this] { FDesigner->ShowTerms(); });
  action(help, "miAbout", "&About...", {}, [this] { FDesigner->ShowAbout(); });
}

// The tabs are added in the order Design Old, Design, Print, Template. Their indexes are cast
// straight to TLeftTab, and SetTabVisible and ShowLeftTab pass a TLeftTab back as an index, so the
// two orders must match.
QWidget *TMainWindow::BuildLeftTabs() {
  FLeftTabs = Named(new QTabWidget(this), "PageControl1");
  FLeftTabs->setMinimumWidth(300);

  // Built first but placed at index 0 only after the other tabs exist, like the Print tab.
  QWidget *old = BuildDesignOldTab();

  // The Design tab stacks a header, the open and save buttons, the current-template label, the
  // tool grid, the background colour box and the property pages.
  auto *design = Named(new QWidget, "tsDesignAdvanced");
  auto *designLayout = new QVBoxLayout(design);
  designLayout->addWidget(Header("LDesignAdvancedHeader", design));
  auto *openRow = new QHBoxLayout;
  auto *openTemplate = Named(new QPushButton("Open Template", design), "BOpenTemplate");
  connect(openTemplate, &QPushButton::clicked, this,
          [this] { Run([this] { FDesigner->OpenFile(TFMain::okTemplates, false); }); });
  auto *save = Named(new QPushButton("Save Design", design), "BSaveDesign");
  connect(save, &QPushButton::clicked, this, [this] { Run([this] { FDesigner->SaveDesign(); }); });
  openRow->addWidget(openTemplate);
  openRow->addWidget(save);
  designLayout->addLayout(openRow);
  auto *current = new QHBoxLayout;
  current->addWidget(new QLabel("Current Template:", design));
  current->addWidget(Named(new QLabel(design), "LCurrentTemplate"), 1);
  designLayout->addLayout(current);
  designLayout->addWidget(BuildDesignTools(design));
  QGroupBox *bg = Group("GBBGColour", "Background Colour", design);
  auto *picker = Named(new TColourPickerButton("Custom Colour", bg), "CPBbgColour");
  // The picker reports each chosen colour at once. SetControlValue sets it back without a report.
  connect(picker, &TColourPickerButton::colourChosen, this,
          [this](TColor colour) { Run([&] { FDesigner->BackgroundColourChanged(colour); }); });
  bg->layout()->addWidget(picker);
  designLayout->addWidget(bg);
  // The property panels of the focused shape.
  FPropertyPages = Named(new QTabWidget(design), "PageControl3");
  // Page 0 is the shape panel and page 1 the effects panel. ShowPanel casts
  // FPropertyPages->widget(page) to QScrollArea, so both pages must stay scroll areas in this
  // order.
  for (auto [name, caption] : {std::pair{"tsShape", "Shape"}, {"tsEffects", "Effects"}}) {
    auto *scroll = Named(new QScrollArea, name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The panel fits the page's width; it scrolls only down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FPropertyPages->addTab(scroll, caption);
  }
  designLayout->addWidget(FPropertyPages, 1);

  QWidget *print = BuildPrintTab();

  FLeftTabs->addTab(old, "Design Old");
  FLeftTabs->addTab(design, "Design");
  FLeftTabs->addTab(print, "Print");
  FLeftTabs->addTab(BuildTemplateTab(), "Template");
  // While ShowLeftTab switches tabs, FSettingTabs is set, so the model is not told of a change it
  // made itself.
  connect(FLeftTabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (!FSettingTabs)
      Run([&] { FDesigner->LeftTabChanged(static_cast<TLeftTab>(index)); });
  });
  return FLeftTabs;
}

// The panel's controls report each change to the model at once. The whole tab is returned inside a
// scroll area.
QWidget *TMainWindow::BuildPrintTab() {
  auto *print = Named(new QWidget, "tsPrint");
  auto *printLayout = new QVBoxLayout(print);
  printLayout->addWidget(Header("LPrintHeader", print));
  auto *layoutPanel = Named(new QWidget(print), "PPrintLayout");
  auto *panelLayout = new QVBoxLayout(layoutPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  // run is copied into each handler. It wraps calls in Run so that a thrown error becomes a
  // message box.
  auto run = [this](std::function<void()> f) { Run(f); };

  auto *form = new QFormLayout;
  // Paper sizes run from 10 to 2000 mm and start at 210 × 297. The value is set before the signal
  // is connected, so the starting value is not reported.
  auto size = [&](const char *objectName, TFMain::TPrintSetting setting, int value) {
    auto *e = Named(new QSpinBox(layoutPanel), objectName);
    e->setRange(10, 2000);
    e->setValue(value);
    e->setSuffix(" mm");
    // valueChanged fires for every step and every typed digit. Typing 300 reports 3, 30 and 300 in
    // turn.
    connect(e, &QSpinBox::valueChanged, this, [this, run, setting](int v) {
      run([&] { FDesigner->PrintSettingChanged(setting, v); });
    });
    return e;
  };
  // Margins run from 0 to 500 mm in half-millimetre steps with two decimals. Like the sizes, the
  // start value is set before the connection.
  auto margin = [&](const char *objectName, TFMain::TPrintSetting setting, double value) {
    auto *e = Named(new QDoubleSpinBox(layoutPanel), objectName);
    e->setRange(0, 500);
    e->setSingleStep(0.5);
    e->setDecimals(2);
    e->setValue(value);
    e->setSuffix(" mm");
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, run, setting](double v) {
      run([&] { FDesigner->PrintSettingChanged(setting, v); });
    });
    return e;
  };
  form->addRow("Paper Width", size("SEPaperWidth", TFMain::psPaperWidth, 210));
  form->addRow("Paper Height", size("SEPaperHeight", TFMain::psPaperHeight, 297));
  form->addRow("Outer Margin X", margin("SEOuterMarginX", TFMain::psOuterX, 7));
  form->addRow("Outer Margin Y", margin("SEOuterMarginY", TFMain::psOuterY, 7));
  form->addRow("Inner Margin X", margin("SEInnerMarginX", TFMain::psInnerX, 4));
  form->addRow("Inner Margin Y", margin("SEInnerMarginY", TFMain::psInnerY, 4));
  panelLayout->addLayout(form);

  // Two exclusive pairs: the model ticks the other box.
  auto pair = [&](const char *a, const QString &textA, const char *b, const QString &textB,
                  void (TFMain::*changed)(bool)) {
    auto *row = new QHBoxLayout;
    auto *first = Named(new QCheckBox(textA, layoutPanel), a);
    auto *second = Named(new QCheckBox(textB, layoutPanel), b);
    // The first box of each pair starts ticked and the second unticked, matching the state the
    // model is assumed to start with.
    first->setChecked(true);
    connect(first, &QCheckBox::clicked, this,
            [this, run, changed](bool on) { run([&] { (FDesigner.get()->*changed)(on); }); });
    connect(second, &QCheckBox::clicked, this,
            [this, run, changed](bool on) { run([&] { (FDesigner.get()->*changed)(!on); }); });
    row->addWidget(first);
    row->addWidget(second);
    panelLayout->addLayout(row);
  };
  pair("CBPortrait", "Portrait", "CBLandscape", "Landscape", &TFMain::PortraitChanged);
  pair("CBPrecut", "Pre-cut Paper", "CBUncut", "Uncut Paper", &TFMain::PrecutChanged);
  // clicked fires only on user clicks. A SetControlChecked from the model moves the tick without
  // calling CropMarksChanged.
  auto *marks = Named(new QCheckBox("Crop Marks (uncut paper)", layoutPanel), "CBCropMarks");
  marks->setToolTip("marks at each insert's corners in the outer margin, to cut along");
  connect(marks, &QCheckBox::clicked, this,
          [this, run](bool on) { run([&] { FDesigner->CropMarksChanged(on); }); });
  panelLayout->addWidget(marks);

  panelLayout->addWidget(new QLabel("Select Print Layout", layoutPanel));
  // The layout grid shows no headers and allows no editing or selection. A click is passed to the
  // model as row and column, and the model redraws the grid through ShowPrintGrid.
  FPrintGrid = Named(new QTableWidget(layoutPanel), "SGPrintLayout");
  FPrintGrid->setToolTip("click to select or deselect");
  FPrintGrid->horizontalHeader()->setVisible(false);
  FPrintGrid->verticalHeader()->setVisible(false);
  FPrintGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FPrintGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FPrintGrid->setMinimumHeight(160);
  connect(FPrintGrid, &QTableWidget::cellClicked, this,
          [this, run](int row, int col) { run([&] { FDesigner->PrintCellClicked(row, col); }); });
  panelLayout->addWidget(FPrintGrid, 1);

  // Shared button helper: each click runs its command through Run.
  auto button = [&](const char *objectName, const QString &text, std::function<void()> click) {
    auto *b = Named(new QPushButton(text, layoutPanel), objectName);
    connect(b, &QPushButton::clicked, this, [run, click] { run(click); });
    return b;
  };
  auto *cells = new QHBoxLayout;
  cells->addWidget(button("BAll", "All", [this] { FDesigner->SelectAllCells(true); }));
  cells->addWidget(button("BNone", "None", [this] { FDesigner->SelectAllCells(false); }));
  cells->addWidget(button("BRefresh", "Refresh", [this] { FDesigner->Refresh(); }));
  panelLayout->addLayout(cells);
  auto *printRow = new QHBoxLayout;
  printRow->addWidget(button("BPrint", "Print", [this] { FDesigner->PrintSheet(); }), 1);
  printRow->addWidget(button("BCalibrate", "Calibrate...", [this] { Calibrate(); }));
  panelLayout->addLayout(printRow);
  panelLayout->addWidget(
      button("BShowPrintingTips", "Show Printing Tips", [this] { FDesigner->ShowPrintingTips(); }));
  panelLayout->addWidget(button("BCopyToMultiPrint", "copy to multi print page",
                                [this] { FDesigner->MultiPrintButtonClicked(); }));
  printLayout->addWidget(layoutPanel, 1);
  // Scrolled when the window is short, like the Template tab.
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(print);
  scroll->setObjectName("tsPrintScroll");
  return scroll;
}

// The whole table is rebuilt from the model's grid, with the table's signals held back while it is
// filled.
void TMainWindow::ShowPrintGrid(const std::vector<std::vector<std::string>> &grid) {
  const QSignalBlocker block(FPrintGrid);
  const int rows = static_cast<int>(grid.size());
  // The column count comes from the first row. An empty grid gives a 0 × 0 table.
  const int cols = rows > 0 ? static_cast<int>(grid[0].size()) : 0;
  FPrintGrid->setRowCount(rows);
  FPrintGrid->setColumnCount(cols);
  const QPalette palette = FPrintGrid->palette();
  const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // A cell whose text is "*" is one that will not be printed; any other text marks a printed
      // cell.
      const bool printed = grid[size_t(r)][size_t(c)] != "*";
      // Cells are numbered row by row from 1. In a 3-column grid, row 1 column 2 shows 2 + 1 × 3 +
      // 1 = 6.
      auto *item = new QTableWidgetItem(QString::number(c + r * cols + 1));
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      // A printed cell: white with grey text, a skipped one the reverse.
      item->setBackground(printed ? QColor(Qt::white) : grey);
      item->setForeground(printed ? grey : QColor(Qt::white));
      item->setIcon(QIcon(TFConfig::Marker(printed ? 0 : 1)));
      item->setToolTip(printed ? "printed" : "not printed");
      FPrintGrid->setItem(r, c, item);
    }
  // Rows and columns stretch to share the table's space evenly, whatever the grid's size.
  FPrintGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FPrintGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

namespace {

// The whole sheet at its size: the printer's own margins must not move the
// inserts off the pre-cut shapes.
void SetSheetPage(QPrinter &printer, TfsDocument &document) {
  // setFullPage makes the coordinates start at the paper's corner instead of the printable area.
  // With no current page, the printer keeps its default paper size.
  printer.setFullPage(true);
  if (TfsPage *sheet = document.CurrentPage())
    printer.setPageSize(QPageSize(QSizeF(sheet->DocWidth(), sheet->DocHeight()),
                                  QPageSize::Millimeter, "Sheet", QPageSize::ExactMatch));
}

} // namespace

// Prints every page of the document, from 0 to PageCount() − 1. Returns false only when the print
// dialog is cancelled.
bool TMainWindow::PrintDocument(TfsDocument &document) {
  QPrinter printer(QPrinter::HighResolution);
  SetSheetPage(printer, document);
  if (!ExecPrintDialog(printer))
    return false;
  std::vector<int> pages;
  for (int i = 0; i < document.PageCount(); ++i)
    pages.push_back(i);
  // The chosen printer's own correction; a PDF file has none unless its
  // (empty) name was calibrated.
  const std::string name = printer.printerName().toStdString();
  // Without an options store, a default-constructed calibration is used.
  TPrinterCalibration calibration;
  if (Options) {
    calibration = Options->PrinterCalibration(name);
    // An empty printer name, as when printing to a file, is not stored as the last printer.
    if (!name.empty())
      Options->SetLastPrinter(name);
  }
  ::PrintDocument(document, printer, pages, calibration.Engine());
  return true;
}

// Writes only the current page, with the given calibration applied through its engine.
void TMainWindow::WriteSheetPdf(TfsDocument &document, const std::string &fileName,
                                const TPrinterCalibration &calibration) {
  // The same sheet and path as tallisyn-cli print -o x.pdf.
  WriteDocumentPdf(document, {document.CurrentPageIndex()}, fileName, 600, "Tallisyn",
                   calibration.Engine());
}

// The default printer comes first, then every other installed printer, each once. With no printers
// found, the last printer from the options is offered instead, even when it is empty.
std::vector<std::string> TMainWindow::PrinterNames() const {
  std::vector<std::string> names;
  const QString def = QPrinterInfo::defaultPrinterName();
  if (!def.isEmpty())
    names.push_back(def.toStdString());
  for (const QString &n : QPrinterInfo::availablePrinterNames())
    if (n != def)
      names.push_back(n.toStdString());
  if (names.empty() && Options)
    names.push_back(Options->LastPrinter());
  return names;
}

// The sheet is sized from the Print tab's paper width and height. The dialog can print a test
// sheet for any printer it names before the user enters a measurement.
void TMainWindow::Calibrate() {
  const TFMain::TPrintControls &p = FDesigner->PrintControls();
  const float w = float(p.PaperWidth), h = float(p.PaperHeight);
  TFCalibrate dialog(this, PrinterNames(), w, h, [this, w, h](const std::string &printerName) {
    PrintCalibrationSheet(printerName, w, h);
  });
  // A cancelled dialog, or no options store, leaves the stored calibrations unchanged.
  if (dialog.exec() != QDialog::Accepted || !Options)
    return;
  // The calibration is stored per printer name, and that printer also becomes the last one used.
  Options->SetPrinterCalibration(dialog.Printer(), dialog.Calibration());
  Options->SetLastPrinter(dialog.Printer());
}

// Prints a one-page test sheet of the given paper size on the named printer, after the user
// confirms the print dialog.
void TMainWindow::PrintCalibrationSheet(const std::string &printerName, float width, float height) {
  TfsDocument sheet;
  // As the print previews print: 300 dpi draws lines of a tenth of a mm.
  sheet.SetPrintQuality(pqMedium);
  // A new document may start with no pages, and BuildCalibrationSheet needs a current page.
  if (sheet.PageCount() == 0)
    sheet.AddPage();
  BuildCalibrationSheet(*sheet.CurrentPage(), width, height);
  QPrinter printer(QPrinter::HighResolution);
  // An empty name leaves the printer's default choice in place.
  if (!printerName.empty())
    printer.setPrinterName(QString::fromStdString(printerName));
  SetSheetPage(printer, sheet);
  if (!ExecPrintDialog(printer))
    return;
  // Uncorrected: the measurements are of the printer's own error.
  ::PrintDocument(sheet, printer, {0});
}

// Modal. True only when the user accepts, after which the printer holds the chosen settings.
bool TMainWindow::ExecPrintDialog(QPrinter &printer) {
  QPrintDialog dialog(&printer, this);
  return dialog.exec() == QDialog::Accepted;
}

// The tab is returned inside a scroll area named "tsDesignScroll", and every control reports its
// change straight to the model.
QWidget *TMainWindow::BuildDesignOldTab() {
  // The message and image controls; the model hides the tab, and their
  // operations also run from the Template tab and the generator.
  auto *old = Named(new QWidget, "tsDesign");
  auto *layout = new QVBoxLayout(old);
  layout->addWidget(Header("LDesignHeader", old));
  auto run = [this](std::function<void()> f) { Run(f); };
  auto spin = [&](QWidget *parent, const char *objectName, int lo, int hi) {
    auto *e = Named(new QSpinBox(parent), objectName);
    e->setRange(lo, hi);
    return e;
  };
  auto button = [&](QWidget *parent, const char *objectName, const QString &text,
                    std::function<void()> click) {
    auto *b = Named(new QPushButton(text, parent), objectName);
    connect(b, &QPushButton::clicked, this, [run, click] { run(click); });
    return b;
  };
  // Wide range for the move controls, so the spin boxes do not clip the offsets the model sets.
  constexpr int unlimited = 100000;

  QGroupBox *text = Group("GBText", "Your Message", old);
  auto *memo = Named(new QPlainTextEdit(text), "Memo");
  memo->setMaximumHeight(80);
  // Each keystroke reports the full text. SetControlText blocks this edit's signals while writing,
  // so the model's own text does not come back as an edit.
  connect(memo, &QPlainTextEdit::textChanged, this, [this, run, memo] {
    run([&] { FDesigner->MessageTextChanged(memo->toPlainText().toStdString()); });
  });
  text->layout()->addWidget(memo);
  auto *fontRow = new QHBoxLayout;
  fontRow->addWidget(button(text, "BFont", "Font", [this] { FDesigner->ChooseFont(); }));
  auto *fontName = Named(new QLineEdit(text), "EFont");
  fontName->setReadOnly(true);
  fontRow->addWidget(fontName, 1);
  auto *swatch = Named(new QLabel(text), "EFontColour");
  swatch->setFixedSize(20, 20);
  swatch->setFrameShape(QFrame::Box);
  fontRow->addWidget(swatch);
  // Group gives every box a QVBoxLayout, which this cast relies on.
  static_cast<QVBoxLayout *>(text->layout())->addLayout(fontRow);
  auto *textForm = new QFormLayout;
  QSpinBox *h = spin(text, "SETextHorizontal", -unlimited, unlimited);
  QSpinBox *v = spin(text, "SETextVertical", -unlimited, unlimited);
  // The width and rotation controls run from −359 to 359 and the height from 0 to 150. These
  // bounds also clamp values the model writes.
  QSpinBox *w = spin(text, "SETextWidth", -359, 359);
  QSpinBox *ht = spin(text, "SETextHeight", 0, 150);
  QSpinBox *rot = spin(text, "SETextRotate", -359, 359);
  // Both move boxes report the pair together. Changing the horizontal box to 5 while the vertical
  // one shows −3 calls TextMoved(5, −3).
  for (QSpinBox *move : {h, v})
    connect(move, &QSpinBox::valueChanged, this,
            [this, run, h, v] { run([&] { FDesigner->TextMoved(h->value(), v->value()); }); });
  // The size boxes work the same way: either change reports the current width and height together.
  for (QSpinBox *size : {w, ht})
    connect(size, &QSpinBox::valueChanged, this,
            [this, run, w, ht] { run([&] { FDesigner->TextSized(w->value(), ht->value()); }); });
  connect(rot, &QSpinBox::valueChanged, this,
          [this, run](int value) { run([&] { FDesigner->TextRotated(value); }); });
  textForm->addRow("Move Left / Right", h);
  textForm->addRow("Move Up / Down", v);
  textForm->addRow("Width - / +", w);
  textForm->addRow("Height - / +", ht);
  textForm->addRow("Rotate Left / Right", rot);
  static_cast<QVBoxLayout *>(text->layout())->addLayout(textForm);
  text->layout()->addWidget(
      button(text, "BTextReset", "Reset", [this] { FDesigner->TextReset(); }));
  layout->addWidget(text);

  QGroupBox *main = Group("GBMainMessage", "Main Message", old);
  auto *seeThrough = Named(new QCheckBox("See-through", main), "CBTextBG");
  connect(seeThrough, &QCheckBox::clicked, this,
          [this, run](bool on) { run([&] { FDesigner->SeeThroughChanged(on); }); });
  main->layout()->addWidget(seeThrough);
  layout->addWidget(main);

  QGroupBox *image = Group("GBImage", "Background Image", old);
  auto *imageForm = new QFormLayout;
  QSpinBox *zoom = spin(image, "SEImageZoom", 1, 10000);
  // Zoom starts at 10 and is set before its connection, so the starting value is not reported.
  zoom->setValue(10);
  QSpinBox *ih = spin(image, "SEImageHorizontal", -unlimited, unlimited);
  QSpinBox *iv = spin(image, "SEImageVertical", -unlimited, unlimited);
  QSpinBox *ir = spin(image, "SEImageRotate", -359, 359);
  connect(zoom, &QSpinBox::valueChanged, this,
          [this, run](int value) { run([&] { FDesigner->ImageZoomChanged(value); }); });
  connect(ih, &QSpinBox::valueChanged, this,
          [this, run](int value) { run([&] { FDesigner->ImageHorizontalChanged(value); }); });
  connect(iv, &QSpinBox::valueChanged, this,
          [this, run](int value) { run([&] { FDesigner->ImageVerticalChanged(value); }); });
  connect(ir, &QSpinBox::valueChanged, this,
          [this, run](int value) { run([&] { FDesigner->ImageRotateChanged(value); }); });
  imageForm->addRow("Zoom In / Out", zoom);
  imageForm->addRow("Move Left / Right", ih);
  imageForm->addRow("Move Up / Down", iv);
  imageForm->addRow("Rotate Left / Right", ir);
  static_cast<QVBoxLayout *>(image->layout())->addLayout(imageForm);
  auto *imageButtons = new QHBoxLayout;
  imageButtons->addWidget(
      button(image, "BLoadImage", "Load Image", [this] { FDesigner->LoadImage(); }));
  imageButtons->addWidget(
      button(image, "BClearImage", "Clear Image", [this] { FDesigner->ClearImage(); }));
  imageButtons->addWidget(
      button(image, "BImageReset", "Reset", [this] { FDesigner->ImageReset(); }));
  static_cast<QVBoxLayout *>(image->layout())->addLayout(imageButtons);
  layout->addWidget(image);

  // Hidden at first. The model can show it through SetControlVisible under the name "BCopyAToB".
  auto *copyAB = Named(new QPushButton("Copy A to B", old), "BCopyAToB");
  copyAB->setVisible(false);
  connect(copyAB, &QPushButton::clicked, this,
          [this] { Run([this] { FDesigner->CopySideAToB(); }); });
  layout->addWidget(copyAB);
  layout->addStretch();
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(old);
  scroll->setObjectName("tsDesignScroll");
  return scroll;
}

// The scroll area is made first and is what the tab shows. The form's controls report each change
// to the model.
QWidget *TMainWindow::BuildTemplateTab() {
  auto *tmpl = Named(new QWidget, "tsTemplate");
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(tmpl);
  scroll->setObjectName("tsTemplateScroll");
  auto *layout = new QVBoxLayout(tmpl);
  auto run = [this](std::function<void()> f) { Run(f); };

  auto *page = Named(new QGroupBox("Design Template", tmpl), "GBTemplatePage");
  auto *form = new QFormLayout(page);
  auto *name = Named(new QLineEdit(page), "ETemplateName");
  // textEdited fires only on user edits, not on setText, so SetControlText on this field does not
  // call TemplateNameChanged.
  connect(name, &QLineEdit::textEdited, this, [this, run](const QString &t) {
    run([&] { FDesigner->TemplateNameChanged(t.toStdString()); });
  });
  form->addRow("Template Name", name);
  auto *type = Named(new QComboBox(page), "CBTemplateType");
  for (const std::string &t : TFMain::TemplateTypes())
    type->addItem(Q(t));
  // activated fires only on a user choice. SetControlItemIndex changes the index without a report,
  // even apart from its signal blocker.
  connect(type, &QComboBox::activated, this,
          [this, run](int i) { run([&] { FDesigner->TemplateTypeChanged(i); }); });
  form->addRow("Template Type", type);
  // The handler is a pointer to a TFMain member that takes an int. The connection calls it on the
  // current FDesigner.
  auto spin = [&](const char *objectName, int lo, int hi, void (TFMain::*changed)(int)) {
    auto *e = Named(new QSpinBox(page), objectName);
    e->setRange(lo, hi);
    connect(e, &QSpinBox::valueChanged, this,
            [this, run, changed](int v) { run([&] { (FDesigner.get()->*changed)(v); }); });
    return e;
  };
  // Unlike spin, the handler is any function, so the margin boxes can call members that take a
  // double.
  auto decimal = [&](const char *objectName, double hi, std::function<void(double)> changed) {
    auto *e = Named(new QDoubleSpinBox(page), objectName);
    e->setRange(0, hi);
    e->setSingleStep(0.5);
    e->setDecimals(2);
    connect(e, &QDoubleSpinBox::valueChanged, this,
            [run, changed](double v) { run([&] { changed(v); }); });
    return e;
  };
  form->addRow("Width", spin("SETemplateWidth", 1, 2000, &TFMain::TemplateWidthChanged));
  form->addRow("Height", spin("SETemplateHeight", 1, 2000, &TFMain::TemplateHeightChanged));
  auto *keep = Named(new QCheckBox("Keep Aspect Ratio", page), "CBKeepAspect");
  // Ticked before the connection, so the start state is not reported. toggled, unlike clicked,
  // also fires when SetControlChecked sets this box, so a check mark set by the model calls
  // KeepAspectChanged too.
  keep->setChecked(true);
  connect(keep, &QCheckBox::toggled, this,
          [this, run](bool on) { run([&] { FDesigner->KeepAspectChanged(on); }); });
  form->addRow(keep);
  form->addRow("Margin", decimal("SETemplateMargin", 150,
                                 [this](double v) { FDesigner->TemplateMarginChanged(v); }));
  auto *active = Named(new QComboBox(page), "CBActiveImage");
  for (const std::string &t : TFMain::ActiveImageNames())
    active->addItem(Q(t));
  // No image is shown as selected until the model picks one through SetControlItemIndex.
  active->setCurrentIndex(-1);
  connect(active, &QComboBox::activated, this,
          [this, run](int i) { run([&] { FDesigner->ActiveImageChanged(i); }); });
  form->addRow("Active Image", active);
  form->addRow("Active Image Transparency",
               spin("SEActiveAlpha", 0, 255, &TFMain::ActiveAlphaChanged));
  auto button = [&](const char *objectName, const QString &text, std::function<void()> click) {
    auto *b = Named(new QPushButton(text, page), objectName);
    connect(b, &QPushButton::clicked, this, [run, click] { run(click); });
    return b;
  };
  form->addRow(button("BLoadActiveImage", "Load", [this] { FDesigner->LoadActiveImage(); }));
  auto check = [&](const char *objectName, const QString &text, bool on,
                   std::function<void(bool)> changed) {
    auto *c = Named(new QCheckBox(text, page), objectName);
    c->setChecked(on);
    // clicked fires only on user clicks, so check marks set by the model are not reported for
    // these boxes.
    connect(c, &QCheckBox::clicked, this, [run, changed](bool v) { run([&] { changed(v); }); });
    return c;
  };
  form->addRow(check("CBViewmask", "View Cutout Mask", true,
                     [this](bool v) { FDesigner->ViewMaskChanged(v); }));
  form->addRow(check("CBBorder", "Border", true, [this](bool v) { FDesigner->BorderChanged(v); }));
  form->addRow("mid margin",
               decimal("SEMidMargin", 1000, [this](double v) { FDesigner->MidMarginChanged(v); }));
  auto *pattern = Named(new QLineEdit(page), "ELayoutPattern");
  connect(pattern, &QLineEdit::textEdited, this, [this, run](const QString &t) {
    run([&] { FDesigner->LayoutPatternChanged(t.toStdString()); });
  });
  form->addRow("layout pattern", pattern);
  layout->addWidget(page);

  QGroupBox *flip = Group("GBTemplate", "template", tmpl);
  flip->layout()->addWidget(check("CBFlipTemplate", "flip-side", false,
                                  [this](bool v) { FDesigner->FlipSideChanged(v); }));
  layout->addWidget(flip);

  auto *files = new QGridLayout;
  files->addWidget(button("BLoadTemplate", "Load Template", [this] { FDesigner->LoadTemplate(); }),
                   0, 0);
  files->addWidget(button("BSaveTemplate", "Save Template", [this] { FDesigner->SaveTemplate(); }),
                   0, 1);
  files->addWidget(button("BClearTemplate", "Clear Template Design",
                          [this] { FDesigner->ClearTemplateDesign(); }),
                   1, 0);
  files->addWidget(
      button("BPreviewTemplate", "Preview Template", [this] { FDesigner->PreviewTemplate(); }), 1,
      1);
  auto *autogen = button("BAutoGenTemplates", "Auto-generate Templates",
                         [this] { FDesigner->AutoGenTemplatesClicked(); });
  // Hidden at first; the model decides when to show it.
  autogen->setToolTip("Builds a template for every line of a folder's templates.csv");
  autogen->setVisible(false);
  files->addWidget(autogen, 2, 0, 1, 2);
  layout->addLayout(files);
  layout->addStretch();
  return scroll;
}

// The stack holds the design page, the previews page and the startup page in that order.
// ShowRightPage takes the previews page as widget(1).
QWidget *TMainWindow::BuildRightPages() {
  FRightPages = Named(new QStackedWidget(this), "PageControl2");

  FDesignPage = Named(new QWidget, "TabSheet3");
  auto *designLayout = new QVBoxLayout(FDesignPage);
  designLayout->setContentsMargins(0, 0, 0, 0);
  designLayout->setSpacing(0);
  // The side tabs stay hidden until the model shows them for a two-sided design. SetSideTab moves
  // them under FSettingTabs.
  FSideTabs = Named(new QTabBar(FDesignPage), "TabControl");
  FSideTabs->addTab("Side A");
  FSideTabs->addTab("Side B");
  FSideTabs->setVisible(false);
  connect(FSideTabs, &QTabBar::currentChanged, this, [this](int index) {
    if (!FSettingTabs)
      Run([&] { FDesigner->SwitchSide(index); });
  });
  designLayout->addWidget(FSideTabs);

  auto *previewPage = Named(new QWidget, "TabSheet4");
  auto *previewLayout = new QVBoxLayout(previewPage);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  FPreviews = Named(new QTabWidget(previewPage), "PageControl4");
  FPreviews->addTab(Named(new QWidget, "TabSheet9"), "single design print");
  FPreviews->addTab(Named(new QWidget, "TabSheet10"), "multi design print");
  // Each preview tab gets its own empty layout, because MakeView adds the views through
  // host->layout().
  for (int i = 0; i < 2; ++i) {
    auto *l = new QVBoxLayout(FPreviews->widget(i));
    l->setContentsMargins(0, 0, 0, 0);
  }
  previewLayout->addWidget(FPreviews);

  FStartupPage = Named(new QWidget, "TabSheet8");
  auto *startupLayout = new QVBoxLayout(FStartupPage);
  auto *panel = Named(new QWidget(FStartupPage), "PStartup");
  auto *panelLayout = new QVBoxLayout(panel);
  FStartupPicture = Named(new QLabel(panel), "IStartup");
  FStartupPicture->setPixmap(TFConfig::StartupPicture());
  FStartupPicture->setAlignment(Qt::AlignCenter);
  FStartupPicture->setCursor(Qt::PointingHandCursor);
  // The picture has no click signal of its own. eventFilter catches a left press on it.
  FStartupPicture->installEventFilter(this);
  panelLayout->addWidget(FStartupPicture, 1, Qt::AlignCenter);
  startupLayout->addWidget(panel);

  FRightPages->addWidget(FDesignPage);
  FRightPages->addWidget(previewPage);
  FRightPages->addWidget(FStartupPage);
  return FRightPages;
}

// Four labels of minimum width 150, 400, 150 and 50 pixels, of which only the last stretches.
// SetStatusText ignores any panel outside 0 to 3.
void TMainWindow::BuildStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setObjectName("sbMain");
  const int widths[] = {150, 400, 150, 50};
  for (int i = 0; i < 4; ++i) {
    FPanels[i] = new QLabel(bar);
    FPanels[i]->setObjectName(QString("sbPanel%1").arg(i));
    FPanels[i]->setMinimumWidth(widths[i]);
    bar->addWidget(FPanels[i], i == 3 ? 1 : 0);
  }
  // Presses on the bar go to eventFilter, which passes them to the model with the Shift state.
  bar->installEventFilter(this);
}

// The design view sits on the design page. The print-preview view sits in preview tab 0, and any
// other role in tab 1.
TfsDocumentView *TMainWindow::MakeView(TDocumentRole role, TfsDocument &document) {
  QWidget *host =
      role == drDesign ? FDesignPage : FPreviews->widget(role == drPrintPreview ? 0 : 1);
  auto *view = new TfsDocumentView(host, document);
  view->setObjectName(role == drDesign         ? "fsDocument"
                      : role == drPrintPreview ? "fsPrintPreview"
                                               : "fsMultiprintPreview");
  host->layout()->addWidget(view);
  if (role == drDesign) {
    view->SetRulersVisible(true);
    view->RulerTop()->setObjectName("RsRuler1");
    view->RulerLeft()->setObjectName("RsRuler2");
    view->RulerCorner()->setObjectName("RsRulerCorner1");
    view->RulerCorner()->setToolTip("millimeter");
    // Lengths on the property pages are shown in the ruler's unit.
    view->RulerCorner()->OnCycleUnits = [this, cycle = view->RulerCorner()->OnCycleUnits] {
      cycle();
      for (TPanelView *panel : FPanelViews)
        if (panel)
          panel->Refresh();
    };
    // Keys go to the window's shortcuts until editing needs them.
    view->setFocusPolicy(Qt::ClickFocus);
    view->OnMouseMove = [this](const TPoint &p) { Run([&] { FDesigner->DocumentMouseMove(p); }); };
    view->OnDoubleClick = [this] { Run([this] { FDesigner->DocumentDoubleClicked(); }); };
    // Tells the view whether the model used the key. If the model throws, used stays false.
    view->OnKeyDown = [this](uint16_t key, TShiftState shift) {
      bool used = false;
      Run([&] { used = FDesigner->DocumentKeyDown(key, shift); });
      return used;
    };
    view->OnFilesDropped = [this](const std::vector<std::string> &files, const TPoint &at) {
      Run([&] { FDesigner->PicturesDropped(files, at); });
    };
    // The keys that act on the selection work while the page has the
    // focus, not while the user types elsewhere.
    for (const char *name : {"acDelete", "acCut", "acCopy", "acPaste"})
      view->addAction(findChild<QAction *>(name));
    // A right click asks for a custom menu, and ShowDesignMenu builds it at the clicked point.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &at) { ShowDesignMenu(view->mapToGlobal(at)); });
  }
  return view;
}

// ---- the design tools -------------------------------------------------------------

QAction *TMainWindow::Act(const char *name, const QString &text, const QKeySequence &keys,
                          std::function<void()> run) {
  // The action belongs to the window but sits in no menu. Menus, buttons and views later find it
  // by this name.
  auto *a = Named(new QAction(text, this), name);
  if (!keys.isEmpty())
    a->setShortcut(keys);
  connect(a, &QAction::triggered, this, [this, run] { Run(run); });
  return a;
}

// The mirror shows the action's shortcut after a tab, in the menu's shortcut column, but has no
// shortcut of its own, so the key fires the action only once.
QAction *TMainWindow::Mirror(QMenu *menu, const char *name, const QString &caption,
                             QAction *action) {
  auto *m = Named(new QAction(this), name);
  const QString keys = action->shortcut().toString(QKeySequence::NativeText);
  m->setText(keys.isEmpty() ? caption : caption + '\t' + keys);
  // Copies enabled, checkable and checked from the action. It runs once now and again on every
  // change of the action.
  auto follow = [m, action] {
    m->setEnabled(action->isEnabled());
    m->setCheckable(action->isCheckable());
    m->setChecked(action->isChecked());
  };
  // With m as the context object, the connection ends when the mirror is destroyed.
  connect(action, &QAction::changed, m, follow);
  follow();
  // Triggering the mirror triggers the action, so the work and its Run wrapper stay with the
  // action.
  connect(m, &QAction::triggered, action, [action] { action->trigger(); });
  menu->addAction(m);
  return m;
}

void TMainWindow::BuildDesignActions() {
  // The add commands, each with its action's own caption where it has one.
  static const std::map<std::string, QString> captions = {
      {"acShapeAddText", "Add Text Shape"},     {"acShapeAddMemo", "Add Memo Shape"},
      {"acShapeAddBitmap", "Add Bitmap Shape"}, {"acShapeAddCropBitmap", "Add Crop Bitmap"},
      {"acShapeAddMeta", "Add Metafile"},       {"acShapeAddLine", "Add Line Shape"},
      {"acShapeAddPolyline", "Add Polyline"}};
  // One action per add command, named by its Action field. The mapped captions replace MenuCaption
  // for the names listed above.
  for (const TFMain::TAddCommandInfo &info : TFMain::AddCommands()) {
    auto it = captions.find(info.Action);
    const TFMain::TAddCommand command = info.Command;
    Act(info.Action, it != captions.end() ? it->second : QString(info.MenuCaption), {},
        [this, command] { FDesigner->AddShape(command); });
  }
  Act("acUndo", "&Undo", QKeySequence("Ctrl+Z"), [this] { FDesigner->UndoDesign(); });
  Act("acRedo", "Redo", QKeySequence("Ctrl+Shift+Z"), [this] { FDesigner->RedoDesign(); });
  Act("acCut", "Cut", QKeySequence("Ctrl+X"), [this] { FDesigner->CutShapes(); });
  Act("acCopy", "Copy", QKeySequence("Ctrl+C"), [this] { FDesigner->CopyShapes(); });
  Act("acPaste", "Paste", QKeySequence("Ctrl+V"), [this] { FDesigner->PasteShapes(); });
  QAction *del = Act("acDelete", "Delete", QKeySequence(Qt::Key_Delete),
                     [this] { FDesigner->DeleteShapes(); });
  del->setToolTip("Delete selected shapes or pages");
  // Ctrl+Delete deletes as well.
  del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence("Ctrl+Del")});
  // With this context, the edit keys fire only while focus is inside a widget the action was added
  // to, such as the design view in MakeView. Delete or Ctrl+C in a text field then stays with that
  // field.
  for (const char *name : {"acCut", "acCopy", "acPaste", "acDelete"})
    findChild<QAction *>(name)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  Act("acShapeDelete", "Delete Shape(s)", {}, [this] { FDesigner->DeleteShapes(); });
  Act("acMoveBack", "Move Bk", {}, [this] { FDesigner->MoveBack(); });
  Act("acMoveFwd", "Move Fwd", {}, [this] { FDesigner->MoveFwd(); });
  Act("acMoveToBg", "To Bkgnd", {}, [this] { FDesigner->MoveToBg(); });
  Act("acMoveToFg", "To Fgnd", {}, [this] { FDesigner->MoveToFg(); });
  Act("acGroup", "Group", QKeySequence("Ctrl+G"), [this] { FDesigner->GroupShapes(); });
  Act("acUngroup", "Ungroup", QKeySequence("Ctrl+Shift+G"), [this] { FDesigner->UngroupShapes(); });
  // Walks the align commands by their enum values, so acAlignLft to acAlignBtm must be
  // consecutive.
  for (int a = TFMain::acAlignLft; a <= TFMain::acAlignBtm; ++a) {
    const auto command = static_cast<TFMain::TAlignCommand>(a);
    // The object name comes from the command's control id, and the caption is its hint text.
    Act(ControlName(TFMain::AlignAction(command)), Q(TFMain::AlignHint(command)), {},
        [this, command] { FDesigner->AlignShapes(command); });
  }
  // The tool button's repeat action starts with the hint of the first align command.
  Act("acAlign", "Align", {}, [this] { FDesigner->AlignAgain(); })->setToolTip("Align Left");
  QAction *zoomIn =
      Act("acZoomPlus", "Zoom In", QKeySequence::ZoomIn, [this] { FDesigner->ZoomPlus(); });
  // Ctrl+= is where Ctrl++ lies on most keyboards.
  zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence("Ctrl+=")});
  Act("acZoomMinus", "Zoom Out", QKeySequence::ZoomOut, [this] { FDesigner->ZoomMinus(); });
  Act("acZoomPage", "Fit Page", QKeySequence("Ctrl+0"), [this] { FDesigner->ZoomPage(); });
  Act("acZoomWidth", "Fit Width", {}, [this] { FDesigner->ZoomWidth(); });
  Act("acHelpersGrid", "Show Grid", {}, [this] { FDesigner->ToggleGrid(); })->setCheckable(true);
  Act("acSnapToGrid", "Snap To Grid", {}, [this] {
    FDesigner->ToggleSnapToGrid();
  })->setCheckable(true);
  Act("acHelpersNone", "No Helpers", {}, [this] {
    FDesigner->SetHelpers(hmNone);
  })->setCheckable(true);
  Act("acHelpersDots", "Show Dots", {}, [this] {
    FDesigner->SetHelpers(hmDots);
  })->setCheckable(true);
  Act("acHelpersPattern", "Show Pattern", {}, [this] {
    FDesigner->SetHelpers(hmPattern);
  })->setCheckable(true);
  Act("acStyleLayout", "Print Layout", {}, [this] {
    FDesigner->SetViewStyle(vsPrintLayout);
  })->setCheckable(true);
  Act("acStyleNormal", "Normal", {}, [this] {
    FDesigner->SetViewStyle(vsNormal);
  })->setCheckable(true);
  Act("acPageNext", "Next Page", QKeySequence("Ctrl+PgDown"), [this] { FDesigner->ShowPage(1); });
  Act("acPagePrev", "Previous Page", QKeySequence("Ctrl+PgUp"),
      [this] { FDesigner->ShowPage(-1); });
  Act("acRenderAtScreenRes", "Render at Screen Resolution", {}, [this] {
    FDesigner->ToggleRenderAtScreenRes();
  })->setCheckable(true);
  Act("acStepRotation", "Rotate in 15\u00B0 Steps", {}, [this] {
    FDesigner->ToggleStepRotation();
  })->setCheckable(true);
  Act("acMargin", "Show Margins", {}, [this] { FDesigner->ToggleMargins(); })->setCheckable(true);
  Act("acFileSave", "Save Design", {}, [this] { FDesigner->SaveDesign(); });
  // Nothing is selected and nothing done yet.
  for (const char *name :
       {"acUndo",        "acRedo",     "acCut",      "acCopy",     "acPaste",    "acDelete",
        "acShapeDelete", "acMoveBack", "acMoveFwd",  "acMoveToBg", "acMoveToFg", "acGroup",
        "acUngroup",     "acAlign",    "acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop",
        "acAlignMid",    "acAlignBtm", "acPageNext", "acPagePrev", "acFileSave"})
    findChild<QAction *>(name)->setEnabled(false);
}

// Commands with an empty caption get no item. The polygon-text command appears only where
// withPolygonText is set, and there it is hidden.
void TMainWindow::AddShapeItems(QMenu *menu, const char *prefix, bool withPolygonText) {
  for (const TFMain::TAddCommandInfo &info : TFMain::AddCommands()) {
    if (*info.MenuCaption == '\0')
      continue;
    const bool polygonText = info.Command == TFMain::acShapeAddPolygonText;
    if (polygonText && !withPolygonText)
      continue;
    // "acShapeAddText" gives "miShapeAddText" or "miPopupAddText".
    const std::string name = prefix + std::string(info.Action + 7);
    // The item is a mirror, so it follows the add action's enabled state.
    QAction *item = Mirror(menu, name.c_str(), info.MenuCaption, findChild<QAction *>(info.Action));
    if (polygonText)
      item->setVisible(false);
  }
}

// Two rows of tool buttons. The top row holds Add, Add Text, Add Pic and Delete, and the bottom
// row holds back, forward and align.
QWidget *TMainWindow::BuildDesignTools(QWidget *parent) {
  auto *bar = Named(new QWidget(parent), "tbDesign");
  auto *grid = new QGridLayout(bar);
  grid->setContentsMargins(0, 0, 0, 0);
  auto tool = [&](const char *name, const QString &text, int row, int col) {
    auto *b = Named(new QToolButton(bar), name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(b, row, col);
    return b;
  };
  QToolButton *add = tool("tbAdd", "Add", 0, 0);
  // FShapeAddMenu must already exist; BuildMenus creates it.
  add->setMenu(FShapeAddMenu);
  // A click on the button itself opens the drop-down.
  add->setPopupMode(QToolButton::InstantPopup);
  connect(tool("tbAddText", "Add Text", 0, 1), &QToolButton::clicked, this,
          [this] { Run([this] { FDesigner->AddShape(TFMain::acShapeAddText); }); });
  connect(tool("tbAddPic", "Add Pic", 0, 2), &QToolButton::clicked, this,
          [this] { Run([this] { FDesigner->AddShape(TFMain::acShapeAddBitmap); }); });
  // A default action gives the button its text, state and command, so its empty text is replaced
  // by the action's caption.
  tool("tbDelete", "", 0, 3)->setDefaultAction(findChild<QAction *>("acDelete"));
  tool("tbMoveBack", "", 1, 0)->setDefaultAction(findChild<QAction *>("acMoveBack"));
  tool("tbMoveForward", "", 1, 1)->setDefaultAction(findChild<QAction *>("acMoveFwd"));
  QToolButton *align = tool("tlAlign", "", 1, 2);
  align->setDefaultAction(findChild<QAction *>("acAlign"));
  align->setMenu(FAlignMenu);
  // The button's main part repeats the last alignment through acAlign, and its arrow opens the
  // align menu.
  align->setPopupMode(QToolButton::MenuButtonPopup);
  return bar;
}

// The menu is built anew on the stack for each right click, and exec blocks until it closes. The
// replace entry appears only when the model says the picture can be replaced.
void TMainWindow::ShowDesignMenu(const QPoint &at) {
  QMenu menu(this);
  menu.setObjectName("pmDesign");
  // The entries are the popup's own actions, so the hidden polygon-text item stays hidden here
  // too.
  menu.addActions(FShapeAddMenu->actions());
  menu.addSeparator();
  for (const char *name : {"acCut", "acCopy", "acPaste", "acDelete"})
    menu.addAction(findChild<QAction *>(name));
  menu.addSeparator();
  for (const char *name : {"acMoveToFg", "acMoveFwd", "acMoveBack", "acMoveToBg"})
    menu.addAction(findChild<QAction *>(name));
  menu.addSeparator();
  menu.addAction(findChild<QAction *>("acFileSave"));
  if (FDesigner->UserPictureReplaceable()) {
    menu.addSeparator();
    QAction *replace = menu.addAction("Replace picture...");
    replace->setObjectName("miReplacePicture");
    connect(replace, &QAction::triggered, this,
            [this] { Run([this] { FDesigner->ReplaceUserPicture(); }); });
  }
  menu.exec(at);
}

// ---- TDesignerWindow ------------------------------------------------------------

void TMainWindow::ShowDocument(TDocumentRole role, TfsDocument *document) {
  // Any earlier view for this role is deleted before a new one is made. A null document just
  // removes the view.
  auto it = FViews.find(role);
  if (it != FViews.end()) {
    delete it->second;
    FViews.erase(it);
  }
  if (document)
    FViews[role] = MakeView(role, *document);
}

TfsDocumentView *TMainWindow::DocumentView(TDocumentRole role) const {
  auto it = FViews.find(role);
  return it == FViews.end() ? nullptr : it->second;
}

void TMainWindow::SetCaption(const std::string &caption) {
  setWindowTitle(Q(caption));
}

// Panels outside 0 to 3 are ignored.
void TMainWindow::SetStatusText(int panel, const std::string &text) {
  if (panel >= 0 && panel < 4)
    FPanels[panel]->setText(Q(text));
}

void TMainWindow::SetTabVisible(TLeftTab tab, bool visible) {
  FLeftTabs->setTabVisible(tab, visible);
}

// setCurrentIndex emits currentChanged before returning. The flag makes that handler skip, so the
// model is not told of a switch it asked for.
void TMainWindow::ShowLeftTab(TLeftTab tab) {
  FSettingTabs = true;
  FLeftTabs->setCurrentIndex(tab);
  FSettingTabs = false;
}

// Pages other than the design view and the print previews show the startup page.
void TMainWindow::ShowRightPage(TRightPage page) {
  FRightPages->setCurrentWidget(page == rpDesignView      ? FDesignPage
                                : page == rpPrintPreviews ? FRightPages->widget(1)
                                                          : FStartupPage);
}

void TMainWindow::ShowPreviewPage(TPreviewPage page) {
  FPreviews->setCurrentIndex(page == ppSinglePrint ? 0 : 1);
}

void TMainWindow::SetPreviewTabsVisible(bool visible) {
  FPreviews->tabBar()->setVisible(visible);
}

void TMainWindow::SetSideTabsVisible(bool visible) {
  FSideTabs->setVisible(visible);
}

// Same guard as ShowLeftTab, so SwitchSide is not called for a switch made by the model.
void TMainWindow::SetSideTab(int index) {
  FSettingTabs = true;
  FSideTabs->setCurrentIndex(index);
  FSettingTabs = false;
}

// Any child object of that name, searched recursively, or null when there is none.
QObject *TMainWindow::Control(const std::string &name) const {
  return findChild<QObject *>(Q(name));
}

// A missing control is reported as a warning and returned as null. The setters below then do
// nothing for it.
QObject *TMainWindow::Control(TControlId control) const {
  QObject *c = findChild<QObject *>(QString::fromLatin1(ControlName(control)));
  if (!c)
    qWarning("the window has no control %s", ControlName(control));
  return c;
}

// QMenu is tested first because a menu is also a QWidget. Enabling the popup widget would not
// change its item in the parent menu, so the menu's own action is used instead.
void TMainWindow::SetControlEnabled(TControlId control, bool enabled) {
  QObject *c = Control(control);
  if (auto *menu = qobject_cast<QMenu *>(c))
    menu->menuAction()->setEnabled(enabled);
  else if (auto *w = qobject_cast<QWidget *>(c))
    w->setEnabled(enabled);
  else if (auto *a = qobject_cast<QAction *>(c))
    a->setEnabled(enabled);
}

void TMainWindow::SetControlVisible(TControlId control, bool visible) {
  QObject *c = Control(control);
  if (auto *menu = qobject_cast<QMenu *>(c))
    menu->menuAction()->setVisible(visible);
  else if (auto *w = qobject_cast<QWidget *>(c))
    w->setVisible(visible);
  else if (auto *a = qobject_cast<QAction *>(c))
    a->setVisible(visible);
}

// Controls of other types are left unchanged. Labels, buttons and line edits are written without
// signal blocking; a line edit's textEdited does not fire for setText.
void TMainWindow::SetControlText(TControlId control, const std::string &text) {
  QObject *c = Control(control);
  if (auto *l = qobject_cast<QLabel *>(c))
    l->setText(Q(text));
  else if (auto *b = qobject_cast<QAbstractButton *>(c))
    b->setText(Q(text));
  else if (auto *e = qobject_cast<QLineEdit *>(c))
    e->setText(Q(text));
  else if (auto *p = qobject_cast<QPlainTextEdit *>(c)) {
    // The model's own text: not an edit to report back.
    const QSignalBlocker block(p);
    p->setPlainText(Q(text));
  }
}

// setChecked makes a box emit toggled but not clicked. Boxes connected through clicked are not
// reported back, while CBKeepAspect, connected through toggled, is.
void TMainWindow::SetControlChecked(TControlId control, bool checked) {
  QObject *c = Control(control);
  if (auto *b = qobject_cast<QAbstractButton *>(c))
    b->setChecked(checked);
  else if (auto *a = qobject_cast<QAction *>(c))
    a->setChecked(checked);
}

void TMainWindow::SetControlHint(TControlId control, const std::string &hint) {
  QObject *c = Control(control);
  if (auto *a = qobject_cast<QAction *>(c))
    a->setToolTip(Q(hint));
  else if (auto *w = qobject_cast<QWidget *>(c))
    w->setToolTip(Q(hint));
}

// The handler is captured by reference. It is used only while the dialog runs modally inside this
// call.
void TMainWindow::ShowAddShapeHelp(const std::string &text, bool dontShow,
                                   const std::function<void(bool)> &DontShowChanged) {
  TfrmAddShapeHelpDialog d(this, Q(text), dontShow);
  d.OnDontShowChanged = [&](bool on) { Run([&] { DontShowChanged(on); }); };
  d.exec();
}

// Without an image no dialog opens. The crop passed in is the dialog's starting area and is
// overwritten only when the user accepts.
bool TMainWindow::ChooseCropArea(const TCropRequest &request, TRect &crop) {
  if (!request.Image)
    return false;
  TfrmCropDialog d(this, request, crop);
  if (d.exec() != QDialog::Accepted)
    return false;
  crop = d.Result();
  return true;
}

void TMainWindow::FocusDesignDocument() {
  if (TfsDocumentView *view = DocumentView(drDesign))
    view->setFocus(Qt::OtherFocusReason);
}

// Handles double spin boxes, int spin boxes, colour pickers and colour swatch labels. Any other
// control is left as it is.
void TMainWindow::SetControlValue(TControlId control, double value) {
  QObject *c = Control(control);
  // The model writes its own values: they are not edits to report back.
  const QSignalBlocker block(c);
  // An int spin box gets the value rounded to the nearest integer, with ties going to even in the
  // default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
  if (auto *d = qobject_cast<QDoubleSpinBox *>(c))
    d->setValue(value);
  else if (auto *i = qobject_cast<QSpinBox *>(c))
    i->setValue(static_cast<int>(std::nearbyint(value)));
  else if (auto *picker = qobject_cast<TColourPickerButton *>(c))
    picker->SetColour(static_cast<TColor>(value));
  else if (auto *swatch = qobject_cast<QLabel *>(c)) {
    // A colour swatch: the value is the colour as 0xBBGGRR.
    const auto bgr = static_cast<uint32_t>(value);
    // Worked example: 0x0000FF has 255 in its low byte and gives rgb(255, 0, 0), red.
    swatch->setStyleSheet(QString("background-color: rgb(%1, %2, %3)")
                              .arg(bgr & 0xFF)
                              .arg((bgr >> 8) & 0xFF)
                              .arg((bgr >> 16) & 0xFF));
  }
}

// The choice passed in is the dialog's starting state. It is replaced only when the user accepts.
bool TMainWindow::ChooseFont(TFontChoice &choice) {
  TFFontDialog dialog(this, choice);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  choice = dialog.Choice();
  return true;
}

// Only combo boxes are handled, and signals are blocked while the index changes.
void TMainWindow::SetControlItemIndex(TControlId control, int index) {
  QObject *c = Control(control);
  const QSignalBlocker block(c);
  if (auto *combo = qobject_cast<QComboBox *>(c))
    combo->setCurrentIndex(index);
}

// A control that is missing or of another type counts as disabled.
bool TMainWindow::ControlEnabled(TControlId control) const {
  QObject *c = Control(control);
  if (auto *menu = qobject_cast<QMenu *>(c))
    return menu->menuAction()->isEnabled();
  if (auto *w = qobject_cast<QWidget *>(c))
    return w->isEnabled();
  if (auto *a = qobject_cast<QAction *>(c))
    return a->isEnabled();
  return false;
}

// Every widget below the container, at any depth, is set. The container's own state is left as it
// is.
void TMainWindow::EnableControlsIn(TControlId container, bool enabled) {
  auto *w = qobject_cast<QWidget *>(Control(container));
  if (!w)
    return;
  for (QWidget *child : w->findChildren<QWidget *>())
    child->setEnabled(enabled);
}

// at throws for a timer the constructor did not create.
void TMainWindow::StartTimer(TDesignerTimer timer) {
  FTimers.at(timer)->start();
}

void TMainWindow::StopTimer(TDesignerTimer timer) {
  FTimers.at(timer)->stop();
}

// Ask returns the index of the chosen button, so true means the first button: here "Download".
bool TMainWindow::ShowNoTemplatesDialog() {
  TFTextDialog d(this, "Empty Templates Folder", DialogTexts::NoTemplates(), {"Download", "Cancel"},
                 0, true);
  d.setObjectName("FNoTemplates");
  return d.Ask() == 0;
}

// True only for "I Accept". Any other answer counts as declining.
bool TMainWindow::ShowTermsDialog() {
  TFTextDialog d(this, "Terms and Conditions", DialogTexts::Terms(), {"I Accept", "I Decline"}, 0,
                 true);
  d.setObjectName("FTerms");
  return d.Ask() == 0;
}

// True for pre-cut paper and false for uncut.
bool TMainWindow::ShowPaperTypeDialog() {
  TFTextDialog d(this, "Select Paper Type", DialogTexts::PaperType(),
                 {"Pre-cut Paper", "Uncut Paper"}, 0, true);
  d.setObjectName("FPaperType");
  return d.Ask() == 0;
}

void TMainWindow::ShowPrintingTipsDialog() {
  TFTextDialog d(this, "Printing Tips for Pre-cut Paper", DialogTexts::PrintingTips(), {"OK"}, 0,
                 false);
  d.setObjectName("FPrintingTips");
  d.Ask();
}

void TMainWindow::ShowAboutBox() {
  // The About box shows the build's version and the product page address. Its link opens the page
  // through the model.
  TFAbout about(this, TALLISYN_VERSION, Q(ProductPageAddress(ProductSiteAddress, "", false)));
  about.setObjectName("FAbout");
  about.OnOpenSite = [this] { Run([this] { FDesigner->OpenProductPage("", false); }); };
  about.exec();
}

void TMainWindow::ShowOptionsDialog() {
  TfrmOptions options(this);
  options.exec();
}

// Yes is the default button. Escape, closing the box and any other result count as Cancel.
TModalAnswer TMainWindow::AskYesNoCancel(const std::string &text) {
  switch (QMessageBox::question(this, "Tallisyn 2", Q(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::Yes)) {
  case QMessageBox::Yes:
    return maYes;
  case QMessageBox::No:
    return maNo;
  default:
    return maCancel;
  }
}

void TMainWindow::ShowMessage(const std::string &text) {
  // One path for every message box of the program.
  Inform(text);
}

// Offers three choices, with Recover as the default. The text comes from RecoveryOfferText.
TRecoveryAnswer TMainWindow::AskRecovery(const TRecoveryInfo &info) {
  QMessageBox box(QMessageBox::Question, "Recover Design", Q(RecoveryOfferText(info)),
                  QMessageBox::NoButton, this);
  box.setObjectName("FRecovery");
  QPushButton *recover = box.addButton("Recover", QMessageBox::AcceptRole);
  recover->setObjectName("BRecover");
  QPushButton *discard = box.addButton("Discard", QMessageBox::DestructiveRole);
  discard->setObjectName("BDiscard");
  QPushButton *later = box.addButton("Later", QMessageBox::RejectRole);
  later->setObjectName("BLater");
  box.setDefaultButton(recover);
  // Closing the box decides nothing.
  box.setEscapeButton(later);
  box.exec();
  // clickedButton is compared by pointer. After Escape it is the Later button, which gives
  // raLater.
  if (box.clickedButton() == recover)
    return raRecover;
  if (box.clickedButton() == discard)
    return raDiscard;
  return raLater;
}

std::optional<std::string> TMainWindow::ShowBrowser(TBrowserKind kind, bool noDesigns) {
  return TfrmOpenTemplate::ShowBrowser(this, kind, noDesigns);
}

// A cancelled dialog returns an empty name, which becomes nullopt.
std::optional<std::string> TMainWindow::OpenFileDialog(const TFileDialogSpec &spec) {
  const QString file =
      QFileDialog::getOpenFileName(this, Q(spec.Title), Q(spec.InitialDir), QtFilter(spec.Filter));
  if (file.isEmpty())
    return std::nullopt;
  return file.toStdString();
}

// The default suffix is added when the user types a name without one. The overwrite question can
// be switched off through the spec.
std::optional<std::string> TMainWindow::SaveFileDialog(const TFileDialogSpec &spec) {
  QFileDialog d(this, Q(spec.Title), Q(spec.InitialDir), QtFilter(spec.Filter));
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setDefaultSuffix(Q(spec.DefaultExt));
  if (!spec.OverwritePrompt)
    d.setOption(QFileDialog::DontConfirmOverwrite);
  if (!spec.FileName.empty())
    d.selectFile(Q(spec.FileName));
  // A rejected dialog, or one that returns no file, gives nullopt; otherwise the first selected
  // file is returned.
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
    return std::nullopt;
  return d.selectedFiles().front().toStdString();
}

std::optional<std::string> TMainWindow::ChooseFolder(const std::string &title,
                                                     const std::string &initialDir) {
  // A cancelled dialog returns an empty path, which becomes nullopt.
  const QString folder = QFileDialog::getExistingDirectory(this, Q(title), Q(initialDir));
  if (folder.isEmpty())
    return std::nullopt;
  return folder.toStdString();
}

void TMainWindow::ShowPanels(TfrBase *shapePanel, TfrBase *effectPanel) {
  ShowPanel(0, shapePanel);
  ShowPanel(1, effectPanel);
}

// Does nothing when the page already shows this panel. Otherwise the old view is detached and
// removed before the new one is placed.
void TMainWindow::ShowPanel(int page, TfrBase *panel) {
  TPanelView *&view = FPanelViews[page];
  if (view && view->Panel() == panel)
    return;
  auto *scroll = static_cast<QScrollArea *>(FPropertyPages->widget(page));
  if (view) {
    // Its widgets may still be inside a signal of their own.
    view->Detach();
    // takeWidget takes the view back from the scroll area so that the area does not delete it at
    // once. deleteLater frees it once control returns to the event loop.
    scroll->takeWidget();
    view->hide();
    view->deleteLater();
    view = nullptr;
  }
  // A null panel leaves the page empty.
  if (!panel)
    return;
  // The view gets Run as its way to call the model, so errors from panel edits also end in a
  // message box.
  view = new TPanelView(*panel, [this](const std::function<void()> &f) { Run(f); });
  scroll->setWidget(view);
}

void TMainWindow::ShowShapePage() {
  FPropertyPages->setCurrentIndex(0);
}

void TMainWindow::Close() {
  close();
}

// Only std::exception is caught and shown, with its what() text. Any other thrown type leaves this
// method.
void TMainWindow::Run(const std::function<void()> &command) {
  try {
    command();
  } catch (const std::exception &e) {
    QMessageBox::critical(this, "Tallisyn 2", Q(e.what()));
  }
}

// ---- events ---------------------------------------------------------------------

bool TMainWindow::StartedUp() const {
  // True once Shown has run and the terms timer is no longer active.
  return FStartedUp && !FTimers.at(dtTermsAndConditions)->isActive();
}

// The model's startup runs once, on the first show only.
void TMainWindow::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (FShownOnce)
    return;
  FShownOnce = true;
  // After the window is on the screen, so its dialogs have a parent to
  // stand over.
  QTimer::singleShot(0, this, [this] {
    Run([this] { FDesigner->Shown(); });
    FStartedUp = true;
  });
}

// The model decides whether the window may close. If it throws, close stays false and the window
// stays open.
void TMainWindow::closeEvent(QCloseEvent *event) {
  bool close = false;
  Run([&] { close = FDesigner->CloseQuery(); });
  if (!close) {
    event->ignore();
    return;
  }
  // The geometry is stored only when the close goes ahead, through the settings store as Base64.
  StoreGeometry(saveGeometry());
  event->accept();
}

// The constructor's resize runs before FDesigner exists, and this check skips the model for that
// resize.
void TMainWindow::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  if (FDesigner)
    Run([this] { FDesigner->WindowResized(); });
}

// A left press on the startup picture is handled and consumed. A press on the status bar is passed
// to the model with its Shift state and then still goes on to the normal handling.
bool TMainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto *m = static_cast<QMouseEvent *>(event);
    if (watched == FStartupPicture && m->button() == Qt::LeftButton) {
      Run([this] { FDesigner->StartupPictureClicked(); });
      return true;
    }
    if (watched == statusBar())
      Run([&] { FDesigner->StatusBarPressed(m->modifiers() & Qt::ShiftModifier); });
  }
  return QMainWindow::eventFilter(watched, event);
}
