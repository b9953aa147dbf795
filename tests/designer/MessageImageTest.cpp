/*
 * Tests the designer's message and picture controls on a new template made in SetUp. A fake window
 * plays the user: queued FileAnswers and FontAnswers stand for dialog choices, while Values, Text,
 * Enabled, ContainerEnabled, Timers and Log record what the designer showed. Each test reaches
 * template objects by type through Obj and checks the shape's document geometry, the matching
 * Objects() entry and the control values. SetUp installs the settings store, the options and then
 * the designer, and TearDown releases them in reverse order.
 */
#include "base/fsError.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsPage.h"
#include "persist/fsBitmapResource.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MessageImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    fs::create_directories(Dir / "prog");
    CreateOptions({(Dir / "prog").string() + "/", (Dir / "local").string()});
    Designer = std::make_unique<TFTLMain>(
        Window, Browser, TFMain::TStartup{{"extra"}, (Dir / "prog").string() + "/", ""});
    Designer->Create();
    Designer->NewTemplate(35, 45, 1);
  }
  void TearDown() override {
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  // The pointer from TemplateObject is dereferenced unchecked, so the type must be one of the
  // template's object types.
  TfsShape &Obj(const char *type) { return *Designer->TemplateObject(type); }
  const TDesignObject &Entry(const char *type) {
    // The index from IndexOfType goes straight to Item, so the type must exist in the object list.
    return Designer->Objects().Item(Designer->Objects().IndexOfType(type));
  }
  // Writes a solid BMP named after its size into the test folder and returns its path, ready to
  // queue as a file answer.
  std::string Picture(int w, int h) {
    const fs::path p = Dir / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
    testsupport::WriteSolidBmp(p, w, h, 0x404040);
    return p.string();
  }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

TEST_F(MessageImageTest, FittingCoversThePageKeepingTheProportions) {
  // The page is 37 x 47 mm.
  struct Case {
    int W, H;
    float Width, Height;
  } cases[] = {
      {370, 470, 37, 47}, // the page's proportions: exactly the page
      {370, 940, 37, 94}, // twice as tall: twice the page height
      {740, 470, 74, 47}, // twice as wide: twice the page width
      {100, 100, 47, 47}, // square on a tall page: height kept
  };
  // The fit takes the larger of the two scale factors so the picture covers the page: for 370 x
  // 940, 37/370 = 0.1 beats 47/940 = 0.05, giving 37 x 94; for 100 x 100, 47/100 beats 37/100,
  // giving 47 x 47.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    // Each case queues one file answer, which the file dialog opened by FitPicture takes.
    Window.FileAnswers.push_back(Picture(c.W, c.H));
    ASSERT_TRUE(Designer->FitPicture(Obj("usrImage")));
    TfsShape &s = Obj("usrImage");
    EXPECT_EQ(s.DocLeft(), 0);
    EXPECT_EQ(s.DocTop(), 0);
    EXPECT_NEAR(s.DocWidth(), c.Width, 1e-3);
    EXPECT_NEAR(s.DocHeight(), c.Height, 1e-3);
    EXPECT_TRUE(s.Visible());
    EXPECT_FLOAT_EQ(Entry("usrImage").ZoomWidth, s.DocWidth());
    EXPECT_FLOAT_EQ(Entry("usrImage").ZoomHeight, s.DocHeight());
    EXPECT_FLOAT_EQ(Entry("usrImage").DefWidth, s.DocWidth());
    // A fresh fit always shows the zoom control at 100.
    EXPECT_EQ(Window.Values["SEImageZoom"], 100);
  }
  // Cancelled: nothing changes.
  const float width = Obj("usrImage").DocWidth();
  // No answer is queued, so the dialog counts as cancelled and FitPicture returns false.
  EXPECT_FALSE(Designer->FitPicture(Obj("usrImage")));
  EXPECT_EQ(Obj("usrImage").DocWidth(), width);
}

TEST_F(MessageImageTest, LoadImageCentresAQuarterSizePicture) {
  Window.FileAnswers.push_back(Picture(370, 470));
  // Index 3 makes the image controls act on usrImage, which LoadImage then fills.
  Designer->ActiveImageChanged(3);
  Designer->LoadImage();
  TfsShape &s = Obj("usrImage");
  // A loaded picture starts at 25 % of its fitted size: 37 x 0.25 = 9.25 and 47 x 0.25 = 11.75.
  EXPECT_EQ(Designer->ImageControls().Zoom, 25);
  EXPECT_EQ(Window.Values["SEImageZoom"], 25);
  EXPECT_NEAR(s.DocWidth(), 9.25f, 1e-4);
  EXPECT_NEAR(s.DocHeight(), 11.75f, 1e-4);
  // round((37 - 9.25) / 2) = round(13.875) = 14, round((47 - 11.75) / 2) = 18
  EXPECT_EQ(s.DocLeft(), 14);
  EXPECT_EQ(s.DocTop(), 18);
  EXPECT_EQ(Window.Values["SEImageHorizontal"], 14);
  // 100 % gives back the fitted size, whatever the Template tab shows.
  Designer->ImageZoomChanged(100);
  EXPECT_NEAR(s.DocWidth(), 37, 1e-4);
  EXPECT_NEAR(s.DocHeight(), 47, 1e-4);
  EXPECT_EQ(s.DocLeft(), 14);
  Designer->ImageZoomChanged(50);
  // 50 % of the fitted 37 mm width is 18.5 mm.
  EXPECT_NEAR(s.DocWidth(), 18.5f, 1e-4);
  // Typed out of range: the smallest size there is, never none.
  Designer->ImageZoomChanged(-20);
  // Out-of-range zooms clamp to 1, so the width becomes 1 % of 37 = 0.37 mm.
  EXPECT_EQ(Designer->ImageControls().Zoom, 1);
  EXPECT_NEAR(s.DocWidth(), 0.37f, 1e-4);

  // Clearing hides the picture and disables its group, but the load and reset buttons stay enabled
  // so a picture can be brought back.
  Designer->ClearImage();
  EXPECT_FALSE(s.Visible());
  EXPECT_FALSE(Window.ContainerEnabled["GBImage"]);
  EXPECT_TRUE(Window.Enabled["BLoadImage"]);
  EXPECT_TRUE(Window.Enabled["BImageReset"]);
  // Reset restores the picture as loaded, at zoom 25 and left 14, not at the last zoom of 1.
  Designer->ImageReset();
  EXPECT_TRUE(s.Visible());
  EXPECT_TRUE(Window.ContainerEnabled["GBImage"]);
  EXPECT_EQ(Designer->ImageControls().Zoom, 25);
  EXPECT_EQ(s.DocLeft(), 14);
}

// The control runs opposite to the shape's angle: 330 shows 30, 30 shows -30, 180.5 shows 180, and
// 359.6 shows 0.
TEST_F(MessageImageTest, RotationControlsTurnTheOtherWay) {
  struct Shown {
    float Angle;
    int Control;
  } shown[] = {{330, 30}, {30, -30}, {0, 0}, {180, -180}, {180.5f, 180}, {359.6f, 0}};
  for (const Shown &s : shown)
    EXPECT_EQ(TFMain::RotationControlValue(s.Angle), s.Control) << s.Angle;
  struct Typed {
    int Value, Corrected;
    float Angle;
  } typed[] = {
      {200, -160, 160}, {-200, 160, 200}, {180, 180, 180}, {-179, -179, 179}, {45, 45, 315}};
  for (const Typed &t : typed) {
    SCOPED_TRACE(t.Value);
    EXPECT_EQ(TFMain::CorrectRotation(t.Value), t.Corrected);
    // Index 0 makes the image controls act on olImage, and each case starts from angle 0 so that
    // no rotation builds up across cases.
    Designer->ActiveImageChanged(0);
    Obj("olImage").SetDocAngle(0);
    Designer->ImageRotateChanged(t.Value);
    EXPECT_EQ(Window.Values["SEImageRotate"], t.Corrected);
    EXPECT_NEAR(Obj("olImage").DocAngle(), t.Angle, 1e-3);
    // Turned about its centre, and the position controls follow.
    EXPECT_EQ(Window.Values["SEImageHorizontal"], std::nearbyint(Obj("olImage").DocLeft()));
    Obj("usrText").SetDocAngle(0);
    // Rotating the message turns both the text and its background box.
    Designer->TextRotated(t.Value);
    EXPECT_NEAR(Obj("usrText").DocAngle(), t.Angle, 1e-3);
    EXPECT_NEAR(Obj("usrTextBG").DocAngle(), t.Angle, 1e-3);
  }
}

TEST_F(MessageImageTest, MessageMovesSizesAndResets) {
  TfsShape &text = Obj("usrText"), &box = Obj("usrTextBG");
  // Moving and sizing the message always act on the text and its box together.
  Designer->TextMoved(3, 4);
  Designer->TextSized(20, 10);
  for (TfsShape *s : {&text, &box}) {
    EXPECT_EQ(s->DocLeft(), 3);
    EXPECT_EQ(s->DocTop(), 4);
    EXPECT_EQ(s->DocWidth(), 20);
    EXPECT_EQ(s->DocHeight(), 10);
  }
  // Nothing typed makes a box without size.
  Designer->TextSized(0, -5);
  EXPECT_GT(text.DocWidth(), 0);
  EXPECT_GT(text.DocHeight(), 0);
  // The memo keeps its text as a UTF-16 string.
  Designer->MessageTextChanged("Happy birthday");
  EXPECT_EQ(static_cast<TfsMemoShape &>(text).Text(), u"Happy birthday");
  // Reset: the layout's message box (half the template, centred).
  Designer->TextReset();
  for (TfsShape *s : {&text, &box}) {
    EXPECT_EQ(s->DocLeft(), 10);
    EXPECT_EQ(s->DocTop(), 12);
    EXPECT_EQ(s->DocWidth(), 17);
    EXPECT_EQ(s->DocHeight(), 22);
  }
  EXPECT_EQ(Window.Values["SETextWidth"], 17);
  EXPECT_EQ(Window.Values["SETextVertical"], 12);
}

TEST_F(MessageImageTest, SeeThroughBoxAndItsHighlight) {
  auto &box = static_cast<TfsPolygonShape &>(Obj("usrTextBG"));
  // Not see-through means an opaque white box, and see-through means alpha 0.
  Designer->SeeThroughChanged(false);
  EXPECT_EQ(box.MasterAlpha(), 255);
  EXPECT_EQ(box.FillColor(), 0xFFFFFF);
  Designer->SeeThroughChanged(true);
  EXPECT_EQ(box.MasterAlpha(), 0);

  // Typing greys the box for 21 ticks after the last key, then the
  // see-through state comes back.
  Designer->MessageTextChanged("a");
  // While typing, the box is drawn half transparent and grey, whatever the see-through state.
  EXPECT_EQ(box.MasterAlpha(), 127);
  EXPECT_EQ(box.FillColor(), 0x808080);
  EXPECT_TRUE(Window.Timers.count(dtTextHighlight));
  for (int tick = 0; tick < 10; ++tick)
    Designer->TimerFired(dtTextHighlight);
  // A new key restarts the count, so the 10 ticks before it do not count toward the 21.
  Designer->MessageTextChanged("ab");
  for (int tick = 0; tick < 20; ++tick)
    Designer->TimerFired(dtTextHighlight);
  EXPECT_EQ(box.MasterAlpha(), 127);
  EXPECT_TRUE(Window.Timers.count(dtTextHighlight));
  Designer->TimerFired(dtTextHighlight);
  EXPECT_EQ(box.MasterAlpha(), 0);
  EXPECT_FALSE(Window.Timers.count(dtTextHighlight));
}

TEST_F(MessageImageTest, FontComesFromTheDialog) {
  // The queued answer gives a 14-point, italic, not bold, blue font, as the checks below read it.
  Window.FontAnswers.push_back({"DejaVu Serif", 14, false, true, 0x0000FF});
  Designer->ChooseFont();
  auto &text = static_cast<TfsMemoShape &>(Obj("usrText"));
  // Prepared from the message: 10 points, bold (the new template's).
  EXPECT_EQ(Window.Log.back(), "FontDialog Arial 10");
  EXPECT_EQ(text.GetFontName(), "DejaVu Serif");
  EXPECT_NEAR(text.FontHeightPoints(), 14, 1e-4);
  EXPECT_EQ(text.GetFontStyle() & fsBold, 0);
  EXPECT_NE(text.GetFontStyle() & fsItalic, 0);
  EXPECT_EQ(text.GetFontColor(), 0x0000FF);
  EXPECT_EQ(Window.Text["EFont"], "DejaVu Serif - 14 point");
  EXPECT_EQ(Window.Values["EFontColour"], 0x0000FF);
  // Cancelled: unchanged.
  Designer->ChooseFont();
  EXPECT_EQ(text.GetFontName(), "DejaVu Serif");
}

// A missing file and a damaged one must both throw EfsError and leave the picture loaded before
// it, at 370 pixels wide, in place and at the same size.
TEST_F(MessageImageTest, PicturesThatCannotBeReadLeaveTheObjectAsItWas) {
  Window.FileAnswers.push_back(Picture(370, 470));
  Designer->LoadImage();
  TfsShape &s = Obj("usrImage");
  const float left = s.DocLeft(), width = s.DocWidth();
  std::ofstream(Dir / "damaged.jpg") << "\xFF\xD8 not really";
  const std::string gone = (Dir / "gone.png").string();
  struct Case {
    std::string File;
    std::string Message;
  } cases[] = {
      {gone, "File does not exist: " + gone},
      {(Dir / "damaged.jpg").string(), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.File);
    Window.FileAnswers.push_back(c.File);
    try {
      Designer->LoadImage();
      ADD_FAILURE() << "loaded";
    } catch (const EfsError &e) {
      // An empty expected message means any EfsError text is accepted.
      if (!c.Message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.Message);
      }
    }
    EXPECT_EQ(s.DocLeft(), left);
    EXPECT_EQ(s.DocWidth(), width);
    auto &bitmap = static_cast<TfsBitmapShape &>(s);
    // The lock is held for as long as Bitmap() is read in this case.
    TfsResourceLock lock(bitmap.Image());
    ASSERT_NE(bitmap.Image().Bitmap(), nullptr);
    EXPECT_EQ(bitmap.Image().Bitmap()->Width(), 370);
  }
}

// A 3000 x 2000 photograph is cut down so its height lands near the page's 1110 pixels, 1666 x
// 1111 with the 3:2 shape kept. An 800 x 1000 picture is already below that and is kept as it is.
TEST_F(MessageImageTest, LargePhotographsAreReducedToWhatTheInsertNeeds) {
  // 37 x 47 mm at 600 dpi is about 874 x 1110 pixels.
  struct Case {
    int W, H;
    int KeptW, KeptH;
  } cases[] = {{3000, 2000, 1666, 1111}, {800, 1000, 800, 1000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.W);
    const std::string file = Picture(c.W, c.H);
    const auto before = fs::file_size(file);
    Window.FileAnswers.push_back(file);
    Designer->FitPicture(Obj("usrImage"));
    auto &bitmap = static_cast<TfsBitmapShape &>(Obj("usrImage"));
    TfsResourceLock lock(bitmap.Image());
    EXPECT_EQ(bitmap.Image().Bitmap()->Width(), c.KeptW);
    EXPECT_EQ(bitmap.Image().Bitmap()->Height(), c.KeptH);
    // Only the loaded copy is reduced; the file on disk keeps its size.
    EXPECT_EQ(fs::file_size(file), before);
    // The proportions, and so the fit, are the picture's.
    EXPECT_NEAR(Obj("usrImage").DocWidth() / Obj("usrImage").DocHeight(), float(c.W) / float(c.H),
                1e-3);
  }
}

TEST_F(MessageImageTest, ReplacingTheUserPictureCoversItsBox) {
  TfsShape &s = Obj("usrImage");
  // The user picture is hidden on a new template, so it cannot be replaced yet.
  EXPECT_FALSE(Designer->UserPictureReplaceable());
  s.SetVisible(true);
  s.SetBounds(5, 6, 20, 30);
  ASSERT_TRUE(Designer->UserPictureReplaceable());
  Window.FileAnswers.push_back(Picture(400, 200));
  Designer->ReplaceUserPicture();
  // 2:1 over a 20 x 30 box: 60 x 30, centred on the box.
  EXPECT_NEAR(s.DocWidth(), 60, 1e-3);
  EXPECT_NEAR(s.DocHeight(), 30, 1e-3);
  EXPECT_NEAR(s.DocLeft(), -15, 1e-3);
  EXPECT_NEAR(s.DocTop(), 6, 1e-3);
  // The object list's zoom width follows the new 60 mm width.
  EXPECT_NEAR(Entry("usrImage").ZoomWidth, 60, 1e-3);
}

} // namespace
