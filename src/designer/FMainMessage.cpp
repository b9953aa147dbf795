// The template's fixed message and its pictures, driven by the numeric
// controls of the message and image groups.

#include "designer/FMain.h"

#include "base/fsError.h"
#include "base/fsUtf.h"
#include "designer/TFlagHold.h"
#include "engine/fsDocument.h"
#include "engine/fsShape.h"
#include "persist/fsBitmapResource.h"
#include "raster/fsGR32.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"

#include <algorithm>
#include <cmath>

namespace {

// Fill colour given back to the text's backing box when see-through is unticked; the box must be a
// polygon shape for it to apply.
constexpr TColor White = 0xFFFFFF;
// Fill colour of the backing box while it is highlighted at half alpha.
constexpr TColor Grey = 0x808080;

// The resolution a picture needs on the insert: printers of photo inserts
// go to 600 dots per inch.
constexpr double NeededDpm = 600 / 25.4;

} // namespace

// ---- rotation controls ------------------------------------------------------------

int TFMain::RotationControlValue(float angle) {
  // The control shows the shape's angle with the opposite sign, folded into the range -179 to 180.
  // So 270 becomes 90 and 90 becomes -90; the rotate handlers pass -v back to the shape.
  const double a = angle;
  return a > 180 ? RoundInt(360 - a) : RoundInt(-a);
}

// Folds any control value into -179..180 after clamping to ±359. For example 200 gives -160, -200
// gives 160, 359 gives -1, and -180 gives 180.
int TFMain::CorrectRotation(int value) {
  value = std::clamp(value, -359, 359);
  if (value > 180)
    return value - 360;
  if (value < -179)
    return value + 360;
  return value;
}

// ---- pictures -----------------------------------------------------------------------

void TFMain::UpdateImageControls(const TfsShape &shape) {
  // While FUpdatingControls is held, the change handlers that test it do not write the shown
  // values back into the shape.
  TFlagHold updating(FUpdatingControls);
  const int index = FObjects.IndexOfType(ShapeType(shape));
  // The zoom percent is the picture's width against the width recorded for 100 percent. A width of
  // 500 against a ZoomWidth of 2000 shows 25. With no list entry, or a ZoomWidth of 0, it shows
  // 100.
  const float zoomWidth = index >= 0 ? FObjects.Item(index).ZoomWidth : 0;
  FImage.Zoom = zoomWidth > 0 ? RoundInt(double(shape.DocWidth()) * 100 / zoomWidth) : 100;
  FImage.Vertical = RoundInt(shape.DocTop());
  FImage.Horizontal = RoundInt(shape.DocLeft());
  FImage.Rotate = RotationControlValue(shape.DocAngle());
  ShowImageControls();
}

void TFMain::ShowImageControls() {
  TFlagHold updating(FUpdatingControls);
  ShowValue(TControlId::SEImageZoom, FImage.Zoom);
  ShowValue(TControlId::SEImageVertical, FImage.Vertical);
  ShowValue(TControlId::SEImageHorizontal, FImage.Horizontal);
  ShowValue(TControlId::SEImageRotate, FImage.Rotate);
}

// Zoom is stored even while controls are being filled, so FImage always matches the control. Only
// the size changes; the top-left corner stays where it is.
void TFMain::ImageZoomChanged(int percent) {
  // No picture is drawn at a size of nothing or less.
  percent = std::clamp(percent, 1, 10000);
  FImage.Zoom = percent;
  if (FUpdatingControls || !FActiveImage)
    return;
  const TDesignObject &entry = FObjects.Item(GetObjectListIndex(*FActiveImage));
  const float scale = static_cast<float>(percent) / 100.0f;
  // Both sides scale from the recorded 100 percent size, not from the current size, so repeated
  // changes do not compound. For example 25 percent of 2000 by 1600 gives 500 by 400.
  FActiveImage->SetBounds(FActiveImage->DocLeft(), FActiveImage->DocTop(), entry.ZoomWidth * scale,
                          entry.ZoomHeight * scale);
}

void TFMain::ImageHorizontalChanged(int left) {
  FImage.Horizontal = left;
  if (!FUpdatingControls && FActiveImage)
    FActiveImage->SetDocLeft(static_cast<float>(left));
}

void TFMain::ImageVerticalChanged(int top) {
  FImage.Vertical = top;
  if (!FUpdatingControls && FActiveImage)
    FActiveImage->SetDocTop(static_cast<float>(top));
}

// The rotate path folds the value and shows the folded number under the guard, so the control's
// own change does not re-enter this handler.
void TFMain::ImageRotateChanged(int value) {
  if (FUpdatingControls)
    return;
  const int v = CorrectRotation(value);
  {
    TFlagHold updating(FUpdatingControls);
    FImage.Rotate = v;
    ShowValue(TControlId::SEImageRotate, v);
  }
  if (!FActiveImage)
    return;
  // Turning about the centre moves the top-left corner, so the position controls are refreshed
  // from the shape afterwards.
  FActiveImage->RotateAboutCentre(static_cast<float>(-v));
  TFlagHold updating(FUpdatingControls);
  FImage.Horizontal = RoundInt(FActiveImage->DocLeft());
  FImage.Vertical = RoundInt(FActiveImage->DocTop());
  ShowValue(TControlId::SEImageHorizontal, FImage.Horizontal);
  ShowValue(TControlId::SEImageVertical, FImage.Vertical);
}

void TFMain::CentreImage() {
  // Zoom is applied before centring because the centring below uses the picture's resulting width
  // and height.
  FImage.Zoom = 25;
  ShowValue(TControlId::SEImageZoom, 25);
  ImageZoomChanged(25);
  if (!FActiveImage)
    return;
  // Centring example: a page 210 wide and a picture 50 wide give a left of 80.
  const int left = RoundInt((FDocument->PageWidth() - FActiveImage->DocWidth()) / 2);
  const int top = RoundInt((FDocument->PageHeight() - FActiveImage->DocHeight()) / 2);
  ShowValue(TControlId::SEImageHorizontal, left);
  ImageHorizontalChanged(left);
  ShowValue(TControlId::SEImageVertical, top);
  ImageVerticalChanged(top);
}

void TFMain::EnableImageControls(bool enabled) {
  // Enables or disables the whole image group first; the two buttons below are then turned back
  // on.
  EnableControls(TControlId::GBImage, enabled);
  // Load and Reset stay usable whatever the picture's state.
  FWindow.SetControlEnabled(TControlId::BLoadImage, true);
  FWindow.SetControlEnabled(TControlId::BImageReset, true);
}

void TFMain::LoadImage() {
  // Nothing changes unless FitPicture reports success.
  if (!usrImage || !FitPicture(*usrImage))
    return;
  EnableImageControls(true);
  CentreImage();
}

void TFMain::ClearImage() {
  if (!usrImage)
    return;
  // The picture is only hidden, so ImageReset can show it again.
  usrImage->SetVisible(false);
  EnableImageControls(false);
}

void TFMain::ImageReset() {
  if (!FActiveImage)
    return;
  // The controls are read back after ResetShape, then CentreImage sets zoom 25 and the centred
  // position over them.
  ResetShape(*FActiveImage);
  UpdateImageControls(*FActiveImage);
  FActiveImage->SetVisible(true);
  CentreImage();
  EnableImageControls(true);
}

void TFMain::ReducePicture(TfsShape &bitmapShape) {
  auto *bitmap = dynamic_cast<TfsBitmapShape *>(&bitmapShape);
  if (!bitmap)
    return;
  TfsBitmapResource &image = bitmap->Image();
  TfsResourceLock lock(image);
  const TBitmap32 *source = image.Bitmap();
  if (!source || source->IsBlank())
    return;
  // What covers the page at the printer's resolution; anything beyond it
  // is never printed.
  const double needW = FDocument->PageWidth() * NeededDpm;
  const double needH = FDocument->PageHeight() * NeededDpm;
  // The larger ratio is taken so that both sides still cover the page at 600 dpi. A 210 by 297
  // page needs about 4961 by 7016 pixels. A 10000 by 14000 source gives a scale of about 0.501,
  // which makes it 5012 by 7016.
  const double scale = std::max(needW / source->Width(), needH / source->Height());
  // Only shrinks. A source already at or below the needed size is left alone, and a NaN scale also
  // fails the test.
  if (!(scale < 1))
    return;
  const int w = std::max(1, static_cast<int>(std::ceil(source->Width() * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(source->Height() * scale)));
  auto reduced = std::make_unique<TBitmap32>();
  reduced->SetSize(w, h);
  // The new bitmap is cleared before the opaque Lanczos stretch fills it from the whole source.
  reduced->Clear(0);
  TransferStretched(*reduced, reduced->BoundsRect(), reduced->BoundsRect(), *source,
                    source->BoundsRect(), sfLanczos, dmOpaque, nullptr);
  // The resource takes ownership of the reduced bitmap through the moved pointer.
  image.ReplaceBitmap(std::move(reduced));
}

// ---- the message ----------------------------------------------------------------------

void TFMain::UpdateTextControls(const TfsShape &shape) {
  TFlagHold updating(FUpdatingControls);
  FText.Height = RoundInt(shape.DocHeight());
  FText.Width = RoundInt(shape.DocWidth());
  FText.Vertical = RoundInt(shape.DocTop());
  FText.Horizontal = RoundInt(shape.DocLeft());
  FText.Rotate = RotationControlValue(shape.DocAngle());
  ShowValue(TControlId::SETextHeight, FText.Height);
  ShowValue(TControlId::SETextWidth, FText.Width);
  ShowValue(TControlId::SETextVertical, FText.Vertical);
  ShowValue(TControlId::SETextHorizontal, FText.Horizontal);
  ShowValue(TControlId::SETextRotate, FText.Rotate);
}

void TFMain::LoadMessageControls() {
  if (FActiveImage)
    UpdateImageControls(*FActiveImage);
  if (FActiveText)
    UpdateTextControls(*FActiveText);
  // The message text comes from usrText, which may differ from FActiveText, and is converted from
  // UTF-16 for the edit control.
  if (auto *memo = dynamic_cast<TfsMemoShape *>(usrText)) {
    FText.Message = Utf16ToUtf8(memo->Text());
    FWindow.SetControlText(TControlId::Memo, FText.Message);
    ShowFont(*memo);
  }
  if (FActiveTextBG) {
    // See-through means an alpha of exactly 0, matching what SeeThroughChanged sets.
    FText.SeeThrough = FActiveTextBG->MasterAlpha() == 0;
    ShowChecked(TControlId::CBTextBG, FText.SeeThrough);
  }
}

void TFMain::ShowFont(const TfsShape &shape) {
  const auto *text = dynamic_cast<const TfsTextBaseShape *>(&shape);
  if (!text)
    return;
  // Shown as name, rounded point size and the word point, for example "Serif - 12 point".
  FText.FontText =
      text->GetFontName() + " - " + std::to_string(RoundInt(text->FontHeightPoints())) + " point";
  FText.FontColour = text->GetFontColor();
  FWindow.SetControlText(TControlId::EFont, FText.FontText);
  ShowValue(TControlId::EFontColour, FText.FontColour);
}

void TFMain::HighlightTextBox() {
  if (!FActiveTextBG)
    return;
  // The backing box is shown half-transparent grey. Each call restarts the count at 20, so edits
  // in quick succession prolong the highlight.
  FActiveTextBG->SetMasterAlpha(127);
  if (auto *box = dynamic_cast<TfsPolygonShape *>(FActiveTextBG))
    box->SetFillColor(Grey);
  FHighlightTicks = 20;
  FWindow.StartTimer(dtTextHighlight);
}

void TFMain::HighlightTick() {
  // After 20 decrements the next tick stops the timer and restores the box through
  // SeeThroughChanged, using the stored see-through choice.
  if (FHighlightTicks <= 0) {
    FWindow.StopTimer(dtTextHighlight);
    SeeThroughChanged(FText.SeeThrough);
    return;
  }
  --FHighlightTicks;
}

void TFMain::SeeThroughChanged(bool ticked) {
  FText.SeeThrough = ticked;
  if (!FActiveTextBG)
    return;
  // Ticked hides the box fully. Unticked makes it opaque and gives back the white fill.
  if (ticked) {
    FActiveTextBG->SetMasterAlpha(0);
    return;
  }
  FActiveTextBG->SetMasterAlpha(255);
  if (auto *box = dynamic_cast<TfsPolygonShape *>(FActiveTextBG))
    box->SetFillColor(White);
}

void TFMain::MessageTextChanged(const std::string &text) {
  FText.Message = text;
  if (FUpdatingControls)
    return;
  // A text the shape will not take leaves the edit as typed.
  try {
    if (auto *memo = dynamic_cast<TfsTextBaseShape *>(usrText))
      memo->SetText(Utf8ToUtf16(text));
  } catch (const EfsError &) {
  }
  HighlightTextBox();
}

void TFMain::TextMoved(int horizontal, int vertical) {
  FText.Horizontal = horizontal;
  FText.Vertical = vertical;
  if (FUpdatingControls || !FActiveText)
    return;
  HighlightTextBox();
  // The shape is moved before SyncTextBG so the backing box follows the new place.
  FActiveText->SetDocLeft(static_cast<float>(horizontal));
  FActiveText->SetDocTop(static_cast<float>(vertical));
  SyncTextBG();
}

void TFMain::TextSized(int width, int height) {
  FText.Width = width;
  FText.Height = height;
  if (FUpdatingControls || !FActiveText)
    return;
  HighlightTextBox();
  // A box of no size cannot be laid out or drawn.
  FActiveText->SetDocWidth(static_cast<float>(std::max(width, 1)));
  FActiveText->SetDocHeight(static_cast<float>(std::max(height, 1)));
  SyncTextBG();
}

void TFMain::TextRotated(int value) {
  if (FUpdatingControls)
    return;
  const int v = CorrectRotation(value);
  {
    TFlagHold updating(FUpdatingControls);
    FText.Rotate = v;
    ShowValue(TControlId::SETextRotate, v);
  }
  if (!FActiveText)
    return;
  HighlightTextBox();
  // As with the picture, the shape receives the negated control value, and the moved corner is
  // read back afterwards.
  FActiveText->RotateAboutCentre(static_cast<float>(-v));
  {
    TFlagHold updating(FUpdatingControls);
    FText.Horizontal = RoundInt(FActiveText->DocLeft());
    FText.Vertical = RoundInt(FActiveText->DocTop());
    ShowValue(TControlId::SETextHorizontal, FText.Horizontal);
    ShowValue(TControlId::SETextVertical, FText.Vertical);
  }
  SyncTextBG();
}

void TFMain::ChooseFont() {
  auto *text = dynamic_cast<TfsTextBaseShape *>(usrText);
  if (!text)
    return;
  TFontChoice choice;
  choice.Name = text->GetFontName();
  choice.Points = RoundInt(text->FontHeightPoints());
  choice.Bold = (text->GetFontStyle() & fsBold) != 0;
  choice.Italic = (text->GetFontStyle() & fsItalic) != 0;
  choice.Colour = text->GetFontColor();
  if (!FWindow.ChooseFont(choice))
    return;
  // Only bold and italic are replaced; any other style bits the font had are kept.
  TfsFontStyles style = text->GetFontStyle() & ~(fsBold | fsItalic);
  if (choice.Bold)
    style |= fsBold;
  if (choice.Italic)
    style |= fsItalic;
  // Point sizes are clamped to 1..1638 before they reach the shape.
  text->SetFontHeightPoints(static_cast<float>(std::clamp(choice.Points, 1, 1638)));
  text->SetFontName(choice.Name);
  text->SetFontStyle(style);
  text->SetFontColor(choice.Colour);
  ShowFont(*text);
}

bool TFMain::UserPictureReplaceable() const {
  // A picture can only be swapped once a template is loaded and its placeholder is visible.
  return usrImage && usrImage->Visible() && FTemplateLoaded;
}

void TFMain::ReplaceUserPicture() {
  if (!UserPictureReplaceable())
    return;
  TfsShape &shape = *usrImage;
  // The placeholder's box is captured before ChoosePicture, because choosing a picture changes the
  // shape's size.
  const float left = shape.DocLeft(), top = shape.DocTop();
  const float width = shape.DocWidth(), height = shape.DocHeight();
  const float angle = shape.DocAngle();
  if (!ChoosePicture(shape))
    return;
  // The new picture covers the placeholder's box, proportions kept, about
  // the same centre, so the user's photograph lands where the template
  // wants it.
  const float w = shape.DocWidth(), h = shape.DocHeight();
  if (!(w > 0 && h > 0 && width > 0 && height > 0))
    return;
  // The new picture covers the box with its proportions kept. A 100 by 50 box with a 400 by 400
  // picture gives scale 0.25, so the picture becomes 100 by 100 and its top moves 25 above the
  // box, keeping the same centre.
  const float scale = std::max(width / w, height / h);
  const float nw = w * scale, nh = h * scale;
  shape.SetGeometry(left + (width - nw) / 2, top + (height - nh) / 2, nw, nh, angle);
  TDesignObject &entry = FObjects.Item(GetObjectListIndex(shape));
  // The covering size becomes the new 100 percent size, so the controls then show Zoom 100.
  entry.ZoomWidth = nw;
  entry.ZoomHeight = nh;
  FActiveImage = &shape;
  UpdateImageControls(shape);
}
