// Render settings and the contexts of a render pass onto the screen, a
// printer or a canvas.

#include "engine/fsDocument.h"
#include "engine/fsPageRender.h"

#include "raster/fsGR32_Transforms.h"

#include <algorithm>
#include <cmath>

namespace {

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

void TfsDocument::SetRenderDpm(float value) {
  if (value == FRenderDpm)
    return;
  FRenderDpm = value;
  if (TfsPage *page = CurrentPage()) {
    page->ClearCacheAll();
    page->Refresh();
  }
}

void TfsDocument::SetRenderAtScreenRes(bool value) {
  if (value == FRenderAtScreenRes)
    return;
  FRenderAtScreenRes = value;
  SetRenderDpm(FView->ViewScale());
}

float TfsDocument::PrinterDpm() const {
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
  c.DestDpm = FView->ViewScale();
  c.CacheDpm = FRenderAtScreenRes ? FView->ViewScale() : FRenderDpm;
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

void TfsDocument::RenderPageToCanvas(TfsPage &page, TBitmap32 &canvas, const TRect &rect,
                                     float maxDpm, bool fit) {
  page.EnsureLoaded();
  if (page.Document() != this || canvas.IsBlank() || IsRectEmpty(rect))
    return;
  BeginPrinting();
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.EndPrinting(); }
  } end{*this};
  FDevice = dtPrinter;
  // Rendered no finer than the caller allows: a zoomed-in view must not
  // make every thumbnail a full-page bitmap.
  float scale = std::min(FView->ViewScale(), maxDpm);
  // Drawn no finer than four pixels a target pixel each way: averaging
  // more gains nothing, and a page of absurd size (a damaged file) would
  // otherwise ask for a giant picture.
  if (page.DocWidth() > 0 && page.DocHeight() > 0) {
    const double limit = std::min(static_cast<double>(rect.Width()) / page.DocWidth(),
                                  static_cast<double>(rect.Height()) / page.DocHeight());
    if (limit > 0 && scale > 4 * limit)
      scale = static_cast<float>(4 * limit);
  }
  TDeviceContext context = PrintContext(page, scale);
  context.CacheDpm = std::min(FRenderDpm, maxDpm);
  const int32_t w = RoundSize(static_cast<double>(scale) * page.DocWidth());
  const int32_t h = RoundSize(static_cast<double>(scale) * page.DocHeight());
  if (w <= 0 || h <= 0)
    return;
  TRect dest = rect;
  if (fit) {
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
  TPageRender render;
  render.Device = context;
  render.Area = FloatRect(0, 0, page.DocWidth(), page.DocHeight());
  RenderPage(page, rendered, render);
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
