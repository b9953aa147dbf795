#pragma once

#include "shapes/fsPolygonText.h"

#include <string>
#include <vector>

// A text stretched between four movable corners (top left, top right,
// bottom left, bottom right; mm in the box's coordinates) by bilinear
// interpolation, as if seen in perspective. The box follows the corners'
// bounds; the font height is the mean height of the left and right edges.
class TfsProjectiveText : public TfsPolygonText {
public:
  TfsProjectiveText();

  std::string ClassName() const override { return "TfsProjectiveText"; }

  const std::vector<TFloatPoint> &Corners() const { return FCorners; }
  // Moves one corner (0 to 3) and fits the box to the corners again.
  void SetCorner(int index, const TFloatPoint &point);

  void Warp(int32_t width, int32_t height) override;
  // The box takes the corners' bounds and the corners the box's origin.
  virtual void FitToCorners();

  // The mean of the left and right edge heights; setting it scales the box.
  float GetFontHeight() const override;
  void SetFontHeight(float value) override;

  void SetDocSize(float width, float height) override;
  void PrepareHandles() override;
  void ApplyEditGeometry() override;
  void LoadFromXml(const TXmlNode *node) override;
  void SaveToXml(TXmlNode &node) override;
  void SetPropertyByName(const std::string &propName, const std::string &value) override;

protected:
  float LayoutFontHeight() const override { return TfsTextBaseShape::GetFontHeight(); }

private:
  std::string CornersText() const;
  // Handle positions are where the corners are drawn, mirrored or flipped.
  TFloatPoint Drawn(const TFloatPoint &p) const;

  std::vector<TFloatPoint> FCorners;
  bool FFitting = false;
};
