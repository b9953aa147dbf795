#pragma once

#include "base/fsGeometry.h"
#include "engine/fsDeviceContext.h"

class TBitmap32;
class TfsPage;

// One render of a page as its caller sets it up: the device (its kind, the
// destination and cache resolutions, the filter and back colour), the part
// of the page the target shows, and the quarter turns and mirrorings the
// target takes afterwards (how printing lays a page on its sheet).
struct TPageRender {
  TDeviceContext Device;
  // In the page's own frame (mm from its corner), or in its parent's (the
  // view's, where the page is placed) when InParentFrame.
  TFloatRect Area{};
  bool InParentFrame = false;
  // Quarter turns: 1 to the left, 2 a half turn, 3 to the right.
  int Rotation = 0;
  bool MirrorX = false;
  bool MirrorY = false;
};

// The one way a page is drawn: the screen, thumbnails, print bands, the
// PDF export and the command line all come here. What only the editor
// shows (handles, outlines, frames) the view draws over the result.
void RenderPage(TfsPage &page, TBitmap32 &target, const TPageRender &render);
