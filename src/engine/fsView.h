#pragma once

#include "base/fsGeometry.h"
#include "engine/fsDeviceContext.h"
#include "engine/fsHost.h"
#include "engine/fsShapeDocument.h"
#include "engine/fsVirtScrollBox.h"

#include <cstdint>

class TBitmap32;
class TfsDocument;

enum TRulerUnit : uint8_t { ruMilli, ruCenti, ruInch, ruPixel };

// A ruler beside the view: its units, the page-local coordinate at the
// view's edge and the view scale (pixels per mm).
class TfsRuler {
public:
  virtual ~TfsRuler() = default;
  virtual void SetUnits(TRulerUnit units) = 0;
  virtual void SetView(float offset, float scale) = 0;
};

// The view of a document's current page in its window: the scroll box over
// the page (placed by the view style), the scale and zoom, the rulers, the
// cursor, and painting the view's pixels. A document without a window
// keeps one too: its mapping places the shapes' screen geometry.
class TfsView : public TVirtScrollBox {
public:
  explicit TfsView(TfsDocument &document) : FDocument(document) {}
  TfsView(const TfsView &) = delete;
  TfsView &operator=(const TfsView &) = delete;

  // ---- scale and zoom -------------------------------------------------------
  float ZoomPercent() const { return FZoomPercent; }
  // Only with AutoWidth: the zoom relative to the page filling the width.
  void SetZoomPercent(float value);
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool value) { FAutoWidth = value; }
  float WindowLeft() const { return FWindowLeft; }
  float WindowTop() const { return FWindowTop; }
  // Screen pixels per mm.
  float ViewScale() const { return FViewScale; }
  void SetViewScale(float value);
  void SetViewMapping(const TfsViewMapping &mapping);
  TfsViewMapping ViewMapping() const;
  void ZoomBy(float factor);
  void ZoomIn();
  void ZoomOut();
  // Zooms in (steps > 0) or out about a client point, which stays put.
  void ZoomAt(int steps, float x, float y);
  void FitWidth();
  void FitPage();
  // The window that shows the document got its parent: the page fills the
  // width.
  void WindowAttached();
  // The scale and zoom as a file or a reset gives them, without repainting.
  void StoreScale(float value) { FViewScale = value; }
  void StoreZoomPercent(float value) { FZoomPercent = value; }
  // The virtual area follows the current page, and the page is placed in
  // it by the view style.
  void UpdateScrollRange();

  // ---- painting --------------------------------------------------------------
  // The control's paint: nothing while printing or loading.
  void Paint(TBitmap32 &canvas, const TRect &clip);
  // Renders the clip rectangle of the view (canvas pixels are client
  // pixels) with the current page.
  void PaintView(TBitmap32 &canvas, const TRect &clip);

  // ---- cursor and rulers -------------------------------------------------------
  // The control's own cursor, and the one shown.
  int16_t Cursor() const { return FCursor; }
  void SetCursor(int16_t value);
  int16_t ShownCursor() const { return FShownCursor; }
  void ShowCursor(int16_t cursor);
  // What the host shows while the document works, without telling it.
  void SetShownCursor(int16_t cursor) { FShownCursor = cursor; }
  TfsRuler *RulerTop() const { return FRulerTop; }
  TfsRuler *RulerLeft() const { return FRulerLeft; }
  TfsRuler *RulerCorner() const { return FRulerCorner; }
  void SetRulerTop(TfsRuler *ruler);
  void SetRulerLeft(TfsRuler *ruler);
  void SetRulerCorner(TfsRuler *ruler);
  TRulerUnit RulerUnits() const { return FRulerUnits; }
  void SetRulerUnits(TRulerUnit value);
  void UpdateRulers();

  void ScrollChanged() override;

protected:
  void ScrollContent(int32_t dx, int32_t dy) override;
  void ScrollBarsChanged() override;
  void InvalidateView() override;
  void Resized() override;

private:
  // One pass at the current client size.
  void FitWidthOnce();
  void FitPageOnce();

  TfsDocument &FDocument;
  float FZoomPercent = 100;
  bool FAutoWidth = true;
  float FWindowLeft = 0;
  float FWindowTop = 0;
  float FViewScale = Dpm150;
  bool FInScrollRange = false;
  int16_t FCursor = crDefault;
  int16_t FShownCursor = crDefault;
  TfsRuler *FRulerTop = nullptr;
  TfsRuler *FRulerLeft = nullptr;
  TfsRuler *FRulerCorner = nullptr;
  TRulerUnit FRulerUnits = ruMilli;
};
