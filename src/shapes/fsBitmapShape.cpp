/*
 * Shows a bitmap held in a resource as a shape, plus a placeholder variant that waits for a
 * picture. The resource's callbacks drive the shape: a new picture resizes the shape to its pixels
 * and locks the aspect, while changed pixels only drop the cached reduced copy. Paint takes the
 * resource lock, DrawPicture picks how far to halve the picture and keeps that reduced copy keyed
 * by level and source size, and DrawIntoBox stretches the result into the shape's device box. The
 * picture is saved and loaded as one "Image" child element, and TfsSnapBitmap hides its internal
 * frame once a picture arrives.
 */
#include "shapes/fsBitmapShape.h"

#include "base/fsConvert.h"
#include "engine/fsHost.h"
#include "persist/fsPlainXml.h"
#include "raster/fsGR32_Transforms.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"

#include <cmath>

namespace {

// Deletes the earlier saves of a child element, so that writing into a node
// twice leaves it once.
void DeleteChildren(TXmlNode &node, std::string_view name) {
  // Walks backwards so that deleting a child does not shift the indexes still to be visited.
  for (int i = node.ChildCount() - 1; i >= 0; --i)
    if (node.Child(i)->ElementType() == xeElement && SameText(node.Child(i)->Name(), name))
      node.DeleteChild(i);
}

} // namespace

// ---- bitmap shape ------------------------------------------------------------------

TfsBitmapShape::TfsBitmapShape() : FImage(std::make_unique<TfsBitmapResource>()) {
  SetInsertCursor(crFsCrossImage);
  // The lambdas capture this, which is why the destructor clears both callbacks.
  FImage->OnChange = [this](TfsResource &) { ImageLoaded(); };
  FImage->OnBitmapChange = [this](TfsResource &) { ImageChanged(); };
}

TfsBitmapShape::~TfsBitmapShape() {
  // The resource outlives the callbacks' target while it is destroyed.
  FImage->OnChange = nullptr;
  FImage->OnBitmapChange = nullptr;
}

bool TfsBitmapShape::HasImage() {
  // The lock is held while the bitmap pointer is read and checked.
  TfsResourceLock lock(*FImage);
  const TBitmap32 *image = FImage->Bitmap();
  return image && !image->IsBlank();
}

void TfsBitmapShape::ImageLoaded() {
  TfsResourceLock lock(*FImage);
  const TBitmap32 *image = FImage->Bitmap();
  if (!image || image->IsBlank())
    return;
  // The document size is the pixel size divided by PictureDpm, so a 600 x 400 picture gets a box
  // with a 3:2 aspect, which LockAspect then keeps.
  SetDocWidth(static_cast<float>(image->Width()) / PictureDpm);
  SetDocHeight(static_cast<float>(image->Height()) / PictureDpm);
  LockAspect();
  Refresh();
}

void TfsBitmapShape::ImageChanged() {
  // The cached reduction was made from the old pixels; dropping it makes DrawPicture build a new
  // one.
  FReduced.reset();
  Refresh();
}

void TfsBitmapShape::ReshapeToImage(int32_t imageWidth, int32_t imageHeight) {
  const double w = imageWidth, h = imageHeight;
  const double boxW = DocWidth(), boxH = DocHeight();
  // Zero, negative or NaN areas fail these tests, since comparisons with NaN are false, so k below
  // is finite and positive.
  if (!(w * h > 0) || !(boxW * boxH > 0))
    return;
  // k keeps the box's area and takes the image's proportions. For an image of 400 x 100 in a 100 x
  // 100 box, k = sqrt(40000 / 10000) = 2, so the new size is 200 x 50 and the box moves by (100 -
  // 200) / 2 = -50 in x and by +25 in y, keeping its centre.
  const double k = std::sqrt(w * h / (boxW * boxH));
  const double newW = w / k, newH = h / k;
  SetBounds(static_cast<float>(DocLeft() + (boxW - newW) / 2),
            static_cast<float>(DocTop() + (boxH - newH) / 2), static_cast<float>(newW),
            static_cast<float>(newH));
}

// ---- painting ----------------------------------------------------------------------

TRect TfsBitmapShape::DeviceBox() const {
  return {DeviceX(0), DeviceY(0), DeviceX(DocWidth()), DeviceY(DocHeight())};
}

void TfsBitmapShape::DrawIntoBox(TBitmap32 &bitmap, const TBitmap32 &source, TStretchFilter filter,
                                 TDrawMode mode) const {
  const TRect box = DeviceBox();
  // A blank source, a blank target or an empty box draws nothing.
  if (source.IsBlank() || bitmap.IsBlank() || box.Width() <= 0 || box.Height() <= 0)
    return;
  TransferStretched(bitmap, box, bitmap.BoundsRect(), source, source.BoundsRect(), filter, mode,
                    {});
}

void TfsBitmapShape::DrawPicture(TBitmap32 &bitmap, const TBitmap32 &source,
                                 const TDeviceContext &context) {
  const TRect box = DeviceBox();
  if (source.IsBlank() || box.Width() <= 0 || box.Height() <= 0)
    return;
  // A level is worth it while the halved picture still has twice the
  // box's pixels both ways; below that the stretch filter does better.
  const int32_t w = box.Width(), h = box.Height();
  int level = 0;
  // For a source 4000 wide in a box 500 wide, level 1 gives 2000 >= 1000 and level 2 gives 1000 >=
  // 1000, but level 3 gives 500 < 1000, so the level is 2. The cap of 30 keeps the shift inside an
  // int.
  while (level < 30 && (source.Width() >> (level + 1)) >= 2 * w &&
         (source.Height() >> (level + 1)) >= 2 * h)
    ++level;
  if (level == 0) {
    DrawIntoBox(bitmap, source, context.StretchFilter, dmBlend);
    return;
  }
  const TSize from{source.Width(), source.Height()};
  // The copy is rebuilt only when the level or the source size differs; same-size pixel changes
  // are handled by the resets in ImageChanged and LoadFromXml.
  if (!FReduced || FReducedLevel != level || FReducedFrom != from) {
    auto reduced = std::make_unique<TBitmap32>();
    reduced->SetSize(source.Width() >> level, source.Height() >> level);
    // Opaque mode makes the averaged pixels replace, not blend into, the new bitmap.
    DrawOntoAveraged(*reduced, reduced->BoundsRect(), source, source.BoundsRect(), sfLinear,
                     dmOpaque);
    FReduced = std::move(reduced);
    FReducedLevel = level;
    FReducedFrom = from;
  }
  DrawIntoBox(bitmap, *FReduced, context.StretchFilter, dmBlend);
}

void TfsBitmapShape::Paint(TBitmap32 &bitmap, const TDeviceContext &context) {
  TfsResourceLock lock(*FImage);
  const TBitmap32 *image = FImage->Bitmap();
  if (image)
    DrawPicture(bitmap, *image, context);
}

// ---- TfsShape ------------------------------------------------------------------------

void TfsBitmapShape::GetResourceNames(std::vector<std::string> &names) const {
  TfsEffectShape::GetResourceNames(names);
  FImage->CollectArchiveNames(names);
}

void TfsBitmapShape::SetDocument(TfsShapeDocument *document) {
  FImage->SetDocument(document);
  TfsEffectShape::SetDocument(document);
}

TfsStorageKind TfsBitmapShape::GetStorageKind() const {
  return static_cast<TfsStorageKind>(FImage->Storage());
}

void TfsBitmapShape::SetStorageKind(TfsStorageKind kind) {
  // Kinds above smEmbedded are ignored, and the rest are cast straight to storage modes.
  if (kind <= smEmbedded)
    FImage->SetStorage(static_cast<TfsStorageMode>(kind));
}

void TfsBitmapShape::SaveToXml(TXmlNode &node) {
  TfsEffectShape::SaveToXml(node);
  // The base class saves first; any earlier "Image" child is then replaced by a fresh one.
  DeleteChildren(node, "Image");
  FImage->WriteToXml(*node.NewChild("Image"));
}

void TfsBitmapShape::LoadFromXml(const TXmlNode *node) {
  TfsEffectShape::LoadFromXml(node);
  {
    TOwnLoad scope(*this);
    if (TXmlNode *image = node->FindChild("Image"))
      FImage->ReadFromXml(*image);
  }
  // A picture read in place of a trimmed one announces no change.
  FReduced.reset();
  ClearCache();
}

// ---- snap bitmap ---------------------------------------------------------------------

TfsSnapBitmap::TfsSnapBitmap() {
  // The frame is an internal white 120 x 80 rectangle; being internal is what lets ShowFrame hide
  // it.
  auto frame = std::make_unique<TfsRectangleShape>();
  frame->SetOutlineColor(0);
  frame->SetOutlineWidth(0);
  frame->SetFillColor(0xFFFFFF);
  frame->SetAnchors(akSizeXProp | akSizeYProp | akLeftLock | akTopLock);
  frame->SetBounds(0, 0, 120, 80);
  frame->SetIsInternal(true);
  AddShape(std::move(frame));
  // The memo sits 2 units inside the frame on every side.
  AddShape(MakePlaceImageHereMemo(2, 2, 120 - 4, 80 - 4));
  FitToChildren();
}

void TfsSnapBitmap::ShowFrame(bool visible) {
  for (int i = 0; i < ShapeCount(); ++i)
    if (GetShape(i)->IsInternal())
      GetShape(i)->SetVisible(visible);
}

TfsShape *TfsSnapBitmap::ShapeAtPoint(const TPoint &screenPoint) {
  // A hit on any part of the shape reports the snap bitmap itself, never one of its children.
  return TfsBitmapShape::ShapeAtPoint(screenPoint) ? this : nullptr;
}

void TfsSnapBitmap::ImageLoaded() {
  TfsResourceLock lock(Image());
  const TBitmap32 *image = Image().Bitmap();
  const bool has = image && !image->IsBlank();
  // The internal shapes show only while there is no picture.
  ShowFrame(!has);
  if (has)
    ReshapeToImage(image->Width(), image->Height());
  LockAspect();
  Refresh();
}
