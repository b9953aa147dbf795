/*
 * Drives the main window's controls the way a user does (key presses, clicks, menu actions) and
 * checks that each one changes the designer, the document, the options or the answering window's
 * log. The fixture builds a scratch home, a keyring template with a visible user picture, a 120 x
 * 160 test bitmap and an answering window with canned dialog answers. Most tests hand Walk a list
 * of TReach steps that run in order against one window. Each step's check sees the state left by
 * all the steps before it, so reordering steps can break later checks.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TColourPickerButton.h"
#include "app/TFFontDialog.h"
#include "app/TSpinEdit.h"
#include "app/TfsDocumentView.h"
#include "designer/TemplateFiles.h"
#include "designer/panels/TfrBase.h"
#include "designer/panels/TfrEffect.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsTextShape.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class ControlsReachTest : public ::testing::Test {
protected:
  // Startup must come before any use of Options, and the environment it reads is pointed into Dir
  // by StartInScratchHome. The window is made only after both, from the program folder those
  // options give.
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    // A template whose user picture is shown, as templates for photographs
    // have it.
    testsupport::TTemplateSpec spec;
    // Runs on the template's document while it is written: every shape whose type is "usrImage" is
    // shown and given the box 5, 5, 20 x 30. The picture-replacement test's expected sizes are
    // worked out from this box.
    spec.Edit = [](TfsDocument &doc) {
      for (int i = 0; i < doc.ShapeCount(); ++i)
        if (TFMain::ShapeType(*doc.GetShape(i)) == "usrImage") {
          doc.GetShape(i)->SetVisible(true);
          doc.GetShape(i)->SetBounds(5, 5, 20, 30);
        }
    };
    // The template goes under the "home" folder that StartInScratchHome named, and its folder is
    // created first because the writer is handed a file path.
    Template = Dir / "home" / "templates" / "photo.fbt";
    fs::create_directories(Template.parent_path());
    testsupport::WriteKeyringTemplate(Template, spec, Dir / "scratch");
    // Solid 120 x 160 bitmap. Its 3:4 shape against the 20 x 30 picture box gives the 22.5 x 30
    // result checked later.
    testsupport::WriteSolidBmp(Dir / "picture.bmp", 120, 160, 0x2080C0);
    Window = std::make_unique<TAnsweringWindow>(std::vector<std::string>{"extra"},
                                                Options->ProgramFolder());
    // Every print dialog the window opens is answered by printing to this file, so print steps are
    // checked by the file appearing.
    Window->Pdf = (Dir / "sheet.pdf").string();
    // Canned font dialog answer: 18 points and italic, accepted. The BFont step looks for the
    // italic style on the message shape.
    Window->Font = [](TFontChoice &choice) {
      choice.Points = 18;
      choice.Italic = true;
      return true;
    };
    // A single named printer, so the calibration saved by BCalibrate can be read back under "Reach
    // Printer".
    Window->Printers = {"Reach Printer"};
    // A fatal failure here makes gtest skip the test body. The wait ends when StartedUp() turns
    // true, or after 10 seconds.
    ASSERT_TRUE(ShowAndWaitForStartup(*Window));
    // Opened only after start-up has run, because the start-up steps follow the window's first
    // show.
    Window->Designer().OpenTemplate(Template.string());
    ASSERT_TRUE(Window->Designer().Bound());
  }
  // The window is destroyed before the startup object, and both go before the fixture's members,
  // so Dir (the scratch folder) outlives everything that may still touch it.
  void TearDown() override {
    Window.reset();
    Startup.reset();
  }
  // Failing to find the child is a non-fatal expectation that names the control, so the test goes
  // on and the pointer is returned as found.
  template <class T> T *Find(const char *name) const {
    T *w = Window->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  TFTLMain &D() const { return Window->Designer(); }
  // Dereferences the designer's template object of that type, so the loaded template must contain
  // it.
  TfsShape &Obj(const char *type) const { return *D().TemplateObject(type); }
  void ShowTab(TLeftTab tab) {
    // The index is a TLeftTab value. The short wait lets the tab's show handlers run; showing the
    // print tab is what logs "PaperType" and "Tips".
    Find<QTabWidget>("PageControl1")->setCurrentIndex(tab);
    QTest::qWait(20);
  }
  // Types into a shown spin edit as a user does.
  void Type(const char *name, const QString &text) {
    // Ctrl+A selects the whole old text so the typed text replaces it. Return then commits it
    // through the same path a user's entry takes.
    auto *edit = Find<QAbstractSpinBox>(name);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // A press on the button, or on a check box's box (a check box answers
  // only over its box and its text, not over the rest of its row).
  void Click(const char *name) {
    QAbstractButton *b = Find<QAbstractButton>(name);
    // For a check box the press lands 8 pixels in, halfway down, which is over the box itself. Any
    // other button is pressed at its centre.
    const QPoint at =
        qobject_cast<QCheckBox *>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, {}, at);
  }

  // Declared first so it is destroyed last, after Startup and Window, which both work inside it.
  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TAnsweringWindow> Window;
  fs::path Template;
};

// One step of a walk: Control names it in failure traces, Act does the input, and Ran tells
// whether the input reached its target.
struct TReach {
  const char *Control;
  std::function<void()> Act;
  std::function<bool()> Ran;
};

// Steps run strictly in order and a failed check does not stop the walk. The 5 ms wait processes
// queued events so that deferred handlers have run before Ran is asked.
void Walk(const std::vector<TReach> &reaches) {
  for (const TReach &r : reaches) {
    SCOPED_TRACE(r.Control);
    r.Act();
    QTest::qWait(5);
    EXPECT_TRUE(r.Ran()) << r.Control << " did not reach the designer";
  }
}

TEST_F(ControlsReachTest, EveryTemplateTabControl) {
  ShowTab(ltTemplate);
  // End picks the last template type, which the check expects at index 1, and Home picks active
  // image 0. BPreviewTemplate relies on the margin of 2 typed earlier. BClearTemplate is last
  // because it puts the width back to 210.
  Walk({
      {"ETemplateName", [&] { QTest::keyClicks(Find<QLineEdit>("ETemplateName"), "!"); },
       [&] { return D().TemplateName().back() == '!'; }},
      {"CBTemplateType", [&] { QTest::keyClick(Find<QComboBox>("CBTemplateType"), Qt::Key_End); },
       [&] { return D().TemplateControls().TemplateType == 1; }},
      {"CBKeepAspect", [&] { Click("CBKeepAspect"); },
       [&] { return !D().TemplateControls().KeepAspect; }},
      {"SETemplateWidth", [&] { Type("SETemplateWidth", "40"); },
       [&] { return D().TemplateControls().Width == 40; }},
      {"SETemplateHeight", [&] { Type("SETemplateHeight", "50"); },
       [&] { return D().TemplateControls().Height == 50; }},
      {"SETemplateMargin", [&] { Type("SETemplateMargin", "2"); },
       [&] { return D().TemplateControls().Margin == 2; }},
      {"CBActiveImage", [&] { QTest::keyClick(Find<QComboBox>("CBActiveImage"), Qt::Key_Home); },
       [&] { return D().TemplateControls().ActiveImage == 0; }},
      {"SEActiveAlpha", [&] { Type("SEActiveAlpha", "100"); },
       [&] { return Obj("olImage").MasterAlpha() == 100; }},
      {"BLoadActiveImage",
       [&] {
         // Queued as the answer to the open dialog the load button shows. NextFile pops it, so a
         // second dialog would be cancelled.
         Window->Files.push_back((Dir / "picture.bmp").string());
         Click("BLoadActiveImage");
       },
       [&] { return Obj("olImage").Visible() && D().EditingTemplate(); }},
      {"CBViewmask", [&] { Click("CBViewmask"); }, [&] { return !Obj("olMask").Visible(); }},
      {"CBBorder", [&] { Click("CBBorder"); }, [&] { return !Obj("olOutline").Visible(); }},
      {"SEMidMargin", [&] { Type("SEMidMargin", "3"); }, [&] { return D().MidMargin() == 3; }},
      {"ELayoutPattern",
       [&] {
         // Typing over the selected text without Return: the check expects the pattern to reach
         // the designer as it is typed.
         QLineEdit *e = Find<QLineEdit>("ELayoutPattern");
         e->selectAll();
         QTest::keyClicks(e, "ABB");
       },
       [&] { return D().LayoutPattern() == "ABB"; }},
      {"CBFlipTemplate", [&] { Click("CBFlipTemplate"); },
       [&] { return D().FlipSide() && Obj("olImage").Mirrored(); }},
      {"BPreviewTemplate",
       [&] {
         // A new width shows only once the layout is previewed.
         Type("SETemplateWidth", "44");
         // Worked example: width 44 with the earlier margin 2 makes the previewed page 44 + 2 * 2
         // = 48 wide.
         Click("BPreviewTemplate");
       },
       [&] {
         const auto &t = D().TemplateControls();
         // The sum is converted to float because it is compared against PageWidth.
         return t.Width == 44 && D().Document().PageWidth() == float(44 + 2 * t.Margin);
       }},
      {"BClearTemplate", [&] { Click("BClearTemplate"); },
       [&] { return D().TemplateControls().Width == 210 && D().Document().PageWidth() == 210; }},
  });
}

TEST_F(ControlsReachTest, EveryPrintTabControl) {
  ShowTab(ltPrint);
  // The log is still empty when the tab is shown. Showing the print tab asked the paper type first
  // and then showed the tips, in that order.
  EXPECT_EQ(Window->Log, (std::vector<std::string>{"PaperType", "Tips"}));
  // One Up step. The checks expect the paper sizes to step by 1 and the margins by 0.5.
  auto up = [&](const char *name) {
    auto *edit = Find<QAbstractSpinBox>(name);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
  };
  // Taken before any step. Each spin step changes a different field, so every check can compare
  // against this one snapshot.
  const TFMain::TPrintControls before = D().PrintControls();
  Walk({
      {"SEPaperWidth", [&] { up("SEPaperWidth"); },
       [&] { return D().PrintControls().PaperWidth == before.PaperWidth + 1; }},
      {"SEPaperHeight", [&] { up("SEPaperHeight"); },
       [&] { return D().PrintControls().PaperHeight == before.PaperHeight + 1; }},
      {"SEOuterMarginY", [&] { up("SEOuterMarginY"); },
       [&] { return D().PrintControls().OuterY == before.OuterY + 0.5; }},
      {"SEInnerMarginX", [&] { up("SEInnerMarginX"); },
       [&] { return D().PrintControls().InnerX == before.InnerX + 0.5; }},
      {"SEInnerMarginY", [&] { up("SEInnerMarginY"); },
       [&] { return D().PrintControls().InnerY == before.InnerY + 0.5; }},
      {"CBLandscape", [&] { Click("CBLandscape"); },
       [&] {
         // Landscape and portrait are exclusive: choosing landscape must also clear the portrait
         // box, and precut and uncut behave the same way.
         return !D().PrintControls().Portrait && !Find<QCheckBox>("CBPortrait")->isChecked();
       }},
      {"CBPortrait", [&] { Click("CBPortrait"); }, [&] { return D().PrintControls().Portrait; }},
      {"CBUncut", [&] { Click("CBUncut"); },
       [&] { return !D().PrintControls().Precut && !Find<QCheckBox>("CBPrecut")->isChecked(); }},
      {"CBPrecut", [&] { Click("CBPrecut"); }, [&] { return D().PrintControls().Precut; }},
      {"BRefresh", [&] { Click("BRefresh"); }, [&] { return !D().PreviewStale(); }},
      {"BNone", [&] { Click("BNone"); },
       [&] { return D().PrintGrid()[0][0] == "*" && D().PrintGrid().back().back() == "*"; }},
      {"BAll", [&] { Click("BAll"); },
       [&] { return D().PrintGrid()[0][0].empty() && D().PrintGrid().back().back().empty(); }},
      {"CBCropMarks", [&] { Click("CBCropMarks"); }, [&] { return D().PrintControls().CropMarks; }},
      {"BCalibrate",
       [&] {
         // The calibration dialog is modal, so Click only returns after it closes. The timer is
         // set first and fires inside its event loop, sets offset X to 0.5 and presses OK. If no
         // modal is open at that moment it does nothing and the check fails.
         QTimer::singleShot(50, [] {
           QWidget *dialog = QApplication::activeModalWidget();
           if (!dialog)
             return;
           if (auto *e = dialog->findChild<QDoubleSpinBox *>("SEOffsetX"))
             e->setValue(0.5);
           if (auto *ok = dialog->findChild<QPushButton *>("BCalibrateOK"))
             ok->click();
         });
         Click("BCalibrate");
       },
       [&] { return Options->PrinterCalibration("Reach Printer").OffsetX == 0.5; }},
      {"BShowPrintingTips", [&] { Click("BShowPrintingTips"); },
       [&] { return Window->Log.back() == "Tips"; }},
      {"BCopyToMultiPrint", [&] { Click("BCopyToMultiPrint"); },
       [&] { return D().MultiPrintCopies().size() == 1; }},
      {"BPrint", [&] { Click("BPrint"); },
       [&] { return Window->Log.back() == "PrintDialog" && fs::exists(Window->Pdf); }},
      {"miPrint",
       [&] {
         // Removes the PDF that BPrint wrote, so the check shows that the menu item printed it
         // again.
         fs::remove(Window->Pdf);
         Find<QAction>("miPrint")->trigger();
       },
       [&] { return fs::exists(Window->Pdf); }},
      {"miExportSheetPdf",
       [&] {
         // SaveAs answers the save dialog ahead of any queued Files entry.
         Window->SaveAs = (Dir / "export.pdf").string();
         Find<QAction>("miExportSheetPdf")->trigger();
       },
       [&] { return fs::exists(Dir / "export.pdf"); }},
  });
}

// The File and Help menus' items: each asks the dialog it should (the
// answering window records what was asked), the help items open their web
// pages (kept, not opened), and Exit closes the window.
TEST_F(ControlsReachTest, EveryFileAndHelpMenuItem) {
  // Triggers a QAction found by name; Find has already reported it if it is missing.
  auto act = [&](const char *name) { Find<QAction>(name)->trigger(); };
  // True only when the latest dialog logged is the expected one. The empty check keeps back() from
  // running on an empty log.
  auto asked = [&](const std::string &what) {
    return !Window->Log.empty() && Window->Log.back() == what;
  };
  // Save is logged as "Save " plus the dialog title, hence "Save Save keyring design". The URL
  // counts add up across steps (1, then 2). Exit comes last because it hides the window.
  Walk({
      {"miOpenTemplate", [&] { act("miOpenTemplate"); },
       [&] { return asked("Browser templates"); }},
      {"miOpenDesign", [&] { act("miOpenDesign"); }, [&] { return asked("Browser designs"); }},
      {"miSaveDesign", [&] { act("miSaveDesign"); },
       [&] { return asked("Save Save keyring design"); }},
      {"miOptions", [&] { act("miOptions"); }, [&] { return asked("Options"); }},
      {"miTerms", [&] { act("miTerms"); }, [&] { return asked("Terms"); }},
      {"miAbout", [&] { act("miAbout"); }, [&] { return asked("About"); }},
      {"miFAQs", [&] { act("miFAQs"); }, [&] { return Window->Urls().size() == 1; }},
      {"miTutorials", [&] { act("miTutorials"); }, [&] { return Window->Urls().size() == 2; }},
      {"miExit", [&] { act("miExit"); }, [&] { return !Window->isVisible(); }},
  });
}

// The message and picture controls sit on a tab the program keeps hidden;
// each still reaches the designer when its value changes or it is pressed.
TEST_F(ControlsReachTest, EveryMessageAndPictureControl) {
  // Values are set and buttons clicked in code rather than by keys and mouse, because the controls
  // sit on a hidden tab.
  auto spin = [&](const char *name, int value) { Find<QSpinBox>(name)->setValue(value); };
  auto press = [&](const char *name) { Find<QPushButton>(name)->click(); };
  // Rotation is stored the other way round: 30 typed gives 330 (360 - 30), and -90 gives 90.
  // BTextReset brings the text width back to 17, and loading a picture resets zoom to 25 and angle
  // to 0. BClearImage hides the picture and BImageReset shows it again.
  Walk({
      {"Memo", [&] { Find<QPlainTextEdit>("Memo")->setPlainText("Hello"); },
       [&] { return static_cast<TfsMemoShape &>(Obj("usrText")).Text() == u"Hello"; }},
      {"BFont", [&] { press("BFont"); },
       [&] {
         // The log entry shows the font dialog was asked. The italic style comes from the
         // fixture's canned answer.
         auto &t = static_cast<TfsMemoShape &>(Obj("usrText"));
         return Window->Log.back().rfind("Font ", 0) == 0 && (t.GetFontStyle() & fsItalic) != 0;
       }},
      {"SETextHorizontal", [&] { spin("SETextHorizontal", 3); },
       [&] { return Obj("usrText").DocLeft() == 3 && Obj("usrTextBG").DocLeft() == 3; }},
      {"SETextVertical", [&] { spin("SETextVertical", 4); },
       [&] { return Obj("usrText").DocTop() == 4; }},
      {"SETextWidth", [&] { spin("SETextWidth", 20); },
       [&] { return Obj("usrText").DocWidth() == 20; }},
      {"SETextHeight", [&] { spin("SETextHeight", 9); },
       [&] { return Obj("usrText").DocHeight() == 9; }},
      {"SETextRotate", [&] { spin("SETextRotate", 30); },
       [&] { return std::abs(Obj("usrText").DocAngle() - 330) < 1e-3; }},
      {"BTextReset", [&] { press("BTextReset"); },
       [&] { return Obj("usrText").DocAngle() == 0 && Obj("usrText").DocWidth() == 17; }},
      {"CBTextBG", [&] { Find<QCheckBox>("CBTextBG")->click(); },
       [&] {
         // Passes in either direction of the box: alpha 0 while checked, 255 while unchecked.
         return Obj("usrTextBG").MasterAlpha() ==
                (Find<QCheckBox>("CBTextBG")->isChecked() ? 0 : 255);
       }},
      {"SEImageZoom", [&] { spin("SEImageZoom", 50); },
       [&] { return D().ImageControls().Zoom == 50; }},
      {"SEImageHorizontal", [&] { spin("SEImageHorizontal", 2); },
       [&] { return Obj("usrImage").DocLeft() == 2; }},
      {"SEImageVertical", [&] { spin("SEImageVertical", 6); },
       [&] { return Obj("usrImage").DocTop() == 6; }},
      {"SEImageRotate", [&] { spin("SEImageRotate", -90); },
       [&] { return std::abs(Obj("usrImage").DocAngle() - 90) < 1e-3; }},
      {"BLoadImage",
       [&] {
         // Answer for the picture load's open dialog.
         Window->Files.push_back((Dir / "picture.bmp").string());
         press("BLoadImage");
       },
       [&] { return D().ImageControls().Zoom == 25 && Obj("usrImage").DocAngle() == 0; }},
      {"BClearImage", [&] { press("BClearImage"); }, [&] { return !Obj("usrImage").Visible(); }},
      {"BImageReset", [&] { press("BImageReset"); }, [&] { return Obj("usrImage").Visible(); }},
  });
}

TEST_F(ControlsReachTest, EveryDesignToolControl) {
  TfsDocument &d = D().Document();
  // Unlike Find, this does not dereference a missing action: the failure is recorded and nothing
  // is triggered.
  auto act = [&](const char *name) {
    QAction *a = Window->findChild<QAction *>(name);
    EXPECT_NE(a, nullptr) << name;
    if (a)
      a->trigger();
  };
  // The item arms its shape; the insertion is then called off.
  auto arms = [&](const char *className) {
    // The armed shape is read first, then the insertion is called off with CommitInsert(false), so
    // the next step starts with nothing pending.
    const bool armed = d.InsertingShape() && d.InsertingShape()->ClassName() == className;
    d.CommitInsert(false);
    return armed;
  };
  auto press = [&](const char *name) {
    QTest::mouseClick(Find<QToolButton>(name), Qt::LeftButton);
  };
  // Dereferences the action directly, so it is used only on names the walk has already triggered.
  auto checked = [&](const char *name) { return Window->findChild<QAction *>(name)->isChecked(); };
  // Filled in by a step's Act and read by its Ran. The closures capture them by reference, and
  // both live until the function ends.
  bool margins = false, screenRes = false;
  std::vector<TReach> reaches;
  // Pairs each add-shape item's suffix with the class name the armed shape must report.
  const std::pair<const char *, const char *> adds[] = {
      {"AddText", "TfsTextShape"},         {"AddMemo", "TfsMemoShape"},
      {"AddCurvedText", "TfsCurvedText"},  {"AddProjectiveText", "TfsProjectiveText"},
      {"AddWavyText", "TfsWavyText"},      {"AddCropBitmap", "TfsCropBitmap"},
      {"AddLine", "TfsLineShape"},         {"AddRectangle", "TfsRectangleShape"},
      {"AddEllipse", "TfsEllipseShape"},   {"AddRoundRect", "TfsRoundRectShape"},
      {"AddFreehand", "TfsFreehandShape"}, {"AddPolygonText", "TfsPolygonText"}};
  // Item names live as long as the walk.
  std::deque<std::string> names;
  // Every item under both prefixes except one: 12 + 11 = 23 steps.
  for (const char *prefix : {"miPopup", "miShape"})
    for (auto [item, className] : adds) {
      // The polygon text is only in the drop-down, and hidden there.
      if (std::string(prefix) == "miShape" && std::string(item) == "AddPolygonText")
        continue;
      // A deque keeps its existing elements in place on push_back, so the c_str pointers taken for
      // earlier steps stay valid. A vector could move them.
      names.push_back(prefix + std::string(item));
      const char *name = names.back().c_str();
      // Copied into a plain local and captured by value, so each step's check keeps its own class
      // name.
      const char *cls = className;
      // The name pointer is captured by value, and act, arms and the rest by reference.
      reaches.push_back({name, [&, name] { act(name); }, [&, cls] { return arms(cls); }});
    }
  // These items open a file dialog. With Files empty, NextFile returns nothing and the dialog
  // counts as cancelled, so only the "Open " log entry is checked.
  for (const char *item :
       {"miPopupAddBitmap", "miShapeAddBitmap", "miPopupAddMeta", "miShapeAddMeta"})
    reaches.push_back({item, [&, item] { act(item); },
                       [&] { return Window->Log.back().rfind("Open ", 0) == 0; }});
  reaches.push_back(
      {"tbAddText", [&] { press("tbAddText"); }, [&] { return arms("TfsTextShape"); }});
  reaches.push_back({"tbAddPic", [&] { press("tbAddPic"); },
                     [&] { return Window->Log.back() == "Open Add a picture"; }});
  // The add-shape steps run first, so each arming is checked and called off before the arranging
  // steps below.
  Walk(reaches);

  // Two shapes of the user's to arrange.
  auto add = [&](float left) {
    // Each new 8 x 8 rectangle sits at top 10, with the given left. The raw pointer stays usable
    // after the document takes ownership.
    auto r = std::make_unique<TfsRectangleShape>();
    r->SetBounds(left, 10, 8, 8);
    TfsShape *s = r.get();
    d.AddShape(std::move(r));
    D().MoveOLToFront(false);
    return s;
  };
  TfsShape *a = add(5);
  TfsShape *b = add(20);
  // Replaces the selection with the given shapes, then waits so selection-driven state has been
  // updated before the action runs.
  auto select = [&](std::initializer_list<TfsShape *> shapes) {
    d.ClearSelection();
    for (TfsShape *s : shapes)
      s->SetSelected(true);
    QTest::qWait(5);
  };
  // Position in the current page's order. The arrange checks compare a and b by it.
  auto index = [&](TfsShape *s) { return d.CurrentPage()->IndexOfShape(s); };
  // The shape count once a and b are added; the later checks are stated relative to it.
  const int count = d.ShapeCount();
  float zoom = 0;
  // Many checks need a particular earlier state: paste, undo and redo move the count by one each
  // way, and cut brings it back. Group merges a and b into one shape and ungroup splits them
  // again. Before each alignment b is moved or resized first, so that the alignment before it
  // cannot already satisfy the new check.
  Walk({
      {"acCopy",
       [&] {
         select({a});
         act("acCopy");
       },
       [&] { return d.CanPaste(); }},
      {"acPaste", [&] { act("acPaste"); }, [&] { return d.ShapeCount() == count + 1; }},
      {"acUndo", [&] { act("acUndo"); }, [&] { return d.ShapeCount() == count; }},
      {"acRedo", [&] { act("acRedo"); }, [&] { return d.ShapeCount() == count + 1; }},
      {"acCut",
       [&] {
         // Selects by index, counted back from the end of the page after redo. The check only
         // requires the count to drop by one.
         select({d.GetShape(count - 4)});
         act("acCut");
       },
       [&] { return d.ShapeCount() == count; }},
      {"tbMoveForward",
       [&] {
         select({a});
         press("tbMoveForward");
       },
       [&] { return index(a) > index(b); }},
      {"tbMoveBack", [&] { press("tbMoveBack"); }, [&] { return index(a) < index(b); }},
      {"miToForeground", [&] { act("miToForeground"); }, [&] { return index(a) > index(b); }},
      {"miMoveBackwards", [&] { act("miMoveBackwards"); }, [&] { return index(a) < index(b); }},
      {"miMoveForwards", [&] { act("miMoveForwards"); }, [&] { return index(a) > index(b); }},
      {"miToBackground", [&] { act("miToBackground"); }, [&] { return index(a) < index(b); }},
      {"miAlignTop",
       [&] {
         select({a, b});
         // a's top is 10 and b's is now 14, so the tops differ until the alignment runs.
         b->SetBounds(20, 14, 8, 8);
         act("miAlignTop");
       },
       [&] { return a->DocTop() == b->DocTop(); }},
      {"miAlignBtm",
       [&] {
         // After top alignment both tops match, but b is now 12 high against a's 8, so their
         // bottoms differ by 4.
         b->SetBounds(20, 14, 8, 12);
         act("miAlignBtm");
       },
       [&] { return a->DocTop() + a->DocHeight() == b->DocTop() + b->DocHeight(); }},
      {"tlAlign",
       [&] {
         // Moving b down to 30 separates the bottoms again for the toolbar button.
         b->SetBounds(20, 30, 8, 12);
         press("tlAlign");
       },
       [&] { return a->DocTop() + a->DocHeight() == b->DocTop() + b->DocHeight(); }},
      {"miAlignLft", [&] { act("miAlignLft"); }, [&] { return a->DocLeft() == b->DocLeft(); }},
      {"miAlignRgt",
       [&] {
         b->SetBounds(20, 30, 4, 12);
         act("miAlignRgt");
       },
       [&] { return a->DocLeft() + a->DocWidth() == b->DocLeft() + b->DocWidth(); }},
      {"miAlignCtr",
       [&] {
         // Worked example: b spans 40 to 44, centre 42, while a's centre lies elsewhere, so the
         // check passes only if alignment moved one of them.
         b->SetBounds(40, 30, 4, 12);
         act("miAlignCtr");
       },
       [&] { return a->DocLeft() + a->DocWidth() / 2 == b->DocLeft() + b->DocWidth() / 2; }},
      {"miAlignMid",
       [&] {
         b->SetBounds(40, 50, 4, 12);
         act("miAlignMid");
       },
       [&] { return a->DocTop() + a->DocHeight() / 2 == b->DocTop() + b->DocHeight() / 2; }},
      {"acGroup", [&] { act("acGroup"); }, [&] { return d.ShapeCount() == count - 1; }},
      {"acUngroup", [&] { act("acUngroup"); }, [&] { return d.ShapeCount() == count; }},
      {"acZoomPlus",
       [&] {
         zoom = d.ZoomPercent();
         act("acZoomPlus");
       },
       [&] { return d.ZoomPercent() > zoom; }},
      {"acZoomMinus",
       [&] {
         zoom = d.ZoomPercent();
         act("acZoomMinus");
       },
       [&] { return d.ZoomPercent() < zoom; }},
      {"acZoomPage",
       [&] {
         // Fits the page and records that zoom, zooms in, then fits again. The check expects the
         // same value as the first fit.
         act("acZoomPage");
         zoom = d.ZoomPercent();
         act("acZoomPlus");
         act("acZoomPage");
       },
       [&] { return d.ZoomPercent() == zoom; }},
      {"acZoomWidth", [&] { act("acZoomWidth"); }, [&] { return d.ZoomPercent() != zoom; }},
      {"acHelpersGrid", [&] { act("acHelpersGrid"); }, [&] { return d.HelperMethod() == hmGrid; }},
      {"acSnapToGrid", [&] { act("acSnapToGrid"); }, [&] { return d.SnapToGrid(); }},
      {"acHelpersDots", [&] { act("acHelpersDots"); },
       [&] { return d.HelperMethod() == hmDots && checked("acHelpersDots"); }},
      {"acHelpersPattern", [&] { act("acHelpersPattern"); },
       [&] { return d.HelperMethod() == hmPattern && !checked("acHelpersDots"); }},
      {"acHelpersNone", [&] { act("acHelpersNone"); },
       [&] { return d.HelperMethod() == hmNone && checked("acHelpersNone"); }},
      {"acStyleNormal", [&] { act("acStyleNormal"); },
       [&] { return d.ViewStyle() == vsNormal && !checked("acStyleLayout"); }},
      {"acStyleLayout", [&] { act("acStyleLayout"); },
       [&] { return d.ViewStyle() == vsPrintLayout && checked("acStyleLayout"); }},
      {"acStepRotation", [&] { act("acStepRotation"); }, [&] { return d.StepAngle() == 15; }},
      {"acMargin",
       [&] {
         // The current setting is recorded first, so the check only needs to see it flip.
         margins = d.ShowMargins();
         act("acMargin");
       },
       [&] { return d.ShowMargins() != margins; }},
      {"acRenderAtScreenRes",
       [&] {
         screenRes = d.RenderAtScreenRes();
         act("acRenderAtScreenRes");
       },
       [&] { return d.RenderAtScreenRes() != screenRes; }},
      {"acPageNext",
       [&] {
         // A second page is added and page 0 made current. UpdateActions runs after each change so
         // the next-page action's state follows the document before it is triggered.
         d.AddPage();
         D().UpdateActions();
         d.SetCurrentPageIndex(0);
         D().UpdateActions();
         act("acPageNext");
       },
       [&] { return d.CurrentPageIndex() == 1; }},
      {"acPagePrev", [&] { act("acPagePrev"); }, [&] { return d.CurrentPageIndex() == 0; }},
      {"acFileSave",
       [&] {
         // The extra page is dropped, SaveAs answers the save dialog, and the document is marked
         // modified so the save action has something to do. The check then expects the file to
         // exist and the document to be unmodified.
         d.DeletePage(1);
         Window->SaveAs = (Dir / "reach.fbd").string();
         d.SetModified(true);
         D().UpdateActions();
         act("acFileSave");
       },
       [&] { return fs::exists(Dir / "reach.fbd") && !d.Modified(); }},
      {"CPBbgColour", [&] { Find<TColourPickerButton>("CPBbgColour")->Choose(0x123456); },
       [&] { return static_cast<TfsPolygonShape &>(Obj("bgColour")).FillColor() == 0x123456; }},
      {"tbDelete",
       [&] {
         // After ungrouping the count is back to count, so each delete takes it one lower: count -
         // 1, then count - 2.
         select({a});
         press("tbDelete");
       },
       [&] { return d.ShapeCount() == count - 1; }},
      {"acShapeDelete",
       [&] {
         select({b});
         act("acShapeDelete");
       },
       [&] { return d.ShapeCount() == count - 2; }},
  });
}

TEST_F(ControlsReachTest, ReplacePictureFromTheDesignViewsMenu) {
  TfsDocumentView *view = Window->DocumentView(drDesign);
  ASSERT_NE(view, nullptr);
  Window->Files.push_back((Dir / "picture.bmp").string());
  bool chosen = false;
  // Emitting the signal opens the context menu in its own event loop, and this timer fires inside
  // it. A failed ASSERT here only returns from the lambda; it does not stop the test.
  QTimer::singleShot(50, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction *a : menu->actions())
      if (a->objectName() == "miReplacePicture") {
        chosen = true;
        a->trigger();
      }
    menu->close();
  });
  // Emitted directly, as if the view had been right-clicked at its centre. The menu's action then
  // picks the queued picture file.
  emit view->customContextMenuRequested(view->rect().center());
  EXPECT_TRUE(chosen);
  // 120 x 160 over the 20 x 30 box: 22.5 x 30, about the box's centre.
  EXPECT_NEAR(Obj("usrImage").DocWidth(), 22.5f, 1e-3);
  EXPECT_NEAR(Obj("usrImage").DocHeight(), 30, 1e-3);
  // Worked example: the height fits, 30 / 160 = 0.1875, so the width is 120 * 0.1875 = 22.5.
  // Centred on the box's 20 width starting at 5, the left is 5 + (20 - 22.5) / 2 = 3.75.
  EXPECT_NEAR(Obj("usrImage").DocLeft(), 3.75f, 1e-3);
}

TEST_F(ControlsReachTest, TheFontDialogGivesBackWhatWasChosen) {
  // The dialog starts at 12 points, bold on, italic off, with colour 0x0000FF.
  TFFontDialog dialog(Window.get(), {"DejaVu Sans", 12, true, false, 0x0000FF});
  EXPECT_EQ(dialog.findChild<QSpinBox *>("SEFontSize")->value(), 12);
  dialog.findChild<QSpinBox *>("SEFontSize")->setValue(20);
  // Clicks each check box once, which turns bold off and italic on.
  for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
    box->click();
  const TFontChoice c = dialog.Choice();
  EXPECT_EQ(c.Points, 20);
  EXPECT_FALSE(c.Bold);
  EXPECT_TRUE(c.Italic);
  EXPECT_EQ(c.Colour, 0x0000FF);
  // Only some family name is required, not the one passed in.
  EXPECT_FALSE(c.Name.empty());
}

// Every control of every shape panel, worked as a user does, changes the
// selected shape (its saved form differs afterwards); the picture panel's
// buttons open their dialogs.
TEST_F(ControlsReachTest, EveryShapePanelControl) {
  ShowTab(ltDesign);
  std::vector<std::unique_ptr<TfsShape>> made;
  made.push_back(std::make_unique<TfsRectangleShape>());
  made.push_back(std::make_unique<TfsRoundRectShape>());
  made.push_back(std::make_unique<TfsLineShape>());
  made.push_back(std::make_unique<TfsTextShape>());
  made.push_back(std::make_unique<TfsMemoShape>());
  made.push_back(std::make_unique<TfsCurvedText>());
  made.push_back(std::make_unique<TfsWavyText>());
  made.push_back(std::make_unique<TfsExposedMetafile>());
  made.push_back(std::make_unique<TfsBitmapShape>());
  std::vector<TfsShape *> shapes;
  for (auto &s : made) {
    // A box that follows its text takes no typed width; these do.
    if (auto *text = dynamic_cast<TfsTextBaseShape *>(s.get())) {
      text->SetText(u"Keyring");
      text->SetAutoSize(false);
    }
    s->SetBounds(5, 5, 12, 8);
    shapes.push_back(s.get());
    // The document takes ownership; the raw pointers in shapes are used from here on.
    D().Document().AddShape(std::move(s));
  }
  // Saves the shape to an XML string. Any change a control makes shows as a difference between two
  // such strings.
  auto saved = [](TfsShape &shape) {
    TPlainXml xml;
    shape.SaveToXml(*xml.Root());
    return xml.WriteToString();
  };
  for (TfsShape *shape : shapes) {
    SCOPED_TRACE(shape->ClassName());
    D().Document().ClearSelection();
    // Selecting and focusing the shape brings up its panel. The wait lets the panel be built
    // before it is read.
    shape->SetSelected(true);
    D().Document().SetFocusShape(shape);
    QTest::qWait(5);
    TfrBase *panel = D().ShapePanel();
    ASSERT_NE(panel, nullptr);
    // The panel's widgets live inside this scroll area's widget and are looked up there by the
    // panel's control names.
    QWidget *page = Window->findChild<QScrollArea *>("tsShape")->widget();
    ASSERT_NE(page, nullptr);
    for (const TPanelControl &c : panel->Controls()) {
      SCOPED_TRACE(c.Name);
      QWidget *w = page->findChild<QWidget *>(QString::fromStdString(c.Name));
      ASSERT_NE(w, nullptr) << "no widget";
      const std::string before = saved(*shape);
      // Buttons are checked only for opening a dialog, seen as a longer log. btnClear is exempt
      // from that check. Buttons are never checked against the saved form.
      if (c.Kind == pkButton) {
        const size_t asked = Window->Log.size();
        static_cast<QPushButton *>(w)->click();
        if (c.Name != "btnClear") {
          EXPECT_GT(Window->Log.size(), asked) << "no dialog";
        }
        continue;
      }
      if (c.Kind == pkReadOnly)
        continue;
      if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        // Types -3 where the control's minimum is below zero, and 3 otherwise.
        QTest::keyClicks(spin, c.Min < 0 ? "-3" : "3");
        QTest::keyClick(spin, Qt::Key_Return);
      } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->setFocus();
        QTest::keyClicks(line, "Reach");
        QTest::keyClick(line, Qt::Key_Return);
        // Focus is moved to another widget so the edit loses focus after typing.
        Find<QTabWidget>("PageControl3")->setFocus();
      } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->setFocus();
        QTest::keyClicks(memo, "Reach");
        Find<QTabWidget>("PageControl3")->setFocus();
      } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->click();
      } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setFocus();
        // Moves down unless the last item is current, and then up, so the index always changes.
        QTest::keyClick(combo,
                        combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
      } else if (auto *picker = qobject_cast<TColourPickerButton *>(w)) {
        // Picks swatch 9 unless the colour already equals palette entry 9, and then swatch 10, so
        // the chosen colour always differs.
        const int swatch = picker->Colour() == TColourPickerButton::PaletteColours()[9] ? 10 : 9;
        picker->Palette()->findChild<QToolButton *>(QString("swatch%1").arg(swatch))->click();
      } else if (auto *slider = qobject_cast<QSlider *>(w)) {
        slider->setFocus();
        // Page down unless already at the minimum, and then page up, so the value always moves.
        QTest::keyClick(slider,
                        slider->value() > slider->minimum() ? Qt::Key_PageDown : Qt::Key_PageUp);
      } else {
        ADD_FAILURE() << "a widget the walk does not know";
      }
      QTest::qWait(2);
      // A fatal check: if the panel were rebuilt, the remaining controls would belong to a
      // different panel.
      ASSERT_EQ(D().ShapePanel(), panel) << "the panel stays while its shape stays focused";
      EXPECT_NE(saved(*shape), before) << "did not reach the shape";
    }
  }
}

// Every control of the effect panel and of each effect's inlay, worked as a
// user does: the lists and buttons add every available effect to a
// rectangle, and every inlay control changes the rectangle's saved form
// (the texture's "Change" opens its dialog; the choices that only pick
// within the inlay change nothing).
TEST_F(ControlsReachTest, EveryEffectPanelControl) {
  ShowTab(ltDesign);
  auto owned = std::make_unique<TfsRectangleShape>();
  TfsRectangleShape *shape = owned.get();
  shape->SetBounds(5, 5, 12, 8);
  D().Document().AddShape(std::move(owned));
  D().Document().ClearSelection();
  shape->SetSelected(true);
  D().Document().SetFocusShape(shape);
  // Page 1 of this tab widget is the one the effect panel is read from below.
  Find<QTabWidget>("PageControl3")->setCurrentIndex(1);
  QTest::qWait(5);
  auto *panel = dynamic_cast<TfrEffect *>(D().EffectPanel());
  ASSERT_NE(panel, nullptr);
  auto saved = [&] {
    TPlainXml xml;
    shape->SaveToXml(*xml.Root());
    return xml.WriteToString();
  };
  auto page = [&] { return Window->findChild<QScrollArea *>("tsEffects")->widget(); };
  auto widget = [&](const std::string &name) {
    return page()->findChild<QWidget *>(QString::fromStdString(name));
  };
  // Copied once: the list gives one effect to add per pass of the loop.
  const std::vector<std::string> available = panel->Control("lbAvailable")->Items;
  for (size_t k = 0; k < available.size(); ++k) {
    SCOPED_TRACE(available[k]);
    auto *list = qobject_cast<QListWidget *>(widget("lbAvailable"));
    ASSERT_NE(list, nullptr);
    // A real click at the item's drawn centre selects it in the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(static_cast<int>(k))).center());
    std::string before = saved();
    qobject_cast<QPushButton *>(widget("btnAddEffect"))->click();
    QTest::qWait(2);
    // Fatal, because the inlay controls below only exist once an effect was added.
    ASSERT_NE(saved(), before) << "not added";
    ASSERT_EQ(D().EffectPanel(), panel) << "the panel stays while its shape stays focused";
    // A mask to edit.
    if (widget("btnAddMask"))
      qobject_cast<QPushButton *>(widget("btnAddMask"))->click();
    QTest::qWait(2);
    // Copied, because acting on controls can change the panel's list. Each entry is therefore
    // looked up again through Control before it is used.
    const std::vector<TPanelControl> controls = panel->Controls();
    for (const TPanelControl &c : controls) {
      // Shown now: what the controls before it did may hide it.
      const TPanelControl *now = panel->Control(c.Name);
      // Skipped are controls outside any group (the chain's own buttons, tested at the end), mask
      // removal (tested after the loop), labels, read-only controls, and any control now gone or
      // hidden.
      if (c.Group.empty() || c.Name == "btnRemoveMask" || c.Kind == pkLabel ||
          c.Kind == pkReadOnly || !now || !now->Visible)
        continue;
      SCOPED_TRACE(c.Name);
      QWidget *w = widget(c.Name);
      ASSERT_NE(w, nullptr) << "no widget";
      before = saved();
      if (c.Kind == pkButton) {
        const size_t asked = Window->Log.size();
        static_cast<QPushButton *>(w)->click();
        // Only btnChange is expected to open a dialog and not change the shape. Other buttons fall
        // through to the saved-form check.
        if (c.Name == "btnChange") {
          EXPECT_GT(Window->Log.size(), asked) << "no dialog";
          continue;
        }
      } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, "7");
        QTest::keyClick(spin, Qt::Key_Return);
      } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        check->click();
      } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setFocus();
        QTest::keyClick(combo,
                        combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
        // Changing this choice alters nothing on the shape, so it has no saved-form check.
        if (c.Name == "cbbMaskKind")
          continue; // picks the kind of the next mask
      } else if (auto *picker = qobject_cast<TColourPickerButton *>(w)) {
        const int swatch = picker->Colour() == TColourPickerButton::PaletteColours()[9] ? 10 : 9;
        picker->Palette()->findChild<QToolButton *>(QString("swatch%1").arg(swatch))->click();
      } else if (auto *slider = qobject_cast<QSlider *>(w)) {
        slider->setFocus();
        QTest::keyClick(slider,
                        slider->value() > slider->minimum() ? Qt::Key_PageDown : Qt::Key_PageUp);
      } else if (auto *checks = qobject_cast<QListWidget *>(w)) {
        ASSERT_GT(checks->count(), 0);
        QListWidgetItem *item = checks->item(0);
        // Flips the first item's check state directly.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      } else {
        ADD_FAILURE() << "a widget the walk does not know";
      }
      QTest::qWait(2);
      ASSERT_EQ(D().EffectPanel(), panel);
      EXPECT_NE(saved(), before) << "did not reach the effect";
    }
    // Runs after the inlay controls, so the mask's own controls were exercised before it is
    // removed.
    if (QWidget *remove = widget("btnRemoveMask")) {
      before = saved();
      qobject_cast<QPushButton *>(remove)->click();
      QTest::qWait(2);
      EXPECT_NE(saved(), before) << "btnRemoveMask did not reach the effect";
    }
  }
  // The chain's own buttons: up, down and remove.
  const int count = shape->EffectCount();
  // The loop added one effect for each available entry.
  ASSERT_EQ(count, static_cast<int>(available.size()));
  // Each button acts on the effect chain and must change the saved form. The remove button is last
  // and leaves one effect fewer.
  for (const char *b : {"btnEffectUp", "btnEffectDn", "btnRemoveEffect"}) {
    SCOPED_TRACE(b);
    const std::string before = saved();
    qobject_cast<QPushButton *>(widget(b))->click();
    QTest::qWait(2);
    EXPECT_NE(saved(), before);
  }
  EXPECT_EQ(shape->EffectCount(), count - 1);
}

} // namespace
