/*
 * Checks the text panels: single-line text, memo, and the polygon, curved and wavy text panels.
 * Font, style, colour and alignment controls reach only the text shapes in a mixed selection. A
 * font family shows either as an installed entry or as its stored name with a note naming the
 * family drawn in its place. Depending on the panel, a text field either writes on each key
 * between FieldEntered and FieldLeft, all as one undo step, or writes only when the field is left.
 * Numeric fields clamp to each property's range; half-typed numbers are skipped while typing but
 * throw EConvertError when the field is left.
 */
#include "designer/panels/PanelFixture.h"
#include "designer/panels/TfrCurvedText.h"
#include "designer/panels/TfrMemoShape.h"
#include "designer/panels/TfrTextShape.h"
#include "designer/panels/TfrWavyText.h"

#include "base/fsError.h"
#include "base/fsUtf.h"
#include "persist/fsPlainXml.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsTextShape.h"
#include "support/InstalledFace.h"

#include <algorithm>

using testsupport::PanelTest;

class TextPanels : public PanelTest {};

TEST_F(TextPanels, FontControlsReachTheTextsOnly) {
  TfrTextShape panel;
  auto &text = Add<TfsTextShape>();
  auto &picture = Add<TfsBitmapShape>(50, 50, 20, 20);
  text.SetText(u"Keyring");
  text.SetFontStyle(fsItalic);
  Select(panel, {&text, &picture});
  // The title is named after the text, the first shape, and counts the picture too.
  EXPECT_EQ(panel.Title(), "Single Line Text (2 items)");

  panel.FieldLeft("edFontHeight", "5");
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 5);
  // SetDocument reloads the controls from the document's selection, so the fields show the stored
  // height.
  panel.SetDocument(&Doc);
  EXPECT_EQ(C(panel, "edFontHeight").Text, "5.00");
  // 5 mm is 5 / 25.4 x 72 = 14.17 points, shown as 14.2.
  EXPECT_EQ(C(panel, "edFontHeightPts").Text, "14.2");
  panel.FieldLeft("edFontHeightPts", "36");
  // 36 points is 36 x 25.4 / 72 = 12.7 mm.
  EXPECT_NEAR(text.GetFontHeight(), 12.7, 1e-5);
  panel.FieldLeft("edFontHeight", "0");
  EXPECT_FLOAT_EQ(text.GetFontHeight(), 0.1f) << "a font never shrinks to nothing";

  panel.CheckChanged("chbBold", true);
  EXPECT_EQ(text.GetFontStyle(), fsBold | fsItalic) << "the other styles stay";
  // Each check box sets or clears its own style flag, so clearing italic leaves bold in place.
  panel.CheckChanged("chbItalic", false);
  panel.CheckChanged("chbUnderline", true);
  panel.CheckChanged("chbStrikeout", true);
  EXPECT_EQ(text.GetFontStyle(), fsBold | fsUnderline | fsStrikeOut);
  panel.ColourChosen("cpbFontColor", 0x0000FF);
  EXPECT_EQ(text.GetFontColor(), 0x0000FF);
  // Index 2 of this panel's list is centred; the memo panel below maps index 1 to right.
  panel.ItemChosen("cbbAlignment", 2);
  EXPECT_EQ(text.Alignment(), TfsTextBaseShape::taCenter);
  panel.CheckChanged("chbAutoSize", false);
  EXPECT_FALSE(text.AutoSize());

  // The picture's box stays as made through all the font edits above.
  const float pictureWidth = picture.DocWidth();
  EXPECT_FLOAT_EQ(picture.DocLeft(), 50);
  EXPECT_FLOAT_EQ(pictureWidth, 20);
}

TEST_F(TextPanels, AFontThatIsNotInstalledKeepsItsNameAndShowsItsSubstitute) {
  TfrTextShape panel;
  const TPanelControl &font = C(panel, "cbbFontName");
  ASSERT_FALSE(font.Items.empty()) << "the installed families";
  // The family list is the installed faces, in sorted order.
  EXPECT_TRUE(std::is_sorted(font.Items.begin(), font.Items.end()));

  auto &missing = Add<TfsTextShape>();
  missing.SetFontName("No Such Family 7");
  Select(panel, {&missing});
  EXPECT_EQ(C(panel, "cbbFontName").Text, "No Such Family 7");
  // An unknown family matches no entry, so no index is chosen while the stored name is kept.
  EXPECT_EQ(C(panel, "cbbFontName").Index, -1);
  EXPECT_FALSE(C(panel, "cbbFontName").Note.empty()) << "the family drawn instead";
  EXPECT_EQ(missing.GetFontName(), "No Such Family 7") << "never replaced behind the user's back";

  // Choosing an installed family sets it; an installed one has no note.
  const std::string family = font.Items.front();
  // Choosing entry 0 writes that family's name into the shape.
  panel.ItemChosen("cbbFontName", 0);
  EXPECT_EQ(missing.GetFontName(), family);
  panel.SetDocument(&Doc);
  EXPECT_EQ(C(panel, "cbbFontName").Index, 0);
  EXPECT_EQ(C(panel, "cbbFontName").Note, "");

  // Two texts with different fonts or heights show neither.
  auto &other = Add<TfsTextShape>();
  other.SetFontName("Another Missing One");
  other.SetFontHeight(missing.GetFontHeight() + 1);
  Select(panel, {&missing, &other});
  EXPECT_EQ(C(panel, "cbbFontName").Text, "");
  EXPECT_EQ(C(panel, "cbbFontName").Index, -1);
  EXPECT_EQ(C(panel, "edFontHeight").Text, "");
  // Unlike the millimetre field, the points field keeps a value when the heights differ.
  EXPECT_NE(C(panel, "edFontHeightPts").Text, "") << "not compared";
}

TEST_F(TextPanels, ChangingTheFontSizeLaysTheTextOutAgain) {
  REQUIRE_FACE("Liberation Sans");
  TfrTextShape panel;
  auto &text = Add<TfsTextShape>();
  text.SetFontName("Liberation Sans");
  text.SetText(u"Keyring");
  // Lays the text out now, so the starting width is measured before the panel loads.
  text.EnsureLayout();
  const float width = text.DocWidth();
  Select(panel, {&text});
  const float height = text.GetFontHeight();
  panel.FieldLeft("edFontHeight", std::to_string(height * 2));
  // Doubling the font height about doubles the laid-out width, within 10%.
  EXPECT_NEAR(text.DocWidth(), 2 * width, 0.1 * width);
  // The new font and the box it needs are one step.
  Doc.Undo();
  EXPECT_FLOAT_EQ(text.GetFontHeight(), height);
  EXPECT_FLOAT_EQ(text.DocWidth(), width);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

// Typing into the text field replaces the text of each single-line text at
// once; the whole edit is one undo step, and the panel keeps what is typed.
TEST_F(TextPanels, TypedTextIsLiveAndOneUndoStep) {
  TfrTextShape panel;
  auto &a = Add<TfsTextShape>();
  auto &b = Add<TfsTextShape>();
  auto &memo = Add<TfsMemoShape>();
  a.SetText(u"one");
  b.SetText(u"two");
  memo.SetText(u"memo");
  Select(panel, {&a, &b, &memo});
  Follow(panel);
  // one, two and memo differ, so the field starts empty.
  EXPECT_EQ(C(panel, "edText").Text, "") << "the texts differ";
  // FieldEntered opens the edit that FieldLeft closes; every change in between belongs to one undo
  // step.
  panel.FieldEntered("edText");
  for (const char *typed : {"K", "Ke", "Key"}) {
    panel.FieldChanged("edText", typed);
    EXPECT_EQ(a.Text(), Utf8ToUtf16(typed));
    EXPECT_EQ(b.Text(), Utf8ToUtf16(typed));
    EXPECT_EQ(C(panel, "edText").Text, "") << "left untouched while typing";
  }
  // Leaving the field writes the final text and reloads the field with it.
  panel.FieldLeft("edText", "Keys");
  EXPECT_EQ(a.Text(), u"Keys");
  EXPECT_EQ(memo.Text(), u"memo") << "a memo is no single-line text";
  EXPECT_EQ(C(panel, "edText").Text, "Keys");
  Doc.Undo();
  EXPECT_EQ(a.Text(), u"one");
  EXPECT_EQ(b.Text(), u"two");
  // One undo brought back both texts, so no other step was recorded.
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(TextPanels, MemoLinesAndWordWrap) {
  TfrMemoShape panel;
  auto &memo = Add<TfsMemoShape>();
  memo.SetText(u"This is memo text.\rLine 2");
  Select(panel, {&memo});
  EXPECT_EQ(panel.Title(), "Memo Text");
  // The lone \r separator is shown as \n in the memo field.
  EXPECT_EQ(C(panel, "mmText").Text, "This is memo text.\nLine 2");
  panel.FieldEntered("mmText");
  panel.FieldChanged("mmText", "first\nsecond\nthird");
  panel.FieldLeft("mmText", "first\nsecond\nthird");
  EXPECT_EQ(memo.Lines().Count(), 3);
  // The three lines are stored joined with \r\n.
  EXPECT_EQ(memo.Text(), u"first\r\nsecond\r\nthird");
  // Toggling whatever the memo holds and then reloading shows that the check box follows the
  // stored flag.
  panel.CheckChanged("chbWordWrap", !memo.WordWrap());
  const bool wrap = memo.WordWrap();
  panel.SetDocument(&Doc);
  EXPECT_EQ(C(panel, "chbWordWrap").Checked, wrap);
  panel.ItemChosen("cbbAlignment", 1);
  EXPECT_EQ(memo.Alignment(), TfsTextBaseShape::taRight);

  auto &other = Add<TfsMemoShape>();
  Select(panel, {&memo, &other});
  EXPECT_EQ(panel.Title(), "Memo Texts (2 items)");
  EXPECT_EQ(C(panel, "mmText").Text, "");
}

TEST_F(TextPanels, PolygonTextTakesItsTextWhenTheFieldIsLeft) {
  TfrPolygonText panel;
  auto &a = Add<TfsPolygonText>();
  // The curved text is edited by the polygon-text panel together with the plain polygon text.
  auto &b = Add<TfsCurvedText>();
  a.SetText(u"same");
  b.SetText(u"same");
  Select(panel, {&a, &b});
  EXPECT_EQ(panel.Title(), "Polygon Texts (2 items)");
  EXPECT_EQ(C(panel, "edText").Text, "same");
  // This panel ignores changes while typing; only leaving the field writes.
  panel.FieldChanged("edText", "ignored until left");
  EXPECT_EQ(a.Text(), u"same");
  panel.FieldLeft("edText", "bent");
  EXPECT_EQ(a.Text(), u"bent");
  EXPECT_EQ(b.Text(), u"bent");
}

TEST_F(TextPanels, CurvedTextAngleAndPerspective) {
  TfrCurvedText panel;
  auto &curved = Add<TfsCurvedText>();
  curved.SetText(u"Curve");
  curved.SetCurveAngle(10);
  Select(panel, {&curved});
  EXPECT_EQ(panel.Title(), "Curved Text");
  // One step up goes from 10 to 15, a step of 5 degrees.
  panel.FieldStepped("edCurveAngle", 1);
  EXPECT_FLOAT_EQ(curved.CurveAngle(), 15);
  // The curve angle is clamped to 0..360.
  panel.FieldLeft("edCurveAngle", "500");
  EXPECT_FLOAT_EQ(curved.CurveAngle(), 360);
  panel.FieldLeft("edCurveAngle", "-20");
  EXPECT_FLOAT_EQ(curved.CurveAngle(), 0);

  panel.CheckChanged("chbPerspective", false);
  // Unchecked perspective sets method 1 and checked sets 0.
  EXPECT_EQ(curved.TransformMethod(), 1);
  panel.CheckChanged("chbPerspective", true);
  EXPECT_EQ(curved.TransformMethod(), 0);
  TPlainXml xml;
  curved.SaveToXml(*xml.Root());
  EXPECT_EQ(xml.Root()->FindChild("TransformMethod"), nullptr) << "the default is not written";
}

TEST_F(TextPanels, WavyTextWaves) {
  TfrWavyText panel;
  auto &a = Add<TfsWavyText>();
  auto &b = Add<TfsWavyText>();
  Select(panel, {&a, &b});
  EXPECT_EQ(panel.Title(), "Wavy Texts (2 items)");
  // Each wave field is grouped under its direction.
  EXPECT_EQ(C(panel, "edXLen").Group, "X direction");
  EXPECT_EQ(C(panel, "edYOfs").Group, "Y direction");
  panel.FieldLeft("edXLen", "20");
  panel.FieldLeft("edXAmp", "2");
  panel.FieldLeft("edYLen", "30");
  panel.FieldLeft("edYAmp", "-1.5");
  panel.FieldLeft("edYOfs", "4");
  // Amplitudes may be negative, as -1.5 shows, but a negative wavelength becomes 0.
  panel.FieldLeft("edXLen", "-3"); // a wavelength is never negative
  for (TfsWavyText *w : {&a, &b}) {
    EXPECT_FLOAT_EQ(w->WaveX().WaveLength(), 0);
    EXPECT_FLOAT_EQ(w->WaveX().Amplitude(), 2);
    EXPECT_FLOAT_EQ(w->WaveY().WaveLength(), 30);
    EXPECT_FLOAT_EQ(w->WaveY().Amplitude(), -1.5f);
    EXPECT_FLOAT_EQ(w->WaveY().WaveShift(), 4);
  }
  // The X shift follows every key; half-typed numbers wait.
  panel.FieldEntered("edXOfs");
  // A lone minus is no number yet, so the shift stays 0.
  panel.FieldChanged("edXOfs", "-");
  EXPECT_FLOAT_EQ(a.WaveX().WaveShift(), 0);
  panel.FieldChanged("edXOfs", "-2");
  EXPECT_FLOAT_EQ(a.WaveX().WaveShift(), -2);
  EXPECT_FLOAT_EQ(b.WaveX().WaveShift(), -2);
  // Text that would be skipped while typing throws once the field is left, and the last good
  // value, -2, stays.
  EXPECT_THROW(panel.FieldLeft("edXOfs", "-2x"), EConvertError);
  EXPECT_FLOAT_EQ(a.WaveX().WaveShift(), -2);
}
