/*
 * Maps a document's current page onto its window. UpdateScrollRange sizes the scroll box's virtual
 * area as the page bounds times FViewScale (pixels per mm) and places the page in it.
 * ScrollChanged turns the scroll position back into the window's top-left in millimetres
 * (FWindowLeft, FWindowTop), which PaintView and UpdateRulers read. Zooming multiplies the scale
 * and the virtual area by one factor and moves the scroll position so that a chosen point stays
 * put. Fitting derives the scale from the client size and runs again when scroll bars change that
 * size. Cursor changes reach the host only when the document has one.
 */
#include "engine/fsView.h"

#include "engine/fsDocument.h"
#include "engine/fsPageRender.h"

#include <algorithm>
#include <cmath>

// The flag turns any nested call made while the area is being set into a no-op, and the TEnd guard
// clears it on every way out, exceptions included. Nothing happens without a current page.
void TfsView::UpdateScrollRange() {
  TfsPage *page = FDocument.CurrentPage();
  if (FInScrollRange || !page)
    return;
  FInScrollRange = true;
  struct TEnd {
    bool &Flag;
    ~TEnd() { Flag = false; }
  } end{FInScrollRange};
  const float s = FViewScale;
  if (FDocument.FViewStyle == vsPrintLayout) {
    // The page box and its shadow, 10 pixels from every edge.
    const TFloatRect b = page->GetParentBounds(true);
    // Example: a 210 x 297 mm page at 4 px/mm gives an 860 x 1208 pixel area, and the page sits at
    // 10 / 4 = 2.5 mm, which is 10 pixels in from the corner.
    SetVirtualArea(0, 0, (b.Right - b.Left) * s + 20, (b.Bottom - b.Top) * s + 20);
    page->SetPagePosition(10 / s, 10 / s);
  } else {
    const TFloatRect b = page->GetParentBounds(false);
    // Without print layout there is no margin: the area is the page box scaled, and the page sits
    // at the origin.
    SetVirtualArea(0, 0, (b.Right - b.Left) * s, (b.Bottom - b.Top) * s);
    page->SetPagePosition(0, 0);
  }
}

// The inverse of the page placement: a 400 pixel scroll at 4 px/mm puts the window's left edge at
// 100 mm.
void TfsView::ScrollChanged() {
  FWindowLeft = ScrollX() / FViewScale;
  FWindowTop = ScrollY() / FViewScale;
  UpdateRulers();
  if (FDocument.OnUpdateScrollPosition)
    FDocument.OnUpdateScrollPosition(FDocument);
}

void TfsView::ScrollContent(int32_t dx, int32_t dy) {
  if (FDocument.FHost)
    FDocument.FHost->ScrollView(dx, dy);
}

void TfsView::ScrollBarsChanged() {
  if (FDocument.FHost)
    FDocument.FHost->ScrollBarsChanged();
}

// SetZoomPercent does nothing when AutoWidth is off; otherwise it fits the width and then zooms by
// 100 / 100 = 1.
void TfsView::Resized() {
  // A page that fills the width keeps filling it.
  if (FAutoWidth && FZoomPercent == 100)
    SetZoomPercent(100);
}

void TfsView::WindowAttached() {
  // Undo stays suspended while the page is fitted, and the guard resumes it even if fitting
  // throws.
  FDocument.SuspendUndo();
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.ResumeUndo(); }
  } end{FDocument};
  SetHandleAllocated(true);
  FZoomPercent = 100;
  FitWidth();
}

// An equal value returns early, so no render resolution change or repaint follows. The render
// resolution tracks the scale only when the document renders at screen resolution.
void TfsView::SetViewScale(float value) {
  if (value == FViewScale)
    return;
  FViewScale = value;
  if (FDocument.FRenderAtScreenRes)
    FDocument.SetRenderDpm(value);
  if (!FDocument.IsPrinting())
    FDocument.Repaint();
}

// The size, scroll position and virtual size are read before the scale changes, because
// SetVirtualArea below needs the old values to scale them.
void TfsView::ZoomBy(float factor) {
  const float cw = static_cast<float>(ClientWidth()), ch = static_cast<float>(ClientHeight());
  float x = ScrollX(), y = ScrollY();
  const float vw = VirtualWidth(), vh = VirtualHeight();
  SetViewScale(factor * FViewScale);
  // The point at the centre stays, unless the view showed the top-left.
  if (x != 0 || y != 0) {
    // Example: client 800 wide, scroll 200, factor 1.1. The centre at virtual 600 moves to 660, so
    // the new scroll is 660 - 400 = 260.
    x = (cw / 2 + x) * factor - cw / 2;
    y = (ch / 2 + y) * factor - ch / 2;
  }
  SetVirtualArea(x, y, vw * factor, vh * factor);
  FDocument.Repaint();
}

void TfsView::ZoomIn() {
  // The percentage is kept beside the scale so that Resized and SetZoomPercent know the current
  // zoom.
  FZoomPercent *= 1.1f;
  ZoomBy(1.1f);
}

void TfsView::ZoomOut() {
  FZoomPercent /= 1.1f;
  // The float nearest 1 / 1.1, so that one ZoomOut after one ZoomIn brings the scale back close to
  // where it was.
  ZoomBy(0.90909094f);
}

void TfsView::ZoomAt(int steps, float x, float y) {
  const float left = ScrollX(), top = ScrollY(), before = ViewScale();
  for (; steps > 0; --steps)
    ZoomIn();
  for (; steps < 0; ++steps)
    ZoomOut();
  // The whole virtual area scaled: the point goes back where it was.
  const float f = ViewScale() / before;
  // ZoomBy has already scrolled about the centre, so the shift is measured from the current
  // scroll. Example: left 0, x 100, two steps in (f = 1.21): dx = 100 * 1.21 - 100 - 0 = 21.
  float dx = (left + x) * f - x - ScrollX();
  float dy = (top + y) * f - y - ScrollY();
  ScrollBy(dx, dy);
  FDocument.Repaint();
}

// Requires a current page; FitWidth checks for one before calling. A page of zero width leaves the
// scale as it was.
void TfsView::FitWidthOnce() {
  TfsPage *page = FDocument.CurrentPage();
  const float cw = static_cast<float>(ClientWidth());
  if (FDocument.FViewStyle == vsPrintLayout) {
    const float w = page->ExtentLeft() + page->DocWidth() + page->ExtentRight();
    if (w > 0)
      SetViewScale((cw - 22) / w);
  } else if (page->DocWidth() > 0) {
    SetViewScale((cw - 2) / page->DocWidth());
  }
  UpdateScrollRange();
}

void TfsView::FitWidth() {
  if (!FDocument.CurrentPage())
    return;
  // The scroll bars are hidden first so that the measured width is the full client width.
  HideScrollBars();
  const int32_t cw = ClientWidth();
  // When the scaled page turns out taller than the client, a vertical bar can appear; the second
  // pass then fits the narrower width.
  FitWidthOnce();
  // A scroll bar appeared and took some of the width.
  if (ClientWidth() < cw)
    FitWidthOnce();
}

// Requires a current page. The smaller of the two ratios lets the page fit both ways.
void TfsView::FitPageOnce() {
  TfsPage *page = FDocument.CurrentPage();
  HideScrollBars();
  const float cw = static_cast<float>(ClientWidth()), ch = static_cast<float>(ClientHeight());
  const float w = page->DocWidth(), h = page->DocHeight();
  const float edge = FDocument.FViewStyle == vsPrintLayout ? 23.0f : 1.0f;
  // Example: a client of 800 x 600, a page of 200 x 300 mm, and an edge of 1 give min(3.995,
  // 1.997) = 1.997 px/mm, fitting the height.
  if (w > 0 && h > 0)
    SetViewScale(std::min((cw - edge) / w, (ch - edge) / h));
  UpdateScrollRange();
}

void TfsView::FitPage() {
  TfsPage *page = FDocument.CurrentPage();
  if (!page)
    return;
  // Twice, so that the scroll bars settle.
  FitPageOnce();
  FitPageOnce();
  const float edge = FDocument.FViewStyle == vsPrintLayout ? 23.0f : 1.0f;
  // The zoom is stated relative to the page filling the width. Continuing the example: 200 * 1.997
  // / 799 * 100 is about 50 percent.
  if (page->DocWidth() > 0)
    FZoomPercent = page->DocWidth() * FViewScale / (static_cast<float>(ClientWidth()) - edge) * 100;
}

// FitWidth sets the 100 percent scale and ZoomBy then scales from there; 150 fits the width and
// zooms by 1.5. FZoomPercent is stored before FitWidth runs.
void TfsView::SetZoomPercent(float value) {
  if (!FAutoWidth)
    return;
  FZoomPercent = value;
  FitWidth();
  ZoomBy(value / 100);
}

void TfsView::Paint(TBitmap32 &canvas, const TRect &clip) {
  if (FDocument.IsPrinting() || FDocument.IsLoading())
    return;
  PaintView(canvas, clip);
  // The selection's handles come with interactive editing.
}

// The clip is clamped to the canvas first; an empty or fully outside clip paints nothing.
void TfsView::PaintView(TBitmap32 &canvas, const TRect &clip) {
  TRect c = clip;
  c.Left = std::max(c.Left, 0);
  c.Top = std::max(c.Top, 0);
  c.Right = std::min(c.Right, canvas.Width());
  c.Bottom = std::min(c.Bottom, canvas.Height());
  if (c.Right <= c.Left || c.Bottom <= c.Top)
    return;
  const TColor32 back = ToColor32(FDocument.FColor);
  TfsPage *page = FDocument.CurrentPage();
  if (!page) {
    // Without a page, the clip area is filled with the document colour only.
    canvas.FillRect(c, back);
  } else {
    TBitmap32 bitmap;
    bitmap.SetSize(c.Width(), c.Height());
    bitmap.Clear(back);
    const float s = FViewScale;
    // Client pixels become millimetres in the page's parent: with a left clip of 100, a scale of 4
    // and a window left of 50, the left edge is 100 / 4 + 50 = 75 mm.
    const TFloatRect r = FloatRect(static_cast<float>(c.Left) / s + FWindowLeft,
                                   static_cast<float>(c.Top) / s + FWindowTop,
                                   static_cast<float>(c.Right) / s + FWindowLeft,
                                   static_cast<float>(c.Bottom) / s + FWindowTop);
    TPageRender render;
    render.Device = FDocument.ScreenContext(*page);
    render.Area = r;
    render.InParentFrame = true;
    RenderPage(*page, bitmap, render);
    // The page is rendered into an off-screen bitmap cleared to the document colour and copied
    // opaquely, so that its pixels replace whatever the canvas held in the clip.
    bitmap.SetDrawMode(dmOpaque);
    bitmap.DrawOnto(canvas, c);
    // The editing overlay is drawn after the page so that it lies on top.
    FDocument.PaintEditing(canvas);
  }
  // A busy arrow still shown after a paint gives way to the control's own cursor.
  if (FShownCursor == crAppStart)
    SetCursor(FCursor);
}

// Sets both the control's own cursor and the shown one; the host is told only when the document
// has one.
void TfsView::SetCursor(int16_t value) {
  FCursor = value;
  FShownCursor = value;
  if (FDocument.FHost)
    FDocument.FHost->SetCursor(value);
}

void TfsView::ShowCursor(int16_t cursor) {
  // Working shows its own cursor; only the hour-glass may replace the
  // busy arrow of a control that shows it as its own.
  if (!FDocument.IsWorking() || FCursor == crDefault ||
      (FCursor == crAppStart && cursor == crHourGlass)) {
    FShownCursor = cursor;
    if (FDocument.FHost)
      FDocument.FHost->SetCursor(cursor);
  }
}

void TfsView::SetRulerTop(TfsRuler *ruler) {
  FRulerTop = ruler;
  UpdateRulers();
}

void TfsView::SetRulerLeft(TfsRuler *ruler) {
  FRulerLeft = ruler;
  UpdateRulers();
}

void TfsView::SetRulerCorner(TfsRuler *ruler) {
  FRulerCorner = ruler;
  UpdateRulers();
}

void TfsView::SetRulerUnits(TRulerUnit value) {
  FRulerUnits = value;
  UpdateRulers();
}

// Nothing happens without a page or without at least one ruler. The top ruler gets the page-local
// X of the window's left edge, the left ruler the Y of its top edge, and the corner ruler only the
// units.
void TfsView::UpdateRulers() {
  TfsPage *page = FDocument.CurrentPage();
  if (!page || (!FRulerTop && !FRulerLeft && !FRulerCorner))
    return;
  // The page-local point at the view's top-left corner.
  const TFloatPoint origin = page->ParentToLocal(FloatPoint(FWindowLeft, FWindowTop));
  if (FRulerTop) {
    FRulerTop->SetUnits(FRulerUnits);
    FRulerTop->SetView(origin.X, FViewScale);
  }
  if (FRulerLeft) {
    FRulerLeft->SetUnits(FRulerUnits);
    FRulerLeft->SetView(origin.Y, FViewScale);
  }
  if (FRulerCorner)
    FRulerCorner->SetUnits(FRulerUnits);
}

void TfsView::InvalidateView() {
  FDocument.Repaint();
}

// The scroll position is the window origin times the scale, the inverse of what ScrollChanged
// computes.
void TfsView::SetViewMapping(const TfsViewMapping &mapping) {
  FWindowLeft = mapping.WindowLeft;
  FWindowTop = mapping.WindowTop;
  FViewScale = mapping.Scale;
  StoreScrollPosition(mapping.WindowLeft * mapping.Scale, mapping.WindowTop * mapping.Scale);
}

TfsViewMapping TfsView::ViewMapping() const {
  return {FWindowLeft, FWindowTop, FViewScale};
}
