/*
 * Tests the designer's tools for adding shapes, the help dialogs those tools raise, loading
 * pictures and metafiles, deleting, enabling actions, arranging, undo and keys. Every test runs
 * against a fake window, a fake browser and an in-memory settings store, and gets a fresh TFTLMain
 * from SetUp. Shapes are mostly added with AddShape and then placed by committing the insert
 * (Place, Added). Many checks compare the last four page shapes with OutlineOrder, so the
 * template's outline objects must stay on top after every insertion, move, paste, drop and undo.
 * TearDown destroys the designer before the options and the settings store go.
 */
#include "base/fsError.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/TPolygonDefaults.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "metafile/MetafileBuilder.h"
#include "engine/fsPage.h"
#include "persist/fsBitmapResource.h"
#include "persist/fsImageFormats.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsCropBitmap.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsFreehandShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsProjectiveText.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using TAdd = TFMain::TAddCommand;

// Fixture shared by every test below: a new template whose user picture is visible and selectable
// but not deletable, with an empty undo history and an empty window log.
class DesignToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Order matters here: shapes are registered and the settings store is installed before
    // CreateOptions and the designer exist, and the prog folder is created before its path is
    // handed on.
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    fs::create_directories(Dir / "prog");
    // The program folder is given with a trailing separator, here and again in the designer's
    // startup data.
    CreateOptions({(Dir / "prog").string() + "/", (Dir / "local").string()});
    Designer = std::make_unique<TFTLMain>(Window, Browser,
                                          TFMain::TStartup{{}, (Dir / "prog").string() + "/", ""});
    // Create comes before NewTemplate, which is the first call that builds a design document.
    Designer->Create();
    Designer->NewTemplate(35, 45, 1);
    // The template's user picture is shown, as photograph templates have it.
    Obj("usrImage").SetVisible(true);
    Obj("usrImage").SetAllowSelect(true);
    Obj("usrImage").SetAllowDelete(false);
    // Clearing undo keeps the visibility changes above out of the history, and clearing the log
    // means each test counts only its own window events.
    D().ClearUndo();
    Window.Log.clear();
  }
  // Teardown runs in reverse: the designer goes first, while the options and the settings store it
  // was built with still exist.
  void TearDown() override {
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  TfsDocument &D() { return Designer->Document(); }
  // Dereferences TemplateObject without a check, so the type must be one of the template's
  // objects.
  TfsShape &Obj(const char *type) { return *Designer->TemplateObject(type); }
  // Writes a solid BMP of w by h pixels (40 by 20 by default) into Dir/pictures and returns its
  // path, creating the folder when needed.
  std::string Picture(const char *name, int w = 40, int h = 20) {
    const fs::path p = Dir / "pictures" / name;
    fs::create_directories(p.parent_path());
    testsupport::WriteSolidBmp(p, w, h, 0x2080C0);
    return p.string();
  }
  // Places the waiting shape with a click on the page.
  TfsShape *Place() {
    // Committing with true places the waiting shape, which then holds the focus, so FocusShape
    // returns the new shape.
    D().CommitInsert(true);
    return D().FocusShape();
  }
  // A user shape on the page, placed through the add command.
  TfsShape *Added(TAdd command) {
    Designer->AddShape(command);
    return Place();
  }
  // Assumes at least four shapes on the page; it lists the class types of the topmost four, bottom
  // to top, for comparison with OutlineOrder.
  std::vector<std::string> LastFourTypes() {
    std::vector<std::string> types;
    for (int i = D().ShapeCount() - 4; i < D().ShapeCount(); ++i)
      types.push_back(TFMain::ShapeType(*D().GetShape(i)));
    return types;
  }
  // The selection is replaced, not extended: it is cleared first.
  void Select(std::initializer_list<TfsShape *> shapes) {
    D().ClearSelection();
    for (TfsShape *s : shapes)
      s->SetSelected(true);
  }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  // Declared last, so it is destroyed before Window and Browser, which it holds by reference.
  std::unique_ptr<TFTLMain> Designer;
};

// False for anything that is not a bitmap shape. The resource is locked while its bitmap is read,
// and a missing or blank bitmap also counts as no picture.
bool HasPicture(TfsShape *shape) {
  auto *bitmap = dynamic_cast<TfsBitmapShape *>(shape);
  if (!bitmap)
    return false;
  TfsResourceLock lock(bitmap->Image());
  const TBitmap32 *image = bitmap->Image().Bitmap();
  return image && !image->IsBlank();
}

// Bottom-to-top order of the template objects that must stay at the top of the page.
const std::vector<std::string> OutlineOrder = {"olImage", "olMask", "olBorder", "olOutline"};

// ---- preparation --------------------------------------------------------------------

TEST_F(DesignToolsTest, TextCommandsPrepareTheirTexts) {
  struct TCase {
    TAdd Command;
    const char *Class;
    std::u16string Text;
    bool Hint;
  };
  // Hint true means the shape shows the hint "Double click to edit"; false means ShowHint is off
  // and the hint is empty.
  const TCase cases[] = {
      {TFMain::acShapeAddText, "TfsTextShape", u"Type text here", true},
      {TFMain::acShapeAddMemo, "TfsMemoShape", u"This is memo text.\rLine 2\rLine 3...", true},
      {TFMain::acShapeAddCurvedText, "TfsCurvedText", u"Type text here", false},
      {TFMain::acShapeAddProjectiveText, "TfsProjectiveText", u"Type text here", false},
      {TFMain::acShapeAddWavyText, "TfsWavyText", u"Type text here", false},
      {TFMain::acShapeAddPolygonText, "TfsPolygonText", u"Type text here", true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Class);
    std::unique_ptr<TfsShape> s = Designer->PrepareShape(c.Command);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ClassName(), c.Class);
    auto &text = dynamic_cast<TfsTextBaseShape &>(*s);
    // The projective text's height is its corners'.
    if (c.Command != TFMain::acShapeAddProjectiveText) {
      EXPECT_NEAR(text.FontHeightPoints(), 10, 1e-4);
    }
    EXPECT_EQ(text.GetFontStyle(), fsBold);
    EXPECT_EQ(text.Text(), c.Text);
    EXPECT_EQ(s->ShowHint(), c.Hint);
    EXPECT_EQ(s->Hint(), c.Hint ? "Double click to edit" : "");
  }
  // Defaults that only one kind of text has: memo wrapping, curve angle, and a wave along X only.
  auto memo = Designer->PrepareShape(TFMain::acShapeAddMemo);
  EXPECT_FALSE(static_cast<TfsMemoShape &>(*memo).AutoSize());
  EXPECT_TRUE(static_cast<TfsMemoShape &>(*memo).WordWrap());
  auto curved = Designer->PrepareShape(TFMain::acShapeAddCurvedText);
  EXPECT_EQ(static_cast<TfsCurvedText &>(*curved).CurveAngle(), 10);
  auto wavy = Designer->PrepareShape(TFMain::acShapeAddWavyText);
  const auto &w = static_cast<TfsWavyText &>(*wavy);
  EXPECT_EQ(w.WaveX().WaveLength(), 20);
  EXPECT_EQ(w.WaveX().Amplitude(), 2);
  EXPECT_EQ(w.WaveY().WaveLength(), 0);
  EXPECT_EQ(w.WaveY().Amplitude(), 0);
}

TEST_F(DesignToolsTest, GeometricShapesTakeThePolygonDefaults) {
  // The global defaults are copied here and restored further down, so the values changed for this
  // test do not reach later tests.
  const TPolygonDefaults kept = PolygonDefaults();
  // A change in the polygon panel reaches the next shape.
  PolygonDefaults().OutlineWidth = 1.25f;
  PolygonDefaults().FillColor = 0x00FF00;
  struct TCase {
    TAdd Command;
    const char *Class;
    bool Fill;
  };
  const TCase cases[] = {
      {TFMain::acShapeAddRectangle, "TfsRectangleShape", true},
      {TFMain::acShapeAddEllipse, "TfsEllipseShape", true},
      {TFMain::acShapeAddRoundRect, "TfsRoundRectShape", true},
      {TFMain::acShapeAddPolyline, "TfsPolygonShape", true},
      {TFMain::acShapeAddFreehand, "TfsFreehandShape", false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Class);
    std::unique_ptr<TfsShape> s = Designer->PrepareShape(c.Command);
    ASSERT_EQ(s->ClassName(), c.Class);
    // Every case here is a polygon shape; the freehand one differs only in having no fill.
    auto &p = static_cast<TfsPolygonShape &>(*s);
    EXPECT_EQ(p.FillAlpha(), 255);
    EXPECT_EQ(p.UseFill(), c.Fill);
    EXPECT_TRUE(p.UseOutline());
    EXPECT_EQ(p.FillColor(), 0x00FF00);
    EXPECT_EQ(p.OutlineColor(), 0);
    EXPECT_FLOAT_EQ(p.OutlineWidth(), 1.25f);
  }
  // After the restore, the shipped defaults apply again.
  PolygonDefaults() = kept;
  // Out of the box: blue, black 0.5 mm outline.
  auto rect = Designer->PrepareShape(TFMain::acShapeAddRectangle);
  EXPECT_EQ(static_cast<TfsPolygonShape &>(*rect).FillColor(), 0xFF0000);
  EXPECT_FLOAT_EQ(static_cast<TfsPolygonShape &>(*rect).OutlineWidth(), 0.5f);
  // Line and crop bitmap are only checked for their class.
  EXPECT_EQ(Designer->PrepareShape(TFMain::acShapeAddLine)->ClassName(), "TfsLineShape");
  EXPECT_EQ(Designer->PrepareShape(TFMain::acShapeAddCropBitmap)->ClassName(), "TfsCropBitmap");
}

TEST_F(DesignToolsTest, AProjectiveTextIsPlacedWithItsWordsProportions) {
  TfsShape *straight = Added(TFMain::acShapeAddPolygonText);
  TfsShape *projective = Added(TFMain::acShapeAddProjectiveText);
  ASSERT_EQ(projective->ClassName(), "TfsProjectiveText");
  // 10 points high, about as wide as the same words straight.
  EXPECT_NEAR(projective->DocHeight(), 10 * 25.4 / 72, 1e-3);
  EXPECT_NEAR(projective->DocWidth() / projective->DocHeight(),
              straight->DocWidth() / straight->DocHeight(), 1.0);
  // One step back takes it away whole.
  const int count = D().ShapeCount();
  // A single undo removes the whole insertion, and the outline objects are untouched.
  Designer->UndoDesign();
  EXPECT_EQ(D().ShapeCount(), count - 1);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
}

TEST_F(DesignToolsTest, ClickCommandsPlaceOnAPressDragCommandsWaitForTheDrag) {
  for (const TFMain::TAddCommandInfo &info : TFMain::AddCommands()) {
    // Picture, metafile and freehand are left out: the first two open a file dialog first and
    // freehand ends differently.
    if (info.Command == TFMain::acShapeAddBitmap || info.Command == TFMain::acShapeAddMeta ||
        info.Command == TFMain::acShapeAddFreehand)
      continue;
    SCOPED_TRACE(info.Action);
    const int before = D().ShapeCount();
    Designer->AddShape(info.Command);
    ASSERT_NE(D().InsertingShape(), nullptr);
    D().MouseDown(mbLeft, ssLeft, {40, 40});
    // Drag commands wait in dsInsertDragging after the press and add the shape on release; click
    // commands have added it by the time the press is handled.
    if (info.Drag) {
      EXPECT_EQ(D().DragState(), TfsDocument::dsInsertDragging);
      D().MouseMove(ssLeft, {90, 80});
      D().MouseUp(mbLeft, ssLeft, {90, 80});
    }
    EXPECT_EQ(D().ShapeCount(), before + 1);
    // The new shape sits just under the four outline objects, hence index count minus 5.
    EXPECT_EQ(D().FocusShape(), D().GetShape(D().ShapeCount() - 5));
    EXPECT_EQ(LastFourTypes(), OutlineOrder);
    // Each command shows the help for its own kind, drag or click, exactly once; the log is
    // cleared for the next command.
    EXPECT_EQ(
        Window.Count("Help " + TFMain::AddHelpText(info.Drag ? TFMain::ahDrag : TFMain::ahClick)),
        1);
    Window.Log.clear();
  }
}

// ---- the help dialog ----------------------------------------------------------------------

TEST_F(DesignToolsTest, DontShowAgainSwitchesOffOnlyItsKind) {
  // The fake help dialog comes back ticked. The rectangle is a drag command, so only the drag help
  // is switched off and the click help stays on.
  Window.HelpTicks = {true};
  Designer->AddShape(TFMain::acShapeAddRectangle);
  EXPECT_FALSE(Options->ShowAddDragHelpDialog());
  EXPECT_TRUE(Options->ShowAddClickHelpDialog());
  D().CommitInsert(false);

  Window.Log.clear();
  Window.FileAnswers.push_back(Picture("a.bmp"));
  Designer->AddShape(TFMain::acShapeAddBitmap);
  // The picture command is also a drag command, so its help no longer appears.
  EXPECT_EQ(Window.Count("Help " + TFMain::AddHelpText(TFMain::ahDrag)), 0);
  D().CommitInsert(false);
  Designer->AddShape(TFMain::acShapeAddText);
  EXPECT_EQ(Window.Count("Help To add, click on the preferred location."), 1);
  D().CommitInsert(false);

  // Ticked and unticked again before OK: shown next time.
  Window.HelpTicks = {true, false};
  Designer->AddShape(TFMain::acShapeAddFreehand);
  EXPECT_EQ(Window.Count("Help To add, draw in the preferred area. Let go of the mouse button "
                         "to finish."),
            1);
  EXPECT_TRUE(Options->ShowAddFreehandHelpDialog());
}

// ---- pictures and metafiles -------------------------------------------------------------

TEST_F(DesignToolsTest, AddPictureAsksFirstAndRemembersTheFolder) {
  // No file answer is queued, so the fake dialog is cancelled; the single log entry is the dialog
  // itself.
  Designer->AddShape(TFMain::acShapeAddBitmap);
  EXPECT_EQ(Window.LastDialog.Title, "Add a picture");
  EXPECT_EQ(Window.LastDialog.Filter, OpenFilter());
  EXPECT_EQ(Window.LastDialog.InitialDir, Options->ImageFolder());
  // Cancelled: nothing waits, no help.
  EXPECT_EQ(D().InsertingShape(), nullptr);
  EXPECT_EQ(Window.Log.size(), 1u);

  Window.FileAnswers.push_back(Picture("b.bmp"));
  Designer->AddShape(TFMain::acShapeAddBitmap);
  ASSERT_NE(D().InsertingShape(), nullptr);
  EXPECT_EQ(D().InsertingShape()->ClassName(), "TfsBitmapShape");
  EXPECT_TRUE(HasPicture(D().InsertingShape()));
  // After a picture is picked, the image folder becomes the folder that picture came from.
  EXPECT_EQ(fs::path(Options->ImageFolder()), Dir / "pictures");
}

TEST_F(DesignToolsTest, UnreadablePicturesLeaveNothingBehind) {
  const std::string folder = Options->ImageFolder();
  std::ofstream(Dir / "damaged.png") << "\x89PNG\r\n\x1a\n not really";
  std::ofstream(Dir / "notes.xyz") << "plain words";
  const std::string missing = (Dir / "gone.bmp").string();
  // Three failures: a file named .png that holds no usable image, an unknown extension, and a
  // missing file. Each throws EfsError and changes nothing: no waiting shape, same shape and undo
  // counts, same image folder.
  for (const std::string &file :
       {(Dir / "damaged.png").string(), (Dir / "notes.xyz").string(), missing}) {
    SCOPED_TRACE(file);
    const int shapes = D().ShapeCount();
    const int undo = D().UndoCount();
    Window.FileAnswers.push_back(file);
    EXPECT_THROW(Designer->AddShape(TFMain::acShapeAddBitmap), EfsError);
    EXPECT_EQ(D().InsertingShape(), nullptr);
    EXPECT_EQ(D().ShapeCount(), shapes);
    EXPECT_EQ(D().UndoCount(), undo);
    EXPECT_EQ(Options->ImageFolder(), folder);
  }
  // Dropped, too: no shape of the bad file, the good one before it stays.
  const int shapes = D().ShapeCount();
  // Dropped files are handled in order: the good picture is added before the missing one throws,
  // so exactly one shape remains.
  EXPECT_THROW(Designer->PicturesDropped({Picture("ok.bmp"), missing}, {50, 50}), EfsError);
  EXPECT_EQ(D().ShapeCount(), shapes + 1);
}

TEST_F(DesignToolsTest, MetafilesWithUnknownRecordsAreDrawnAsFarAsPossible) {
  using namespace mftest;
  // A record the reader does not know comes first, followed by a brush, its selection and a
  // rectangle covering the picture.
  TEmfBuilder b;
  b.Add(0x7777, TParams().U32(1).U32(2));
  b.Add(emr::CreateBrushIndirect, TParams().U32(1).U32(0).U32(Ref(0xFF0000)).U32(0));
  b.Add(emr::SelectObject, TParams().U32(1));
  b.Add(emr::Rectangle, TParams().RectL(0, 0, 100, 100));
  const fs::path emf = Dir / "odd.emf";
  std::ofstream(emf, std::ios::binary) << b.Bytes();

  Window.FileAnswers.push_back(emf.string());
  Designer->AddShape(TFMain::acShapeAddMeta);
  EXPECT_EQ(Window.LastDialog.Title, "Open a metafile from disk");
  EXPECT_EQ(Window.LastDialog.Filter, "Metafiles (*.wmf, *.emf)|*.wmf;*.emf|All Files (*.*)|*.*");
  TfsShape *s = Place();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->ClassName(), "TfsExposedMetafile");
  TBitmap32 page;
  page.SetSize(100, 100);
  page.FillAll(0xFFFFFFFF);
  TDeviceContext context;
  // At 10 dots per mm, the 10 by 10 mm rect fills the 100 by 100 page. The centre pixel having the
  // brush colour shows that the records after the unknown one were still played.
  context.DestDpm = context.CacheDpm = 10;
  TfsShape::RenderShape(*s, page, FloatRect(0, 0, 10, 10), context, false);
  EXPECT_EQ(page.GetPixel(50, 50), 0xFFFF0000);

  // Not a metafile at all: its error, nothing waits.
  std::ofstream(Dir / "fake.emf") << "no picture here";
  Window.FileAnswers.push_back((Dir / "fake.emf").string());
  // A file that is not a metafile throws EMetafileError and leaves no waiting shape.
  EXPECT_THROW(Designer->AddShape(TFMain::acShapeAddMeta), EMetafileError);
  EXPECT_EQ(D().InsertingShape(), nullptr);
  // Cancelled: nothing.
  Designer->AddShape(TFMain::acShapeAddMeta);
  EXPECT_EQ(D().InsertingShape(), nullptr);
}

TEST_F(DesignToolsTest, ACroppedPictureIsChosenAfterPlacementAndCropped) {
  // Wider than the 20 x 20 mm box: the crop is not the whole picture.
  Window.FileAnswers.push_back(Picture("wide.bmp", 400, 100));
  Window.CropAnswer = Rect(10, 0, 110, 100);
  Designer->AddShape(TFMain::acShapeAddCropBitmap);
  // Only the help appears before placement: the picture is asked for after the drag, not before.
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"Help " + TFMain::AddHelpText(TFMain::ahDrag)}));
  D().MouseDown(mbLeft, ssLeft, {10, 10});
  D().MouseMove(ssLeft, {60, 60});
  D().MouseUp(mbLeft, ssLeft, {60, 60});
  auto *crop = dynamic_cast<TfsCropBitmap *>(D().FocusShape());
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(Window.LastDialog.Title, "Add a picture");
  EXPECT_EQ(Window.Count("Crop"), 1);
  // The crop dialog is given the shape's own low-resolution dpm.
  EXPECT_EQ(Window.CropAsked.LowresDpm, crop->LowresDPM());
  EXPECT_EQ(crop->CropRect(), Rect(10, 0, 110, 100));
  // Placement and cropping do not leave the document in editing state.
  EXPECT_NE(D().DragState(), TfsDocument::dsEditing);
  // A double click on it opens the crop again.
  crop->SetSelected(true);
  Designer->DocumentDoubleClicked();
  EXPECT_EQ(Window.Count("Crop"), 2);

  // Cancelled picture: the empty frame stays, no crop.
  Designer->AddShape(TFMain::acShapeAddCropBitmap);
  Place();
  EXPECT_EQ(Window.Count("Crop"), 2);
}

// ---- insertion closed and freehand --------------------------------------------------

TEST_F(DesignToolsTest, CancelledInsertionSaysSo) {
  Designer->AddShape(TFMain::acShapeAddEllipse);
  // Committing with false cancels, and the second status panel reports it.
  D().CommitInsert(false);
  EXPECT_EQ(Window.Status[1], "Insert cancelled");
  // A freehand stroke cancelled before it was placed is forgotten.
  Designer->AddShape(TFMain::acShapeAddFreehand);
  EXPECT_NE(Designer->FreehandShape(), nullptr);
  // Starting another command while a freehand stroke is still unplaced drops that stroke.
  Designer->AddShape(TFMain::acShapeAddText);
  EXPECT_EQ(Designer->FreehandShape(), nullptr);
}

TEST_F(DesignToolsTest, FreehandEndsWithEnterOrAReleaseAndCancelsWithEsc) {
  // The first press and release place the freehand shape and start editing it; the second press
  // and the moves draw the stroke, which is then ended three ways below.
  auto draw = [&] {
    Designer->AddShape(TFMain::acShapeAddFreehand);
    EXPECT_EQ(Window.Status[1], "[Enter] = Finish Freehand, [Esc] = Cancel Freehand");
    D().MouseDown(mbLeft, ssLeft, {20, 20});
    D().MouseUp(mbLeft, ssLeft, {20, 20});
    // The release of the placing click ends nothing.
    EXPECT_EQ(D().EditingShape(), Designer->FreehandShape());
    D().MouseDown(mbLeft, ssLeft, {20, 20});
    D().MouseMove(ssLeft, {60, 30});
    D().MouseMove(ssLeft, {90, 70});
  };
  draw();
  D().MouseUp(mbLeft, ssLeft, {90, 70});
  // Releasing the button finishes the stroke, clears the status text and adds a freehand shape
  // below the outline objects.
  EXPECT_EQ(Designer->FreehandShape(), nullptr);
  EXPECT_EQ(Window.Status[1], "");
  EXPECT_EQ(D().GetShape(D().ShapeCount() - 5)->ClassName(), "TfsFreehandShape");
  EXPECT_EQ(LastFourTypes(), OutlineOrder);

  const int strokes = D().ShapeCount();
  draw();
  // Enter finishes the stroke the same way and reports the key as handled.
  EXPECT_TRUE(Designer->DocumentKeyDown(vkReturn, 0));
  EXPECT_EQ(D().ShapeCount(), strokes + 1);
  EXPECT_EQ(Designer->FreehandShape(), nullptr);

  draw();
  // Esc discards the stroke: the count stays at one more than before the first stroke.
  EXPECT_TRUE(Designer->DocumentKeyDown(vkEscape, 0));
  EXPECT_EQ(D().ShapeCount(), strokes + 1);
  EXPECT_EQ(Designer->FreehandShape(), nullptr);
  EXPECT_EQ(Window.Status[1], "");
}

// ---- deleting -------------------------------------------------------------------------

TEST_F(DesignToolsTest, DeletingSeveralShapesAsksWithTheirCount) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  TfsShape *b = Added(TFMain::acShapeAddEllipse);
  TfsShape *c = Added(TFMain::acShapeAddLine);
  const int count = D().ShapeCount();
  // Neither No nor Cancel deletes anything; the question carries the number of selected shapes.
  for (TModalAnswer answer : {maNo, maCancel}) {
    Select({a, b, c});
    Window.YesNoCancelAnswers.push_back(answer);
    Designer->DeleteShapes();
    EXPECT_EQ(Window.Log.back(), "Ask Do you really want to delete 3 shapes?");
    EXPECT_EQ(D().ShapeCount(), count);
  }
  // With the visible user picture among them: only the user's shapes go.
  Select({a, b, &Obj("usrImage")});
  Window.YesNoCancelAnswers.push_back(maYes);
  Designer->DeleteShapes();
  EXPECT_EQ(D().ShapeCount(), count - 2);
  EXPECT_TRUE(Obj("usrImage").Visible());
  // One shape: no question.
  Window.Log.clear();
  // With a single shape selected, it is deleted without a question and the log stays empty.
  Select({c});
  Designer->DeleteShapes();
  EXPECT_EQ(D().ShapeCount(), count - 3);
  EXPECT_EQ(Window.Count("Ask Do you really want to delete 1 shapes?"), 0);
  EXPECT_TRUE(Window.Log.empty());
}

TEST_F(DesignToolsTest, DeletingTheUserPictureHidesItForGood) {
  auto &picture = static_cast<TfsBitmapShape &>(Obj("usrImage"));
  picture.Image().LoadFromFile(Picture("me.bmp"));
  D().ClearUndo();
  const int count = D().ShapeCount();
  Select({&picture});
  Designer->DeleteShapes();
  // The user picture is hidden, not removed: the count is unchanged, and it becomes unselectable,
  // empty and deselected.
  EXPECT_EQ(D().ShapeCount(), count);
  EXPECT_FALSE(picture.Visible());
  EXPECT_FALSE(picture.AllowSelect());
  EXPECT_FALSE(HasPicture(&picture));
  EXPECT_FALSE(picture.Selected());
  // Undo does not make it visible again.
  Designer->UndoDesign();
  EXPECT_FALSE(picture.Visible());
  // Nothing selected: nothing happens.
  Designer->DeleteShapes();
  EXPECT_EQ(D().ShapeCount(), count);
}

// ---- action states --------------------------------------------------------------------

TEST_F(DesignToolsTest, ActionStatesFollowTheSelection) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  TfsShape *b = Added(TFMain::acShapeAddEllipse);
  struct TCase {
    const char *Name;
    std::vector<TfsShape *> Selected;
    bool One, Several;
  };
  // One is the expected state of the actions that need one selected shape, Several of those that
  // need two or more. The user picture alone counts as one.
  const TCase cases[] = {
      {"nothing", {}, false, false},
      {"the user picture", {&Obj("usrImage")}, true, false},
      {"one shape", {a}, true, false},
      {"two shapes", {a, b}, true, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    D().ClearSelection();
    for (TfsShape *s : c.Selected)
      s->SetSelected(true);
    Designer->UpdateActions();
    for (const char *name : {"acCut", "acCopy", "acDelete", "acShapeDelete", "acMoveBack",
                             "acMoveFwd", "acMoveToBg", "acMoveToFg"})
      EXPECT_EQ(Window.Enabled[name], c.One) << name;
    for (const char *name : {"acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop", "acAlignMid",
                             "acAlignBtm", "acAlign", "miShapeAlign", "acGroup"})
      EXPECT_EQ(Window.Enabled[name], c.Several) << name;
    // No group exists during the loop, so Ungroup is never enabled.
    EXPECT_FALSE(Window.Enabled["acUngroup"]);
  }
  // Undo is on because shapes were added. Paste only comes on after a copy, and Group acts on a
  // and b, which are still selected from the last case.
  EXPECT_TRUE(Window.Enabled["acUndo"]);
  EXPECT_FALSE(Window.Enabled["acRedo"]);
  EXPECT_FALSE(Window.Enabled["acPaste"]);
  Designer->CopyShapes();
  EXPECT_TRUE(Window.Enabled["acPaste"]);
  Designer->GroupShapes();
  EXPECT_TRUE(Window.Enabled["acUngroup"]);
  Designer->UndoDesign();
  EXPECT_TRUE(Window.Enabled["acRedo"]);

  // Grid and "no helpers" are exclusive checks; snapping also switches the document's own
  // SnapToGrid.
  Designer->ToggleGrid();
  EXPECT_TRUE(Window.Checked["acHelpersGrid"]);
  EXPECT_FALSE(Window.Checked["acHelpersNone"]);
  Designer->ToggleSnapToGrid();
  EXPECT_TRUE(Window.Checked["acSnapToGrid"]);
  EXPECT_TRUE(D().SnapToGrid());
}

// ---- arranging ----------------------------------------------------------------------------

TEST_F(DesignToolsTest, OutlineObjectsStayInFrontAndTheBackgroundBehind) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  TfsShape *b = Added(TFMain::acShapeAddEllipse);
  TfsPage &page = *D().CurrentPage();
  Select({a});
  // Bringing a to the front puts it above b but still under the outline objects.
  Designer->MoveToFg();
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  EXPECT_GT(page.IndexOfShape(a), page.IndexOfShape(b));
  Select({a});
  Designer->MoveToBg();
  // Above the background colour and picture, below everything else.
  EXPECT_EQ(page.IndexOfShape(a), page.IndexOfShape(&Obj("bgImage")) + 1);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  Select({a});
  // Already at the bottom, moving back changes nothing.
  Designer->MoveBack();
  EXPECT_EQ(page.IndexOfShape(a), page.IndexOfShape(&Obj("bgImage")) + 1);
  // One step back, whatever it took; Undo rebuilds the shape.
  b->SetTag(77);
  Select({b});
  const int before = page.IndexOfShape(b);
  Designer->MoveToBg();
  Designer->UndoDesign();
  auto tagged = [&] {
    for (int i = 0; i < page.ShapeCount(); ++i)
      if (page.GetShape(i)->Tag() == 77)
        return i;
    return -1;
  };
  EXPECT_EQ(tagged(), before);
  b = page.GetShape(before);
  // The template objects are the designer's still.
  EXPECT_EQ(&Obj("bgImage"), page.GetShape(1));

  Select({a});
  Designer->CopyShapes();
  Designer->PasteShapes();
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
  // Pasting gives focus back to the design view, counted by the fake window.
  EXPECT_GT(Window.DesignFocused, 0);
  Select({b});
  Designer->MoveFwd();
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
}

TEST_F(DesignToolsTest, UndoTakesBackWhatTheUserAddedNotTheOutline) {
  const int count = D().ShapeCount();
  struct TStep {
    const char *Name;
    std::function<void()> Do;
  };
  // Each step adds exactly one shape: an insertion, a paste of the user picture, a dropped
  // picture.
  const TStep steps[] = {
      {"insertion", [&] { Added(TFMain::acShapeAddRectangle); }},
      {"paste",
       [&] {
         Select({&Obj("usrImage")});
         Designer->CopyShapes();
         Designer->PasteShapes();
       }},
      {"dropped picture",
       [&] {
         Designer->PicturesDropped({Picture("u.bmp")}, {30, 30});
       }},
  };
  for (const TStep &step : steps) {
    SCOPED_TRACE(step.Name);
    step.Do();
    ASSERT_EQ(D().ShapeCount(), count + 1);
    EXPECT_EQ(LastFourTypes(), OutlineOrder);
    Designer->UndoDesign();
    EXPECT_EQ(D().ShapeCount(), count);
    EXPECT_EQ(LastFourTypes(), OutlineOrder);
    // The designer's references are the shapes on the page.
    for (const std::string &type : OutlineOrder)
      EXPECT_EQ(D().CurrentPage()->IndexOfShape(Designer->TemplateObject(type)),
                D().ShapeCount() - 4 + int(&type - &OutlineOrder[0]));
    Designer->RedoDesign();
    EXPECT_EQ(D().ShapeCount(), count + 1);
    EXPECT_EQ(LastFourTypes(), OutlineOrder);
    // Undone again, so every step starts from the same page.
    Designer->UndoDesign();
  }
}

TEST_F(DesignToolsTest, AlignRepeatsTheLastAlignment) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  TfsShape *b = Added(TFMain::acShapeAddEllipse);
  a->SetBounds(2, 3, 10, 10);
  b->SetBounds(8, 12, 6, 4);
  Select({a, b});
  // With no earlier alignment, Align Again aligns to the left.
  Designer->AlignAgain();
  EXPECT_EQ(a->DocLeft(), b->DocLeft());
  EXPECT_EQ(Designer->LastAlignAction(), TFMain::acAlignLft);
  Designer->AlignShapes(TFMain::acAlignBtm);
  EXPECT_EQ(a->DocTop() + a->DocHeight(), b->DocTop() + b->DocHeight());
  // The last alignment also becomes the Align action's hint.
  EXPECT_EQ(Window.Hints["acAlign"], "Align Bottom");
  // b is moved away; Align Again repeats the bottom alignment, not the left one.
  b->SetBounds(8, 30, 6, 4);
  Designer->AlignAgain();
  EXPECT_EQ(a->DocTop() + a->DocHeight(), b->DocTop() + b->DocHeight());
}

TEST_F(DesignToolsTest, TabWalksTheSelectableShapesAround) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  TfsShape *b = Added(TFMain::acShapeAddEllipse);
  TfsShape &picture = Obj("usrImage");
  D().ClearSelection();
  // From nothing: the first selectable shape.
  EXPECT_TRUE(Designer->DocumentKeyDown(vkTab, 0));
  EXPECT_EQ(D().FocusShape(), &picture);
  EXPECT_TRUE(picture.Selected());
  Designer->FocusNextShape(false);
  EXPECT_EQ(D().FocusShape(), a);
  EXPECT_EQ(D().SelectedCount(), 1);
  Designer->FocusNextShape(false);
  EXPECT_EQ(D().FocusShape(), b);
  Designer->FocusNextShape(false);
  // Forward from the last selectable shape wraps back to the first.
  EXPECT_EQ(D().FocusShape(), &picture);
  // Shift+Tab from the first wraps to the last.
  EXPECT_TRUE(Designer->DocumentKeyDown(vkTab, ssShift));
  EXPECT_EQ(D().FocusShape(), b);

  // The only selectable shape is selected again.
  picture.SetAllowSelect(false);
  a->SetAllowSelect(false);
  Designer->FocusNextShape(false);
  EXPECT_EQ(D().FocusShape(), b);
  EXPECT_TRUE(b->Selected());
}

TEST_F(DesignToolsTest, KeysOfTheDesignDocument) {
  TfsShape *a = Added(TFMain::acShapeAddRectangle);
  const int count = D().ShapeCount();
  Select({a});
  EXPECT_TRUE(Designer->DocumentKeyDown('C', ssCtrl));
  EXPECT_TRUE(Designer->DocumentKeyDown('V', ssCtrl));
  EXPECT_EQ(D().ShapeCount(), count + 1);
  // The pasted copy sits just under the outline objects: with count+1 shapes, that is index count
  // minus 4.
  Select({D().GetShape(count - 4)});
  EXPECT_TRUE(Designer->DocumentKeyDown('X', ssCtrl));
  EXPECT_EQ(D().ShapeCount(), count);
  Select({a});
  // Ctrl+Delete deletes the selected shape.
  EXPECT_TRUE(Designer->DocumentKeyDown(vkDelete, ssCtrl));
  EXPECT_EQ(D().ShapeCount(), count - 1);
  // A plain C without Ctrl is not handled and returns false.
  EXPECT_FALSE(Designer->DocumentKeyDown('C', 0));
}

TEST_F(DesignToolsTest, BackgroundColourAndDroppedPictures) {
  Designer->BackgroundColourChanged(0x00A0FF);
  EXPECT_EQ(static_cast<TfsPolygonShape &>(Obj("bgColour")).FillColor(), 0x00A0FF);
  // Binding (an opened file, a side switch) shows the side's own colour in
  // the picker.
  static_cast<TfsPolygonShape &>(Obj("bgColour")).SetFillColor(0x80FFFF);
  // After storing the params, binding pushes the side's colour into the picker value named
  // CPBbgColour.
  Designer->StoreTemplateParams();
  Designer->BindTemplate(false);
  ASSERT_EQ(Window.Values.count("CPBbgColour"), 1u);
  EXPECT_EQ(Window.Values["CPBbgColour"], 0x80FFFF);

  const int count = D().ShapeCount();
  // The drop point in window pixels is turned into page coordinates; the new shape's corner is
  // placed there, relative to the page's own left and top.
  const TFloatPoint at = D().ClientToPagePoint({120, 90}, false);
  Designer->PicturesDropped({Picture("drop.bmp", 400, 200)}, {120, 90});
  ASSERT_EQ(D().ShapeCount(), count + 1);
  TfsShape *s = D().FocusShape();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ClassName(), "TfsBitmapShape");
  EXPECT_NEAR(s->DocLeft(), at.X - D().CurrentPage()->DocLeft(), 1e-3);
  EXPECT_NEAR(s->DocTop(), at.Y - D().CurrentPage()->DocTop(), 1e-3);
  // Too large for the 37 mm page: made to fit, its proportions kept.
  EXPECT_LE(s->DocWidth(), D().PageWidth() + 1e-3f);
  // A 400 by 200 picture keeps its 2 to 1 ratio when shrunk to fit the page width.
  EXPECT_NEAR(s->DocWidth() / s->DocHeight(), 2, 1e-3);
  EXPECT_EQ(LastFourTypes(), OutlineOrder);
}

} // namespace
