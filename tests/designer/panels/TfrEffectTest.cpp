/*
 * Tests TfrEffect, the panel that edits the effect chain of the focused shape, and the inlays it
 * shows for the picked effect. The fixture registers the standard effect classes before the panel
 * is built, and it collects messages in a list instead of showing them. Tests act through control
 * names (ItemChosen, ButtonClicked, SliderMoved, SliderReleased, FieldLeft), then read the shape's
 * effects. Follow is not used here, so after Doc.Undo or Doc.Redo each test calls SetDocument
 * itself to reload the panel before reading controls. The checks cover listing, adding, removing,
 * reordering and enabling effects, inlay choice, slider mappings both ways, source choices, undo
 * grouping, mask editing and cache dropping.
 */
#include "designer/panels/TfrEffect.h"
#include "designer/panels/PanelFixture.h"
#include "designer/panels/TfrMaskInlay.h"

#include "effects/fsColorEffects.h"
#include "effects/fsFrameEffects.h"
#include "effects/fsGradientEffects.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsShadowEffects.h"
#include "effects/fsStandardEffects.h"
#include "effects/fsTextureEffects.h"
#include "shapes/fsPolygonShape.h"

#include <functional>

using testsupport::PanelTest;

class EffectPanel : public PanelTest {
protected:
  // The base SetUp installs shapes, the text layer and a page; the message hook is set here so
  // "show message" calls land in Messages.
  void SetUp() override {
    PanelTest::SetUp();
    RegisterStandardEffects();
    Panel.OnShowMessage = [this](const std::string &text) { Messages.push_back(text); };
  }
  // The shape selected and focused, the undo stack empty.
  TfsRectangleShape &Pick() {
    // The rectangle goes through Add and Select, so it is the only selected and focused shape, and
    // the undo count starts at zero.
    auto &rect = Add<TfsRectangleShape>();
    Select(Panel, {&rect});
    return rect;
  }
  // Picks the available class with that display name and presses "<".
  void AddEffect(const std::string &displayName) {
    // The panel lists display names, so the helper looks up the position of a name to choose it by
    // index.
    const auto &items = C(Panel, "lbAvailable").Items;
    const auto at = std::find(items.begin(), items.end(), displayName);
    // An ASSERT in a void helper only leaves the helper, so a missing name is reported but the
    // calling test carries on.
    ASSERT_NE(at, items.end()) << displayName;
    Panel.ItemChosen("lbAvailable", static_cast<int>(at - items.begin()));
    Panel.ButtonClicked("btnAddEffect");
  }
  std::vector<std::string> Installed() const { return C(Panel, "clbInstalled").Items; }

  // The classes are registered before the panel lists them, as at start-up.
  struct TRegistered {
    // Members are built in declaration order, so Registered runs its constructor before Panel is
    // built. Moving it below Panel would give the panel an empty class list.
    TRegistered() { RegisterStandardEffects(); }
  } Registered;
  TfrEffect Panel;
  std::vector<std::string> Messages;
};

// The available list holds the registered visible classes with the shadow
// first; the title names the focused shape only when several are selected.
TEST_F(EffectPanel, AvailableListAndTitles) {
  // Read before any Select, so the list comes from the registered classes alone and needs no
  // document.
  const auto &items = C(Panel, "lbAvailable").Items;
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), "Shadow");
  for (const char *name : {"Brightness/Contrast", "HSL Adjustment", "Sepia", "Frame", "Gradient",
                           "AlphaToColor", "Texture", "Mask"})
    EXPECT_NE(std::find(items.begin(), items.end(), name), items.end()) << name;
  // Shadow appears exactly once, so putting it first does not also leave it in its ordinary place.
  EXPECT_EQ(std::count(items.begin(), items.end(), "Shadow"), 1);

  auto &a = Add<TfsRectangleShape>();
  auto &b = Add<TfsEllipseShape>();
  Select(Panel, {&a});
  EXPECT_EQ(Panel.Title(), "Effects");
  // b is listed first, so it is the focused shape, and the panel edits only its chain.
  Select(Panel, {&b, &a});
  EXPECT_EQ(Panel.Title(), "Effects (focused only)");
  EXPECT_EQ(Panel.EffectShape(), &b);
  AddEffect("Sepia");
  EXPECT_EQ(b.EffectCount(), 1);
  EXPECT_EQ(a.EffectCount(), 0) << "only the focused shape's chain is edited";
}

// "<" without a pick shows the message and adds nothing; ">", "Up" and
// "Dn" without a selection, or at the end they move towards, do nothing.
TEST_F(EffectPanel, ButtonRulesAndTheMessage) {
  auto &rect = Pick();
  // Nothing is chosen in lbAvailable yet, so "<" only shows the message.
  Panel.ButtonClicked("btnAddEffect");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "Select an effect in available list first");
  EXPECT_EQ(rect.EffectCount(), 0);
  // No effect is installed or picked, so these buttons change nothing and file no undo records.
  for (const char *b : {"btnRemoveEffect", "btnEffectUp", "btnEffectDn"})
    Panel.ButtonClicked(b);
  EXPECT_EQ(rect.EffectCount(), 0);
  EXPECT_EQ(Doc.UndoCount(), 0);

  AddEffect("Shadow");
  AddEffect("Sepia");
  AddEffect("Frame");
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Shadow", "Sepia", "Frame"}));
  // After adding, the new effect (index 2, Frame) is picked and its inlay is shown.
  EXPECT_EQ(Panel.SelectedEffect(), 2) << "the added effect is picked";
  EXPECT_EQ(Panel.Inlay()->ClassName(), "TfrFrameInlay");
  Panel.ButtonClicked("btnEffectDn"); // already last
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Shadow", "Sepia", "Frame"}));
  Panel.ItemChosen("clbInstalled", 0);
  Panel.ButtonClicked("btnEffectUp"); // already first
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Shadow", "Sepia", "Frame"}));
  // Still one message: the ignored moves at either end of the list are silent.
  EXPECT_EQ(Messages.size(), 1u);
}

// Up and Dn move the picked effect with its settings, the pick follows and
// the inlay shows it; each move is one undo step.
TEST_F(EffectPanel, UpAndDownReorderTheChain) {
  auto &rect = Pick();
  AddEffect("Shadow");
  AddEffect("Sepia");
  AddEffect("Frame");
  Panel.ItemChosen("clbInstalled", 0);
  // DeltaX is set on the shadow before moving it, so the move must carry its settings.
  Panel.FieldLeft("edDeltaX", "4.5");
  Panel.ButtonClicked("btnEffectDn");
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Sepia", "Shadow", "Frame"}));
  EXPECT_EQ(Panel.SelectedEffect(), 1);
  EXPECT_EQ(Panel.Inlay()->ClassName(), "TfrShadowInlay");
  EXPECT_EQ(C(Panel, "edDeltaX").Text, "4.5");
  Panel.ButtonClicked("btnEffectDn");
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Sepia", "Frame", "Shadow"}));
  Panel.ButtonClicked("btnEffectUp");
  Panel.ButtonClicked("btnEffectUp");
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Shadow", "Sepia", "Frame"}));
  EXPECT_FLOAT_EQ(static_cast<TfsShadowEffect *>(rect.Effects(0))->DeltaX(), 4.5f);

  // The four moves were Shadow-Sepia-Frame, then down to Sepia-Shadow-Frame, down to
  // Sepia-Frame-Shadow, up to Sepia-Shadow-Frame and up to Shadow-Sepia-Frame. One undo gives back
  // the third state, another the second, and a redo the third again.
  Doc.Undo();
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Sepia", "Shadow", "Frame"}));
  Doc.Undo();
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Sepia", "Frame", "Shadow"}));
  Doc.Redo();
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Sepia", "Shadow", "Frame"}));
}

// Removing deletes the picked effect; adding and removing each undo in one
// step.
TEST_F(EffectPanel, AddAndRemoveAreUndoable) {
  auto &rect = Pick();
  AddEffect("Shadow");
  AddEffect("Gradient");
  Panel.ItemChosen("clbInstalled", 0);
  // Removes Shadow at index 0, so Gradient moves into index 0 and the pick stays there.
  Panel.ButtonClicked("btnRemoveEffect");
  EXPECT_EQ(Installed(), std::vector<std::string>{"Gradient"});
  EXPECT_EQ(Panel.SelectedEffect(), 0) << "the pick stays where it was while inside the list";
  EXPECT_EQ(Panel.Inlay()->ClassName(), "TfrGradientInlay");
  // Removing the only effect leaves no pick, so the panel has no inlay.
  Panel.ButtonClicked("btnRemoveEffect");
  EXPECT_EQ(rect.EffectCount(), 0);
  EXPECT_EQ(Panel.SelectedEffect(), -1);
  EXPECT_EQ(Panel.Inlay(), nullptr);
  EXPECT_EQ(Panel.Control("lbEnabled"), nullptr) << "no inlay controls without a pick";
  // Two undos bring back both removals. The next undo takes back the adding of Gradient, so each
  // add and each remove is one step.
  Doc.Undo();
  Doc.Undo();
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Installed(), (std::vector<std::string>{"Shadow", "Gradient"}));
  Doc.Undo();
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Installed(), std::vector<std::string>{"Shadow"});
}

// A check mark sets Enabled of the effects; the base inlay says which; one
// undo step turns it back.
TEST_F(EffectPanel, CheckMarksEnableEffects) {
  auto &rect = Pick();
  AddEffect("AlphaToColor");
  AddEffect("Sepia");
  Panel.ItemChosen("clbInstalled", 0);
  // AlphaToColor has no inlay of its own and gets the base TfrInlay, whose group is "Effect
  // Properties".
  EXPECT_EQ(Panel.Inlay()->ClassName(), "TfrInlay");
  EXPECT_EQ(C(Panel, "lbEnabled").Text, "Enabled");
  EXPECT_EQ(C(Panel, "lbEnabled").Group, "Effect Properties");
  EXPECT_EQ(C(Panel, "clbInstalled").ItemChecks, (std::vector<bool>{true, true}));
  // The count is taken before the check change, so the step it files can be undone on its own.
  const int steps = Doc.UndoCount();
  // Unchecking index 0 disables only that effect; the label follows the picked effect.
  Panel.ItemChecked("clbInstalled", 0, false);
  EXPECT_FALSE(rect.Effects(0)->Enabled());
  EXPECT_TRUE(rect.Effects(1)->Enabled());
  EXPECT_EQ(C(Panel, "clbInstalled").ItemChecks, (std::vector<bool>{false, true}));
  EXPECT_EQ(C(Panel, "lbEnabled").Text, "Disabled");
  EXPECT_GT(Doc.UndoCount(), steps);
  Doc.Undo();
  Panel.SetDocument(&Doc);
  EXPECT_TRUE(rect.Effects(0)->Enabled());
  EXPECT_EQ(C(Panel, "clbInstalled").ItemChecks, (std::vector<bool>{true, true}));
}

// Which inlay each effect class gets, and its title.
TEST_F(EffectPanel, InlayByEffectClass) {
  const struct {
    const char *Effect, *Inlay, *Title;
  } cases[] = {
      {"Brightness/Contrast", "TfrBrightContrInlay", "Brightness / Contrast"},
      {"HSL Adjustment", "TfrHslAdjustInlay", "HSL Adjustment"},
      {"Sepia", "TfrSepiaInlay", "Sepia"},
      {"Shadow", "TfrShadowInlay", "Shadow"},
      {"Frame", "TfrFrameInlay", "Frame"},
      {"Gradient", "TfrGradientInlay", "Gradient"},
      {"Texture", "TfrTextureInlay", "Texture"},
      {"AlphaToColor", "TfrInlay", "Effect Properties"},
      {"Mask", "TfrMaskInlay", "Masks"},
  };
  Pick();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Effect);
    AddEffect(c.Effect);
    ASSERT_NE(Panel.Inlay(), nullptr);
    EXPECT_EQ(Panel.Inlay()->ClassName(), c.Inlay);
    EXPECT_EQ(Panel.Inlay()->Title(), c.Title);
    EXPECT_EQ(C(Panel, "lbEnabled").Group, c.Title);
  }
  // The replacement effect is not on the available list, so InlayClass is asked directly; it falls
  // back to the base inlay.
  TfsReplacementEffect replacement;
  EXPECT_EQ(InlayClass(replacement), "TfrInlay");
}

// Every slider of the inlays: a position sets the property, and the
// property shows the slider at that position with its label.
TEST_F(EffectPanel, SliderMappingsBothWays) {
  using Get = std::function<double(const TfsEffect &)>;
  // Each row gives an effect, a slider, a position, the property value expected at that position,
  // the label shown and a getter. The brightness rows fit value = position / 5, so 500 gives 100.
  // The contrast rows fit (1 + position / 1000) squared, so 500 gives 1.5 x 1.5 = 2.25. Hue,
  // saturation and lightness are position / 1000, and shadow blur is position x 0.015, so 200
  // gives 3. Shadow intensity is position / 500, shown as a percentage. Depth, fill alpha and the
  // gradient alphas equal the position.
  const struct {
    const char *Effect, *Slider;
    int Position;
    double Value;
    const char *Label;
    Get Property;
  } cases[] = {
      {"Brightness/Contrast", "trbBrightness", 500, 100, "100.0",
       [](const TfsEffect &e) {
         return static_cast<const TfsBrightContrEffect &>(e).Brightness();
       }},
      {"Brightness/Contrast", "trbBrightness", -1000, -200, "-200.0",
       [](const TfsEffect &e) {
         return static_cast<const TfsBrightContrEffect &>(e).Brightness();
       }},
      {"Brightness/Contrast", "trbContrast", -1000, 0, "0.00",
       [](const TfsEffect &e) { return static_cast<const TfsBrightContrEffect &>(e).Contrast(); }},
      {"Brightness/Contrast", "trbContrast", 1000, 4, "4.00",
       [](const TfsEffect &e) { return static_cast<const TfsBrightContrEffect &>(e).Contrast(); }},
      {"Brightness/Contrast", "trbContrast", 500, 2.25, "2.25",
       [](const TfsEffect &e) { return static_cast<const TfsBrightContrEffect &>(e).Contrast(); }},
      {"HSL Adjustment", "trbHue", 500, 0.5, "0.500",
       [](const TfsEffect &e) { return static_cast<const TfsHSLAdjustEffect &>(e).Hue(); }},
      {"HSL Adjustment", "trbSaturation", -250, -0.25, "-0.250",
       [](const TfsEffect &e) { return static_cast<const TfsHSLAdjustEffect &>(e).Saturation(); }},
      {"HSL Adjustment", "trbLightness", 1000, 1, "1.000",
       [](const TfsEffect &e) { return static_cast<const TfsHSLAdjustEffect &>(e).Lightness(); }},
      {"Sepia", "trbDepth", 200, 200, "200",
       [](const TfsEffect &e) { return static_cast<const TfsSepiaEffect &>(e).Depth(); }},
      {"Shadow", "trbBlur", 200, 3, "3.0",
       [](const TfsEffect &e) { return static_cast<const TfsShadowEffect &>(e).Blur(); }},
      {"Shadow", "trbIntensity", 350, 0.7, "70.0%",
       [](const TfsEffect &e) { return static_cast<const TfsShadowEffect &>(e).Intensity(); }},
      {"Shadow", "trbIntensity", 1000, 2, "200.0%",
       [](const TfsEffect &e) { return static_cast<const TfsShadowEffect &>(e).Intensity(); }},
      {"Frame", "trbFillAlpha", 77, 77, "77",
       [](const TfsEffect &e) { return static_cast<const TfsFrameEffect &>(e).FillAlpha(); }},
      {"Gradient", "trbAlpha1", 128, 128, "128",
       [](const TfsEffect &e) { return static_cast<const TfsGradientEffect &>(e).Color1() >> 24; }},
      {"Gradient", "trbAlpha2", 0, 0, "0",
       [](const TfsEffect &e) { return static_cast<const TfsGradientEffect &>(e).Color2() >> 24; }},
  };
  // Effects pile up on the one rectangle, one per row, and each new one is picked when AddEffect
  // adds it.
  auto &rect = Pick();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Slider) + " at " + std::to_string(c.Position));
    AddEffect(c.Effect);
    Panel.SliderMoved(c.Slider, c.Position);
    // The release ends the drag; the property is then read from the picked effect, which is the
    // one just added.
    Panel.SliderReleased(c.Slider);
    const TfsEffect &now = *rect.Effects(Panel.SelectedEffect());
    EXPECT_NEAR(c.Property(now), c.Value, 1e-6);
    // Reloading the panel and checking the slider position shows the mapping back from value to
    // position.
    Panel.SetDocument(&Doc);
    EXPECT_EQ(C(Panel, c.Slider).Position, c.Position);
    EXPECT_EQ(C(Panel, c.Slider).Label, c.Label);
  }
}

// Values set on the effect load into the inlay as the table says.
TEST_F(EffectPanel, InlayLoadsFromTheEffect) {
  // Effects are added to the shape directly, not through the panel, so SetDocument is needed for
  // the panel to list them.
  auto &rect = Pick();
  auto shadow = std::make_unique<TfsShadowEffect>();
  shadow->SetIntensity(0.7f);
  shadow->SetBlur(1.5f);
  shadow->SetDeltaX(-2.25f);
  rect.AddEffect(std::move(shadow));
  auto bc = std::make_unique<TfsBrightContrEffect>();
  bc->SetContrast(0.25f);
  rect.AddEffect(std::move(bc));
  auto texture = std::make_unique<TfsTextureEffect>();
  texture->SetRenderDpm(300 / 25.4f);
  texture->SetTiled(false);
  rect.AddEffect(std::move(texture));
  Panel.SetDocument(&Doc);

  Panel.ItemChosen("clbInstalled", 0);
  // The inverse mappings apply: intensity 0.7 x 500 = 350, and blur 1.5 / 0.015 = 100.
  EXPECT_EQ(C(Panel, "trbIntensity").Position, 350);
  EXPECT_EQ(C(Panel, "trbIntensity").Label, "70.0%");
  EXPECT_EQ(C(Panel, "trbBlur").Position, 100);
  EXPECT_EQ(C(Panel, "trbBlur").Label, "1.5");
  EXPECT_EQ(C(Panel, "edDeltaX").Text, "-2.2") << "halves to even in the display";
  Panel.ItemChosen("clbInstalled", 1);
  // Contrast 0.25 is the square of 0.5, and 1 + (-500) / 1000 = 0.5, which gives position -500.
  EXPECT_EQ(C(Panel, "trbContrast").Position, -500);
  EXPECT_EQ(C(Panel, "trbContrast").Label, "0.25");
  EXPECT_EQ(C(Panel, "trbBrightness").Position, 0);
  Panel.ItemChosen("clbInstalled", 2);
  // The texture stores dots per millimetre, and the field shows dots per inch: 300 / 25.4 x 25.4 =
  // 300.
  EXPECT_EQ(C(Panel, "edTextureDpi").Text, "300");
  EXPECT_FALSE(C(Panel, "edTextureDpi").Visible) << "tiling settings only when tiled";
  EXPECT_FALSE(C(Panel, "edOffsetX").Visible);
  Panel.CheckChanged("chbTiled", true);
  // The tiled flag changes which fields are visible, so the panel is reloaded before checking
  // them.
  Panel.SetDocument(&Doc);
  EXPECT_TRUE(C(Panel, "edOffsetX").Visible);
  Panel.FieldLeft("edTextureDpi", "150");
  EXPECT_NEAR(static_cast<TfsTextureEffect *>(rect.Effects(2))->RenderDpm(), 150 / 25.4, 1e-5);
  // Text that is not a number throws EfsError, and the offset keeps its value of 0.
  EXPECT_THROW(Panel.FieldLeft("edOffsetX", "abc"), EfsError);
  EXPECT_FLOAT_EQ(static_cast<TfsTextureEffect *>(rect.Effects(2))->OffsetX(), 0);
}

// The source list of the second effect holds the first; the chosen item
// sets Source = item - 2.
TEST_F(EffectPanel, SourceChoices) {
  auto &rect = Pick();
  AddEffect("Sepia");
  AddEffect("Gradient");
  // The first two items are fixed choices, and each earlier effect follows with its 1-based number
  // and name.
  EXPECT_EQ(C(Panel, "cbbSource").Items,
            (std::vector<std::string>{"Previous effect", "Original shape", "Effect 1 (Sepia)"}));
  EXPECT_EQ(C(Panel, "cbbSource").Index, 0);
  Panel.ItemChosen("cbbSource", 2);
  EXPECT_EQ(rect.Effects(1)->Source(), 0);
  Panel.ItemChosen("cbbSource", 1);
  EXPECT_EQ(rect.Effects(1)->Source(), -1);
  Panel.ItemChosen("rgReplace", 4);
  Panel.ItemChosen("cbbDirection", 8);
  auto &g = static_cast<TfsGradientEffect &>(*rect.Effects(1));
  EXPECT_EQ(g.Replace(), 4);
  EXPECT_EQ(g.Direction(), 8);
  // The expected 0x400000FF has alpha 0x40 (64) in the top byte and blue in the lowest byte. So
  // the picker's $00BBGGRR value is stored in another byte order, and a later colour keeps the
  // alpha set by the slider, which took effect without a release.
  Panel.ColourChosen("cpbColor1", 0x0000FF); // red, $00BBGGRR
  Panel.SliderMoved("trbAlpha1", 64);
  Panel.ColourChosen("cpbColor1", 0xFF0000); // blue keeps alpha 64
  EXPECT_EQ(static_cast<TfsGradientEffect &>(*rect.Effects(1)).Color1(), 0x400000FFu);
}

// A drag of a slider is one undo step, for effects that file their own
// records (shadow) and for those that file none (sepia, masks); the frame's
// fill alpha is a step per position.
TEST_F(EffectPanel, OneUndoStepPerSliderDrag) {
  auto &rect = Pick();
  AddEffect("Shadow");
  AddEffect("Sepia");
  AddEffect("Frame");
  const struct {
    int Effect;
    const char *Slider;
    std::function<double(const TfsEffect &)> Get;
    // Frame needs 3, one per position moved; the others undo the whole drag in 1.
    int StepsBack; // undos that bring back the value before the drag
  } cases[] = {
      {0, "trbBlur",
       [](const TfsEffect &e) { return static_cast<const TfsShadowEffect &>(e).Blur(); }, 1},
      {1, "trbDepth",
       [](const TfsEffect &e) { return static_cast<const TfsSepiaEffect &>(e).Depth(); }, 1},
      {2, "trbFillAlpha",
       [](const TfsEffect &e) { return static_cast<const TfsFrameEffect &>(e).FillAlpha(); }, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Slider);
    Panel.ItemChosen("clbInstalled", c.Effect);
    const double before = c.Get(*rect.Effects(c.Effect));
    for (int p : {10, 20, 30})
      Panel.SliderMoved(c.Slider, p);
    Panel.SliderReleased(c.Slider);
    const double after = c.Get(*rect.Effects(c.Effect));
    EXPECT_NE(after, before);
    // Every undo before the last must still leave the dragged value, which shows how many records
    // the drag filed.
    for (int i = 1; i < c.StepsBack; ++i) {
      Doc.Undo();
      EXPECT_NE(c.Get(*rect.Effects(c.Effect)), before) << "undo " << i;
    }
    Doc.Undo();
    EXPECT_DOUBLE_EQ(c.Get(*rect.Effects(c.Effect)), before);
    // The effect count stays 3, so the undos did not reach back into the adds.
    EXPECT_EQ(rect.EffectCount(), 3);
    // Redo and reload bring the chain back to its state after the drag, before the next row picks
    // its effect.
    Doc.Redo();
    Panel.SetDocument(&Doc);
  }
}

// The mask inlay: masks of each kind are added, picked, enabled by their
// check mark, given an operation and a feather, and removed; every change
// is one undo step.
TEST_F(EffectPanel, MaskInlayEditsTheMasks) {
  auto &rect = Pick();
  AddEffect("Mask");
  auto mask = [&] { return static_cast<TfsMaskEffect *>(rect.Effects(0)); };
  // A new mask effect has no masks, and with nothing picked the per-mask controls are hidden.
  EXPECT_TRUE(C(Panel, "clbMasks").Items.empty());
  EXPECT_FALSE(C(Panel, "trbFeather").Visible);
  EXPECT_FALSE(C(Panel, "cbbMaskOperation").Visible);

  // Kind index 1 adds an oval and index 0 a feather, which gives the order "1. Oval", "2. Feather"
  // checked below.
  Panel.ItemChosen("cbbMaskKind", 1);
  Panel.ButtonClicked("btnAddMask");
  Panel.ItemChosen("cbbMaskKind", 0);
  Panel.ButtonClicked("btnAddMask");
  ASSERT_EQ(mask()->MaskCount(), 2);
  EXPECT_EQ(C(Panel, "clbMasks").Items, (std::vector<std::string>{"1. Oval", "2. Feather"}));
  const auto *oval = dynamic_cast<TfsPolygonMask *>(mask()->Masks(0));
  ASSERT_NE(oval, nullptr);
  EXPECT_EQ(oval->Shape(), TfsPolygonMask::psEllipse);
  EXPECT_EQ(oval->Style(), 3);
  EXPECT_EQ(C(Panel, "clbMasks").Index, 1) << "the added mask is picked";
  EXPECT_TRUE(C(Panel, "trbFeather").Visible);
  // Feather is shown as position = fraction x 1000, so 0.01 gives 10, labelled as a percentage
  // with one decimal.
  EXPECT_EQ(C(Panel, "trbFeather").Position, 10) << "0.01 of the larger side";
  EXPECT_EQ(C(Panel, "trbFeather").Label, "1.0%");
  EXPECT_EQ(C(Panel, "cbbMaskOperation").Index, 3) << "a feather replaces";

  const int steps = Doc.UndoCount();
  for (int p : {20, 40, 80})
    Panel.SliderMoved("trbFeather", p);
  Panel.SliderReleased("trbFeather");
  // The last position, 80, gives 80 / 1000 = 0.08.
  EXPECT_FLOAT_EQ(static_cast<TfsFeatherMask *>(mask()->Masks(1))->Feather(), 0.08f);
  Panel.SetDocument(&Doc);
  EXPECT_EQ(C(Panel, "trbFeather").Label, "8.0%");
  Doc.Undo();
  EXPECT_FLOAT_EQ(static_cast<TfsFeatherMask *>(mask()->Masks(1))->Feather(), 0.01f);
  // The count equals the count from before the drag, so one undo removed every record the drag
  // filed.
  EXPECT_EQ(Doc.UndoCount(), steps) << "the drag was one step";
  Doc.Redo();
  Panel.SetDocument(&Doc);

  // With the feather picked there are no place fields; picking the oval hides the feather slider
  // instead.
  EXPECT_FALSE(C(Panel, "edMaskLeft").Visible) << "a feather has no place";
  Panel.ItemChosen("clbMasks", 0);
  EXPECT_FALSE(C(Panel, "trbFeather").Visible);
  EXPECT_EQ(C(Panel, "edMaskWidth").Text, "100.0");
  Panel.FieldLeft("edMaskLeft", "25");
  Panel.FieldLeft("edMaskWidth", "50");
  // The fields are percentages of the shape and are stored as fractions: 25 becomes 0.25 and 50
  // becomes 0.5.
  EXPECT_FLOAT_EQ(static_cast<TfsPolygonMask *>(mask()->Masks(0))->Left(), 0.25f);
  EXPECT_FLOAT_EQ(static_cast<TfsPolygonMask *>(mask()->Masks(0))->Width(), 0.5f);
  Panel.SetDocument(&Doc);
  EXPECT_EQ(C(Panel, "edMaskLeft").Text, "25.0");
  // A non-number throws EfsError, and Top stays 0.
  EXPECT_THROW(Panel.FieldLeft("edMaskTop", "x"), EfsError);
  EXPECT_FLOAT_EQ(static_cast<TfsPolygonMask *>(mask()->Masks(0))->Top(), 0);
  Panel.ItemChosen("cbbMaskOperation", 5);
  Panel.CheckChanged("chbFlipAlphaChannel", true);
  Panel.ItemChecked("clbMasks", 0, false);
  EXPECT_EQ(mask()->Masks(0)->Operation(), 5);
  EXPECT_TRUE(mask()->Masks(0)->FlipAlphaChannel());
  EXPECT_FALSE(mask()->Masks(0)->Enabled());
  EXPECT_EQ(C(Panel, "clbMasks").ItemChecks, (std::vector<bool>{false, true}));
  // One undo takes back only the last change, the check mark, so the mask is enabled again.
  Doc.Undo();
  EXPECT_TRUE(mask()->Masks(0)->Enabled());
  Panel.SetDocument(&Doc);
  // The oval is still picked, so it is removed, and the remaining mask is numbered 1 again.
  Panel.ButtonClicked("btnRemoveMask");
  EXPECT_EQ(C(Panel, "clbMasks").Items, std::vector<std::string>{"1. Feather"});
  Doc.Undo();
  EXPECT_EQ(mask()->MaskCount(), 2);
}

// A slider step drops the cache of the edited shape only.
TEST_F(EffectPanel, SliderStepDropsOnlyThatShapesCache) {
  // Added before Pick, so this ellipse is not selected and its effects are not edited.
  auto &other = Add<TfsEllipseShape>(40, 10);
  auto &rect = Pick();
  AddEffect("Shadow");
  other.SetForceCache(true);
  TBitmap32 page;
  page.SetSize(300, 200);
  TDeviceContext context;
  context.DeviceType = dtScreen;
  context.DestDpm = context.CacheDpm = 4;
  // The page is 300 x 200 pixels for a 75 x 50 area, which matches DestDpm 4; the cache DPM is
  // also 4, so both shapes build a cache.
  for (TfsShape *s : {static_cast<TfsShape *>(&rect), static_cast<TfsShape *>(&other)})
    TfsShape::RenderShape(*s, page, TFloatRect{0, 0, 75, 50}, context, true);
  ASSERT_GT(rect.CacheDpm(), 0);
  ASSERT_GT(other.CacheDpm(), 0);
  // Only a move, no release: the cache of the edited shape is dropped at once, and the unselected
  // shape keeps its cache.
  Panel.SliderMoved("trbBlur", 300);
  EXPECT_EQ(rect.CacheDpm(), 0);
  EXPECT_GT(other.CacheDpm(), 0);
}
