/*
 * Implements the thumbnail command: FetchSides draws side A of FILE into a SIZE by SIZE box, and
 * that bitmap is saved as OUT with its pixel size printed.
 */
#include "cli/CliThumbnail.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/FetchSides.h"
#include "persist/fsImageFormats.h"

#include <ostream>

void RunThumbnail(const TCliArgs &args, std::ostream &out) {
  int32_t size = 0;
  // File managers ask for up to 1024 pixels (xx-large).
  if (args.size() != 3 || !TryStrToInt(args[1], size) || size < 1 || size > 2048)
    throw ECliUsage{ThumbnailUsage};
  TFetchResult r = FetchSides(args[0], false, size, size, false);
  // With no side A, the fetch's own message becomes the error.
  if (!r.SideA)
    throw EfsError(r.SideAMessage);
  SaveBitmapToFile(args[2], *r.SideA);
  out << args[2] << ' ' << r.SideA->Width() << 'x' << r.SideA->Height() << '\n';
}

static TCliRegistrar ThumbnailRegistrar({"thumbnail", ThumbnailUsage, RunThumbnail});
