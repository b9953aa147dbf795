#pragma once

#include "shapes/fsEffectShape.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Effects that repaint the pixels a source bitmap covers while keeping the
// shape's outline, and the coverage turned into grey.

// Decides from a source bitmap (chosen by Source) where and how strongly
// each pixel is repainted: by Replace, 0 red, 1 green, 2 blue (weights, with
// the source's alpha as coverage), 3 alpha (full weight where covered, the
// alpha as coverage), 4 any (full weight and coverage where covered). Not
// offered to the user.
class TfsReplacementEffect : public TfsEffect {
public:
  std::string ClassName() const override { return "TfsReplacementEffect"; }

  int32_t Replace() const { return FReplace; }
  void SetReplace(int32_t value);

  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

protected:
  // Replace as drawn with: values beyond 0..4 count as the nearest mode.
  TReplaceMode ReplaceMode() const;
  // The source bitmap when it exists and has the bitmap's size; none
  // otherwise, and then the effect draws nothing.
  const TBitmap32 *ReplacementSource(TBitmap32 &bitmap) const;
  // Row y of the bitmap repainted with colours (one per pixel) as the
  // source row decides.
  void ReplaceRow(TBitmap32 &bitmap, const TBitmap32 &source, int32_t y,
                  const TColor32 *colors) const;

private:
  int32_t FReplace = 3;
};

struct TfsColorStop {
  double Position = 0; // 0..1
  TColor32 Color = 0;
};

// Stops in position order as they are added; a file's order as it is read.
class TfsColorStopList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TfsColorStop &operator[](int i) const { return FItems[static_cast<size_t>(i)]; }
  // Before the first stop with a larger position (equal positions keep the
  // order they were added in).
  void Add(double position, TColor32 color);
  // At the end, unsorted, as stops are read.
  void Append(double position, TColor32 color);
  void Clear() { FItems.clear(); }
  const std::vector<TfsColorStop> &Items() const { return FItems; }

private:
  std::vector<TfsColorStop> FItems;
};

// A linear, diagonal, corner or centre gradient of two colours, a named
// preset palette, colour stops or an explicit table.
class TfsGradientEffect : public TfsReplacementEffect {
public:
  using TColorTable = std::array<TColor32, 256>;

  enum TPaletteMethod : int32_t { pmTwoColors = 0, pmPreset = 1, pmColorStops = 2, pmTable = 3 };

  TfsGradientEffect();

  std::string ClassName() const override { return "TfsGradientEffect"; }

  // "Horizontal", "Vertical", "DiagonalUp", "DiagonalDown", "FromLeftTop",
  // "FromRightTop", "FromLeftBottom", "FromRightBottom", "FromCenter".
  static const std::vector<std::string> &DirectionNames();
  // "Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1", "Col2-Col1-Col2".
  static const std::vector<std::string> &FillMethodNames();
  // The 24 preset palettes, "EarlySunset" to "Sapphire".
  static const std::vector<std::string> &PresetNames();
  // A preset's stops; none for "Rainbow" (computed) and unknown indexes.
  static std::vector<TfsColorStop> PresetStops(int32_t preset);

  TColor32 Color1() const { return FColor1; }
  void SetColor1(TColor32 value);
  TColor32 Color2() const { return FColor2; }
  void SetColor2(TColor32 value);
  // Indexes into the name lists above.
  int32_t Direction() const { return FDirection; }
  void SetDirection(int32_t value);
  int32_t FillMethod() const { return FFillMethod; }
  void SetFillMethod(int32_t value);
  int32_t PaletteMethod() const { return FPaletteMethod; }
  void SetPaletteMethod(int32_t value);
  int32_t Preset() const { return FPreset; }
  void SetPreset(int32_t value);
  const TfsColorStopList &ColorStops() const { return FStops; }
  void AddColorStop(double position, TColor32 color);
  void ClearColorStops();

  // The final colour table, rebuilt first when a setting changed.
  const TColorTable &ColorTable();

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // Marks the colour table stale.
  void Prepare() override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

  // A named key as the file spelled it, so that a value the program does not
  // change is written back in the same words, known or not.
  struct TNameAsRead {
    bool Present = false;
    int32_t Value = 0;
    std::string Text;
  };

private:
  void RebuildTable();

  TColor32 FColor1 = 0xFFFFFFFF;
  TColor32 FColor2 = 0xFF000000;
  int32_t FDirection = 0;
  int32_t FFillMethod = 0;
  TColorTable FTable{};
  bool FTableValid = false;
  int32_t FPaletteMethod = pmTwoColors;
  int32_t FPreset = 0;
  TfsColorStopList FStops;
  // The explicit table of palette method 3, and its "C" entries as read.
  TColorTable FExplicit{};
  std::vector<std::string> FPaletteText;
  bool FPaletteAbsent = false;
  bool FStopsAbsent = false;
  TNameAsRead FDirectionRead;
  TNameAsRead FFillMethodRead;
  TNameAsRead FPresetRead;
};

// The shape's coverage as a grey picture: opaque black where it covers
// fully, opaque white where it does not, greys along antialiased edges.
class TfsAlphaToColorEffect : public TfsEffect {
public:
  std::string ClassName() const override { return "TfsAlphaToColorEffect"; }

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;

private:
  TColor32 FCovered = 0xFF000000;
  TColor32 FUncovered = 0xFFFFFFFF;
};
