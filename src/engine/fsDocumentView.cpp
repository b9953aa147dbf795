// The document as a view: scroll range, zoom, painting, cursor and rulers.

#include "engine/fsDocument.h"

#include "raster/fsGR32_Transforms.h"

#include <algorithm>
#include <cmath>

namespace {

// Non-finite or non-positive sizes give 0, which callers treat as nothing to draw; values are
// capped at 2^30 before rounding so the cast cannot overflow, e.g. 1234.6 gives 1235.
int32_t RoundSize(double v) {
  if (!std::isfinite(v) || v <= 0)
    return 0;
  return static_cast<int32_t>(std::lrint(std::min(v, double(1 << 30))));
}

// A page colour as the caches' outer colour: alpha 0.
TColor32 OuterColor(TfsPage &page) {
  return ToColor32(page.PageColor()) & 0x00FFFFFF;
}

} // namespace

// ---------------------------------------------------------------------------
// Scroll range and zoom

void TfsDocument::UpdateScrollRange() {
  TfsPage *page = CurrentPage();
  // A nested call while the range is being set returns at once; the TEnd destructor resets the
  // flag on every exit, including an exception.
  if (FInScrollRange || !page)
    return;
  FInScrollRange = true;
  struct TEnd {
    bool &Flag;
    ~TEnd() { Flag = false; }
  } end{FInScrollRange};
  const float s = FViewScale;
  if (FViewStyle == vsPrintLayout) {
    // The page box and its shadow, 10 pixels from every edge.
    const TFloatRect b = page->GetParentBounds(true);
    // E.g. a 200×100 page at scale 2 gives a 420×220 virtual area, and the page sits at 5,5 in
    // page units, which is 10 pixels in.
    SetVirtualArea(0, 0, (b.Right - b.Left) * s + 20, (b.Bottom - b.Top) * s + 20);
    page->SetPagePosition(10 / s, 10 / s);
  } else {
    const TFloatRect b = page->GetParentBounds(false);
    SetVirtualArea(0, 0, (b.Right - b.Left) * s, (b.Bottom - b.Top) * s);
    page->SetPagePosition(0, 0);
  }
}

void TfsDocument::ScrollChanged() {
  // The scroll position in page units, which PaintView and UpdateRulers read; e.g. ScrollX 300 at
  // scale 2 gives FWindowLeft 150.
  FWindowLeft = ScrollX() / FViewScale;
  FWindowTop = ScrollY() / FViewScale;
  UpdateRulers();
  if (OnUpdateScrollPosition)
    OnUpdateScrollPosition(*this);
}

void TfsDocument::ScrollContent(int32_t dx, int32_t dy) {
  if (FHost)
    FHost->ScrollView(dx, dy);
}

void TfsDocument::ScrollBarsChanged() {
  if (FHost)
    FHost->ScrollBarsChanged();
}

void TfsDocument::Resized() {
  // A page that fills the width keeps filling it.
  if (FAutoWidth && FZoomPercent == 100)
    SetZoomPercent(100);
}

void TfsDocument::WindowAttached() {
  // The first fit runs with undo suspended so it leaves no undo step; TEnd resumes undo on any
  // exit.
  SuspendUndo();
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.ResumeUndo(); }
  } end{*this};
  SetHandleAllocated(true);
  FZoomPercent = 100;
  FitWidth();
}

void TfsDocument::SetViewScale(float value) {
  if (value == FViewScale)
    return;
  FViewScale = value;
  // In screen-resolution mode the cache resolution follows the zoom, and SetRenderDpm then drops
  // the page's caches.
  if (FRenderAtScreenRes)
    SetRenderDpm(value);
  if (!IsPrinting())
    Repaint();
}

void TfsDocument::ZoomBy(float factor) {
  const float cw = static_cast<float>(ClientWidth()), ch = static_cast<float>(ClientHeight());
  // Read before the scale changes, so the new scroll and area derive from the old ones.
  float x = ScrollX(), y = ScrollY();
  const float vw = VirtualWidth(), vh = VirtualHeight();
  SetViewScale(factor * FViewScale);
  // The point at the centre stays, unless the view showed the top-left.
  if (x != 0 || y != 0) {
    // E.g. client 800 wide, ScrollX 100, factor 1.1: the centre was at 500 virtual and moves to
    // 550, so the new ScrollX is 550 − 400 = 150.
    x = (cw / 2 + x) * factor - cw / 2;
    y = (ch / 2 + y) * factor - ch / 2;
  }
  // The whole virtual area scales by the same factor rather than being recomputed from the page.
  SetVirtualArea(x, y, vw * factor, vh * factor);
  Repaint();
}

void TfsDocument::ZoomIn() {
  // FZoomPercent tracks the same factor; ZoomOut's 0.90909094 is 1/1.1, so one step in and one out
  // return to the start up to float rounding.
  FZoomPercent *= 1.1f;
  ZoomBy(1.1f);
}

void TfsDocument::ZoomOut() {
  FZoomPercent /= 1.1f;
  ZoomBy(0.90909094f);
}

void TfsDocument::ZoomAt(int steps, float x, float y) {
  // Positive steps zoom in, negative zoom out; x and y are the client point that stays fixed.
  const float left = ScrollX(), top = ScrollY(), before = ViewScale();
  for (; steps > 0; --steps)
    ZoomIn();
  for (; steps < 0; ++steps)
    ZoomOut();
  // The whole virtual area scaled: the point goes back where it was.
  const float f = ViewScale() / before;
  // E.g. scroll 0, point x 100, one step in: f is 1.1, the point was at 100 virtual and is now at
  // 110, and ZoomBy kept the scroll at 0, so the view scrolls 10 pixels right.
  float dx = (left + x) * f - x - ScrollX();
  float dy = (top + y) * f - y - ScrollY();
  ScrollBy(dx, dy);
  Repaint();
}

void TfsDocument::FitWidthOnce() {
  TfsPage *page = CurrentPage();
  const float cw = static_cast<float>(ClientWidth());
  if (FViewStyle == vsPrintLayout) {
    // In print layout the width includes the page's extents on both sides and 22 pixels are
    // reserved instead of 2; e.g. client 822 and total width 400 give scale 2.
    const float w = page->ExtentLeft() + page->DocWidth() + page->ExtentRight();
    if (w > 0)
      SetViewScale((cw - 22) / w);
  } else if (page->DocWidth() > 0) {
    SetViewScale((cw - 2) / page->DocWidth());
  }
  UpdateScrollRange();
}

void TfsDocument::FitWidth() {
  if (!CurrentPage())
    return;
  // Scroll bars are hidden first so ClientWidth reports the full width.
  HideScrollBars();
  const int32_t cw = ClientWidth();
  FitWidthOnce();
  // A scroll bar appeared and took some of the width.
  if (ClientWidth() < cw)
    FitWidthOnce();
}

void TfsDocument::FitPageOnce() {
  TfsPage *page = CurrentPage();
  HideScrollBars();
  const float cw = static_cast<float>(ClientWidth()), ch = static_cast<float>(ClientHeight());
  const float w = page->DocWidth(), h = page->DocHeight();
  // Print layout reserves 23 pixels in each direction, the other style 1; the smaller of the two
  // fitting scales wins so the whole page shows.
  const float edge = FViewStyle == vsPrintLayout ? 23.0f : 1.0f;
  if (w > 0 && h > 0)
    SetViewScale(std::min((cw - edge) / w, (ch - edge) / h));
  UpdateScrollRange();
}

void TfsDocument::FitPage() {
  TfsPage *page = CurrentPage();
  if (!page)
    return;
  // Twice, so that the scroll bars settle.
  FitPageOnce();
  FitPageOnce();
  const float edge = FViewStyle == vsPrintLayout ? 23.0f : 1.0f;
  // The percent is the page's share of the usable width; e.g. page 400 wide at scale 1.5 with
  // client 601 and edge 1 gives 400·1.5/600·100 = 100.
  if (page->DocWidth() > 0)
    FZoomPercent = page->DocWidth() * FViewScale / (static_cast<float>(ClientWidth()) - edge) * 100;
}

void TfsDocument::SetZoomPercent(float value) {
  // Only in auto-width mode: the percent is relative to the fit-width scale, so the view is fitted
  // first and then zoomed; e.g. 150 fits the width, then zooms by 1.5.
  if (!FAutoWidth)
    return;
  FZoomPercent = value;
  FitWidth();
  ZoomBy(value / 100);
}

void TfsDocument::SetRenderDpm(float value) {
  if (value == FRenderDpm)
    return;
  FRenderDpm = value;
  if (TfsPage *page = CurrentPage()) {
    // Cached renders were made at the old resolution, so all of them are dropped and the page is
    // refreshed.
    page->ClearCacheAll();
    page->Refresh();
  }
}

void TfsDocument::SetRenderAtScreenRes(bool value) {
  if (value == FRenderAtScreenRes)
    return;
  FRenderAtScreenRes = value;
  // Either way the render resolution is reset to the current view scale.
  SetRenderDpm(FViewScale);
}

float TfsDocument::PrinterDpm() const {
  // pqDevice, and any value not listed, gives 0.
  switch (FPrintQuality) {
  case pqLow:
    return 5.905512f;
  case pqMedium:
    return 11.811024f;
  case pqHigh:
    return 23.622047f;
  case pqDevice:
    break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Render contexts

TDeviceContext TfsDocument::ScreenContext(TfsPage &page) const {
  TDeviceContext c;
  c.DeviceType = dtScreen;
  c.BackColor = OuterColor(page);
  c.DestDpm = FViewScale;
  // The cache resolution is the view scale in screen-resolution mode, otherwise the fixed render
  // resolution, while the destination is always the view scale.
  c.CacheDpm = FRenderAtScreenRes ? FViewScale : FRenderDpm;
  c.StretchFilter = FQuality;
  return c;
}

TDeviceContext TfsDocument::PrintContext(TfsPage &page, float dpm) const {
  TDeviceContext c;
  c.DeviceType = dtPrinter;
  c.BackColor = OuterColor(page);
  c.DestDpm = dpm;
  c.CacheDpm = dpm;
  c.StretchFilter = FQuality;
  return c;
}

// ---------------------------------------------------------------------------
// Painting

void TfsDocument::Paint(TBitmap32 &canvas, const TRect &clip) {
  // Nothing is drawn while printing or loading, so the canvas keeps what it had.
  if (IsPrinting() || IsLoading())
    return;
  PaintView(canvas, clip);
  // The selection's handles come with interactive editing.
}

void TfsDocument::PaintView(TBitmap32 &canvas, const TRect &clip) {
  TRect c = clip;
  // The clip is cut to the canvas; e.g. -5,0,900,600 on an 800×600 canvas becomes 0,0,800,600, and
  // an empty result draws nothing.
  c.Left = std::max(c.Left, 0);
  c.Top = std::max(c.Top, 0);
  c.Right = std::min(c.Right, canvas.Width());
  c.Bottom = std::min(c.Bottom, canvas.Height());
  if (c.Right <= c.Left || c.Bottom <= c.Top)
    return;
  const TColor32 back = ToColor32(FColor);
  TfsPage *page = CurrentPage();
  if (!page) {
    canvas.FillRect(c, back);
  } else {
    TBitmap32 bitmap;
    bitmap.SetSize(c.Width(), c.Height());
    bitmap.Clear(back);
    const float s = FViewScale;
    // The clip in page units: pixel / scale plus the window origin; e.g. pixel 200 at scale 2 with
    // FWindowLeft 50 gives 150.
    const TFloatRect r = FloatRect(static_cast<float>(c.Left) / s + FWindowLeft,
                                   static_cast<float>(c.Top) / s + FWindowTop,
                                   static_cast<float>(c.Right) / s + FWindowLeft,
                                   static_cast<float>(c.Bottom) / s + FWindowTop);
    TfsShape::RenderShape(*page, bitmap, r, ScreenContext(*page), false);
    // Opaque, because the off-screen bitmap already holds the background and replaces that canvas
    // area outright.
    bitmap.SetDrawMode(dmOpaque);
    bitmap.DrawOnto(canvas, c);
    PaintEditing(canvas);
  }
  // A shown app-start cursor is replaced by the document's own once a paint has run.
  if (FShownCursor == crAppStart)
    SetCursor(FCursor);
}

void TfsDocument::RenderPageToCanvas(TfsPage &page, TBitmap32 &canvas, const TRect &rect,
                                     float maxDpm, bool fit) {
  // Loaded before the checks; a page of another document, a blank canvas or an empty rectangle
  // then draws nothing.
  page.EnsureLoaded();
  if (page.Document() != this || canvas.IsBlank() || IsRectEmpty(rect))
    return;
  // The printing bracket makes Paint draw nothing meanwhile; TEnd closes it on every exit.
  BeginPrinting();
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.EndPrinting(); }
  } end{*this};
  FDevice = dtPrinter;
  // Rendered no finer than the caller allows: a zoomed-in view must not
  // make every thumbnail a full-page bitmap.
  float scale = std::min(FViewScale, maxDpm);
  // Drawn no finer than four pixels a target pixel each way: averaging
  // more gains nothing, and a page of absurd size (a damaged file) would
  // otherwise ask for a giant picture.
  if (page.DocWidth() > 0 && page.DocHeight() > 0) {
    // E.g. an 800×600 page into a 200×100 rectangle gives limit min(0.25, 0.167) = 0.167, so the
    // scale is capped at 0.667.
    const double limit = std::min(static_cast<double>(rect.Width()) / page.DocWidth(),
                                  static_cast<double>(rect.Height()) / page.DocHeight());
    if (limit > 0 && scale > 4 * limit)
      scale = static_cast<float>(4 * limit);
  }
  TDeviceContext context = PrintContext(page, scale);
  // Cached shape renders are no finer than the render resolution or maxDpm.
  context.CacheDpm = std::min(FRenderDpm, maxDpm);
  const int32_t w = RoundSize(static_cast<double>(scale) * page.DocWidth());
  const int32_t h = RoundSize(static_cast<double>(scale) * page.DocHeight());
  if (w <= 0 || h <= 0)
    return;
  TRect dest = rect;
  if (fit) {
    // Fitting keeps the aspect ratio and centres; e.g. w 400, h 200 into 100×100 gives f 0.25 and
    // a 100×50 target 25 pixels down.
    const double f =
        std::min(static_cast<double>(rect.Height()) / h, static_cast<double>(rect.Width()) / w);
    const int32_t dw = RoundSize(f * w);
    const int32_t dh = RoundSize(f * h);
    if (dw <= 0 || dh <= 0)
      return;
    const int32_t dx = rect.Left + (rect.Width() - dw) / 2;
    const int32_t dy = rect.Top + (rect.Height() - dh) / 2;
    dest = Rect(dx, dy, dx + dw, dy + dh);
  }
  TBitmap32 rendered;
  rendered.SetSize(w, h);
  TfsShape::RenderShape(page, rendered, FloatRect(0, 0, page.DocWidth(), page.DocHeight()), context,
                        true);
  // When the target has fewer pixels than the render, averaging shrinks it; otherwise a linear
  // stretch draws it.
  if (static_cast<int64_t>(dest.Width()) * dest.Height() < static_cast<int64_t>(w) * h) {
    DrawOntoAveraged(canvas, dest, rendered, rendered.BoundsRect(), sfLinear, dmOpaque);
  } else {
    rendered.SetDrawMode(dmOpaque);
    rendered.SetStretchFilter(sfLinear);
    rendered.DrawOnto(canvas, dest);
  }
}

// ---------------------------------------------------------------------------
// Cursor and rulers

void TfsDocument::SetCursor(int16_t value) {
  FCursor = value;
  // Sets both the document's cursor and the one shown, where ShowCursor changes only the shown
  // one.
  FShownCursor = value;
  if (FHost)
    FHost->SetCursor(value);
}

void TfsDocument::ShowCursor(int16_t cursor) {
  // Working shows its own cursor; only the hour-glass may replace the
  // busy arrow of a control that shows it as its own.
  if (!IsWorking() || FCursor == crDefault || (FCursor == crAppStart && cursor == crHourGlass)) {
    FShownCursor = cursor;
    if (FHost)
      FHost->SetCursor(cursor);
  }
}

void TfsDocument::SetRulerTop(TfsRuler *ruler) {
  FRulerTop = ruler;
  UpdateRulers();
}

void TfsDocument::SetRulerLeft(TfsRuler *ruler) {
  FRulerLeft = ruler;
  UpdateRulers();
}

void TfsDocument::SetRulerCorner(TfsRuler *ruler) {
  FRulerCorner = ruler;
  UpdateRulers();
}

void TfsDocument::SetRulerUnits(TRulerUnit value) {
  FRulerUnits = value;
  UpdateRulers();
}

void TfsDocument::UpdateRulers() {
  TfsPage *page = CurrentPage();
  // Nothing to do without a page or without any ruler attached.
  if (!page || (!FRulerTop && !FRulerLeft && !FRulerCorner))
    return;
  // The page-local point at the view's top-left corner.
  const TFloatPoint origin = page->ParentToLocal(FloatPoint(FWindowLeft, FWindowTop));
  if (FRulerTop) {
    FRulerTop->SetUnits(FRulerUnits);
    // Each ruler gets the page-local coordinate at its start and the view scale; the corner ruler
    // takes only the units.
    FRulerTop->SetView(origin.X, FViewScale);
  }
  if (FRulerLeft) {
    FRulerLeft->SetUnits(FRulerUnits);
    FRulerLeft->SetView(origin.Y, FViewScale);
  }
  if (FRulerCorner)
    FRulerCorner->SetUnits(FRulerUnits);
}
