#pragma once

#include "base/nvWidestringList.h"
#include "shapes/fsTextShape.h"

#include <memory>

class TfsFont;

// A text of several lines (broken at the box width when WordWrap is on),
// also reachable as a list of lines. RETURN while editing breaks the line.
class TfsMemoShape : public TfsTextShape {
public:
  TfsMemoShape();

  std::string ClassName() const override { return "TfsMemoShape"; }

  // One entry per source line of Text; changing it sets Text.
  TnvWidestringList &Lines() { return FLines; }

  void SetText(const std::u16string &value) override;
  void LoadFromXml(const TXmlNode *node) override;

protected:
  bool ReturnEndsEdit() const override { return false; }

private:
  void TakeLinesSilently(const std::u16string &text);

  TnvWidestringList FLines;
  bool FSilent = false;
};

// A memo whose characters are filled outlines of the document's font
// manager: the same outlines at every resolution, also from the copies a
// document embeds, and character spacing in ems.
class TfsPolygonMemo : public TfsMemoShape {
public:
  TfsPolygonMemo();

  std::string ClassName() const override { return "TfsPolygonMemo"; }

  TfsFont *Font() const { return FFont; }

  void LoadFromXml(const TXmlNode *node) override;
  void Loaded() override;
  void Relayout() override;
  void SetDocument(TfsShapeDocument *document) override;
  float LineHeight() const override;
  void PrepareMeasure() override {}
  void MeasureText(int32_t first, int32_t count, float &height, float &width) override;
  void PrepareCharMeasure(float scale) override { (void)scale; }
  void MeasureSpanChars(TfsTextSpan &span, float scale) override;
  void Paint(TBitmap32 &bitmap, const TDeviceContext &context) override;

private:
  void AcquireFont();
  TfsFontRenderer Renderer() const;

  TfsFont *FFont = nullptr;
  bool FMeasuredWithoutFont = false;
};

// The prompt of the empty picture frames: "Place image here" in 12 points,
// centred both ways, not editable, following its parent's size.
std::unique_ptr<TfsMemoShape> MakePlaceImageHereMemo(float left, float top, float width,
                                                     float height);
