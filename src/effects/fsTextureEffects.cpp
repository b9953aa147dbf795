/*
 * Implements the texture effect, which repaints the bitmap being processed from a picture
 * resource. Apply builds one tile, either at the picture's own resolution placed by the shape's
 * curb corner and the offsets, or stretched to the shape's size. It then wraps that tile to the
 * bitmap's origin and passes each row to ReplaceRow with the replacement source. The resource is
 * rebound to the owning shape's document before each use, and its change callbacks redraw the
 * shape. Loading and saving remember whether the file had a Texture element.
 */
#include "effects/fsTextureEffects.h"

#include "base/fsConvert.h"
#include "persist/fsPlainXml.h"

#include <algorithm>
#include <cmath>

namespace {

// Tiles wider or higher than this many pixels are drawn as nothing: only a
// speck of one picture pixel could show.
constexpr double MaxTileSide = double(1 << 20);

// v mod m in 0..m-1 for any v (m > 0).
int32_t Wrap(double v, int32_t m) {
  // fmod keeps v's sign, so a negative remainder is moved up by m; e.g. Wrap(-3, 10) is -3 + 10 =
  // 7. A tiny negative remainder can round up to exactly m, which the clamp turns into m − 1.
  double r = std::fmod(v, double(m));
  if (r < 0)
    r += m;
  return std::clamp(static_cast<int32_t>(r), 0, m - 1);
}

} // namespace

TfsTextureEffect::TfsTextureEffect() : FImage(std::make_unique<TfsBitmapResource>()) {
  // Any change of the picture's data or bitmap clears FTextureAbsent, so that the new picture is
  // saved, then calls Prepare and Changed.
  auto changed = [this](TfsResource &) {
    FTextureAbsent = false;
    Prepare();
    Changed();
  };
  FImage->OnChange = changed;
  FImage->OnBitmapChange = changed;
}

TfsTextureEffect::~TfsTextureEffect() {
  // The resource outlives the callbacks' target while it is destroyed.
  FImage->OnChange = nullptr;
  FImage->OnBitmapChange = nullptr;
}

void TfsTextureEffect::SetOffsetX(float value) {
  if (value == FOffsetX)
    return;
  FOffsetX = value;
  PropertyChanged();
}

void TfsTextureEffect::SetOffsetY(float value) {
  if (value == FOffsetY)
    return;
  FOffsetY = value;
  PropertyChanged();
}

void TfsTextureEffect::SetRenderDpm(float value) {
  if (value == FRenderDpm)
    return;
  FRenderDpm = value;
  PropertyChanged();
}

void TfsTextureEffect::SetTiled(bool value) {
  if (value == FTiled)
    return;
  FTiled = value;
  PropertyChanged();
}

// Both accessors first rebind the resource to the owner's document, since the owner may have
// changed since the last use.
TfsBitmapResource &TfsTextureEffect::Texture() {
  FollowDocument();
  return *FImage;
}

void TfsTextureEffect::LoadTexture(const std::string &fileName) {
  FollowDocument();
  FImage->LoadFromFile(fileName);
}

void TfsTextureEffect::FollowDocument() const {
  TfsEffectShape *shape = Owner();
  FImage->SetDocument(shape ? shape->Document() : nullptr);
}

void TfsTextureEffect::SetOwner(TfsEffectShape *owner) {
  TfsReplacementEffect::SetOwner(owner);
  FollowDocument();
}

void TfsTextureEffect::Apply(TBitmap32 &bitmap, const TDeviceContext &context) {
  const TBitmap32 *source = ReplacementSource(bitmap);
  TfsEffectShape *shape = Owner();
  const double d = context.DestDpm;
  // Without a replacement source, an owner or a positive, non-NaN resolution, the bitmap is left
  // as it is.
  if (!source || !shape || !(d > 0))
    return;
  FollowDocument();
  TfsResourceLock lock(*FImage);
  const TBitmap32 *image = FImage->Bitmap();
  if (!image || image->IsBlank())
    return;
  double tw, th, ox, oy;
  if (FTiled) {
    if (!(FRenderDpm > 0))
      return;
    // Tiled: one picture pixel spans d / RenderDpm device pixels; e.g. a 100-pixel picture with
    // RenderDpm 5.9 drawn at 11.8 dots per mm gives 200-pixel tiles.
    tw = std::nearbyint(image->Width() * d / FRenderDpm);
    th = std::nearbyint(image->Height() * d / FRenderDpm);
    ox = -std::nearbyint((double(shape->CurbLeft()) + FOffsetX) * d);
    oy = -std::nearbyint((double(shape->CurbTop()) + FOffsetY) * d);
  } else {
    tw = std::nearbyint(shape->DocWidth() * d);
    th = std::nearbyint(shape->DocHeight() * d);
    ox = -std::nearbyint(shape->CurbLeft() * d);
    oy = -std::nearbyint(shape->CurbTop() * d);
  }
  // Rejects tiles under one pixel or above MaxTileSide, NaN sizes (the comparisons fail) and
  // non-finite origins, all before the int32 casts.
  if (!(tw >= 1 && th >= 1 && tw <= MaxTileSide && th <= MaxTileSide) || !std::isfinite(ox) ||
      !std::isfinite(oy))
    return;
  const int32_t tileW = static_cast<int32_t>(tw), tileH = static_cast<int32_t>(th);
  // x0 and y0 are where the bitmap's first column and row fall inside the tile; e.g. ox = -250
  // with tileW 200 gives 150.
  const int32_t x0 = Wrap(ox, tileW), y0 = Wrap(oy, tileH);
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  std::vector<TColor32> row(static_cast<size_t>(w));
  TBitmap32 tile;
  // Areas are compared in 64 bits: a tile no larger than the bitmap is rendered once, a larger one
  // only where it overlaps.
  if (int64_t(tileW) * tileH <= int64_t(w) * h) {
    // One tile, repeated.
    tile.SetSize(tileW, tileH);
    TransferStretched(tile, tile.BoundsRect(), tile.BoundsRect(), *image, image->BoundsRect(),
                      context.StretchFilter, dmOpaque, {});
    for (int32_t y = 0; y < h; ++y) {
      const TColor32 *t = tile.ScanLine((y + y0) % tileH);
      for (int32_t x = 0, tx = x0; x < w;) {
        // Each run copies from tile column tx to the tile's edge or the row's end, then restarts
        // at column 0; e.g. w 300, tileW 200, x0 150 gives runs of 50, 200 and 50.
        const int32_t run = std::min(w - x, tileW - tx);
        std::copy(t + tx, t + tx + run, row.begin() + x);
        x += run;
        tx = 0;
      }
      ReplaceRow(bitmap, *source, y, row.data());
    }
  } else {
    // A tile larger than the bitmap: each of its few placements is drawn
    // clipped to the bitmap, so that no tile needs to exist whole.
    tile.SetSize(w, h);
    // Placements step by whole tiles from -x0, -y0 in 64-bit steps, each stretched only into the
    // part of the bitmap it covers.
    for (int64_t py = -int64_t(y0); py < h; py += tileH)
      for (int64_t px = -int64_t(x0); px < w; px += tileW)
        TransferStretched(tile,
                          {static_cast<int32_t>(px), static_cast<int32_t>(py),
                           static_cast<int32_t>(px + tileW), static_cast<int32_t>(py + tileH)},
                          tile.BoundsRect(), *image, image->BoundsRect(), context.StretchFilter,
                          dmOpaque, {});
    for (int32_t y = 0; y < h; ++y)
      ReplaceRow(bitmap, *source, y, tile.ScanLine(y));
  }
  bitmap.Changed();
}

void TfsTextureEffect::GetResourceNames(std::vector<std::string> &names) const {
  FImage->CollectArchiveNames(names);
}

void TfsTextureEffect::LoadFromXml(const TXmlNode &node) {
  TfsReplacementEffect::LoadFromXml(node);
  FOffsetX = node.LoadFloat("OffsetX", 0.0f);
  FOffsetY = node.LoadFloat("OffsetY", 0.0f);
  FRenderDpm = node.LoadFloat("RenderDpm", 0.0f);
  FTiled = node.LoadBool("Tiled", false);
  FollowDocument();
  TXmlNode *texture = node.FindChild("Texture");
  if (texture)
    FImage->ReadFromXml(*texture);
  else
    FImage->Clear();
  // Remembered so that SaveToXml does not add an empty Texture element to a file that had none.
  FTextureAbsent = !texture;
}

void TfsTextureEffect::SaveToXml(TXmlNode &node) {
  TfsReplacementEffect::SaveToXml(node);
  node.StoreFloat("OffsetX", FOffsetX, 0.0f);
  node.StoreFloat("OffsetY", FOffsetY, 0.0f);
  node.StoreFloat("RenderDpm", FRenderDpm, 0.0f);
  node.StoreBool("Tiled", FTiled, false);
  FollowDocument();
  // Old Texture elements are deleted backwards, so deleting does not shift the indexes still to
  // visit.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), "Texture"))
      node.DeleteChild(i);
  // Written unless the file had none and the picture is still empty: no data, no file name and no
  // archive name.
  if (!(FTextureAbsent && FImage->DataSize() == 0 && FImage->FileName().empty() &&
        FImage->ArchiveName().empty()))
    FImage->WriteToXml(*node.NewChild("Texture"));
}
