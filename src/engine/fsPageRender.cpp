/*
 * Renders the page's area into the target, then turns the finished bitmap by its quarter turns and
 * mirrors it horizontally, then vertically.
 */
#include "engine/fsPageRender.h"

#include "engine/fsPage.h"
#include "raster/fsGR32.h"

void RenderPage(TfsPage &page, TBitmap32 &target, const TPageRender &render) {
  TfsShape::RenderShape(page, target, render.Area, render.Device, !render.InParentFrame);
  switch (render.Rotation) {
  case 1:
    Rotate90Left(target);
    break;
  case 2:
    Rotate180(target);
    break;
  case 3:
    Rotate90Right(target);
    break;
  default:
    break;
  }
  if (render.MirrorX)
    MirrorHorizontal(target);
  if (render.MirrorY)
    MirrorVertical(target);
}
