/*
 * Implements "fonts", which lists the font families the text layer offers, and "text", which draws
 * one line in a given face and pixel size on a white bitmap and saves it. Both install the text
 * layer before any font call. The bitmap is sized from the measured text extent plus TextMargin on
 * every side.
 */
#include "cli/CliFonts.h"

#include "base/fsConvert.h"
#include "persist/fsImageFormats.h"
#include "raster/fsGR32.h"
#include "text/fsTextLayer.h"

#include <ostream>

namespace {

// Blank space around the drawn line, in pixels.
constexpr int32_t TextMargin = 4;
// Upper bound in pixels for --size.
constexpr int32_t MaxTextSize = 1000;

} // namespace

void RunFonts(const TCliArgs &args, std::ostream &out) {
  if (!args.empty())
    throw ECliUsage{FontsUsage};
  InstallTextLayer();
  std::vector<std::string> families;
  TBitmap32::ListFontFamilies(families);
  for (const auto &f : families)
    out << f << '\n';
}

void RunText(const TCliArgs &args, std::ostream &out) {
  std::string text, face, size, output;
  bool haveText = false;
  TBitmap32Font font;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Each option may be given once and needs a value after it. A repeat or a missing value is a
    // usage error.
    auto value = [&](std::string &into) {
      if (i + 1 >= args.size() || !into.empty())
        throw ECliUsage{TextUsage};
      into = args[++i];
    };
    if (a == "--font")
      value(face);
    else if (a == "--size")
      value(size);
    else if (a == "-o")
      value(output);
    else if (a == "--bold")
      font.Bold = true;
    else if (a == "--italic")
      font.Italic = true;
    else if (!haveText && (a.empty() || a[0] != '-')) {
      // The first argument that does not start with '-' is the text, and an empty argument counts
      // as text too. A second such argument is a usage error.
      text = a;
      haveText = true;
    } else
      throw ECliUsage{TextUsage};
  }
  if (!haveText || face.empty() || size.empty() || output.empty())
    throw ECliUsage{TextUsage};
  // StrToInt accepts a sign and "$" hexadecimal. Anything that is not a number raises a conversion
  // error rather than a usage error.
  int32_t px = StrToInt(size);
  if (px < 1 || px > MaxTextSize)
    throw EfsError("Text size must be between 1 and " + std::to_string(MaxTextSize) + " pixels");

  InstallTextLayer();
  font.Name = face;
  font.Height = -px;
  font.Color = clBlack32;
  TBitmap32 bmp;
  bmp.SetFont(font);
  TSize extent = bmp.TextExtent(text);
  // The height is at least the requested size, so an empty string still gets a bitmap. For
  // example, an extent of 120 x 30 at size 24 gives 128 x 38.
  bmp.SetSize(extent.cx + 2 * TextMargin, std::max(extent.cy, px) + 2 * TextMargin);
  bmp.FillAll(0xFFFFFFFF);
  TRect r = Rect(TextMargin, TextMargin, TextMargin + extent.cx, TextMargin + extent.cy);
  bmp.DrawText(text, r, tfSingleLine | tfNoPrefix | tfNoClip);
  SaveBitmapToFile(output, bmp);
  out << output << ' ' << bmp.Width() << 'x' << bmp.Height() << " (" << TextLayerFaceName(font)
      << ")\n";
}

static TCliRegistrar FontsRegistrar({"fonts", FontsUsage, RunFonts});
static TCliRegistrar TextRegistrar({"text", TextUsage, RunText});
