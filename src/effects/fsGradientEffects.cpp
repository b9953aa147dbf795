/*
 * Fills the shape with a gradient taken from a 256-colour table. The table comes from two colours,
 * a preset, colour stops or an explicit table, and is then reordered by fill method. The table is
 * cached: Prepare clears FTableValid, and ColorTable rebuilds it on the next use. Apply builds one
 * row of colours per scanline according to the direction and passes it to ReplaceSpan, which
 * combines it with the same-sized source bitmap by replace mode. Loading remembers how the file
 * spelled named keys and palette entries. Saving writes that spelling back while the value is
 * unchanged.
 */
#include "effects/fsGradientEffects.h"

#include "base/fsConvert.h"
#include "base/fsLineAllocator.h"
#include "persist/fsPlainXml.h"
#include "raster/fsGR32_Transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One stop of a preset: a position on the 0..1 scale and a colour without alpha, which PresetStops
// makes opaque.
struct TPresetStop {
  double Position;
  uint32_t RGB;
};

// Opaque stops of the presets by index; "Rainbow" (15) is computed.
const std::vector<std::vector<TPresetStop>> &PresetTable() {
  // Indexed like PresetNames. The empty entry at index 15 leaves Rainbow to RainbowPalette.
  static const std::vector<std::vector<TPresetStop>> table = {
      {{0, 0x000082},
       {0.34, 0x7A0085},
       {0.6, 0xAA006E},
       {0.87, 0xFF0000},
       {1, 0xFF7E00}}, // EarlySunset
      {{0, 0x000000},
       {0.2, 0x1A0040},
       {0.45, 0x2A0040},
       {0.74, 0x760040},
       {0.82, 0xBE3722},
       {1, 0xFFBF00}}, // LateSunset
      {{0, 0x000000},
       {0.5, 0x1016A6},
       {0.7, 0x1016A6},
       {0.86, 0x6E06D4},
       {1, 0x8B3C93}},                                 // Nightfall
      {{0, 0x5E9EFF}, {0.5, 0x98C8F9}, {1, 0xFFEBFA}}, // Daybreak
      {{0, 0xDAEAF4},
       {0.13, 0x7690B9},
       {0.18, 0x83A6C2},
       {0.52, 0xFFFFFF},
       {0.58, 0x81312E},
       {0.71, 0xBB4F4C},
       {0.94, 0xE9D8D2},
       {1, 0x582A20}}, // Horizon
      {{0, 0xFC9FC9},
       {0.13, 0xF8B049},
       {0.19, 0xF8B049},
       {0.63, 0xFEE6F1},
       {0.69, 0xC60A4B},
       {0.81, 0xB74482},
       {1, 0xF8B049}},                                  // Desert
      {{0, 0x03D4A8}, {0.25, 0x1FD6DC}, {1, 0x005CBF}}, // Ocean
      {{0, 0xCCCCFF},
       {0.17, 0x9ACCFF},
       {0.36, 0x9966FF},
       {0.59, 0xCB9AFF},
       {0.81, 0xA4CCFF},
       {1, 0xCCCCFF}},                                                    // CalmWater
      {{0, 0xFFF200}, {0.72, 0xF30301}, {1, 0x4F0808}},                   // Fire
      {{0, 0x8488C4}, {0.53, 0xD4DEFF}, {0.83, 0xD4DEFF}, {1, 0x96AB94}}, // Fog
      {{0, 0xDDEBCF}, {0.5, 0xA2BC76}, {1, 0x156B13}},                    // Moss
      {{0, 0x3399FF},
       {0.16, 0x00CCCC},
       {0.46, 0x969AFE},
       {0.59, 0x336997},
       {0.7, 0x323DC1},
       {0.81, 0x1170FE},
       {1, 0x006699}}, // Peacock
      {{0, 0xFBEAC7},
       {0.16, 0xFEE7F1},
       {0.37, 0xFAC77D},
       {0.61, 0xFBAB7F},
       {0.81, 0xFBD5A3},
       {1, 0xFEE6EF}},                                                    // Wheat
      {{0, 0xFFEFD1}, {0.55, 0xF3ECD4}, {0.75, 0xE6DEC4}, {1, 0xD1C39F}}, // Parchment
      {{0, 0xD6B29C}, {0.5, 0xBE7C4C}, {0.75, 0x924B21}, {1, 0x683113}},  // Mahogany
      {},                                                                 // Rainbow: computed
      {{0, 0xFF3399},
       {0.23, 0xFF6633},
       {0.48, 0xFFF802},
       {0.8, 0x04A396},
       {1, 0x3366FF}}, // RainbowII
      {{0, 0xE6DCAC},
       {0.12, 0xE6D688},
       {0.3, 0xC8AD4E},
       {0.45, 0xE5D688},
       {0.77, 0xC8AE50},
       {1, 0xE5DBAA}}, // Gold
      {{0, 0xFAE3AC},
       {0.13, 0xBE932B},
       {0.63, 0xFAE3AD},
       {0.67, 0xBD922D},
       {0.69, 0x845F18},
       {0.79, 0x977A37},
       {1, 0xFAE3B7}}, // Gold2
      {{0, 0x845700},
       {0.14, 0xFDA600},
       {0.28, 0x845700},
       {0.42, 0xFDA600},
       {0.58, 0x845700},
       {0.72, 0xFDA600},
       {0.87, 0x845700},
       {1, 0xFDA600}}, // Brass
      {{0, 0xFEFEFE},
       {0.16, 0x262626},
       {0.18, 0xFDFDFD},
       {0.42, 0x656565},
       {0.54, 0xCFCFCF},
       {0.66, 0xCBCBCB},
       {0.76, 0x252525},
       {0.79, 0xFDFDFD},
       {1, 0x818181}}, // Chrome
      {{0, 0xCBCBCB},
       {0.13, 0x5F5F5F},
       {0.21, 0x5F5F5F},
       {0.61, 0xFFFFFF},
       {0.63, 0xEFEFEF},
       {0.69, 0x2B2B2B},
       {1, 0xEAEAEA}}, // ChromeII
      {{0, 0xFFFFFF},
       {0.32, 0x7E8597},
       {0.47, 0xE4E4E4},
       {0.85, 0x7E8596},
       {1, 0xE4E4E4}}, // Silver
      {{0, 0x000183},
       {0.14, 0x0046FE},
       {0.28, 0x000183},
       {0.42, 0x0046FE},
       {0.56, 0x000183},
       {0.7, 0x0046FE},
       {0.84, 0x000183},
       {1, 0x0046FE}}, // Sapphire
  };
  return table;
}

// The index of "Rainbow" in PresetNames and of the empty entry in PresetTable.
constexpr int32_t RainbowPreset = 15;

// Per lane, alpha included: round((1 - t) a + t b).
TColor32 Lerp(TColor32 a, TColor32 b, float t) {
  TColor32 out = 0;
  for (int shift : {0, 8, 16, 24}) {
    const float x = static_cast<float>((a >> shift) & 255),
                y = static_cast<float>((b >> shift) & 255);
    const float v = std::nearbyint((1.0f - t) * x + t * y);
    out |= static_cast<TColor32>(std::clamp(v, 0.0f, 255.0f)) << shift;
  }
  return out;
}

// Entry i uses t = i / 255, so entry 0 is c1 and entry 255 is c2.
void TwoColorPalette(TfsGradientEffect::TColorTable &p, TColor32 c1, TColor32 c2) {
  for (int i = 0; i < 256; ++i)
    p[static_cast<size_t>(i)] = Lerp(c1, c2, static_cast<float>(i) * (1.0f / 255.0f));
}

// Reads stops[0] and stops[1] at once, so it needs at least two stops; both callers check this.
// The segment from a to c only moves forward, so the stops are expected in rising position order.
void StopsPalette(TfsGradientEffect::TColorTable &p, const std::vector<TfsColorStop> &stops) {
  size_t next = 2;
  TfsColorStop a = stops[0], c = stops[1];
  for (int i = 0; i < 256; ++i) {
    const float h = static_cast<float>(i) * (1.0f / 255.0f);
    // The segment advances until c is at or past h. With stops at 0, 0.5 and 1, i = 200 gives h ≈
    // 0.784, which lands in the segment from 0.5 to 1.
    while (h > c.Position && next < stops.size()) {
      a = c;
      c = stops[next++];
    }
    // Two stops at the same position would make the divisor 0, so the inverse falls back to 1.
    const double inverse = c.Position > a.Position ? 1.0 / (c.Position - a.Position) : 1.0;
    double t = (h - a.Position) * inverse;
    // Before the first stop t is negative and becomes 0. Past the last stop it is capped at 1, so
    // the end colours extend outward.
    if (!(t > 0)) // also what is no number
      t = 0;
    t = std::min(t, 1.0);
    p[static_cast<size_t>(i)] = Lerp(a.Color, c.Color, static_cast<float>(t));
  }
}

void RainbowPalette(TfsGradientEffect::TColorTable &p) {
  for (int i = 0; i < 256; ++i) {
    // L runs from 380 to 780 in steps of 400 / 255, and i = 255 gives 780. n, the truncated L,
    // chooses the band below.
    const double L = 380 + i * 1.5686274509803921569;
    const int n = static_cast<int>(L);
    double r = 0, g = 0, b = 0;
    if (n >= 380 && n <= 439) {
      r = -(L - 440) / 60;
      b = 1;
    } else if (n >= 440 && n <= 489) {
      g = (L - 440) / 50;
      b = 1;
    } else if (n >= 490 && n <= 509) {
      g = 1;
      b = -(L - 510) / 20;
    } else if (n >= 510 && n <= 579) {
      r = (L - 510) / 70;
      g = 1;
    } else if (n >= 580 && n <= 644) {
      r = 1;
      g = -(L - 645) / 65;
    } else if (n >= 645 && n <= 780) {
      r = 1;
    }
    // f scales the colour: it rises from 0.3 to 1 at the low end, is 1 from 420 to 700, and falls
    // back to 0.3 at the high end.
    double f = 0;
    if (n >= 380 && n <= 419)
      f = 0.3 + 0.7 * (L - 380) / 40;
    else if (n >= 420 && n <= 700)
      f = 1;
    else if (n >= 701 && n <= 780)
      f = 0.3 + 0.7 * (780 - L) / 80;
    auto channel = [f](double c) {
      // A channel of 0 stays 0. Otherwise it is 255 x (f x c)^0.8, rounded. For i = 0, r and b are
      // 1 and f is 0.3, so both become 97.
      return c == 0 ? 0 : static_cast<int32_t>(std::nearbyint(255 * std::pow(f * c, 0.8)));
    };
    p[static_cast<size_t>(i)] = Color32(channel(r), channel(g), channel(b));
  }
}

// round(k x 255 / d), halves to even, for k in 0..d.
int32_t RampIndex(int64_t k, int64_t d) {
  if (d <= 0)
    return 0;
  const int64_t q = k * 255 / d, rem = k * 255 % d;
  const int64_t r = (2 * rem > d || (2 * rem == d && (q & 1))) ? q + 1 : q;
  return static_cast<int32_t>(std::clamp<int64_t>(r, 0, 255));
}

int32_t NameIndex(const std::vector<std::string> &names, std::string_view text) {
  // The first name that matches by SameText wins, and no match gives -1.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], text))
      return static_cast<int32_t>(i);
  return -1;
}

// Reads a named key: a known name sets value; unknown text keeps it (or, with
// unknownValue given, sets that); an absent key gives the default.
TfsGradientEffect::TNameAsRead LoadName(const TXmlNode &node, std::string_view key,
                                        const std::vector<std::string> &names, int32_t &value,
                                        int32_t def, const int32_t *unknownValue = nullptr) {
  TfsGradientEffect::TNameAsRead read;
  const TXmlNode *element = node.FindChild(key);
  if (!element) {
    value = def;
    return read;
  }
  // Value records the value as it stood after reading, so StoreName can tell whether it has
  // changed since.
  read.Present = true;
  read.Text = element->Text();
  const int32_t index = NameIndex(names, read.Text);
  // An unknown name without unknownValue leaves value as the caller had it.
  if (index >= 0)
    value = index;
  else if (unknownValue)
    value = *unknownValue;
  read.Value = value;
  return read;
}

// Writes a named key: as the file spelled it while the value is the one read
// from it, otherwise by its name (omitted at the default, nothing for a value
// without a name).
void StoreName(TXmlNode &node, std::string_view key, const std::vector<std::string> &names,
               int32_t value, const TfsGradientEffect::TNameAsRead &read, const std::string *def) {
  // While unchanged, the file's own text goes back verbatim, even an unknown name.
  if (read.Present && read.Value == value) {
    node.FindOrAddChild(key)->SetText(read.Text);
    return;
  }
  // A value without a name: with a default, the default is stored; without one, nothing is
  // written.
  if (value < 0 || value >= static_cast<int32_t>(names.size())) {
    if (def)
      node.StoreString(key, *def, *def); // drops what an earlier store left
    return;
  }
  // Preset passes no default, so a named preset is always written under its name.
  if (def)
    node.StoreString(key, names[static_cast<size_t>(value)], *def);
  else
    node.FindOrAddChild(key)->SetText(names[static_cast<size_t>(value)]);
}

// A colour key of "$" and 8 hex digits, omitted at 0.
void StoreHexColor(TXmlNode &node, std::string_view key, TColor32 value) {
  // A colour of 0 goes through StoreInteger with default 0 unless the settings ask for defaults to
  // be stored.
  if (value == 0 && !node.Settings().StoreDefaults)
    node.StoreInteger(key, 0, 0); // drops what an earlier store left
  else
    node.StoreHex(key, static_cast<int32_t>(value), 8);
}

TColor32 LoadHexColor(const TXmlNode &node, std::string_view key, TColor32 def) {
  return static_cast<TColor32>(node.LoadInteger(key, static_cast<int32_t>(def)));
}

std::string HexEntry(TColor32 c) {
  char text[16];
  // For example 0xFF102030 gives "$FF102030".
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(c));
  return text;
}

} // namespace

// ---- replacement ---------------------------------------------------------------------

void TfsReplacementEffect::SetReplace(int32_t value) {
  if (value == FReplace)
    return;
  FReplace = value;
  PropertyChanged();
}

TReplaceMode TfsReplacementEffect::ReplaceMode() const {
  // The stored value stays as read. Only its use is clamped to the rmRed..rmAny range.
  return static_cast<TReplaceMode>(std::clamp<int32_t>(FReplace, rmRed, rmAny));
}

const TBitmap32 *TfsReplacementEffect::ReplacementSource(TBitmap32 &bitmap) const {
  // A missing source, a blank bitmap or a size mismatch gives nullptr, and the gradient's Apply
  // then draws nothing.
  const TBitmap32 *source = SourceBitmap(bitmap);
  if (!source || bitmap.IsBlank() || source->Width() != bitmap.Width() ||
      source->Height() != bitmap.Height())
    return nullptr;
  return source;
}

void TfsReplacementEffect::ReplaceRow(TBitmap32 &bitmap, const TBitmap32 &source, int32_t y,
                                      const TColor32 *colors) const {
  ReplaceSpan(bitmap.ScanLine(y), source.ScanLine(y), colors, bitmap.Width(), ReplaceMode());
}

void TfsReplacementEffect::LoadFromXml(const TXmlNode &node) {
  TfsEffect::LoadFromXml(node);
  FReplace = node.LoadInteger("Replace", 0);
}

void TfsReplacementEffect::SaveToXml(TXmlNode &node) {
  TfsEffect::SaveToXml(node);
  node.StoreInteger("Replace", FReplace, 0);
}

// ---- colour stops ------------------------------------------------------------------------

void TfsColorStopList::Add(double position, TColor32 color) {
  // Inserts before the first stop with a greater position, so a stop equal to existing ones goes
  // after them and the order stays sorted.
  auto at = std::find_if(FItems.begin(), FItems.end(),
                         [position](const TfsColorStop &s) { return s.Position > position; });
  FItems.insert(at, {position, color});
}

void TfsColorStopList::Append(double position, TColor32 color) {
  // Appends with no sorting, so the file's order is kept.
  FItems.push_back({position, color});
}

// ---- gradient ----------------------------------------------------------------------------

const std::vector<std::string> &TfsGradientEffect::DirectionNames() {
  static const std::vector<std::string> names = {
      "Horizontal",   "Vertical",       "DiagonalUp",      "DiagonalDown", "FromLeftTop",
      "FromRightTop", "FromLeftBottom", "FromRightBottom", "FromCenter"};
  return names;
}

const std::vector<std::string> &TfsGradientEffect::FillMethodNames() {
  static const std::vector<std::string> names = {"Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1",
                                                 "Col2-Col1-Col2"};
  return names;
}

const std::vector<std::string> &TfsGradientEffect::PresetNames() {
  static const std::vector<std::string> names = {
      "EarlySunset", "LateSunset", "Nightfall", "Daybreak", "Horizon",   "Desert",
      "Ocean",       "CalmWater",  "Fire",      "Fog",      "Moss",      "Peacock",
      "Wheat",       "Parchment",  "Mahogany",  "Rainbow",  "RainbowII", "Gold",
      "Gold2",       "Brass",      "Chrome",    "ChromeII", "Silver",    "Sapphire"};
  return names;
}

std::vector<TfsColorStop> TfsGradientEffect::PresetStops(int32_t preset) {
  std::vector<TfsColorStop> stops;
  // Out-of-range indices give no stops, and Rainbow gives none either, so the caller falls back to
  // the two colours or the computed rainbow.
  if (preset < 0 || preset >= static_cast<int32_t>(PresetTable().size()))
    return stops;
  for (const TPresetStop &s : PresetTable()[static_cast<size_t>(preset)])
    stops.push_back({s.Position, 0xFF000000u | s.RGB});
  return stops;
}

TfsGradientEffect::TfsGradientEffect() {
  RebuildTable();
  // FExplicit starts as the two-colour table, so switching to an explicit table has a full set to
  // begin with.
  FExplicit = FTable;
}

void TfsGradientEffect::SetColor1(TColor32 value) {
  if (value == FColor1)
    return;
  FColor1 = value;
  PropertyChanged();
}

void TfsGradientEffect::SetColor2(TColor32 value) {
  if (value == FColor2)
    return;
  FColor2 = value;
  PropertyChanged();
}

void TfsGradientEffect::SetDirection(int32_t value) {
  if (value == FDirection)
    return;
  FDirection = value;
  PropertyChanged();
}

void TfsGradientEffect::SetFillMethod(int32_t value) {
  if (value == FFillMethod)
    return;
  FFillMethod = value;
  PropertyChanged();
}

void TfsGradientEffect::SetPaletteMethod(int32_t value) {
  if (value == FPaletteMethod)
    return;
  // An explicit table starts as the table in use.
  if (value == pmTable) {
    // ColorTable runs before FPaletteMethod changes, so the copy is the table of the old method.
    // The cleared text makes saving write FExplicit as hex.
    FExplicit = ColorTable();
    FPaletteText.clear();
    FPaletteAbsent = false;
  }
  FPaletteMethod = value;
  PropertyChanged();
}

void TfsGradientEffect::SetPreset(int32_t value) {
  if (value == FPreset)
    return;
  FPreset = value;
  PropertyChanged();
}

void TfsGradientEffect::AddColorStop(double position, TColor32 color) {
  FStops.Add(position, color);
  // The table is rebuilt only after Prepare clears FTableValid. Clearing FStopsAbsent makes
  // SaveToXml write the stops.
  FStopsAbsent = false;
  PropertyChanged();
}

void TfsGradientEffect::ClearColorStops() {
  FStops.Clear();
  PropertyChanged();
}

void TfsGradientEffect::Prepare() {
  FTableValid = false;
}

const TfsGradientEffect::TColorTable &TfsGradientEffect::ColorTable() {
  if (!FTableValid)
    RebuildTable();
  return FTable;
}

void TfsGradientEffect::RebuildTable() {
  // Set first, so the cached table counts as valid even on the early return for pmTable.
  FTableValid = true;
  if (FPaletteMethod == pmTable) {
    FTable = FExplicit;
    return;
  }
  TColorTable p;
  // The two-colour table is the base, and it stays when there are fewer than two stops.
  TwoColorPalette(p, FColor1, FColor2);
  if (FPaletteMethod == pmPreset) {
    // A preset overwrites FStops with its own stops.
    FStops.Clear();
    if (FPreset == RainbowPreset)
      RainbowPalette(p);
    for (const TfsColorStop &s : PresetStops(FPreset))
      FStops.Append(s.Position, s.Color);
    if (FStops.Count() >= 2)
      StopsPalette(p, FStops.Items());
  } else if (FPaletteMethod == pmColorStops && FStops.Count() >= 2) {
    StopsPalette(p, FStops.Items());
  }
  // The fill method chooses an index j into p. Method 1 reverses the ramp. Method 2 goes out and
  // back: i = 0 gives 0, i = 127 and i = 128 give 254, and i = 255 gives 0. Method 3 is the
  // reverse of method 2.
  for (int i = 0; i < 256; ++i) {
    int j = i;
    switch (FFillMethod) {
    case 1:
      j = 255 - i;
      break;
    case 2:
      j = 255 - std::abs(255 - 2 * i);
      break;
    case 3:
      j = std::abs(255 - 2 * i);
      break;
    default: // "Col1 to Col2", and what no name stands for
      break;
    }
    FTable[static_cast<size_t>(i)] = p[static_cast<size_t>(j)];
  }
}

// Colour rows start on a cache line, as the bitmap's rows do: the span
// loops read both 64 bytes a step.
using TColorRow = std::vector<TColor32, TLineAllocator<TColor32>>;

void TfsGradientEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  const TBitmap32 *source = ReplacementSource(bitmap);
  if (!source)
    return;
  const TColorTable &table = ColorTable();
  const int32_t w = bitmap.Width(), h = bitmap.Height(), m = std::max(w, h);
  // Offsets from AveragedBlockStarts index the ramps below, and the longer side m sets their
  // scale.
  const std::vector<int32_t> xs = AveragedBlockStarts(m, w), ys = AveragedBlockStarts(m, h);
  // Samples n colours evenly from the table: n = 3 takes entries 0, 128 and 255. With n of 0 or
  // less it still returns one entry, table[0].
  auto ramp = [&table](int32_t n) {
    TColorRow r(static_cast<size_t>(std::max(n, 1)));
    for (int32_t k = 0; k < n; ++k)
      r[static_cast<size_t>(k)] = table[static_cast<size_t>(RampIndex(k, n - 1))];
    if (n <= 0)
      r[0] = table[0];
    return r;
  };
  // A single row buffer is reused for every scanline that needs its own colours.
  TColorRow row(static_cast<size_t>(w));
  // Offsets counted from the right or the bottom, and from the centre.
  auto xFrom = [&](int32_t x, bool right) {
    // Counting from the right mirrors x, so the ramp starts at the right edge.
    return xs[static_cast<size_t>(right ? w - 1 - x : x)];
  };
  auto yFrom = [&](int32_t y, bool bottom) {
    return ys[static_cast<size_t>(bottom ? h - 1 - y : y)];
  };
  switch (FDirection) {
  case 0: { // Horizontal
    // Every scanline gets the same ramp across the width.
    const TColorRow r = ramp(w);
    for (int32_t y = 0; y < h; ++y)
      ReplaceRow(bitmap, *source, y, r.data());
    break;
  }
  case 1: { // Vertical
    const TColorRow r = ramp(h);
    for (int32_t y = 0; y < h; ++y) {
      // Each scanline gets a single colour, chosen by its y.
      std::fill(row.begin(), row.end(), r[static_cast<size_t>(y)]);
      ReplaceRow(bitmap, *source, y, row.data());
    }
    break;
  }
  case 2:
  case 3: { // DiagonalUp, DiagonalDown
    // The index is the sum of the two offsets, so the ramp has 2m entries. DiagonalDown mirrors x.
    const TColorRow r = ramp(2 * m);
    const bool down = FDirection == 3;
    for (int32_t y = 0; y < h; ++y) {
      const int32_t oy = yFrom(y, false);
      for (int32_t x = 0; x < w; ++x)
        row[static_cast<size_t>(x)] = r[static_cast<size_t>(oy + xFrom(x, down))];
      ReplaceRow(bitmap, *source, y, row.data());
    }
    break;
  }
  case 4:
  case 5:
  case 6:
  case 7: { // the four corners
    const TColorRow r = ramp(m);
    // FromRightTop (5) and FromRightBottom (7) mirror x, and the bottom corners (6 and 7) mirror
    // y. The larger offset gives square bands around the corner.
    const bool right = FDirection == 5 || FDirection == 7, bottom = FDirection >= 6;
    for (int32_t y = 0; y < h; ++y) {
      const int32_t oy = yFrom(y, bottom);
      for (int32_t x = 0; x < w; ++x)
        row[static_cast<size_t>(x)] = r[static_cast<size_t>(std::max(xFrom(x, right), oy))];
      ReplaceRow(bitmap, *source, y, row.data());
    }
    break;
  }
  case 8: { // FromCenter
    // The ramp covers half the longer side, and the index is capped at n - 1.
    const int32_t n = m / 2 + 1;
    const TColorRow r = ramp(n);
    for (int32_t y = 0; y < h; ++y) {
      const int32_t oy = ys[static_cast<size_t>(std::abs(y - h / 2))];
      for (int32_t x = 0; x < w; ++x) {
        // Offsets are taken from the centre, and the larger one chooses the colour, giving square
        // rings.
        const int32_t k = std::max(xs[static_cast<size_t>(std::abs(x - w / 2))], oy);
        row[static_cast<size_t>(x)] = r[static_cast<size_t>(std::min(k, n - 1))];
      }
      ReplaceRow(bitmap, *source, y, row.data());
    }
    break;
  }
  default: // a direction without a name paints the first colour
    // This case uses only FColor1 and not the table.
    std::fill(row.begin(), row.end(), FColor1);
    for (int32_t y = 0; y < h; ++y)
      ReplaceRow(bitmap, *source, y, row.data());
    break;
  }
  // Changed is called once, after every row has been replaced.
  bitmap.Changed();
}

void TfsGradientEffect::LoadFromXml(const TXmlNode &node) {
  TfsReplacementEffect::LoadFromXml(node);
  FColor1 = LoadHexColor(node, "Color1", 0);
  FColor2 = LoadHexColor(node, "Color2", 0);
  // Direction and FillMethod default to 0 when absent. An unknown name keeps the current value.
  FDirectionRead = LoadName(node, "Direction", DirectionNames(), FDirection, 0);
  FFillMethodRead = LoadName(node, "FillMethod", FillMethodNames(), FFillMethod, 0);
  FPaletteMethod = node.LoadInteger("PaletteMethod", 0);
  // An unknown preset name stands for no preset: the two colours.
  const int32_t noPreset = -1;
  // An absent key keeps the current FPreset, and an unknown name sets -1.
  FPresetRead = LoadName(node, "Preset", PresetNames(), FPreset, FPreset, &noPreset);
  FStops.Clear();
  const TXmlNode *stops = node.FindChild("ColorStops");
  // Absence is remembered, so saving does not add a key the file lacked.
  FStopsAbsent = !stops;
  if (stops) {
    TXmlNodeList list;
    stops->FindChildren("Stop", list);
    // Appended in file order, without sorting.
    for (const TXmlNode *s : list)
      FStops.Append(s->LoadFloat("Position", 0.0), LoadHexColor(*s, "Color", 0));
  }
  FPaletteText.clear();
  const TXmlNode *palette = node.FindChild("Palette");
  FPaletteAbsent = !palette;
  if (palette) {
    TXmlNodeList list;
    palette->FindChildren("C", list);
    size_t i = 0;
    for (const TXmlNode *c : list) {
      // Every entry's text is kept, but only the first 256 go into FExplicit.
      FPaletteText.push_back(c->Text());
      if (i < FExplicit.size())
        FExplicit[i++] = static_cast<TColor32>(c->IntegerValue(0));
    }
    // A short table goes on in its last colour.
    if (i > 0)
      std::fill(FExplicit.begin() + static_cast<ptrdiff_t>(i), FExplicit.end(), FExplicit[i - 1]);
  }
}

void TfsGradientEffect::SaveToXml(TXmlNode &node) {
  TfsReplacementEffect::SaveToXml(node);
  StoreHexColor(node, "Color1", FColor1);
  StoreHexColor(node, "Color2", FColor2);
  StoreName(node, "Direction", DirectionNames(), FDirection, FDirectionRead, &DirectionNames()[0]);
  StoreName(node, "FillMethod", FillMethodNames(), FFillMethod, FFillMethodRead,
            &FillMethodNames()[0]);
  node.StoreInteger("PaletteMethod", FPaletteMethod, 0);
  switch (FPaletteMethod) {
  case pmPreset:
    StoreName(node, "Preset", PresetNames(), FPreset, FPresetRead, nullptr);
    break;
  case pmColorStops: {
    // If the file had no ColorStops and there are still none, nothing is written.
    if (FStopsAbsent && FStops.Count() == 0)
      break;
    TXmlNode *stops = node.FindOrAddChild("ColorStops");
    // The stops are rewritten from scratch so that no stop left from earlier remains.
    stops->ClearChildren();
    for (const TfsColorStop &s : FStops.Items()) {
      TXmlNode *stop = stops->NewChild("Stop");
      stop->StoreHex("Color", static_cast<int32_t>(s.Color), 8);
      stop->StoreFloat("Position", s.Position, 0.0);
    }
    break;
  }
  case pmTable: {
    // A palette the file lacked is not added, unless SetPaletteMethod(pmTable) cleared
    // FPaletteAbsent.
    if (FPaletteAbsent)
      break;
    TXmlNode *palette = node.FindOrAddChild("Palette");
    palette->ClearChildren();
    // The file's own entry texts go back verbatim; otherwise each FExplicit colour is written in
    // hex.
    if (!FPaletteText.empty()) {
      for (const std::string &text : FPaletteText)
        palette->NewChild("C")->SetText(text);
    } else {
      for (TColor32 c : FExplicit)
        palette->NewChild("C")->SetText(HexEntry(c));
    }
    break;
  }
  default:
    break;
  }
}

// ---- alpha to colour -----------------------------------------------------------------------

void TfsAlphaToColorEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &) {
  if (bitmap.IsBlank())
    return;
  std::array<TColor32, 256> grey;
  // One colour per alpha value, each mixed from FCovered and FUncovered by ColorMix.
  for (uint32_t a = 0; a < 256; ++a)
    grey[a] = ColorMix(FCovered, FUncovered, a);
  TColor32 *p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i)
    p[i] = grey[p[i] >> 24];
  bitmap.Changed();
}
