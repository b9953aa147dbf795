#include "engine/fsBitmapPrinter.h"

TfsBitmapPrinter::TfsBitmapPrinter(int32_t width, int32_t height, float dpm, TColor32 paper)
    : FDpm(dpm) {
  Sheet.SetSize(width, height);
  Sheet.Clear(paper);
}

void TfsBitmapPrinter::DrawBand(const TBitmap32 &band, const TRect &rect) {
  // DrawOnto stretches only when the sizes differ.
  TBitmap32 &source = const_cast<TBitmap32 &>(band);
  source.SetDrawMode(dmOpaque);
  source.SetStretchFilter(sfLinear);
  source.DrawOnto(Sheet, rect);
}
