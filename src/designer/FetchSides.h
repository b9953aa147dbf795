#pragma once

#include "raster/fsGR32.h"

#include <cstdint>
#include <memory>
#include <string>

// What one fetch of a template or design file yields for the browser: the
// side pictures (thumbnail or preview), the messages of sides whose drawing
// failed, and the facts the listing shows.
struct TFetchResult {
  std::unique_ptr<TBitmap32> SideA;
  std::unique_ptr<TBitmap32> SideB;
  std::string SideAMessage;
  std::string SideBMessage;
  bool SingleSided = true;
  int64_t FileSize = 0;
  float PageWidth = 0;
  float PageHeight = 0;
};

// Reads the file with a window-less document of its own, so that it may run
// on any thread. Thumbnail mode: side A's page thumbnail (the one stored in
// the archive, else one drawn at the document's thumbnail size), the file
// size and side A's page size; side B is not read. Preview mode: each side
// shown (side B only for a template with a layout pattern) drawn to fit a
// box of boxWidth x boxHeight pixels; withSideB off leaves side B out.
// Errors reading the file are raised; errors drawing a side become its
// message.
TFetchResult FetchSides(const std::string &fileName, bool thumbnailMode, int boxWidth = 0,
                        int boxHeight = 0, bool withSideB = true);

// The size of a preview of a page of pageWidth x pageHeight mm in the box.
struct TPreviewSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
TPreviewSize PreviewSize(float pageWidth, float pageHeight, int boxWidth, int boxHeight);
