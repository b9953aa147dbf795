#pragma once

#include "effects/fsGradientEffects.h"
#include "persist/fsBitmapResource.h"

#include <memory>
#include <string>
#include <vector>

// Repaints the covered pixels with a picture, tiled at a resolution of its
// own or stretched over the shape.
class TfsTextureEffect : public TfsReplacementEffect {
public:
  TfsTextureEffect();
  ~TfsTextureEffect() override;

  std::string ClassName() const override { return "TfsTextureEffect"; }

  // mm, where the tiling starts.
  float OffsetX() const { return FOffsetX; }
  void SetOffsetX(float value);
  float OffsetY() const { return FOffsetY; }
  void SetOffsetY(float value);
  // Dots per mm at which one texture pixel is one picture pixel.
  float RenderDpm() const { return FRenderDpm; }
  void SetRenderDpm(float value);
  bool Tiled() const { return FTiled; }
  void SetTiled(bool value);
  // The picture; a change of it redraws the shape.
  TfsBitmapResource &Texture();
  // Reads a picture file into the texture ("File does not exist: %s").
  void LoadTexture(const std::string &fileName);

  void SetOwner(TfsEffectShape *owner) override;
  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  void GetResourceNames(std::vector<std::string> &names) const override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  // The picture keeps to the document of the shape the effect is on.
  void FollowDocument() const;

  float FOffsetX = 0;
  float FOffsetY = 0;
  float FRenderDpm = 5.905512f;
  std::unique_ptr<TfsBitmapResource> FImage;
  bool FTiled = true;
  // A file without a "Texture" element gets none back while there is no
  // picture.
  bool FTextureAbsent = false;
};
