/*
 * Implements text measuring and drawing for TBitmap32 on top of FreeType. SizeFont turns a font's
 * Height into pixels per em plus an ascent and descent. Lines are measured by summing glyph
 * advances and drawn by blending grayscale glyph coverage into the bitmap. GlyphAdvance and
 * RenderGlyph both load through LoadGlyph, so measured and drawn widths agree; each keeps its own
 * static cache keyed by face, size, synthetic style and glyph index. TextExtent and DrawText hold
 * FreeTypeLock while they use the face and these shared caches.
 */
#include "text/fsTextLayer.h"

#include "text/fsFreeType.h"

#include "base/fsUtf.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// Used when the font's Height is 0.
constexpr double DefaultPixelsPerEm = 13;
// Beyond this a single glyph's coverage would take tens of megabytes.
constexpr double MaxPixelsPerEm = 8192;

EfsError NoFont(const TBitmap32Font &font) {
  return EfsError("Unable to create font with name \"" + font.Name + "\"");
}

// A face at one size, ready to measure and draw.
struct TSizedFont {
  TfsFaceMatch Match;
  double Ppem = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
};

TSizedFont SizeFont(const TBitmap32Font &font) {
  TSizedFont f;
  f.Match = MatchFontFace(font.Name, font.Bold, font.Italic);
  if (!f.Match.Face)
    throw NoFont(font);
  std::lock_guard guard(FreeTypeLock());
  FT_Face face = f.Match.Face;
  // A negative Height is the em size in pixels. A positive Height is the whole cell (ascent plus
  // descent), so it is scaled by the face's cell in font units. For example, Height 20 with 2048
  // units per em and a 2400-unit cell gives 20 * 2048 / 2400, about 17.07 ppem.
  if (font.Height < 0)
    f.Ppem = -double(font.Height);
  else if (font.Height > 0) {
    TfsVerticalMetrics unit = FaceVerticalMetrics(face, face->units_per_EM);
    int32_t cell = unit.Ascent + unit.Descent;
    f.Ppem = cell > 0 ? double(font.Height) * face->units_per_EM / cell : font.Height;
  } else
    f.Ppem = DefaultPixelsPerEm;
  // This is noted before clamping because a capped size no longer matches the requested cell, so
  // the exact-cell correction below is skipped.
  const bool capped = f.Ppem > MaxPixelsPerEm;
  f.Ppem = std::min(f.Ppem, MaxPixelsPerEm);
  TfsVerticalMetrics m = FaceVerticalMetrics(face, f.Ppem);
  f.Ascent = m.Ascent;
  f.Descent = m.Descent;
  // Rounding is absorbed here so that Ascent + Descent equals Height. For example, Height 20 with
  // Ascent 16 gives Descent 4.
  if (font.Height > 0 && !capped) // the cell is exactly what was asked for
    f.Descent = font.Height - f.Ascent;
  return f;
}

struct TRendered {
  int32_t Advance = 0;
  int32_t Left = 0, Top = 0; // bitmap offset from the pen on the baseline
  int32_t Width = 0, Rows = 0;
  std::vector<uint8_t> Coverage;
};

// Rendered glyphs by face, size, synthetic style and glyph index.
using TGlyphKey = std::tuple<FT_Face, long, bool, bool, FT_UInt>;
std::map<TGlyphKey, TRendered> &GlyphCache() {
  static std::map<TGlyphKey, TRendered> cache;
  return cache;
}
constexpr size_t GlyphCacheLimit = 8192;
// Coverage of huge sizes must not pile up: the cache starts again past this.
constexpr size_t GlyphCacheBytes = 64u << 20;
size_t &GlyphCacheUsed() {
  static size_t used = 0;
  return used;
}

// Advances alone, for measuring: nothing is rendered, so measuring at any
// size costs no coverage memory. The same loading and synthesis as drawing.
std::map<TGlyphKey, int32_t> &AdvanceCache() {
  static std::map<TGlyphKey, int32_t> cache;
  return cache;
}

// The size is stored in 26.6 fixed point, so 13 ppem becomes 832. The key holds the glyph index
// rather than the character, so characters that map to the same glyph share one entry.
TGlyphKey GlyphKey(const TSizedFont &f, char32_t ch) {
  FT_Face face = f.Match.Face;
  return {face, std::lrint(f.Ppem * 64), f.Match.Embolden, f.Match.Oblique,
          FT_Get_Char_Index(face, ch)};
}

// The glyph of key loaded and styled in the face's slot, or nullptr. Drawing
// and measuring both load through here, so their advances are the same.
FT_GlyphSlot LoadGlyph(const TSizedFont &f, const TGlyphKey &key) {
  FT_Face face = f.Match.Face;
  const long size26 = std::get<1>(key);
  // The size is set on every load because the face is shared across sizes. At 72 dpi, points equal
  // pixels, so size26 is the ppem.
  if (FT_Set_Char_Size(face, size26, size26, 72, 72) != 0 ||
      FT_Load_Glyph(face, std::get<4>(key), FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0)
    return nullptr;
  SynthesizeStyle(face->glyph, f.Match);
  return face->glyph;
}

int32_t SlotAdvance(FT_GlyphSlot slot) {
  // advance.x is in 26.6 fixed point and is rounded to whole pixels.
  return static_cast<int32_t>(std::lrint(slot->advance.x / 64.0));
}

int32_t GlyphAdvance(const TSizedFont &f, char32_t ch) {
  const TGlyphKey key = GlyphKey(f, ch);
  auto &cache = AdvanceCache();
  auto it = cache.find(key);
  if (it != cache.end())
    return it->second;
  // The whole map is dropped once it reaches 32768 entries.
  if (cache.size() >= GlyphCacheLimit * 4)
    cache.clear();
  FT_GlyphSlot slot = LoadGlyph(f, key);
  // A glyph that fails to load is cached with advance 0, so it is not retried.
  return cache.emplace(key, slot ? SlotAdvance(slot) : 0).first->second;
}

const TRendered &RenderGlyph(const TSizedFont &f, char32_t ch) {
  const TGlyphKey key = GlyphKey(f, ch);
  auto &cache = GlyphCache();
  auto it = cache.find(key);
  if (it != cache.end())
    return it->second;
  // The byte check runs before the new glyph is added, so the total can pass the limit by one
  // glyph until the next miss. Clearing invalidates references returned earlier.
  if (cache.size() >= GlyphCacheLimit || GlyphCacheUsed() > GlyphCacheBytes) {
    cache.clear();
    GlyphCacheUsed() = 0;
  }
  TRendered r;
  if (FT_GlyphSlot slot = LoadGlyph(f, key)) {
    r.Advance = SlotAdvance(slot);
    // Only grayscale bitmaps are kept. Any other result leaves Coverage empty but keeps the
    // advance.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap &b = slot->bitmap;
      r.Left = slot->bitmap_left;
      r.Top = slot->bitmap_top;
      r.Width = int32_t(b.width);
      r.Rows = int32_t(b.rows);
      // FreeType rows are pitch bytes apart, and pitch can exceed width. Coverage is stored packed
      // at Width bytes per row.
      r.Coverage.resize(size_t(r.Width) * r.Rows);
      for (int32_t y = 0; y < r.Rows; ++y)
        std::copy_n(b.buffer + ptrdiff_t(y) * b.pitch, r.Width,
                    r.Coverage.begin() + ptrdiff_t(y) * r.Width);
    }
  }
  GlyphCacheUsed() += r.Coverage.size() + sizeof(TRendered);
  return cache.emplace(key, std::move(r)).first->second;
}

int32_t LineWidth(const TSizedFont &f, std::u32string_view line) {
  int64_t w = 0;
  for (char32_t ch : line)
    w += GlyphAdvance(f, ch);
  // The sum is taken in 64 bits and clamped, so a very long line cannot wrap around int32.
  return int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

// Mnemonic prefixes: "&&" is an ampersand, a single "&" vanishes.
std::u32string StripPrefixes(std::u32string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'&') {
      if (i + 1 < text.size() && text[i + 1] == U'&')
        ++i;
      else
        continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// A single line is returned whole, break characters included. Otherwise CR, LF and CRLF each end a
// line, so "a\n" gives "a" and "".
std::vector<std::u32string> SplitLines(const std::u32string &text, bool single) {
  std::vector<std::u32string> lines;
  if (single) {
    lines.push_back(text);
    return lines;
  }
  std::u32string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' || text[i] == U'\n') {
      if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
        ++i;
      lines.push_back(std::move(cur));
      cur.clear();
    } else
      cur.push_back(text[i]);
  }
  lines.push_back(std::move(cur));
  return lines;
}

// Breaks a line at blanks so that it fits width; a word wider than width
// stands alone on its line.
void WrapLine(const TSizedFont &f, const std::u32string &line, int32_t width,
              std::vector<std::u32string> &out) {
  // A blank counts as a break point only while the width before it fits. The scan stops at the
  // first overflow after such a blank. For example, with width 10 and 3-pixel glyphs, "ab cd"
  // records the blank at 6, overflows at 12, emits "ab", then emits "cd". Blanks after a break are
  // skipped, and a tail of blanks adds no line.
  size_t start = 0;
  while (true) {
    size_t lastFit = std::u32string::npos;
    int64_t w = 0;
    size_t i = start;
    for (; i < line.size(); ++i) {
      if (line[i] == U' ' && w <= width)
        lastFit = i;
      w += GlyphAdvance(f, line[i]);
      if (w > width && lastFit != std::u32string::npos)
        break;
    }
    if (i >= line.size()) {
      out.push_back(line.substr(start));
      return;
    }
    out.push_back(line.substr(start, lastFit - start));
    start = lastFit;
    while (start < line.size() && line[start] == U' ')
      ++start;
    if (start >= line.size())
      return;
  }
}

// Each colour channel is mixed as (t*cov + d*(255-cov) + 127) / 255 while the destination alpha is
// kept. For example, t=255, d=0 and cov=128 give 128.
void BlendCoverage(TBitmap32 &bmp, const TRect &clip, int32_t x, int32_t y, uint8_t cov,
                   TColor32 color) {
  if (cov == 0 || x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom)
    return;
  TColor32 &p = *bmp.PixelPtr(x, y);
  TColor32 r = p & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t t = (color >> shift) & 0xFF, d = (p >> shift) & 0xFF;
    r |= ((t * cov + d * (255u - cov) + 127u) / 255u) << shift;
  }
  p = r;
}

// Bars are blended at full coverage, which replaces the colour channels inside the clipped span.
void FillBar(TBitmap32 &bmp, const TRect &clip, int32_t x1, int32_t x2, int32_t y1, int32_t y2,
             TColor32 color) {
  for (int32_t y = std::max(y1, clip.Top); y < std::min(y2, clip.Bottom); ++y)
    for (int32_t x = std::max(x1, clip.Left); x < std::min(x2, clip.Right); ++x)
      BlendCoverage(bmp, clip, x, y, 255, color);
}

} // namespace

// Text is measured as one line without prefix stripping or line splitting, and the height is one
// cell. Empty text returns before any face lookup, so an unknown font does not throw there.
TSize TfsTextLayer::TextExtent(const TBitmap32Font &Font, std::string_view Text) {
  if (Text.empty())
    return {0, 0};
  std::lock_guard guard(FreeTypeLock());
  TSizedFont f = SizeFont(Font);
  return {LineWidth(f, Utf8ToUtf32(Text)), f.Ascent + f.Descent};
}

int32_t TfsTextLayer::DrawText(TBitmap32 &Bitmap, const TBitmap32Font &Font, std::string_view Text,
                               TRect &Rect, uint32_t Flags) {
  std::lock_guard guard(FreeTypeLock());
  TSizedFont f = SizeFont(Font);
  std::u32string text = Utf8ToUtf32(Text);
  if (!(Flags & tfNoPrefix))
    text = StripPrefixes(text);
  const bool single = Flags & tfSingleLine;
  std::vector<std::u32string> lines;
  for (auto &line : SplitLines(text, single)) {
    // Wrapping applies only to multi-line text with tfWordBreak, at the width of Rect.
    if ((Flags & tfWordBreak) && !single)
      WrapLine(f, line, Rect.Width(), lines);
    else
      lines.push_back(std::move(line));
  }
  const int32_t lineHeight = f.Ascent + f.Descent;
  const int32_t height = int32_t(lines.size()) * lineHeight;

  // With tfCalcRect, Rect is set to the widest line and the total height, and nothing is drawn.
  if (Flags & tfCalcRect) {
    int32_t width = 0;
    for (const auto &line : lines)
      width = std::max(width, LineWidth(f, line));
    Rect.Right = Rect.Left + width;
    Rect.Bottom = Rect.Top + height;
    return height;
  }
  if (Bitmap.IsBlank())
    return height;

  TRect clip = Bitmap.ClipBox();
  // Unless tfNoClip is set, drawing is confined to Rect. An empty intersection draws nothing but
  // still returns the height.
  if (!(Flags & tfNoClip) && !IntersectRect(clip, clip, Rect))
    return height;

  int32_t y = Rect.Top;
  // Bottom and vertical-centre alignment apply only to single-line text. Multi-line text always
  // starts at Rect.Top.
  if (single && (Flags & tfBottom))
    y = Rect.Bottom - lineHeight;
  else if (single && (Flags & tfVCenter))
    y = Rect.Top + (Rect.Height() - lineHeight) / 2;

  FT_Face face = f.Match.Face;
  // This is pixels per font unit, used to scale the face's underline and strikeout metrics.
  const double unit = f.Ppem / face->units_per_EM;
  auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Bars are at least one pixel thick.
  auto barThickness = [&](double units) {
    return std::max<int32_t>(1, int32_t(std::lrint(units * unit)));
  };

  for (const auto &line : lines) {
    int32_t width = LineWidth(f, line);
    int32_t x = Rect.Left;
    // A line wider than Rect starts left of Rect.Left when right-aligned or centred, and clipping
    // trims it.
    if (Flags & tfRight)
      x = Rect.Right - width;
    else if (Flags & tfCenter)
      x = Rect.Left + (Rect.Width() - width) / 2;
    const int32_t baseline = y + f.Ascent;
    int32_t pen = x;
    for (char32_t ch : line) {
      // g is read fully before the next RenderGlyph call, which may clear the cache.
      const TRendered &g = RenderGlyph(f, ch);
      for (int32_t gy = 0; gy < g.Rows; ++gy) {
        // g.Top is the height of the bitmap's top row above the baseline.
        int32_t py = baseline - g.Top + gy;
        if (py < clip.Top || py >= clip.Bottom)
          continue;
        for (int32_t gx = 0; gx < g.Width; ++gx)
          BlendCoverage(Bitmap, clip, pen + g.Left + gx, py, g.Coverage[size_t(gy) * g.Width + gx],
                        Font.Color);
      }
      pen += g.Advance;
    }
    if (Font.Underline) {
      int32_t thick = barThickness(face->underline_thickness);
      // underline_position is negative below the baseline, so subtracting it moves the bar down.
      // For example, -200 units at 0.01 px per unit puts it 2 pixels below.
      int32_t top = baseline - int32_t(std::lrint(face->underline_position * unit));
      FillBar(Bitmap, clip, x, pen, top, top + thick, Font.Color);
    }
    if (Font.StrikeOut) {
      // The OS/2 strikeout metrics are used when that table exists (version 0xFFFF marks a missing
      // one). Otherwise a third of the ascender and the underline thickness are used.
      double pos = os2 && os2->version != 0xFFFF ? os2->yStrikeoutPosition : face->ascender / 3.0;
      double size = os2 && os2->version != 0xFFFF ? os2->yStrikeoutSize : face->underline_thickness;
      int32_t thick = barThickness(size);
      int32_t top = baseline - int32_t(std::lrint(pos * unit));
      FillBar(Bitmap, clip, x, pen, top, top + thick, Font.Color);
    }
    y += lineHeight;
  }
  return height;
}

std::vector<std::string> TfsTextLayer::FontFamilies() {
  return InstalledFontFamilies();
}

// There is one layer per process, which InstallTextLayer registers as the bitmap text backend.
TfsTextLayer &TextLayer() {
  static TfsTextLayer layer;
  return layer;
}

void InstallTextLayer() {
  SetBitmap32TextBackend(&TextLayer());
}

// This returns the family that was actually matched, which can differ from Font.Name, and throws
// like drawing does when no face matches.
std::string TextLayerFaceName(const TBitmap32Font &Font) {
  TfsFaceMatch m = MatchFontFace(Font.Name, Font.Bold, Font.Italic);
  if (!m.Face)
    throw NoFont(Font);
  return m.Family;
}

// The metrics are sized exactly as for drawing, so callers can lay text out in the same pixels.
TTextLayerMetrics TextLayerMetrics(const TBitmap32Font &Font) {
  std::lock_guard guard(FreeTypeLock());
  TSizedFont f = SizeFont(Font);
  return {f.Ascent, f.Descent, f.Ppem};
}
