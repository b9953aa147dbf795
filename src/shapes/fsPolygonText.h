#pragma once

#include "shapes/fsTextShape.h"
#include "text/fsTruetypeFonts.h"

#include <cstdint>
#include <functional>
#include <string>

class TXmlNode;

// A single-line text drawn from the document's glyph outlines. The outline
// is laid out in millimetres (16.16), then bent by Warp, which does nothing
// here; the subclasses bend it along an arc, along waves or between four
// corners. Bending moves the outline's points, so the text stays sharp at
// every resolution; it is filled antialiased with the winding rule.
class TfsPolygonText : public TfsTextBaseShape {
public:
  TfsPolygonText();
  ~TfsPolygonText() override;

  std::string ClassName() const override { return "TfsPolygonText"; }

  TfsFont *Font() const { return FFont; }
  // The laid-out and bent text in 16.16 mm, in the box's coordinates.
  const TfsContours &Outline() const { return FOutline; }
  // One entry per character of the last layout, unbent.
  const TfsGlyphPlacementList &Placements() const { return FPlacements; }
  double ExtentWidth() const { return FExtentWidth; }
  double ExtentHeight() const { return FExtentHeight; }

  uint8_t TransformMethod() const { return FTransformMethod; }
  void SetTransformMethod(uint8_t value);
  // Edges are cut into pieces of at most 1 mm before bending.
  bool Subdivide() const { return FSubdivide; }
  // The bent outline is moved to start at (0, 0); the extent is its box.
  bool Normalise() const { return FNormalise; }

  // Bends the outline in place; width and height are the extent in 16.16.
  virtual void Warp(int32_t width, int32_t height) { (void)width, (void)height; }
  virtual void BuildOutline();

  // ---- TfsTextBaseShape -----------------------------------------------------
  void Relayout() override;
  void PrepareMeasure() override;
  void MeasureText(int32_t first, int32_t count, float &height, float &width) override;
  void MeasureSpanChars(TfsTextSpan &span, float scale) override;

  // ---- TfsShape -----------------------------------------------------------------
  void Loaded() override;
  void SetDocument(TfsShapeDocument *document) override;
  void LoadFromXml(const TXmlNode *node) override;
  void SaveToXml(TXmlNode &node) override;
  void SetPropertyByName(const std::string &propName, const std::string &value) override;
  void Paint(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // Ink beyond the box (an overhanging glyph, a wave or corners set by
  // hand) widens the margins, so that a cached drawing is not cut off.
  void ExtendMargins(float &left, float &top, float &right, float &bottom) override;
  void SetDocSize(float width, float height) override;

protected:
  // What a subclass is made with, before any layout.
  void InitTransform(uint8_t method, bool subdivide, bool normalise) {
    FTransformMethod = method, FSubdivide = subdivide, FNormalise = normalise;
  }
  TfsContours &MutableOutline() { return FOutline; }
  // 16.16 sums and products that stop at the type's ends instead of
  // wrapping round: a damaged file may hold any size.
  static int32_t AddFixed(int32_t a, int32_t b);
  static int32_t MulFixed(int32_t a, int32_t b);
  // The em size the outline is laid out at.
  virtual float LayoutFontHeight() const { return GetFontHeight(); }
  // While the shape reads its XML its setters only store: the outline is
  // built once everything is read, in Loaded.
  bool ReadingXml() const { return FReadingXml; }

private:
  void AcquireFont();

  TfsFont *FFont = nullptr;
  TfsContours FOutline;
  TfsGlyphPlacementList FPlacements;
  double FExtentWidth = 0;
  double FExtentHeight = 0;
  uint8_t FTransformMethod = 0;
  bool FSubdivide = false;
  bool FNormalise = false;
  bool FReadingXml = false;
  // Read without stored spans: the text is measured once its font is known.
  bool FMeasureWhenLoaded = false;
};

// The text bent along a circular arc of 2 x CurveAngle degrees: upwards
// like an arch for a positive angle, downwards like a bowl for a negative
// one. TransformMethod 0 bends every point, anything else turns each glyph
// as a whole.
class TfsCurvedText : public TfsPolygonText {
public:
  TfsCurvedText();

  std::string ClassName() const override { return "TfsCurvedText"; }

  float CurveAngle() const { return FCurveAngle; }
  void SetCurveAngle(float value);

  void Warp(int32_t width, int32_t height) override;
  void LoadFromXml(const TXmlNode *node) override;
  void SaveToXml(TXmlNode &node) override;
  void SetPropertyByName(const std::string &propName, const std::string &value) override;

private:
  void WarpPoints(int32_t width, int32_t height);
  void WarpGlyphs(int32_t width, int32_t height);

  float FCurveAngle = 0;
};

// A sine wave that moves points across one axis as a function of the
// other; all three values in mm.
class TWaveTransform {
public:
  float WaveLength() const { return FWaveLength; }
  void SetWaveLength(float value);
  float WaveShift() const { return FWaveShift; }
  void SetWaveShift(float value);
  float Amplitude() const { return FAmplitude; }
  void SetAmplitude(float value);

  bool Active() const { return FWaveLength > 0 && FAmplitude != 0; }
  // How far a point at coordinate (16.16 mm) is moved, 16.16 mm.
  int32_t Displacement(int32_t coordinate) const;

  void SaveToXml(TXmlNode &node) const;
  void LoadFromXml(const TXmlNode &node);

  std::function<void(TWaveTransform &Sender)> OnChange;

private:
  void Set(float &field, float value);

  float FWaveLength = 0;
  float FWaveShift = 0;
  float FAmplitude = 0;
};

// The text along sine waves: "WaveX" moves points up and down as a
// function of x, "WaveY" left and right as a function of y.
class TfsWavyText : public TfsPolygonText {
public:
  TfsWavyText();

  std::string ClassName() const override { return "TfsWavyText"; }

  TWaveTransform &WaveX() { return FWaveX; }
  TWaveTransform &WaveY() { return FWaveY; }
  const TWaveTransform &WaveX() const { return FWaveX; }
  const TWaveTransform &WaveY() const { return FWaveY; }

  void Warp(int32_t width, int32_t height) override;
  void LoadFromXml(const TXmlNode *node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  void WaveChanged();

  TWaveTransform FWaveX;
  TWaveTransform FWaveY;
};
