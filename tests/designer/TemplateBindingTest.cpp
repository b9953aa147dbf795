/*
 * Tests the template designer's main form, run against a fake window, a fake browser and an
 * in-memory settings store. It checks the nine named template objects the form makes and how
 * LayoutTemplate places them. It also checks how template parameters are written into page and
 * shape names as comma text and read back on opening, and how a bad file leaves the form.
 * MakeTemplate builds a template as the Template tab does, lets a test edit its page, and saves it
 * with both sides the same. Tests then open it in a fresh form made with no arguments.
 */
#include "base/fsError.h"
#include "base/fsStream.h"
#include "designer/FakeDesignerWindow.h"
#include "designer/KeyringFile.h"
#include "designer/MemorySettingsStore.h"
#include "designer/TL_main.h"
#include "designer/TemplateFiles.h"
#include "designer/uOptions.h"
#include "designer/uRegistry.h"
#include "engine/fsInput.h"
#include "engine/fsPage.h"
#include "engine/fsShape.h"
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

// The template object types in creation order; position i on the page holds type Nine[i].
const std::vector<std::string> Nine = {"bgColour", "bgImage", "usrImage", "usrTextBG", "usrText",
                                       "olImage",  "olMask",  "olBorder", "olOutline"};

std::string Archive(TfsDocument &d) {
  TMemoryStream out;
  d.SaveToStream(out);
  return out.Bytes();
}

class TemplateTest : public ::testing::Test {
protected:
  // The settings store is installed before options are created. TearDown undoes this in reverse:
  // designer, then options, then store.
  void SetUp() override {
    RegisterStandardShapes();
    SetSettingsStore(&Store);
    fs::create_directories(Dir / "prog");
    CreateOptions({Prog(), (Dir / "local").string()});
  }
  void TearDown() override {
    Designer.reset();
    FreeOptions();
    SetSettingsStore(nullptr);
  }
  std::string Prog() const { return (Dir / "prog").string() + "/"; }

  TFTLMain &Make(std::vector<std::string> args = {"extra"}) {
    // The old form is destroyed first, and the window replaced with a fresh fake, so no recorded
    // state carries over between forms.
    Designer.reset();
    Window = TFakeDesignerWindow();
    Designer =
        std::make_unique<TFTLMain>(Window, Browser, TFMain::TStartup{std::move(args), Prog(), ""});
    Designer->Create();
    return *Designer;
  }
  TfsDocument &Design() { return Designer->Document(); }
  TfsShape &Obj(const std::string &type) {
    // A missing type records a failure naming the type.
    TfsShape *s = Designer->TemplateObject(type);
    EXPECT_NE(s, nullptr) << type;
    return *s;
  }

  // A template made the way the Template tab makes one, saved, with the
  // design page changed by `edit` just before it is written (page name
  // and shapes as the file will hold them).
  fs::path MakeTemplate(const std::string &name,
                        const std::function<void(TfsDocument &)> &edit = {},
                        const std::string &pattern = "AB") {
    TFTLMain &d = Make();
    d.TemplateNameChanged("Heart Shape");
    d.LayoutPatternChanged(pattern);
    d.MidMarginChanged(3.5);
    d.NewTemplate(35, 45, 1);
    d.StoreTemplateParams();
    if (edit)
      edit(Design());
    const fs::path file = Dir / name;
    const std::string side = Archive(Design());
    // The same archive is written for both sides of the file.
    SaveSidesToFile(file, side, side);
    return file;
  }

  testsupport::TempDir Dir;
  TMemorySettingsStore Store;
  TFakeDesignerWindow Window;
  TFakeBrowser Browser;
  std::unique_ptr<TFTLMain> Designer;
};

TEST_F(TemplateTest, ResetDesignMakesTheNineObjects) {
  TFTLMain &d = Make();
  TfsDocument &doc = Design();
  ASSERT_EQ(doc.ShapeCount(), 9);
  const char *classes[] = {"TfsRectangleShape", "TfsBitmapShape",    "TfsBitmapShape",
                           "TfsRectangleShape", "TfsMemoShape",      "TfsBitmapShape",
                           "TfsBitmapShape",    "TfsRectangleShape", "TfsRectangleShape"};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(Nine[size_t(i)]);
    TfsShape &s = *doc.GetShape(i);
    // Rectangles hold colours and outlines, bitmaps hold pictures and one memo holds the user's
    // text.
    EXPECT_EQ(s.ClassName(), classes[i]);
    EXPECT_EQ(s.Name(), "\"shape type=" + Nine[size_t(i)] + "\"");
    EXPECT_EQ(TFMain::ShapeType(s), Nine[size_t(i)]);
    EXPECT_FALSE(s.Visible());
    EXPECT_FALSE(s.AllowSelect());
    EXPECT_EQ(d.TemplateObject(Nine[size_t(i)]), &s);
    EXPECT_EQ(d.Objects().Item(i).ObjectType, Nine[size_t(i)]);
  }
  EXPECT_EQ(d.Objects().Count(), 9);
  auto &memo = static_cast<TfsMemoShape &>(Obj("usrText"));
  EXPECT_FALSE(memo.AutoSize());
  EXPECT_EQ(memo.Alignment(), TfsTextBaseShape::taCenter);
  EXPECT_TRUE(memo.WordWrap());
  struct {
    const char *Type;
    float Width;
    TColor Color;
  } outlines[] = {{"usrTextBG", 0.0001f, 0xFFFFFF},
                  {"olBorder", 0.0001f, 0xFFFFFF},
                  {"bgColour", 0.0001f, 0xFFFFFF},
                  {"olOutline", 0.25f, 0x000000}};
  for (const auto &o : outlines) {
    auto &r = static_cast<TfsPolygonShape &>(Obj(o.Type));
    EXPECT_FLOAT_EQ(r.OutlineWidth(), o.Width) << o.Type;
    EXPECT_EQ(r.OutlineColor(), o.Color) << o.Type;
  }
  // A fresh design page is 210 x 297 and starts unmodified.
  EXPECT_FLOAT_EQ(doc.PageWidth(), 210);
  EXPECT_FLOAT_EQ(doc.PageHeight(), 297);
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(Window.ItemIndex["CBActiveImage"], -1);
  EXPECT_FALSE(doc.AllowKeyInput());
}

TEST_F(TemplateTest, LookupsAndTheirMessages) {
  TFTLMain &d = Make();
  EXPECT_EQ(&d.GetShapeWithName("olMask"), d.TemplateObject("olMask"));
  struct Case {
    std::function<void()> Call;
    std::string Message;
  } cases[] = {
      {[&] { d.GetShapeWithName("olmask"); }, "olmask not found in GetShapeWithName"},
      {[&] {
         TfsShape s;
         d.GetObjectListIndex(s);
       },
       "Invalid shape for GetObjectListIndex"},
      {[&] {
         TfsShape s;
         TFMain::SetShapeType(s, "picture");
         d.GetObjectListIndex(s);
       },
       "Object Type \"picture\"not found GetObjectListIndex"},
  };
  for (const Case &c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EfsError &e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
  TfsShape plain;
  // An empty type leaves the shape's name empty rather than writing an empty item.
  TFMain::SetShapeType(plain, "");
  EXPECT_EQ(plain.Name(), "");
  EXPECT_EQ(TFMain::ShapeType(plain), "");
}

TEST_F(TemplateTest, LayoutTemplateGeometry) {
  TFTLMain &d = Make();
  // The page is the 35 x 45 area plus the margin on each side: 35 + 2 x 1 = 37 wide, 45 + 2 x 1 =
  // 47 high.
  d.LayoutTemplate(35, 45, 1);
  EXPECT_FLOAT_EQ(Design().PageWidth(), 37);
  EXPECT_FLOAT_EQ(Design().PageHeight(), 47);
  struct {
    const char *Type;
    float L, T, W, H;
  } boxes[] = {{"olMask", 0, 0, 37, 47},
               {"olBorder", 0.5f, 0.5f, 36, 46},
               {"olOutline", 1.1f, 1.1f, 34.8f, 44.8f},
               {"olImage", 1, 1, 35, 45},
               {"bgImage", 1, 1, 35, 45},
               {"bgColour", 0, 0, 37, 47},
               {"usrText", 10, 12, 17, 22},
               {"usrTextBG", 10, 12, 17, 22}};
  for (const auto &b : boxes) {
    SCOPED_TRACE(b.Type);
    TfsShape &s = Obj(b.Type);
    EXPECT_NEAR(s.DocLeft(), b.L, 1e-5);
    EXPECT_NEAR(s.DocTop(), b.T, 1e-5);
    EXPECT_NEAR(s.DocWidth(), b.W, 1e-5);
    EXPECT_NEAR(s.DocHeight(), b.H, 1e-5);
  }
  const TDesignObject &message = d.Objects().Item(d.Objects().IndexOfType("usrText"));
  EXPECT_EQ(message.DefWidth, 17);
  EXPECT_EQ(message.DefHeight, 22);
  // The text box is centred across: (37 - 17) / 2 = 10.
  EXPECT_EQ(message.DefLeft, 10);
  // (47 - 22) / 2 = 12.5 rounds to the even 12.
  EXPECT_EQ(message.DefTop, 12);
  auto &border = static_cast<TfsPolygonShape &>(Obj("olBorder"));
  EXPECT_FLOAT_EQ(border.OutlineWidth(), 1);
  EXPECT_EQ(border.FillAlpha(), 0);
  auto &outline = static_cast<TfsPolygonShape &>(Obj("olOutline"));
  EXPECT_FLOAT_EQ(outline.OutlineWidth(), 0.2f);
  EXPECT_EQ(outline.OutlineColor(), 0);
  EXPECT_EQ(outline.FillAlpha(), 0);
  const std::pair<const char *, int> alphas[] = {
      {"olImage", 127}, {"olMask", 255}, {"olBorder", 137}, {"olOutline", 137}};
  for (const auto &[type, alpha] : alphas)
    EXPECT_EQ(Obj(type).MasterAlpha(), alpha) << type;
}

TEST_F(TemplateTest, StoredParametersAndTheirFormats) {
  TFTLMain &d = Make();
  d.TemplateNameChanged("Heart Shape");
  d.TemplateMarginChanged(1.5);
  d.MidMarginChanged(3);
  d.LayoutPatternChanged("AB");
  d.PortraitChanged(false);
  const int olImage = d.Objects().IndexOfType("olImage");
  const_cast<TDesignObject &>(d.Objects().Item(olImage)).ZoomWidth = 35.1f;
  d.StoreTemplateParams();
  // Items holding spaces or '=' inside a name are quoted, and unset margins appear with their
  // defaults.
  EXPECT_EQ(Design().CurrentPage()->Name(),
            "\"template name=Heart Shape\",\"template type=basic\",\"template version=2\","
            "\"bleed margin=1.5\",\"innerX margin=4\",\"innerY margin=4\",\"outerX margin=7\","
            "\"outerY margin=7\",portrait=0,precut=-1,\"mid margin=3\",\"layout pattern=AB\"");
  EXPECT_EQ(Obj("olImage").Name(),
            "\"shape type=olImage\",\"zoom height=0\",\"zoom width=35.0999984741211\"");

  // Empty values are left out; a template without a type still writes.
  d.TemplateNameChanged("");
  d.LayoutPatternChanged("");
  d.TemplateTypeChanged(-1);
  d.StoreTemplateParams();
  // An empty template name and an empty layout pattern are left out, and type -1 drops the
  // "template type" item.
  EXPECT_EQ(Design().CurrentPage()->Name(),
            "\"template version=2\",\"bleed margin=1.5\",\"innerX margin=4\",\"innerY margin=4\","
            "\"outerX margin=7\",\"outerY margin=7\",portrait=0,precut=-1,\"mid margin=3\"");
}

TEST_F(TemplateTest, BindingReadsThePageParameters) {
  struct Case {
    const char *Label;
    std::string PageName;
    bool Portrait, Precut;
    double Bleed, InnerX;
    bool SideTabs;
    double Mid;
  } cases[] = {
      {"all",
       "\"template name=Heart Shape\",\"template version=2\",\"bleed margin=1.5\","
       "\"innerX margin=5\",\"innerY margin=4\",\"outerX margin=7\",\"outerY margin=7\","
       "portrait=0,precut=0,\"mid margin=3\",\"layout pattern=AB\"",
       false, false, 1.5, 5, true, 3},
      {"no portrait: precut skipped too",
       "\"template version=2\",\"bleed margin=2\",\"innerX margin=5\",\"innerY margin=4\","
       "\"outerX margin=7\",\"outerY margin=7\",precut=0,\"mid margin=3\"",
       true, true, 2, 5, false, 3},
      {"malformed inner margin stops the rest",
       "\"template version=2\",\"bleed margin=2\",\"innerX margin=x\",portrait=0,"
       "\"mid margin=3\",\"layout pattern=\"\"AB\"\"\"",
       true, true, 2, 4, true, 3},
      {"True and False",
       "\"template version=2\",\"bleed margin=0\",\"innerX margin=4\","
       "\"innerY margin=4\",\"outerX margin=7\",\"outerY margin=7\","
       "portrait=False,precut=True,\"mid margin=0\"",
       false, true, 0, 4, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    const fs::path file =
        MakeTemplate("t.fbt", [&](TfsDocument &doc) { doc.CurrentPage()->SetName(c.PageName); });
    TFTLMain &d = Make({});
    d.OpenTemplate(file.string());
    EXPECT_TRUE(d.Bound());
    EXPECT_EQ(d.PrintControls().Portrait, c.Portrait);
    EXPECT_EQ(Window.Checked["CBPortrait"], c.Portrait);
    EXPECT_EQ(Window.Checked["CBLandscape"], !c.Portrait);
    EXPECT_EQ(d.PrintControls().Precut, c.Precut);
    EXPECT_EQ(Window.Checked["CBUncut"], !c.Precut);
    EXPECT_EQ(d.TemplateControls().Margin, c.Bleed);
    EXPECT_EQ(d.PrintControls().InnerX, c.InnerX);
    EXPECT_EQ(Window.SideTabsVisible, c.SideTabs);
    EXPECT_EQ(Window.Values["SEMidMargin"], c.Mid);
  }
  // The file's "template name" is bound, then opening the file names the
  // template after the file.
  const fs::path file = MakeTemplate("Heart_Shape_2.fbt");
  TFTLMain &d = Make({});
  d.OpenTemplate(file.string());
  EXPECT_EQ(d.PageParams().Value("template name"), "Heart Shape");
  // The stored name is bound first and then replaced by the file name, underscores turned to
  // spaces.
  EXPECT_EQ(d.TemplateName(), "Heart Shape 2");
  EXPECT_EQ(d.LayoutPattern(), "AB");
  EXPECT_EQ(d.MidMargin(), 3.5);
  EXPECT_EQ(d.TemplateControls().TemplateType, 0);
}

TEST_F(TemplateTest, BoundObjectsAreProtected) {
  for (bool userImageVisible : {true, false}) {
    SCOPED_TRACE(userImageVisible);
    // Before saving, every object is made visible and usrImage's visibility is set per run.
    const fs::path file = MakeTemplate("t.fbt", [&](TfsDocument &doc) {
      for (int i = 0; i < doc.ShapeCount(); ++i) {
        TfsShape &s = *doc.GetShape(i);
        s.SetVisible(true);
        if (TFMain::ShapeType(s) == "usrImage")
          s.SetVisible(userImageVisible);
      }
    });
    TFTLMain &d = Make({});
    d.OpenTemplate(file.string());
    TfsShape &image = Obj("usrImage");
    // usrImage can be selected only while visible, and can be deleted only while hidden.
    EXPECT_EQ(image.AllowSelect(), userImageVisible);
    EXPECT_EQ(image.AllowDelete(), !userImageVisible);
    EXPECT_EQ(d.UserImageVisible(), userImageVisible);
    for (const char *type : {"usrText", "usrTextBG"}) {
      // The two text objects come back hidden, unselectable and undeletable, whatever the file
      // said.
      EXPECT_FALSE(Obj(type).Visible()) << type;
      EXPECT_FALSE(Obj(type).AllowSelect()) << type;
      EXPECT_FALSE(Obj(type).AllowDelete()) << type;
    }
    // Neither the engine's Delete key nor its selection deletion takes a
    // template object away.
    TfsDocument &doc = Design();
    image.SetSelected(true);
    uint16_t key = vkDelete;
    // The Delete key is refused and DeleteSelection removes nothing, so all nine objects and their
    // stored layout stay.
    EXPECT_FALSE(doc.KeyDown(key, {}));
    doc.DeleteSelection();
    EXPECT_EQ(doc.ShapeCount(), 9);
    EXPECT_EQ(d.Objects().Item(1).DefLeft, 1);
  }
}

TEST_F(TemplateTest, KeepAspectRatioFollowsTheZoomSizes) {
  struct Case {
    float ZoomHeight, ZoomWidth;
    bool Keep;
    bool ChangeWidth;
    int Value;
    int Width, Height;
  } cases[] = {
      {45, 30, true, true, 60, 60, 90},  {0, 30, true, true, 60, 60, 50},
      {45, 30, false, true, 60, 60, 50}, {45, 30, true, false, 75, 50, 75},
      {45, 0, true, false, 75, 40, 75},
  };
  for (const Case &c : cases) {
    TFTLMain &d = Make();
    auto &entry =
        const_cast<TDesignObject &>(d.Objects().Item(d.Objects().IndexOfType("usrImage")));
    entry.ZoomHeight = c.ZoomHeight;
    entry.ZoomWidth = c.ZoomWidth;
    d.KeepAspectChanged(c.Keep);
    d.TemplateWidthChanged(40);
    d.TemplateHeightChanged(50);
    if (c.ChangeWidth)
      d.TemplateWidthChanged(c.Value);
    else
      d.TemplateHeightChanged(c.Value);
    if (c.Keep && c.ZoomHeight && c.ZoomWidth) {
      EXPECT_EQ(d.TemplateControls().Width, c.Width);
      EXPECT_EQ(d.TemplateControls().Height, c.Height);
      EXPECT_EQ(Window.Values[c.ChangeWidth ? "SETemplateHeight" : "SETemplateWidth"],
                c.ChangeWidth ? c.Height : c.Width);
    } else {
      // Here c.Width or c.Height holds the unchanged side, 40 or 50.
      EXPECT_EQ(d.TemplateControls().Width, c.ChangeWidth ? c.Value : c.Width);
      EXPECT_EQ(d.TemplateControls().Height, c.ChangeWidth ? c.Height : c.Value);
    }
  }
}

TEST_F(TemplateTest, SaveAndOpenAgainBindsTheSameObjects) {
  TFTLMain &made = Make();
  made.TemplateNameChanged("Oval");
  made.LayoutPatternChanged("AB");
  made.MidMarginChanged(3);
  made.NewTemplate(35, 45, 1);
  // Boxes are recorded in Nine order, to compare with the objects bound after reopening.
  std::vector<std::array<float, 4>> boxes;
  for (const std::string &t : Nine) {
    TfsShape &s = Obj(t);
    boxes.push_back({s.DocLeft(), s.DocTop(), s.DocWidth(), s.DocHeight()});
  }
  const fs::path file = Dir / "oval.fbt";
  made.SaveDocumentFile(file.string());

  TFTLMain &d = Make({});
  d.OpenTemplate(file.string());
  ASSERT_TRUE(d.Bound());
  EXPECT_FALSE(d.LegacyTemplate());
  for (size_t i = 0; i < Nine.size(); ++i) {
    SCOPED_TRACE(Nine[i]);
    TfsShape &s = Obj(Nine[i]);
    // Each object is bound back at the same page position it was saved at.
    EXPECT_EQ(Design().CurrentPage()->IndexOfShape(&s), int(i));
    EXPECT_EQ((std::array<float, 4>{s.DocLeft(), s.DocTop(), s.DocWidth(), s.DocHeight()}),
              boxes[i]);
  }
  // Both sides of a fresh template open.
  EXPECT_TRUE(Window.SideTabsVisible);
  // The second side binds its own objects as well.
  d.SwitchSide(1);
  EXPECT_EQ(d.SideIndex(), 1);
  EXPECT_TRUE(d.Bound());
}

TEST_F(TemplateTest, BadTemplatesStopCleanly) {
  struct Case {
    const char *Label;
    std::function<void(TfsDocument &)> Edit;
    std::string Message;
  } cases[] = {
      {"unknown type",
       [](TfsDocument &doc) { doc.GetShape(3)->SetName("\"shape type=usrPhoto\""); },
       "Object Type \"usrPhoto\"not found GetObjectListIndex"},
      {"wrong class",
       [](TfsDocument &doc) {
         doc.GetShape(8)->SetName("\"shape type=usrText\",\"zoom height=0\",\"zoom width=0\"");
       },
       "Template object \"usrText\" is a TfsRectangleShape, not a TfsMemoShape"},
      {"malformed zoom",
       [](TfsDocument &doc) {
         doc.GetShape(2)->SetName("\"shape type=usrImage\",\"zoom height=4x\",\"zoom width=0\"");
       },
       "'4x' is not a valid floating point value"},
      {"missing zoom",
       [](TfsDocument &doc) { doc.GetShape(2)->SetName("\"shape type=usrImage\""); },
       "'' is not a valid floating point value"},
      {"missing mid margin",
       [](TfsDocument &doc) {
         doc.CurrentPage()->SetName("\"template version=2\",\"layout pattern=AB\"");
       },
       "'' is not a valid floating point value"},
      {"page name that is not comma text",
       [](TfsDocument &doc) {
         doc.CurrentPage()->SetName("\"template version=2,\"mid margin=3\"");
       },
       "'' is not a valid floating point value"},
      {"malformed mid margin",
       [](TfsDocument &doc) {
         doc.CurrentPage()->SetName("\"template version=2\",\"mid margin=3mm\"");
       },
       "'3mm' is not a valid floating point value"},
  };
  // The good file is saved once and opened after each failure, to show the form recovers.
  const fs::path good = MakeTemplate("good.fbt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    const fs::path file = MakeTemplate("bad.fbt", c.Edit);
    TFTLMain &d = Make({});
    try {
      d.OpenTemplate(file.string());
      ADD_FAILURE() << "opened";
    } catch (const EfsError &e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    // A failed open leaves no update pending, nothing bound, the start page showing, saving
    // disabled and the nine objects of the reset design.
    EXPECT_EQ(Design().UpdateCount(), 0);
    EXPECT_FALSE(d.Bound());
    EXPECT_FALSE(d.TemplateLoaded());
    EXPECT_EQ(Window.RightPage, rpStartup);
    EXPECT_FALSE(Window.Enabled["BSaveDesign"]);
    EXPECT_FALSE(Window.SideTabsVisible);
    EXPECT_EQ(Design().ShapeCount(), 9);
    // Nothing of the failed file can be saved as if it were the design.
    Window.FileAnswers.push_back((Dir / "saved.fbd").string());
    EXPECT_FALSE(d.SaveDesign());
    EXPECT_FALSE(fs::exists(Dir / "saved.fbd"));
    // The user can open another file.
    d.OpenTemplate(good.string());
    EXPECT_TRUE(d.Bound());
    EXPECT_EQ(Window.RightPage, rpDesignView);
  }
}

TEST_F(TemplateTest, LegacyTemplatesBindFiveByPlace) {
  for (bool withFrame : {true, false}) {
    SCOPED_TRACE(withFrame);
    const fs::path file = MakeTemplate("old.fbt", [&](TfsDocument &doc) {
      testsupport::MakeLegacyPage(doc, withFrame, "\"template name=Old\",\"mid margin=2\"");
    });
    TFTLMain &d = Make({});
    d.OpenTemplate(file.string());
    // Opening a legacy page shows exactly one message.
    ASSERT_EQ(Window.Messages.size(), 1u);
    EXPECT_EQ(Window.Messages[0], "Code to be debugged");
    EXPECT_TRUE(d.LegacyTemplate());
    const char *byPlace[] = {"bgColour", "usrImage", "usrText", "olImage", "olMask"};
    // Legacy pages are bound by position: the first five shapes take these five types.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(d.TemplateObject(byPlace[i]), Design().GetShape(i)) << byPlace[i];
      EXPECT_EQ(TFMain::ShapeType(*Design().GetShape(i)), byPlace[i]);
    }
    // The four other objects are bound only when the page has the frame.
    for (const char *type : {"bgImage", "usrTextBG", "olBorder", "olOutline"})
      EXPECT_EQ(d.TemplateObject(type) != nullptr, withFrame) << type;
    // Adding in front of it keeps the outline objects it has on top.
    auto extra = std::make_unique<TfsRectangleShape>();
    TfsShape *added = extra.get();
    Design().AddShape(std::move(extra));
    // The object with the highest layer that the legacy page has must again be on top after a
    // shape is added.
    d.MoveOLToFront(false);
    const int n = Design().ShapeCount();
    EXPECT_EQ(Design().GetShape(n - 1), d.TemplateObject(withFrame ? "olOutline" : "olMask"));
    EXPECT_NE(Design().GetShape(n - 1), added);
    // Saved again it is a template of today.
    const fs::path again = Dir / "again.fbt";
    d.SaveDocumentFile(again.string());
    TFTLMain &e = Make({});
    e.OpenTemplate(again.string());
    // Once resaved in the current format, the file opens without the legacy message.
    EXPECT_FALSE(e.LegacyTemplate());
    EXPECT_TRUE(Window.Messages.empty());
  }
}

TEST_F(TemplateTest, MoveOLToFrontKeepsTheOutlineOnTopWithoutUndo) {
  const fs::path file = MakeTemplate("t.fbt");
  TFTLMain &d = Make({});
  d.OpenTemplate(file.string());
  TfsDocument &doc = Design();
  auto a = std::make_unique<TfsRectangleShape>();
  auto b = std::make_unique<TfsEllipseShape>();
  TfsShape *pa = a.get(), *pb = b.get();
  doc.AddShape(std::move(a));
  doc.AddShape(std::move(b));
  pb->SetSelected(true);
  doc.SetFocusShape(pb);
  // The undo count is recorded here, to show the reorder is not undoable.
  const int undo = doc.UndoCount();
  d.MoveOLToFront(true);
  const int n = doc.ShapeCount();
  ASSERT_EQ(n, 11);
  const char *front[] = {"olImage", "olMask", "olBorder", "olOutline"};
  for (int i = 0; i < 4; ++i) {
    // The four outline objects move to the top in this fixed order, stay unselectable and are left
    // unselected.
    EXPECT_EQ(doc.GetShape(n - 4 + i), d.TemplateObject(front[i])) << front[i];
    EXPECT_FALSE(doc.GetShape(n - 4 + i)->AllowSelect());
    EXPECT_FALSE(doc.GetShape(n - 4 + i)->Selected());
  }
  // The added shapes keep their order, selection and focus under the outline objects.
  EXPECT_EQ(doc.GetShape(n - 6), pa);
  EXPECT_EQ(doc.GetShape(n - 5), pb);
  EXPECT_TRUE(pb->Selected());
  EXPECT_EQ(doc.FocusShape(), pb);
  EXPECT_EQ(doc.UndoCount(), undo);
}

TEST_F(TemplateTest, StartingATemplateFromAPicture) {
  TFTLMain &d = Make();
  const fs::path picture = Dir / "cutout.bmp";
  // The source picture is 300 x 600 pixels, so its fitted size keeps the 1 : 2 ratio.
  testsupport::WriteSolidBmp(picture, 300, 600, 0x3366CC);
  d.TemplateWidthChanged(35);
  d.TemplateHeightChanged(45);
  d.TemplateMarginChanged(1);
  d.ActiveImageChanged(0);
  Window.FileAnswers.push_back(picture.string());
  d.LoadActiveImage();
  EXPECT_TRUE(d.EditingTemplate());
  EXPECT_TRUE(d.TemplateLoaded());
  EXPECT_EQ(Window.LastDialog.Title, "Open picture");
  EXPECT_NE(Window.LastDialog.Filter.find("*.png"), std::string::npos);
  // The fitted picture's size on the page is its 100 % zoom; the active
  // size (50 x 50) lays the template out.
  const TDesignObject &cutout = d.Objects().Item(d.Objects().IndexOfType("olImage"));
  // The fitted picture is 210 wide and so 420 high; these become its 100 % zoom.
  EXPECT_FLOAT_EQ(cutout.ZoomWidth, 210);
  EXPECT_FLOAT_EQ(cutout.ZoomHeight, 420);
  EXPECT_EQ(d.TemplateControls().Width, 50);
  EXPECT_EQ(d.TemplateControls().Height, 50);
  // Laid out with the margin of 1 mm around the 50 x 50 area.
  EXPECT_FLOAT_EQ(Design().PageWidth(), 52);
  EXPECT_FLOAT_EQ(Obj("olImage").DocWidth(), 50);
  for (const char *type : {"olBorder", "olOutline", "olImage", "usrText", "usrTextBG", "bgColour"})
    EXPECT_TRUE(Obj(type).Visible()) << type;
  EXPECT_EQ(static_cast<TfsPolygonShape &>(Obj("bgColour")).FillColor(), 0xFFFFFF);
  EXPECT_EQ(Window.Text["EFont"], "Arial - 10 point");
  // The picture's folder is remembered as the image folder.
  EXPECT_EQ(Options->ImageFolder(), Dir.path().string());

  // A cancelled dialog changes nothing; a picture that is gone, or not a
  // picture, leaves the object's picture as it was.
  const float width = Obj("olImage").DocWidth();
  // No file answer is queued, so the dialog counts as cancelled and nothing changes.
  d.LoadActiveImage();
  EXPECT_FLOAT_EQ(Obj("olImage").DocWidth(), width);
  std::ofstream(Dir / "broken.png") << "not a picture";
  for (const fs::path &bad : {Dir / "gone.png", Dir / "broken.png"}) {
    Window.FileAnswers.push_back(bad.string());
    // Both a missing file and a file that is not a picture throw, and leave the object's size as
    // it was.
    EXPECT_THROW(d.LoadActiveImage(), EfsError) << bad;
    EXPECT_FLOAT_EQ(Obj("olImage").DocWidth(), width);
  }
  // The message for a missing file names its full path.
  try {
    Window.FileAnswers.push_back((Dir / "gone.png").string());
    d.LoadActiveImage();
  } catch (const EfsError &e) {
    EXPECT_EQ(std::string(e.what()), "File does not exist: " + (Dir / "gone.png").string());
  }
}

TEST_F(TemplateTest, TemplateTabSwitches) {
  TFTLMain &d = Make();
  d.NewTemplate(35, 45, 1);
  d.ViewMaskChanged(false);
  EXPECT_FALSE(Obj("olMask").Visible());
  d.BorderChanged(false);
  EXPECT_FALSE(Obj("olOutline").Visible());
  d.ActiveImageChanged(1);
  d.ActiveAlphaChanged(90);
  EXPECT_EQ(Obj("olMask").MasterAlpha(), 90);
  d.FlipSideChanged(true);
  EXPECT_TRUE(Obj("olImage").Mirrored());
  EXPECT_TRUE(Obj("olMask").Mirrored());
  // Clearing returns to the nine objects and the default 210 x 297 size, in the controls and on
  // the page.
  d.ClearTemplateDesign();
  EXPECT_EQ(Design().ShapeCount(), 9);
  EXPECT_EQ(d.TemplateControls().Width, 210);
  EXPECT_EQ(Window.Values["SETemplateHeight"], 297);
  EXPECT_FLOAT_EQ(Design().PageWidth(), 210);
  d.TemplateWidthChanged(30);
  d.TemplateHeightChanged(40);
  d.TemplateMarginChanged(2);
  d.PreviewTemplate();
  // The preview page is the 30 x 40 area plus the 2 mm margin on each side: 34 x 44.
  EXPECT_FLOAT_EQ(Design().PageWidth(), 34);
  EXPECT_FLOAT_EQ(Design().PageHeight(), 44);
}

} // namespace
