/*
 * Drives the designer's main window end to end with real Qt events. The fixture starts the program
 * in a scratch home, writes a 60 x 80 template and a solid bitmap, and opens the template in a
 * window whose dialogs the test answers: Files, SaveAs and Answer supply the replies, and Log
 * records what each dialog would have shown. PagePoint and ViewPoint convert between page
 * millimetres and viewport pixels, so drags and clicks land at known page positions. The tests
 * then check each new shape's class, position and place in the stack, the menus and shortcuts,
 * colour picking, dropped files, and a save-and-reopen cycle read back by the command-line tool.
 * The add-shape help dialog and the crop dialog are also tested on their own.
 */
#include "app/AnsweringWindow.h"
#include "app/AppStartup.h"
#include "app/AppTestHome.h"
#include "app/MainWindow.h"
#include "app/TColourPickerButton.h"
#include "app/TfrmAddShapeHelpDialog.h"
#include "app/TfrmCropDialog.h"
#include "app/TfsDocumentView.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
#include "raster/fsGR32.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsTextShape.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The window with its dialogs answered by the test.

class DesignToolsWindowTest : public ::testing::Test {
protected:
  // The scratch home is started before anything reads Options. The template and the picture are
  // written to disk before the window is built and the template opened, so both already exist when
  // they are needed.
  void SetUp() override {
    Startup = StartInScratchHome(Dir);
    Options->SetAcceptTermsAndConditions(true);
    Template = Dir / "home" / "templates" / "tag.fbt";
    fs::create_directories(Template.parent_path());
    testsupport::TTemplateSpec spec;
    spec.Width = 60;
    spec.Height = 80;
    testsupport::WriteKeyringTemplate(Template, spec, Dir / "scratch");
    // A 120 x 80 px picture in one colour, used later by "Add Pic" and by the drop test.
    testsupport::WriteSolidBmp(Dir / "picture.bmp", 120, 80, 0x2080C0);
    Window =
        std::make_unique<TAnsweringWindow>(std::vector<std::string>{}, Options->ProgramFolder());
    Window->resize(1100, 800);
    // A fatal failure in SetUp stops the test before its body runs, so no test body ever runs
    // against a window that never finished starting.
    ASSERT_TRUE(ShowAndWaitForStartup(*Window));
    Window->Designer().OpenTemplate(Template.string());
    ASSERT_TRUE(Window->Designer().Bound());
    // Processes the events queued by opening the template before the test body starts.
    QTest::qWait(50);
  }
  void TearDown() override {
    // The window is destroyed before the startup object, the reverse of the order they were
    // created in.
    Window.reset();
    Startup.reset();
  }
  TfsDocument &D() const { return Window->Designer().Document(); }
  TfsDocumentView &View() const { return *Window->DocumentView(drDesign); }
  QWidget *Port() const { return View().viewport(); }
  // Fails if the action is missing or disabled, so a greyed-out command is never triggered
  // silently. In gtest, an ASSERT inside a helper returns only from the helper, not from the test.
  // The short wait then processes whatever the trigger queued.
  void Trigger(const char *action) {
    QAction *a = Window->findChild<QAction *>(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
    QTest::qWait(5);
  }
  // The page point (mm from the page's corner) under a viewport point.
  TFloatPoint PagePoint(const QPoint &at) const {
    // ClientToPagePoint gives document coordinates. Subtracting the current page's DocLeft and
    // DocTop makes the point relative to the page's corner.
    const TFloatPoint p = D().ClientToPagePoint(View().DevicePoint(QPointF(at)), false);
    return {p.X - D().CurrentPage()->DocLeft(), p.Y - D().CurrentPage()->DocTop()};
  }
  // A point of the viewport over the page point.
  QPoint ViewPoint(float x, float y) const {
    // The page's corner and scale, from two probes.
    const TFloatPoint a = PagePoint({0, 0}), b = PagePoint({100, 100});
    // The mapping is taken to be linear and unrotated. For example, if a = (-10, -5) mm and b =
    // (15, 20) mm, then sx = 100 / 25 = 4 px/mm, and the page point (5, 6) maps to ((5 + 10) * 4,
    // (6 + 5) * 4) = (60, 44). The probes are taken on every call, so the result follows any zoom
    // change.
    const float sx = 100 / (b.X - a.X), sy = 100 / (b.Y - a.Y);
    return {int(std::lround((x - a.X) * sx)), int(std::lround((y - a.Y) * sy))};
  }
  // The move events are built by hand so that their buttons field reports the left button as held.
  // One move goes to the midpoint and one to the target, so the view sees the pointer travel
  // before the release.
  void Drag(const QPoint &from, const QPoint &to) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    const QPoint mid = (from + to) / 2;
    QMouseEvent move1(QEvent::MouseMove, QPointF(mid), Port()->mapToGlobal(QPointF(mid)),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Port(), &move1);
    QMouseEvent move2(QEvent::MouseMove, QPointF(to), Port()->mapToGlobal(QPointF(to)),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Port(), &move2);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
    QTest::qWait(5);
  }
  void Click(const QPoint &at) {
    QTest::mouseClick(Port(), Qt::LeftButton, {}, at);
    QTest::qWait(5);
  }
  // The shape's position in the current page's stack, where a higher index is further in front.
  int IndexOf(const TfsShape *s) const { return D().CurrentPage()->IndexOfShape(s); }
  // Reads the four top-most shapes, bottom to top, and needs at least four shapes on the page. The
  // tests compare the result with OutlineOrder to check that new shapes are inserted below the
  // outline objects.
  std::vector<std::string> LastFourTypes() const {
    std::vector<std::string> types;
    for (int i = D().ShapeCount() - 4; i < D().ShapeCount(); ++i)
      types.push_back(TFMain::ShapeType(*D().GetShape(i)));
    return types;
  }
  // The user's shapes (no name) as class and text.
  std::vector<std::string> UserShapes() const {
    std::vector<std::string> out;
    for (int i = 0; i < D().ShapeCount(); ++i) {
      const TfsShape &s = *D().GetShape(i);
      if (!s.Name().empty())
        continue;
      std::string line = s.ClassName();
      if (auto *t = dynamic_cast<const TfsTextBaseShape *>(&s))
        line += " " + std::string(t->Text().begin(), t->Text().end());
      out.push_back(line);
    }
    return out;
  }

  // Declared first, so it is destroyed after Window and Startup, which live inside it.
  testsupport::TempDir Dir;
  std::unique_ptr<TAppStartup> Startup;
  std::unique_ptr<TAnsweringWindow> Window;
  fs::path Template;
};

// The expected ShapeType of the last four shapes, from bottom to top.
const std::vector<std::string> OutlineOrder = {"olImage", "olMask", "olBorder", "olOutline"};

TEST_F(DesignToolsWindowTest, DesignAnInsertSaveAndReopenIt) {
  // A rectangle by a drag.
  Trigger("miPopupAddRectangle");
  // Log.back() is the help message the window recorded in place of showing the help dialog. Log
  // entries start with the kind of dialog: "Help", "Open" or "Ask".
  EXPECT_EQ(Window->Log.back(),
            "Help To add, create a dragged rectangle on the preferred location.");
  // A drag from (5, 6) to (25, 21) mm should make a 20 x 15 mm rectangle. The tolerances allow for
  // rounding to whole pixels.
  Drag(ViewPoint(5, 6), ViewPoint(25, 21));
  TfsShape *rect = D().FocusShape();
  ASSERT_NE(rect, nullptr);
  ASSERT_EQ(rect->ClassName(), "TfsRectangleShape");
  EXPECT_NEAR(rect->DocLeft(), 5, 0.3);
  EXPECT_NEAR(rect->DocTop(), 6, 0.3);
  EXPECT_NEAR(rect->DocWidth(), 20, 0.5);
  EXPECT_NEAR(rect->DocHeight(), 15, 0.5);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);

  // A text by a click, from the tool bar.
  QTest::mouseClick(Window->findChild<QToolButton *>("tbAddText"), Qt::LeftButton);
  EXPECT_EQ(Window->Log.back(), "Help To add, click on the preferred location.");
  Click(ViewPoint(10, 40));
  TfsShape *text = D().FocusShape();
  ASSERT_EQ(text->ClassName(), "TfsTextShape");
  EXPECT_NEAR(text->DocLeft(), 10, 0.3);
  EXPECT_NEAR(text->DocTop(), 40, 0.3);

  // A picture through "Add Pic".
  Window->Files.push_back((Dir / "picture.bmp").string());
  QTest::mouseClick(Window->findChild<QToolButton *>("tbAddPic"), Qt::LeftButton);
  // The Open entry is second from last because another entry is logged after it.
  EXPECT_EQ(Window->Log[Window->Log.size() - 2], "Open Add a picture");
  Drag(ViewPoint(30, 5), ViewPoint(54, 21));
  ASSERT_EQ(D().FocusShape()->ClassName(), "TfsBitmapShape");
  // The test expects the image folder to follow the folder the picture was chosen from.
  EXPECT_EQ(fs::path(Options->ImageFolder()), Dir.path());

  // A curved text from the Shape menu, at a closer zoom: it still lands
  // under the pointer.
  Trigger("acZoomPlus");
  Trigger("acZoomPlus");
  Trigger("miShapeAddCurvedText");
  const QPoint at = ViewPoint(40, 30);
  ASSERT_TRUE(Port()->rect().contains(at));
  const TFloatPoint under = PagePoint(at);
  Click(at);
  TfsShape *curved = D().FocusShape();
  ASSERT_EQ(curved->ClassName(), "TfsCurvedText");
  EXPECT_NEAR(curved->DocLeft(), under.X, 0.2);
  EXPECT_NEAR(curved->DocTop(), under.Y, 0.2);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  // Back to whole-page zoom, so the next click at (15, 13) mm lands inside the rectangle at 5..25
  // x 6..21 mm.
  Trigger("acZoomPage");

  // The rectangle to the back: behind the user's shapes, in front of the
  // background; the outline objects stay in front.
  D().ClearSelection();
  Click(ViewPoint(15, 13));
  ASSERT_TRUE(rect->Selected());
  const int before = IndexOf(rect);
  Trigger("miToBackground");
  // "To background" places the rectangle directly above the template's background image.
  const int background = IndexOf(Window->Designer().TemplateObject("bgImage"));
  EXPECT_EQ(IndexOf(rect), background + 1);
  EXPECT_LT(IndexOf(rect), before);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  // Undone with Ctrl+Z.
  QTest::keyClick(Window.get(), Qt::Key_Z, Qt::ControlModifier);
  QTest::qWait(5);
  ASSERT_EQ(D().GetShape(before)->ClassName(), "TfsRectangleShape");
  EXPECT_EQ(LastFourTypes(), OutlineOrder);

  // Stack order, bottom to top: these four shapes in the order they were added.
  const std::vector<std::string> designed = UserShapes();
  EXPECT_EQ(designed, (std::vector<std::string>{"TfsRectangleShape", "TfsTextShape Type text here",
                                                "TfsBitmapShape", "TfsCurvedText Type text here"}));
  // Saved, and opened again.
  const std::string saved = (Dir / "mine.fbd").string();
  // The path that answers the Save dialog.
  Window->SaveAs = saved;
  QTest::mouseClick(Window->findChild<QPushButton *>("BSaveDesign"), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(saved));
  // Reopening the saved file must give the same classes, texts and order, with the outline objects
  // still on top.
  Window->Designer().OpenDesign(saved);
  EXPECT_EQ(UserShapes(), designed);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);

  // The command-line tool reads the same, in the same order.
  std::string info;
  // TALLISYN_CLI is pasted in as a string literal. stderr is merged into the output so that any
  // failure text shows in the assertion message.
  const std::string command = "'" TALLISYN_CLI "' doc info '" + saved + "' --side A 2>&1";
  // If popen fails, info stays empty and the loop below reports every expected line as missing.
  if (FILE *p = popen(command.c_str(), "r")) {
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p))
      info += buf.data();
    EXPECT_EQ(pclose(p), 0) << info;
  }
  // Each expected line must be found at or after the previous match, so this checks the order as
  // well as presence.
  size_t from = 0;
  for (const char *line :
       {"TfsRectangleShape \"\" at", "TfsTextShape \"\" at", "TfsBitmapShape \"\" at",
        "TfsCurvedText \"\" at", "shape type=olImage"}) {
    const size_t at = info.find(line, from);
    EXPECT_NE(at, std::string::npos) << line << " in\n" << info;
    if (at != std::string::npos)
      from = at;
  }
  EXPECT_NE(info.find("TfsCurvedText \"\" at"), std::string::npos);
  // The text is searched for only after the first curved-text entry, so it must belong to that
  // shape or a later one.
  EXPECT_NE(info.find("text \"Type text here\"", info.find("TfsCurvedText")), std::string::npos);
}

TEST_F(DesignToolsWindowTest, MenusShowTheShortcutsAndFollowTheSelection) {
  struct TKeys {
    const char *Action;
    const char *Keys;
  };
  const TKeys keys[] = {
      {"acDelete", "Del"},       {"acCopy", "Ctrl+C"},          {"acCut", "Ctrl+X"},
      {"acPaste", "Ctrl+V"},     {"acUndo", "Ctrl+Z"},          {"acRedo", "Ctrl+Shift+Z"},
      {"acGroup", "Ctrl+G"},     {"acUngroup", "Ctrl+Shift+G"}, {"acZoomPlus", "Ctrl++"},
      {"acZoomMinus", "Ctrl+-"}, {"acZoomPage", "Ctrl+0"}};
  // QKeySequence::toString gives the portable text form of the shortcut, for example
  // "Ctrl+Shift+Z".
  for (const TKeys &k : keys)
    EXPECT_EQ(Window->findChild<QAction *>(k.Action)->shortcut().toString(), k.Keys) << k.Action;
  // Captions of the menus.
  auto captions = [&](const char *menu) {
    std::vector<std::string> out;
    for (QAction *a : Window->findChild<QMenu *>(menu)->actions())
      if (!a->isSeparator() && a->isVisible())
        out.push_back(a->text().split('\t').front().toStdString());
    return out;
  };
  EXPECT_EQ(captions("miShapeAdd"),
            (std::vector<std::string>{
                "Add Single Line Text", "Add Memo Text", "Add Curved Text", "Add Projective Text",
                "Add Wavy Text", "Add Picture", "Add Cropped Picture", "Add Metafile", "Add Line",
                "Add Rectangle", "Add Ellipse", "Add Rounded Rectangle", "Add Freehand"}));
  // The popup Add menu must list exactly what the main Add menu lists.
  EXPECT_EQ(captions("pmShapeAdd"), captions("miShapeAdd"));
  EXPECT_EQ(captions("miShapeAlign"),
            (std::vector<std::string>{"Left", "Center", "Right", "Top", "Middle", "Bottom"}));
  EXPECT_EQ(captions("miShape"),
            (std::vector<std::string>{"Add Shape...", "Delete Shape(s)", "Move Backwards",
                                      "Move Forwards", "To Background", "To Foreground", "Group",
                                      "Ungroup", "Align..."}));

  // Nothing selected: nothing to delete or arrange.
  D().ClearSelection();
  QTest::qWait(5);
  for (const char *name : {"acDelete", "miMoveBackwards", "acAlign", "miAlignLft"})
    EXPECT_FALSE(Window->findChild<QAction *>(name)->isEnabled()) << name;
  // Two shapes: Tab steps to each in turn; with both, alignment works.
  Trigger("acShapeAddRectangle");
  Drag(ViewPoint(5, 5), ViewPoint(15, 15));
  Trigger("acShapeAddEllipse");
  Drag(ViewPoint(20, 30), ViewPoint(30, 45));
  TfsShape *ellipse = D().FocusShape();
  View().setFocus();
  QTest::keyClick(&View(), Qt::Key_Tab);
  EXPECT_NE(D().FocusShape(), ellipse);
  QTest::keyClick(&View(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(D().FocusShape(), ellipse);
  // Adds the shape just under the ellipse to the selection, which the test takes to be the
  // rectangle, giving two selected shapes.
  D().GetShape(IndexOf(ellipse) - 1)->SetSelected(true);
  QTest::qWait(5);
  EXPECT_TRUE(Window->findChild<QAction *>("miAlignTop")->isEnabled());
  Trigger("miAlignTop");
  EXPECT_FLOAT_EQ(D().GetShape(IndexOf(ellipse) - 1)->DocTop(), ellipse->DocTop());
  // After a use, the Align action's tooltip names the alignment last applied.
  EXPECT_EQ(Window->findChild<QAction *>("acAlign")->toolTip(), "Align Top");
  // Delete asks about the two; Cancel keeps them.
  const int count = D().ShapeCount();
  // The reply to the next "Ask" dialog.
  Window->Answer = maCancel;
  View().setFocus();
  QTest::keyClick(&View(), Qt::Key_Delete);
  EXPECT_EQ(Window->Log.back(), "Ask Do you really want to delete 2 shapes?");
  EXPECT_EQ(D().ShapeCount(), count);
}

TEST_F(DesignToolsWindowTest, BackgroundColourAndDroppedFiles) {
  auto *picker = Window->findChild<TColourPickerButton *>("CPBbgColour");
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isEnabled());
  // Picking swatch 19 must set the background object's fill to palette entry 19.
  picker->Palette()->findChild<QToolButton *>("swatch19")->click();
  auto *bg = static_cast<TfsPolygonShape *>(Window->Designer().TemplateObject("bgColour"));
  EXPECT_EQ(bg->FillColor(), TColourPickerButton::PaletteColours()[19]);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((Dir / "picture.bmp").string()))});
  const QPoint at = ViewPoint(20, 30);
  // A drag carrying a local file URL is accepted, and the drop places a bitmap with its top-left
  // corner at the drop point.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Port(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Port(), &drop);
  TfsShape *s = D().FocusShape();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ClassName(), "TfsBitmapShape");
  EXPECT_NEAR(s->DocLeft(), 20, 0.3);
  EXPECT_NEAR(s->DocTop(), 30, 0.3);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  // Anything else is refused.
  QMimeData words;
  words.setText("just words");
  // A drag carrying only text is not accepted.
  QDragEnterEvent refused(at, Qt::CopyAction, &words, Qt::LeftButton, {});
  QApplication::sendEvent(Port(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST(AddShapeHelpDialogTest, TheTickIsReportedAtOnce) {
  std::vector<bool> reports;
  TfrmAddShapeHelpDialog d(nullptr, "To add, click on the preferred location.", false);
  // The callback fires on each click with the box's new state, not when the dialog closes.
  d.OnDontShowChanged = [&](bool on) { reports.push_back(on); };
  EXPECT_EQ(d.windowTitle(), "Add");
  EXPECT_EQ(d.DontShow()->text(), "Don't show this message again");
  d.DontShow()->click();
  d.DontShow()->click();
  EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(CropDialogTest, KeepsTheProportionsAndWarnsBelowTheResolution) {
  // 600 x 300 pixels for a 20 x 20 mm box at 5.9 px/mm: at least 118 x 118.
  TBitmap32 image;
  image.SetSize(600, 300);
  image.FillAll(0xFF2080C0);
  TDesignerWindow::TCropRequest request;
  request.Image = &image;
  request.BoxWidth = request.BoxHeight = 20;
  request.LowresDpm = 5.905512f;
  // The starting crop is 150..450 x 0..300, which is 300 x 300 and square like the 20 x 20 mm box.
  TfrmCropDialog d(nullptr, request, TRect{150, 0, 450, 300});
  EXPECT_EQ(d.windowTitle(), "Select Crop Area");
  EXPECT_TRUE(d.Warning()->isHidden());
  // Asking for 200 x 150 gives 200 x 200: the width is kept and the height follows the box's
  // proportions.
  d.RequestSize(200, 150);
  EXPECT_EQ(d.Result(), (TRect{150, 0, 350, 200}));
  EXPECT_TRUE(d.Warning()->isHidden());
  // 50 x 50 is below the minimum of 118 px, so the size is raised to 118 and the warning is shown.
  d.RequestSize(50, 50);
  EXPECT_FALSE(d.Warning()->isHidden());
  EXPECT_EQ(d.Result().Right - d.Result().Left, 118);
  // The move is clamped so the crop stays inside the 600 x 300 image: right edge at 600, top at 0.
  d.MoveTo(1000, -20);
  EXPECT_EQ(d.Result().Right, 600);
  EXPECT_EQ(d.Result().Top, 0);
}

TEST(CropDialogTest, PreviewFadesOutsideAndByTheMask) {
  QImage picture(4, 1, QImage::Format_ARGB32);
  picture.fill(qRgb(0, 0, 0));
  TByteMap mask;
  // The mask covers only the crop area, so mask x 0 falls on picture x 1 and mask x 1 falls on
  // picture x 2.
  mask.SetSize(2, 1);
  mask.SetValue(0, 0, 0);
  mask.SetValue(1, 0, 255);
  const QImage without = TfrmCropDialog::Preview(picture, QRect(1, 0, 2, 1), nullptr);
  EXPECT_EQ(qRed(without.pixel(0, 0)), 127); // outside: half onto white
  EXPECT_EQ(qRed(without.pixel(1, 0)), 0);   // inside: as it is
  const QImage with = TfrmCropDialog::Preview(picture, QRect(1, 0, 2, 1), &mask);
  EXPECT_EQ(qRed(with.pixel(1, 0)), 127); // mask 0: alpha 128
  EXPECT_EQ(qRed(with.pixel(2, 0)), 0);   // mask 255: alpha 255
  EXPECT_EQ(qRed(with.pixel(3, 0)), 127);
}

} // namespace
