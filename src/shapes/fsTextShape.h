#pragma once

#include "engine/fsLineEdit.h"
#include "shapes/fsEffectShape.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXmlNode;
class TfsTextBaseShape;

// One displayed line of a text: which characters it holds (CharPos is
// 1-based in Text) and the size they measured. Position is computed, size
// is stored, so that a file shows the line breaks it was saved with.
class TfsTextSpan {
public:
  explicit TfsTextSpan(TfsTextBaseShape *owner) : Owner(owner) {}

  int32_t CharPos = 0;
  int32_t CharCount = 0;
  float Top = 0;
  float Left = 0;
  float Height = 0;
  float Width = 0;
  TfsTextBaseShape *Owner;

  virtual ~TfsTextSpan() = default;
  virtual void SaveToXml(TXmlNode &node) const;
  virtual void LoadFromXml(const TXmlNode &node);
};

// What every text on a page has: the text, its font, alignment, automatic
// sizing, the breaking into spans and their placing in the box, and
// in-place editing with a caret and a selection. Lengths are mm.
class TfsTextBaseShape : public TfsEffectShape {
public:
  enum TAlignment : uint8_t { taLeft = 0, taRight = 1, taCenter = 2 };
  enum TVertAlign : uint8_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };

  TfsTextBaseShape();
  ~TfsTextBaseShape() override;

  std::string ClassName() const override { return "TfsTextBaseShape"; }

  // ---- spans and layout ---------------------------------------------------
  int SpanCount() const { return static_cast<int>(FSpans.size()); }
  TfsTextSpan &Spans(int index) const { return *FSpans.at(static_cast<size_t>(index)); }
  virtual TfsTextSpan &AddSpan();
  virtual void PrepareMeasure() {}
  virtual float LineHeight() const { return FFontHeight; }
  // Characters first..first + count - 1 (1-based); "W" for count 0.
  virtual void MeasureText(int32_t first, int32_t count, float &height, float &width) = 0;
  // Lays the text out again, with automatic sizing, and shows it.
  virtual void Relayout();
  // The layout a new shape still owes (made on first need, since measuring
  // needs the fonts).
  bool LayoutPending() const { return FLayoutPending; }
  void EnsureLayout();

  // ---- properties -------------------------------------------------------------
  virtual std::string GetFontName() const { return FFontName; }
  virtual void SetFontName(const std::string &value);
  virtual float GetFontHeight() const { return FFontHeight; }
  virtual void SetFontHeight(float value);
  virtual TfsFontStyles GetFontStyle() const { return FFontStyle; }
  virtual void SetFontStyle(TfsFontStyles value);
  virtual TColor GetFontColor() const { return FFontColor; }
  virtual void SetFontColor(TColor value);
  const std::u16string &Text() const { return FText; }
  virtual void SetText(const std::u16string &value);
  // The height in points (72 to the inch).
  float FontHeightPoints() const { return FFontHeight * 72.0f / 25.4f; }
  void SetFontHeightPoints(float points) { SetFontHeight(points * 25.4f / 72.0f); }

  uint8_t Alignment() const { return FAlignment; }
  void SetAlignment(uint8_t value);
  uint8_t VertAlign() const { return FVertAlign; }
  void SetVertAlign(uint8_t value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  float WordSpacing() const { return FWordSpacing; }
  void SetWordSpacing(float value);
  bool UseKerning() const { return FUseKerning; }
  void SetUseKerning(bool value);
  float CharacterSpacing() const { return FCharacterSpacing; }
  void SetCharacterSpacing(float value);
  bool ScaleFontWithBox() const { return FScaleFontWithBox; }
  void SetScaleFontWithBox(bool value) { FScaleFontWithBox = value; }
  bool MultiLine() const { return FMultiLine; }

  // ---- caret positions --------------------------------------------------------
  virtual void UpdateCharPositions();
  virtual void PrepareCharMeasure(float scale) { (void)scale; }
  // Fills the span's boundaries in CharPositions (x only, mm from the
  // span's left).
  virtual void MeasureSpanChars(TfsTextSpan &span, float scale) { (void)span, (void)scale; }
  const std::vector<TFloatPoint> &CharPositions() const { return FCharPositions; }
  const std::vector<int32_t> &CharSpans() const { return FCharSpans; }

  // ---- editing ----------------------------------------------------------------
  bool Editing() const { return FEditing; }
  int32_t CaretIndex() const { return FCaret; }
  int32_t SelStart() const { return FSelStart; }
  int32_t SelLength() const { return FSelLength; }
  bool CaretVisible() const { return FCaretVisible; }
  TfsLineEdit *LineEditor() const { return FLineEdit.get(); }

  // ---- TfsShape ---------------------------------------------------------------
  void SetDocument(TfsShapeDocument *document) override;
  void SetDocSize(float width, float height) override;
  void LoadFromXml(const TXmlNode *node) override;
  void SaveToXml(TXmlNode &node) override;
  void SetPropertyByName(const std::string &propName, const std::string &value) override;
  bool ExecuteCommand(const TfsCommand &command) override;
  void RecordChange(uint8_t kind, const std::string &propName, const std::string &value) override;
  void Edit() override;
  void EndEdit(bool accepted) override;
  void EditKeyDown(uint16_t &key, TShiftState shift) override;
  void EditKeyPress(char16_t &key) override;
  void EditMouseDown(TMouseButton button, TShiftState shift, const TPoint &screenPoint) override;
  void EditTimerTick() override;
  void DrawHandles(TBitmap32 &canvas) override;
  void GetPasteOffset(TFloatPoint &offset) const override;

protected:
  void SetMultiLine(bool value) { FMultiLine = value; }
  // Inside a layout: the box is being fitted to the text.
  bool Sizing() const { return FSizing; }
  // Whether RETURN ends editing (a multi-line text takes it as a break).
  virtual bool ReturnEndsEdit() const { return true; }
  // Builds the spans, sizes the box when asked and AutoSize is on, places
  // the spans.
  void LayoutText(bool autoSize);
  void BuildSpans();
  void PositionSpans();
  void ContentSize(float &width, float &height) const;
  // The text of a span.
  std::u16string SpanText(const TfsTextSpan &span) const;
  // The font colour with system colours resolved.
  TColor32 ResolvedFontColor() const;
  // Sets the boundaries of the span's characters (and its end).
  void SetSpanBoundary(const TfsTextSpan &span, int32_t k, float x);
  // The text change the editor made, without an undo record of its own.
  void TakeEditorState();
  // Nothing set while this is held files undo records.
  int32_t FHeldRecords = 0;

private:
  void ClearSpans();
  void SetPlaceHolderVisible(bool visible);
  void FinishEditing(bool accepted);
  int32_t MoveCaret(int32_t position, uint16_t key) const;
  int32_t NearestCharIndex(const TFloatPoint &local) const;
  TFloatPoint MirroredPoint(TFloatPoint p) const;

  std::vector<std::unique_ptr<TfsTextSpan>> FSpans;
  bool FAutoSize = true;
  std::string FFontName = "Arial";
  float FFontHeight = 12;
  TfsFontStyles FFontStyle = 0;
  TColor FFontColor = 0;
  std::u16string FText;
  uint8_t FAlignment = 0;
  uint8_t FVertAlign = 0;
  bool FUseKerning = false;
  float FWordSpacing = 0;
  float FCharacterSpacing = 0;
  bool FScaleFontWithBox = true;
  bool FMultiLine = false;
  bool FWordWrap = false;
  bool FLayoutPending = true;
  bool FSizing = false;
  bool FUndoing = false;

  std::vector<TFloatPoint> FCharPositions;
  std::vector<int32_t> FCharSpans;
  std::vector<float> FSpanEnds; // x of each span's last boundary

  bool FEditing = false;
  int32_t FCaret = 0;
  int32_t FSelStart = 0;
  int32_t FSelLength = 0;
  bool FCaretVisible = false;
  std::unique_ptr<TfsLineEdit> FLineEdit;
  std::u16string FEditOriginal;
  float FEditStart[4] = {};
};

// The single-line text of the designer's messages, measured at 300 dpi and
// drawn through the platform text into the shape's bitmap, then coloured
// with the font colour.
class TfsTextShape : public TfsTextBaseShape {
public:
  TfsTextShape();

  std::string ClassName() const override { return "TfsTextShape"; }

  void PrepareMeasure() override;
  void MeasureText(int32_t first, int32_t count, float &height, float &width) override;
  void PrepareCharMeasure(float scale) override;
  void MeasureSpanChars(TfsTextSpan &span, float scale) override;
  void Paint(TBitmap32 &bitmap, const TDeviceContext &context) override;

  // The platform font of the shape at a cell height in pixels.
  TBitmap32Font PlatformFont(int32_t height) const;
  // Steps the character height of font one pixel at a time until the text
  // fills width x height pixels; returns the extent it then has.
  static TSize FitFont(TBitmap32 &bitmap, std::u16string_view text, int32_t width, int32_t height);
};
