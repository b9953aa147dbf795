#pragma once

#include "raster/fsGR32.h"

#include <cstdint>
#include <vector>

// Stretching one bitmap's rectangle onto another's with a reconstruction
// filter. TransferStretched itself is declared beside TBitmap32.

// Raised for unusable stretch arguments: "Destination bitmap is nil or
// empty" (a blank destination), "Source rectangle is invalid".
class EBitmapTransferError : public EfsError {
public:
  using EfsError::EfsError;
};

// The filter's kernel k(x), single precision, and its radius.
float StretchKernel(TStretchFilter Filter, float X);
int32_t StretchKernelRadius(TStretchFilter Filter);

// Area averaging when shrinking opaque with sfLinear (each destination pixel
// the truncated mean of its block), otherwise a normal stretch transfer
// clipped to the destination's bounds. Nothing on blank bitmaps.
void DrawOntoAveraged(TBitmap32 &Dst, const TRect &DstRect, const TBitmap32 &Src,
                      const TRect &SrcRect, TStretchFilter Filter, TDrawMode Mode);

// Where each of Count consecutive blocks starts when Total units are spread
// over them as evenly as whole units allow (each block Total div Count
// units, one more where the running remainder reaches Count), as the area
// averaging spreads source pixels; Count + 1 entries, the last one Total.
std::vector<int32_t> AveragedBlockStarts(int32_t Total, int32_t Count);
