/*
 * Tests the main window as the user meets it. Each test starts from a scratch home and builds a
 * TAnsweringWindow, which answers modal questions with its preset Answer and logs what it was
 * asked. The tests then check object names, visibility, menus, status panels and stored settings.
 * Templates written by WriteTemplate let a command-line argument open the window straight into the
 * design view. The options dialog, the fixed dialog texts, a two-button question and the icon
 * theme are checked on their own.
 */
#include "app/MainWindow.h"
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/TFConfig.h"
#include "app/TFDialogTexts.h"
#include "app/TFTextDialog.h"
#include "app/TfrmOptions.h"
#include "app/TfsDocumentView.h"
#include "base/fsStream.h"
#include "designer/KeyringFile.h"
#include "designer/SettingsStore.h"
#include "designer/TemplateFiles.h"
#include "designer/uMessages.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The window with its modal dialogs answered by the test.
using TTestWindow = TAnsweringWindow;

// Informations and warnings go into one list; Confirm always answers yes.
class TRecordingMessages : public TMessageService {
public:
  bool Confirm(const std::string &) override { return true; }
  void Inform(const std::string &text) override { Informed.push_back(text); }
  void Warn(const std::string &text) override { Informed.push_back(text); }
  std::vector<std::string> Informed;
};

// A template as the designer writes it, with the page parameters given
// and `shapes` of the user's after the nine template objects.
void WriteTemplate(const fs::path &file, const std::string &pageName, int shapes) {
  testsupport::TTemplateSpec spec;
  spec.ExtraShapes = shapes;
  // The edit runs on the document before it is written: the page name is a version marker followed
  // by the caller's comma-separated page parameters.
  spec.Edit = [&](TfsDocument &d) {
    d.CurrentPage()->SetName("\"template version=2\"," + pageName);
  };
  // The scratch folder sits next to the templates folder: home/templates/t.fbt uses home/scratch.
  testsupport::WriteKeyringTemplate(file, spec, file.parent_path().parent_path() / "scratch");
}

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override { Startup = StartInScratchHome(Dir); }
  // The window is destroyed before the start-up, the reverse of the order they were made in.
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  // Cancel is the default answer, so a question a test does not expect cancels instead of going
  // on.
  TTestWindow &Make(std::vector<std::string> args = {}) {
    Window = std::make_unique<TTestWindow>(std::move(args), Options->ProgramFolder());
    Window->Answer = maCancel;
    return *Window;
  }
  // Shows the window and lets its start-up steps and the terms timer run.
  void ShowAndSettle() { ASSERT_TRUE(ShowAndWaitForStartup(*Window)); }
  template <class T> T *Find(const char *name) const { return Window->findChild<T *>(name); }
  // The object name of the page shown on the right tells the start-up panel (TabSheet8) from the
  // design view (TabSheet3).
  QString RightPage() const {
    return Find<QStackedWidget>("PageControl2")->currentWidget()->objectName();
  }

  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TTestWindow> Window;
};

// The window's size goes through the program's one settings store and
// comes back with the next window.
TEST_F(MainWindowTest, TheWindowsSizeIsKeptInTheSettingsStore) {
  Make();
  ShowAndSettle();
  // The size is set after show, so it overrides any stored geometry; close writes the geometry to
  // the store.
  Window->resize(910, 705);
  ASSERT_TRUE(Window->close());
  // The geometry is kept as a string value under the "Window" section with the key "Geometry".
  const std::optional<TSettingValue> stored = GetSettingsStore()->ReadValue("Window", "Geometry");
  ASSERT_TRUE(stored && std::holds_alternative<std::string>(*stored));
  Window.reset();
  Make();
  EXPECT_EQ(Window->size(), QSize(910, 705));
}

TEST_F(MainWindowTest, AfterStartTheStartupPanelShowsAndDesignIsOff) {
  // A templates folder the user emptied: the question comes.
  fs::create_directories(Dir / "home" / "templates");
  TTestWindow &w = Make();
  ShowAndSettle();
  EXPECT_EQ(w.windowTitle(), "Tallisyn 2");
  EXPECT_EQ(RightPage(), "TabSheet8");
  ASSERT_NE(Find<QLabel>("IStartup"), nullptr);
  EXPECT_FALSE(Find<QLabel>("IStartup")->pixmap().isNull());
  // The start-up order: the empty-templates question before the caption
  // was set again, then the terms once the timer ran.
  EXPECT_EQ(w.Log, (std::vector<std::string>{"NoTemplates [Tallisyn 2]", "Terms"}));
  // The terms step leaves the terms accepted in Options.
  EXPECT_TRUE(Options->AcceptTermsAndConditions());

  // With no template open, the design, picture and print commands are disabled.
  for (const char *name : {"BSaveDesign", "BLoadImage", "tbAdd", "tbAddText", "tbAddPic", "BPrint"})
    EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
  EXPECT_FALSE(Find<QMenu>("miShape")->menuAction()->isEnabled());

  QTabWidget *left = Find<QTabWidget>("PageControl1");
  ASSERT_EQ(left->count(), 4);
  const char *captions[] = {"Design Old", "Design", "Print", "Template"};
  const bool visible[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(left->tabText(i), captions[i]);
    EXPECT_EQ(left->isTabVisible(i), visible[i]) << captions[i];
  }
  EXPECT_EQ(left->currentWidget()->objectName(), "tsDesignAdvanced");
  EXPECT_FALSE(Find<QTabBar>("TabControl")->isVisible());
  // The previews have their tab buttons only in "special" mode.
  EXPECT_TRUE(Find<QTabWidget>("PageControl4")->tabBar()->isHidden());

  QStatusBar *bar = Find<QStatusBar>("sbMain");
  ASSERT_NE(bar, nullptr);
  // These are the minimum widths of status panels sbPanel0 to sbPanel3.
  const int widths[] = {150, 400, 150, 50};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Find<QLabel>(QString("sbPanel%1").arg(i).toUtf8().constData())->minimumWidth(),
              widths[i]);
}

TEST_F(MainWindowTest, ExtraModeShowsTheTemplateTab) {
  // Only the exact lower-case "extra" shows the template tab; "Extra" does not, so the match is
  // case sensitive.
  Make({"extra"});
  EXPECT_TRUE(Find<QTabWidget>("PageControl1")->isTabVisible(ltTemplate));
  Window.reset();
  Make({"Extra"});
  EXPECT_FALSE(Find<QTabWidget>("PageControl1")->isTabVisible(ltTemplate));
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndShortcuts) {
  // The "special" argument is what shows the preview tab bar checked at the end.
  Make({"x", "special"});
  struct Item {
    const char *Name;
    const char *Text;
    QKeySequence Keys;
    bool Visible;
  } items[] = {
      {"miOpenTemplate", "Open &Template", QKeySequence("Ctrl+N"), true},
      {"miOpenDesign", "Open &Design", QKeySequence("Ctrl+O"), true},
      {"miSaveDesign", "&Save Design", QKeySequence("Ctrl+S"), true},
      {"miPrint", "&Print...", QKeySequence("Ctrl+P"), true},
      {"miExit", "E&xit", QKeySequence("Ctrl+Q"), true},
      {"miFAQs", "&FAQs", QKeySequence("F1"), true},
      {"miTutorials", "&Tutorials", QKeySequence(), true},
      {"miOptions", "&Options...", QKeySequence(), true},
      {"miTerms", "&Terms and Conditions...", QKeySequence(), true},
      {"miAbout", "&About...", QKeySequence(), true},
  };
  for (const Item &i : items) {
    auto *a = Find<QAction>(i.Name);
    ASSERT_NE(a, nullptr) << i.Name;
    EXPECT_EQ(a->text(), i.Text);
    // An empty QKeySequence means the action has no shortcut.
    EXPECT_EQ(a->shortcut(), i.Keys) << i.Name;
    EXPECT_EQ(a->isVisible(), i.Visible) << i.Name;
  }
  QStringList menus;
  for (QAction *a : Window->menuBar()->actions())
    if (a->isVisible())
      menus << a->text();
  // Edit and View are shown: they carry the shortcuts of the design tools.
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "S&hape", "&View", "&Help"}));
  // "special" shows the preview tabs and the multi-print button.
  EXPECT_FALSE(Find<QTabWidget>("PageControl4")->tabBar()->isHidden());
}

TEST_F(MainWindowTest, CommandLineTemplateOpensIntoTheDesignView) {
  fs::create_directories(Dir / "home" / "templates");
  const fs::path file = Dir / "home" / "templates" / "Heart_Shape_2.fbt";
  // The three extra shapes plus the nine template objects make the 12 shapes checked below.
  WriteTemplate(file, "\"mid margin=2\",\"layout pattern=AB\"", 3);
  Options->SetAcceptTermsAndConditions(true);
  TTestWindow &w = Make({file.string()});
  ShowAndSettle();
  EXPECT_EQ(w.Log, std::vector<std::string>{});
  // The underscores in the file name become spaces in the caption and in the current-template
  // label.
  EXPECT_EQ(w.windowTitle(), "Tallisyn 2 - Heart Shape 2");
  EXPECT_EQ(RightPage(), "TabSheet3");
  EXPECT_EQ(Find<QLabel>("LCurrentTemplate")->text(), "Heart Shape 2");
  EXPECT_TRUE(Find<QTabBar>("TabControl")->isVisible());
  EXPECT_TRUE(Find<QWidget>("BSaveDesign")->isEnabled());
  EXPECT_EQ(Find<QLabel>("sbPanel2")->text(), "Total Shapes: 12");
  TfsDocumentView *view = w.DocumentView(drDesign);
  ASSERT_NE(view, nullptr);
  // Comparing addresses shows the design view shows the designer's own document, not another one.
  EXPECT_EQ(&view->Document(), &w.Designer().Document());
  EXPECT_EQ(view->Document().ShapeCount(), 12);
  EXPECT_EQ(view->objectName(), "fsDocument");
  EXPECT_TRUE(view->RulersVisible());

  // The pointer over the design view shows its page position.
  QTest::mouseMove(view->viewport(), QPoint(60, 80));
  // Moving the pointer over the view writes its position into the first status panel, as "X=...".
  EXPECT_TRUE(Find<QLabel>("sbPanel0")->text().startsWith("X="))
      << Find<QLabel>("sbPanel0")->text().toStdString();

  // Unchanged: closing asks nothing.
  EXPECT_TRUE(w.close());
  EXPECT_EQ(w.Log, std::vector<std::string>{});
}

TEST_F(MainWindowTest, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
  fs::create_directories(Dir / "home" / "templates");
  const fs::path file = Dir / "home" / "templates" / "t.fbt";
  WriteTemplate(file, "\"mid margin=0\"", 1);
  Options->SetAcceptTermsAndConditions(true);
  TTestWindow &w = Make({file.string()});
  ShowAndSettle();
  // Marking the document modified makes closing ask whether to save.
  w.Designer().Document().SetModified(true);
  w.Answer = maCancel;
  // Cancel refuses the close and the window stays visible; No then closes without saving. Each
  // attempt asks once, hence two log lines.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  w.Answer = maNo;
  EXPECT_TRUE(w.close());
  EXPECT_EQ(w.Log,
            (std::vector<std::string>{"Ask Do you want to save the changes to your design?",
                                      "Ask Do you want to save the changes to your design?"}));
}

TEST_F(MainWindowTest, SizeAndPositionAreKeptBetweenRuns) {
  {
    TTestWindow &w = Make();
    ShowAndSettle();
    // The geometry is set after show, so it replaces the stored geometry the window started with.
    w.setGeometry(40, 50, 900, 640);
    // The short wait lets the move and resize events arrive before close stores the geometry.
    QTest::qWait(20);
    EXPECT_TRUE(w.close());
    Window.reset();
  }
  Make();
  EXPECT_EQ(Window->geometry().size(), QSize(900, 640));
  EXPECT_EQ(Window->geometry().topLeft(), QPoint(40, 50));
}

TEST_F(MainWindowTest, OptionsDialogWritesItsSettings) {
  TRecordingMessages messages;
  SetMessageService(&messages);
  const fs::path appData = Options->AppDataFolder();
  // Placeholder cache files, so the test can see the clear button delete them.
  std::ofstream(appData / TfrmOptions::ThumbnailFile) << "x";
  std::ofstream(appData / TfrmOptions::ThumbnailIndexFile) << "y";
  // Starting from false makes the effect of the enable button visible.
  Options->SetShowAddClickHelpDialog(false);
  {
    // The scope ends the dialog before the files and messages are checked.
    TfrmOptions d;
    EXPECT_EQ(d.windowTitle(), "Options");
    auto *thumbs = d.findChild<QCheckBox *>("CBShowThumbnails");
    auto *threaded = d.findChild<QCheckBox *>("CBThreadedPreview");
    ASSERT_TRUE(thumbs && threaded);
    EXPECT_TRUE(thumbs->isChecked());
    EXPECT_TRUE(threaded->isChecked());
    // isVisibleTo is used because the dialog itself is never shown.
    EXPECT_FALSE(d.findChild<QCheckBox *>("CBMoveOLShapesToFront")->isVisibleTo(&d));
    // Each click writes straight to Options and QSettings, with no OK button; booleans are stored
    // as the strings "0" and "1".
    QTest::mouseClick(thumbs, Qt::LeftButton);
    QTest::mouseClick(threaded, Qt::LeftButton);
    EXPECT_FALSE(Options->ShowTemplateDesignThumbnails());
    EXPECT_FALSE(Options->ThumbnailPreviewThreaded());
    EXPECT_EQ(QSettings("Orvane", "Tallisyn2").value("ShowTemplateDesignThumbnails").toString(),
              "0");

    // Autosave: two minutes at first; the arrow keys change it, down to
    // "Off".
    auto *autosave = d.findChild<QSpinBox *>("SEAutosaveMinutes");
    ASSERT_NE(autosave, nullptr);
    EXPECT_EQ(autosave->value(), 2);
    QTest::keyClick(autosave, Qt::Key_Up);
    EXPECT_EQ(Options->AutosaveMinutes(), 3);
    EXPECT_EQ(QSettings("Orvane", "Tallisyn2").value("AutosaveMinutes").toInt(), 3);
    // Three presses take the value from 3 to 0; the fourth stays at the minimum, which shows the
    // text "Off".
    for (int i = 0; i < 4; ++i)
      QTest::keyClick(autosave, Qt::Key_Down);
    EXPECT_EQ(Options->AutosaveMinutes(), 0);
    EXPECT_EQ(autosave->text(), "Off");

    QTest::mouseClick(d.findChild<QPushButton *>("BEnableHelpDialogs"), Qt::LeftButton);
    EXPECT_TRUE(Options->ShowAddClickHelpDialog());
    QTest::mouseClick(d.findChild<QPushButton *>("BClearThumbnailCache"), Qt::LeftButton);
  }
  EXPECT_FALSE(fs::exists(appData / TfrmOptions::ThumbnailFile));
  EXPECT_FALSE(fs::exists(appData / TfrmOptions::ThumbnailIndexFile));
  // The cache message names the folder after two carriage returns.
  EXPECT_EQ(messages.Informed,
            (std::vector<std::string>{"Help Dialogs have been re-enabled",
                                      "Thumbnail Cache has been cleared\r\rFolder is " +
                                          appData.string()}));
  SetMessageService(nullptr);
  // The next dialog shows the stored values.
  TfrmOptions again;
  EXPECT_FALSE(again.findChild<QCheckBox *>("CBShowThumbnails")->isChecked());
  EXPECT_EQ(again.findChild<QSpinBox *>("SEAutosaveMinutes")->value(), 0);
}

TEST_F(MainWindowTest, FixedDialogsCarryTheirTexts) {
  const QStringList paper = DialogTexts::PaperType();
  EXPECT_EQ(paper[4], "printed around each Keyring shape to ");
  EXPECT_EQ(paper.size(), 12);
  const QStringList tips = DialogTexts::PrintingTips();
  EXPECT_EQ(tips[12], "While Tallisyn 2 allows precise adjustment of ");
  EXPECT_EQ(tips.last(), "advice, you do so at your own risk.");
  EXPECT_EQ(DialogTexts::NoTemplates()[3], "Tallisyn 2 web site before continuing.");
  // No line of any fixed text may still contain an unreplaced "PRODUCT_" placeholder.
  for (const QStringList &lines : {paper, tips, DialogTexts::NoTemplates(), DialogTexts::Terms()})
    for (const QString &l : lines)
      EXPECT_FALSE(l.contains("PRODUCT_")) << l.toStdString();

  // The paper question: the default button is "Pre-cut Paper"; closing it
  // otherwise answers uncut.
  TFTextDialog d(nullptr, "Select Paper Type", paper, {"Pre-cut Paper", "Uncut Paper"}, 0, true);
  // The default button is index 0, the value passed after the button texts.
  EXPECT_TRUE(d.Button(0)->isDefault());
  EXPECT_EQ(d.Button(1)->text(), "Uncut Paper");
  // A zero-delay timer fires inside Ask's modal loop; Ask returns the index of the clicked button,
  // and a reject returns -1.
  QTimer::singleShot(0, &d, [&] { d.Button(1)->click(); });
  EXPECT_EQ(d.Ask(), 1);
  QTimer::singleShot(0, &d, [&] { d.reject(); });
  EXPECT_EQ(d.Ask(), -1);
}

TEST_F(MainWindowTest, IconThemeIsWrittenInEverySize) {
  const fs::path dir = Dir / "icons";
  ASSERT_TRUE(TFConfig::WriteIconTheme(dir.string()));
  // Each size in ThemeSizes must have a PNG at hicolor/NxN/apps that is exactly that size.
  for (int size : TFConfig::ThemeSizes) {
    const QString file = QString::fromStdString(
        (dir / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" /
         "tallisyn.png")
            .string());
    QImage image(file);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    EXPECT_EQ(image.size(), QSize(size, size));
    // Drawn on a transparent ground: the corners are clear, the middle is
    // not.
    EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);
    EXPECT_GT(qAlpha(image.pixel(size * 9 / 16, size * 5 / 8)), 200);
  }
}

} // namespace
