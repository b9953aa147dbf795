#include "engine/fsPrinting.h"

#include "base/fsError.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "engine/fsPageRender.h"

#include <algorithm>
#include <cmath>

namespace {

// Bands rendered in place hold no memory of their own; they are kept small
// enough that the page's fill is still in the processor's cache when the
// shapes land on it.
constexpr int64_t InPlaceBandPixels = int64_t(1) << 19;

int32_t RoundSize(double v) {
  if (!std::isfinite(v) || v <= 0)
    return 0;
  return static_cast<int32_t>(std::lrint(std::min(v, double(1 << 30))));
}

// One page on its way to the printer: the device rectangle it is centred
// in, how it is turned and mirrored, and the band bitmap reused by every
// band.
struct TPagePrint {
  TfsDocument &Document;
  TfsPage &Page;
  TfsPrinter &Printer;
  TRect Sheet; // after turning: (p, q, r, s)
  bool MirrorX;
  bool MirrorY;
  int Rotation;
  float Dpm;
  TDeviceContext Context;
  TColor32 PageColor;
  TBitmap32 Band;
  // Bands are whole rows of the device rectangle, rendered in the printer's
  // own pixels.
  bool InPlace = false;

  void Split(const TRect &device, const TRect &source, double lo, double hi);
  void PrintBand(const TRect &device, const TRect &source);
  // Where the band of the device rectangle lands on the sheet.
  TRect Place(const TRect &device) const;
  bool IsBlank() const;
};

bool TPagePrint::IsBlank() const {
  const TColor32 *p = Band.Bits();
  const int64_t n = static_cast<int64_t>(Band.Width()) * Band.Height();
  const TColor32 colour = PageColor & 0x00FFFFFF;
  for (int64_t i = 0; i < n; ++i)
    if ((p[i] & 0x00FFFFFF) != colour)
      return false;
  return true;
}

void TPagePrint::Split(const TRect &device, const TRect &source, double lo, double hi) {
  const int64_t w = source.Width(), h = source.Height();
  if (w * h < (InPlace ? InPlaceBandPixels : MaxBandPixels) + 1) {
    PrintBand(device, source);
    Document.BandPrinted(hi);
    return;
  }
  const double m = (lo + hi) / 2;
  TRect d1 = device, d2 = device, s1 = source, s2 = source;
  if (w > h && !InPlace) {
    s1.Right = s2.Left = source.Left + source.Width() / 2;
    d1.Right = d2.Left = device.Left + device.Width() / 2;
  } else {
    s1.Bottom = s2.Top = source.Top + source.Height() / 2;
    d1.Bottom = d2.Top = device.Top + device.Height() / 2;
  }
  Split(d1, s1, lo, m);
  Split(d2, s2, m, hi);
}

void TPagePrint::PrintBand(const TRect &device, const TRect &source) {
  if (source.Width() <= 0 || source.Height() <= 0 || device.Width() <= 0 || device.Height() <= 0)
    return;
  const TRect place = Place(device);
  // A band that lands unturned, unstretched and surely drawn is rendered
  // straight into the printer's own pixels when it offers them.
  TColor32 *store = nullptr;
  if (Rotation == 0 && !MirrorX && !MirrorY && !Document.OptimizedPrinting() &&
      place.Width() == source.Width() && place.Height() == source.Height())
    store = Printer.BandStore(place);
  if (store) {
    Band.BorrowStore(store, source.Width(), source.Height());
  } else {
    if (Band.BorrowsStore())
      Band.Delete();
    Band.SetSize(source.Width(), source.Height());
  }
  // A page drawn straight fills the whole band with its colour itself; only
  // one drawn through its cache merges onto the band.
  if (Page.NeedsCache())
    Band.Clear(PageColor);
  const TFloatRect r =
      FloatRect(static_cast<float>(source.Left) / Dpm, static_cast<float>(source.Top) / Dpm,
                static_cast<float>(source.Right) / Dpm, static_cast<float>(source.Bottom) / Dpm);
  TPageRender render;
  render.Device = Context;
  render.Area = r;
  render.Rotation = Rotation;
  render.MirrorX = MirrorX;
  render.MirrorY = MirrorY;
  RenderPage(Page, Band, render);
  if (store)
    return;
  // A blank band stays blank however it is turned.
  if (Document.OptimizedPrinting() && IsBlank())
    return;
  Printer.DrawBand(Band, place);
}

TRect TPagePrint::Place(const TRect &device) const {
  // The band's place in the unturned page reflected so that, once turned,
  // the device's x follows MirrorX and its y MirrorY: for a quarter turn
  // the page's x runs along the device's y.
  const bool turned = Rotation == 1 || Rotation == 3;
  const bool reflectX = turned ? MirrorY : MirrorX;
  const bool reflectY = turned ? MirrorX : MirrorY;
  const int32_t p = Sheet.Left, q = Sheet.Top, rr = Sheet.Right, s = Sheet.Bottom;
  int32_t left = device.Left, top = device.Top;
  const int32_t w = device.Width(), h = device.Height();
  if (reflectX)
    left = p + rr - left - w;
  if (reflectY)
    top = q + s - top - h;
  TRect place;
  switch (Rotation) {
  case 1:
    place = Rect(p + top - q, q + rr - left - w, 0, 0);
    place.Right = place.Left + h;
    place.Bottom = place.Top + w;
    break;
  case 2:
    place = Rect(p + rr - left - w, q + s - top - h, 0, 0);
    place.Right = place.Left + w;
    place.Bottom = place.Top + h;
    break;
  case 3:
    place = Rect(p + s - top - h, q + left - p, 0, 0);
    place.Right = place.Left + h;
    place.Bottom = place.Top + w;
    break;
  default:
    place = Rect(left, top, left + w, top + h);
    break;
  }
  return place;
}

} // namespace

void PrintPage(TfsPage &page, TfsPrinter &printer, const TRect &sheet, bool mirrorX, bool mirrorY,
               int rotation, float dpm) {
  page.EnsureLoaded();
  auto *document = dynamic_cast<TfsDocument *>(page.Document());
  if (!document)
    return;
  document->BeginPrinting();
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.EndPrinting(); }
  } end{*document};
  if (page.DocAngle() != 0) {
    TfsUnrecordedScope unrecorded(document);
    page.SetDocAngle(0);
  }
  rotation &= 3;
  TRect p = sheet;
  if (rotation == 1 || rotation == 3) {
    p.Right = p.Left + sheet.Height();
    p.Bottom = p.Top + sheet.Width();
  }
  const float pageW = page.DocWidth(), pageH = page.DocHeight();
  if (!(pageW > 0) || !(pageH > 0))
    return;
  const double k =
      std::min(static_cast<double>(p.Height()) / pageH, static_cast<double>(p.Width()) / pageW);
  if (dpm == 0)
    dpm = static_cast<float>(k);
  const int32_t dw = RoundSize(k * pageW), dh = RoundSize(k * pageH);
  const int32_t dx = p.Left + (p.Width() - dw) / 2, dy = p.Top + (p.Height() - dh) / 2;
  const TRect device = Rect(dx, dy, dx + dw, dy + dh);
  const TRect source = Rect(0, 0, RoundSize(static_cast<double>(dpm) * pageW),
                            RoundSize(static_cast<double>(dpm) * pageH));
  if (IsRectEmpty(device) || IsRectEmpty(source))
    return;
  TPagePrint print{*document,
                   page,
                   printer,
                   p,
                   mirrorX,
                   mirrorY,
                   rotation,
                   dpm,
                   document->PrintContext(page, dpm),
                   ToColor32(page.PageColor()),
                   {}};
  // A printer that lends the whole page's rows gets bands of whole rows,
  // each rendered where it lands: no band bitmap, no copy.
  print.InPlace = rotation == 0 && !mirrorX && !mirrorY && !document->OptimizedPrinting() &&
                  device.Width() == source.Width() && device.Height() == source.Height() &&
                  printer.BandStore(device) != nullptr;
  print.Split(device, source, 0, 1);
  if (document->Performance() == dpMemoryOverSpeed)
    page.ClearCacheAll();
}

void PrintPageDefault(TfsPage &page, TfsPrinter &printer, const TRect &sheet, bool mirrorX,
                      bool mirrorY, int rotation) {
  PrintPage(page, printer, sheet, mirrorX, mirrorY, rotation, Dpm150);
}

TRect TfsCalibratedPrinter::Map(const TRect &rect) const {
  // The band's rectangle is in the printable area's coordinates; the
  // calibration works on the sheet's.
  const TPoint o = FInner.PhysicalOffset();
  const double dpm = FInner.DeviceDpm();
  auto map = [&](int32_t v, int32_t origin, float scale, float offset) {
    const double sheet = double(v) + origin;
    const double moved = sheet * scale + double(offset) * dpm;
    return static_cast<int32_t>(std::lrint(std::clamp(moved, -1e9, 1e9))) - origin;
  };
  const TfsCalibration &c = FCalibration;
  return Rect(map(rect.Left, o.X, c.ScaleX, c.OffsetX), map(rect.Top, o.Y, c.ScaleY, c.OffsetY),
              map(rect.Right, o.X, c.ScaleX, c.OffsetX),
              map(rect.Bottom, o.Y, c.ScaleY, c.OffsetY));
}

TColor32 *TfsCalibratedPrinter::BandStore(const TRect &deviceRect) {
  // Only where the correction moves the band without stretching it.
  const TRect r = Map(deviceRect);
  if (r.Width() != deviceRect.Width() || r.Height() != deviceRect.Height())
    return nullptr;
  return FInner.BandStore(r);
}

void TfsCalibratedPrinter::DrawBand(const TBitmap32 &band, const TRect &deviceRect) {
  const TRect r = Map(deviceRect);
  if (r.Right > r.Left && r.Bottom > r.Top)
    FInner.DrawBand(band, r);
}

// ---------------------------------------------------------------------------
// The document's part

void TfsDocument::BandPrinted(double fraction) {
  if (FPrintTotal > 0)
    Progress(ptPrint, FPrintCount, FPrintTotal,
             (fraction + static_cast<double>(FPrintCount) - 1) / static_cast<double>(FPrintTotal));
}

void TfsDocument::PrintPages(const std::vector<int> &indexes, TfsPrinter &printer) {
  CheckNotWorking();
  const int64_t n = static_cast<int64_t>(indexes.size());
  struct TEnd {
    TfsDocument &Document;
    ~TEnd() { Document.FPrintCount = Document.FPrintTotal = 0; }
  } end{*this};
  FPrintCount = 0;
  FPrintTotal = n;
  Progress(ptPrint, 0, n, 0);
  printer.BeginDoc("Tallisyn");
  for (int64_t i = 0; i < n; ++i) {
    FPrintCount = i + 1;
    Progress(ptPrint, i + 1, n, static_cast<double>(i) / static_cast<double>(n));
    if (TfsPage *page = GetPage(indexes[static_cast<size_t>(i)])) {
      // The whole sheet in the printable area's coordinates.
      const TSize size = printer.PhysicalSize();
      const TPoint offset = printer.PhysicalOffset();
      const TRect p = Rect(-offset.X, -offset.Y, size.cx - offset.X, size.cy - offset.Y);
      const double w = page->DocWidth(), h = page->DocHeight();
      const double s1 = std::min(p.Height() / h, p.Width() / w);
      const double s2 = std::min(p.Width() / h, p.Height() / w);
      PrintPage(*page, printer, p, false, false, s2 > s1 ? 1 : 0, PrinterDpm());
    }
    if (i < n - 1) {
      printer.NewPage();
      Progress(ptPrint, i + 1, n, static_cast<double>(i + 1) / static_cast<double>(n));
    }
  }
  printer.EndDoc();
  Progress(ptPrint, n, n, 1);
}
