/*
 * Turns a two-sided file into pictures and facts for a browser listing. FetchSides reads the whole
 * file and splits it into side archives with SplitSides. It loads side A into a fresh document
 * through LoadSide and FirstPage, then either copies that page's thumbnail or draws the page with
 * DrawSide at a size from PreviewSize. Side B is loaded into its own second document only in
 * preview mode, when side A's page name carries a non-empty "layout pattern" and withSideB is set.
 * Errors from reading, splitting, loading or a missing page propagate, while a drawing error
 * becomes that side's message.
 */
#include "designer/FetchSides.h"

#include "base/fsError.h"
#include "base/fsStream.h"
#include "designer/KeyringFile.h"
#include "designer/TParamList.h"
#include "designer/uFileUtils.h"
#include "engine/fsBitmapPrinter.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"

#include <cmath>

namespace {

// Undo is switched off before loading, because this document is only loaded and drawn here and is
// never edited.
void LoadSide(TfsDocument &doc, const std::string &archive) {
  doc.SetUndoEnabled(false);
  // The archive is read from memory, so only the caller's read of the file touches the disk.
  TReadOnlyMemoryStream stream(archive);
  doc.LoadFromStream(stream);
}

// Throws when the document has page 0 missing, so callers never get a null page. The page is
// loaded before it is returned, and only then are its size, name and thumbnail read.
TfsPage &FirstPage(TfsDocument &doc) {
  TfsPage *page = doc.GetPage(0);
  if (!page)
    throw EfsError("The document has no page 1");
  page->EnsureLoaded();
  return *page;
}

// The side's page drawn white-backed over a bitmap of the preview size;
// nothing with the message when it fails.
std::unique_ptr<TBitmap32> DrawSide(TfsPage &page, int boxWidth, int boxHeight, const char *side,
                                    std::string &message) {
  message.clear();
  try {
    // PreviewSize returns {0, 0} for a page or box with no positive size, and the check below
    // turns that into this side's error message instead of an empty bitmap.
    const TPreviewSize size = PreviewSize(page.DocWidth(), page.DocHeight(), boxWidth, boxHeight);
    if (size.Width <= 0 || size.Height <= 0)
      throw EfsError("The page has no size");
    // The zoom is preview pixels per millimetre of page; for example, a 210 mm wide page drawn 420
    // px wide prints at 2.
    TfsBitmapPrinter printer(size.Width, size.Height,
                             static_cast<float>(size.Width) / page.DocWidth(), clWhite32);
    // Another thread may look at the picture only once it is whole.
    printer.Sheet.Lock();
    // The sheet is unlocked before the error is rethrown, so a failed print never leaves it
    // locked; the outer catch then turns the error into the message.
    try {
      PrintPage(page, printer, Rect(0, 0, size.Width, size.Height), false, false, 0, 0);
    } catch (...) {
      printer.Sheet.Unlock();
      throw;
    }
    printer.Sheet.Unlock();
    auto bitmap = std::make_unique<TBitmap32>();
    // The picture is copied out of the printer's sheet so that it outlives the printer, which is
    // destroyed on return.
    bitmap->Assign(printer.Sheet);
    // Previews are 24-bit pictures.
    bitmap->SetAlphaAll(255);
    return bitmap;
  } catch (const std::exception &e) {
    message = std::string("Error when fetching Side ") + side + ": " + e.what();
    return nullptr;
  }
}

} // namespace

// The page is fitted whole inside the box while keeping its shape. A page wider in ratio than the
// box takes the full box width; any other page takes the box height, with its width truncated.
// Page 100x50 in box 300x200: 2 > 1.5, so width is 300 and height is nearbyint(30000/100) = 150.
// Page 50x100 in the same box: width is trunc(200*50/100) = 100 and height is 200. The negated
// comparisons also reject NaN page sizes.
TPreviewSize PreviewSize(float pageWidth, float pageHeight, int boxWidth, int boxHeight) {
  if (!(pageWidth > 0) || !(pageHeight > 0) || boxWidth <= 0 || boxHeight <= 0)
    return {};
  int32_t width;
  if (pageWidth / pageHeight > static_cast<float>(boxWidth) / static_cast<float>(boxHeight))
    width = boxWidth;
  else
    width =
        static_cast<int32_t>(std::trunc(static_cast<double>(boxHeight) * pageWidth / pageHeight));
  const auto height =
      static_cast<int32_t>(std::nearbyint(static_cast<double>(width) * pageHeight / pageWidth));
  return {width, height};
}

TFetchResult FetchSides(const std::string &fileName, bool thumbnailMode, int boxWidth,
                        int boxHeight, bool withSideB) {
  TFetchResult result;
  // Read and split errors are not caught here; a length field that is negative or runs past the
  // end raises EReadError from SplitSides.
  const std::string bytes = ReadWholeFile(fileName);
  const TKeyringSides sides = SplitSides(bytes);
  TfsDocument doc;
  LoadSide(doc, sides.SideA);
  TfsPage &pageA = FirstPage(doc);
  // Thumbnail mode returns before the layout pattern is looked at, so SingleSided keeps its
  // default true and side B is never loaded. When GetThumbnail yields null, SideA stays empty.
  if (thumbnailMode) {
    if (const TBitmap32 *thumb = pageA.GetThumbnail()) {
      result.SideA = std::make_unique<TBitmap32>();
      result.SideA->Assign(*thumb);
    }
    result.FileSize = static_cast<int64_t>(bytes.size());
    result.PageWidth = pageA.DocWidth();
    result.PageHeight = pageA.DocHeight();
    return result;
  }
  // A page name whose parameter list has no "layout pattern" value, or an empty one, marks the
  // file as single-sided.
  result.SingleSided = TParamList(pageA.Name()).Value("layout pattern").empty();
  result.PageWidth = pageA.DocWidth();
  result.PageHeight = pageA.DocHeight();
  result.FileSize = static_cast<int64_t>(bytes.size());
  result.SideA = DrawSide(pageA, boxWidth, boxHeight, "A", result.SideAMessage);
  // Side B's load and missing-page errors escape the function even though side A has already been
  // drawn, so the caller gets an exception instead of a partial result.
  if (!result.SingleSided && withSideB) {
    TfsDocument docB;
    LoadSide(docB, sides.SideB);
    result.SideB = DrawSide(FirstPage(docB), boxWidth, boxHeight, "B", result.SideBMessage);
  }
  return result;
}
