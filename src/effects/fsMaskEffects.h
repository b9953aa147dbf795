#pragma once

#include "base/fsClassRegistry.h"
#include "persist/fsBitmapResource.h"
#include "raster/fsGR32_ByteMaps.h"
#include "shapes/fsEffectShape.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Masks: the alpha of a shape's rendering reshaped by an ordered list of
// 8-bit maps (a soft edge, a placed grey picture, a generated outline), each
// combined with the running map by its operation. Colour bytes are never
// touched.

class TfsMaskEffect;

// How a mask's values M are combined with the running map A (the mask
// panel's list, in this order).
enum TfsMaskOperation : int32_t {
  moMultiply = 0,
  moAdd = 1,
  moSubstract = 2,
  moReplace = 3,
  moMax = 4,
  moMin = 5,
  moDifference = 6,
  moExclusion = 7,
};
// "Multiply", "Add", "Substract", "Replace", "Max", "Min", "Difference",
// "Exclusion".
const std::vector<std::string> &MaskOperationNames();

// destination := A combined with M byte by byte by the operation (resized
// to A first; A itself may be the destination). "Maps must be assigned"
// when a map is missing, "Maps must be equal size" when M's size differs
// from A's. Operations without a name leave the destination as it is.
void CombineMaps(const TByteMap *A, const TByteMap *M, TByteMap *destination, int32_t operation);

// A mask of a class this program does not know: all 0 (all 255 flipped).
class TfsMask {
public:
  TfsMask() = default;
  virtual ~TfsMask() = default;
  TfsMask(const TfsMask &) = delete;
  TfsMask &operator=(const TfsMask &) = delete;

  virtual std::string ClassName() const { return "TfsMask"; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The mask's own values are inverted before they are combined.
  bool FlipAlphaChannel() const { return FFlipAlphaChannel; }
  void SetFlipAlphaChannel(bool value);
  // A TfsMaskOperation; any other value leaves the running map alone (and
  // is kept as it was read).
  int32_t Operation() const { return FOperation; }
  void SetOperation(int32_t value);

  TfsMaskEffect *Owner() const { return FOwner; }
  virtual void SetOwner(TfsMaskEffect *owner) { FOwner = owner; }

  // Writes the mask's values into target (of current's size, all 0) for the
  // shape's box rect in target's pixels; the base inverts them when
  // FlipAlphaChannel is set, and every subclass ends with it.
  virtual void Render(TByteMap &target, const TByteMap &current, const TRect &rect);
  // Whether the mask has anything to render from. One without (a bitmap
  // mask whose picture is missing, a polygon mask without an outline, a
  // feather beyond the shape) is left out, so that the shape shows as it
  // would without it instead of vanishing.
  virtual bool CanRender() { return true; }
  // The owner effect's change sequence.
  virtual void Changed();
  // Adds to the four margins (mm).
  virtual void ExtendMargins(float &left, float &top, float &right, float &bottom);
  virtual void GetResourceNames(std::vector<std::string> &names) const;
  virtual void LoadFromXml(const TXmlNode &node);
  virtual void SaveToXml(TXmlNode &node);

protected:
  // The shape the owner effect belongs to, if any.
  TfsEffectShape *Shape() const;

  bool FEnabled = true;
  TfsMaskEffect *FOwner = nullptr;
  bool FFlipAlphaChannel = false;
  int32_t FOperation = moMultiply;

private:
  // The element of a class this program does not know, given back on save.
  TKeptXml FForeignXml;
  void StoreBaseKeys(TXmlNode &node) const;
};

// A soft edge made from the running map itself: blurred by Feather times
// the box's larger side and made twice as steep, its outer half cut away.
class TfsFeatherMask : public TfsMask {
public:
  TfsFeatherMask();

  std::string ClassName() const override { return "TfsFeatherMask"; }

  // The blur radius as a fraction of the larger side of the shape's box.
  float Feather() const { return FFeather; }
  void SetFeather(float value);

  void Render(TByteMap &target, const TByteMap &current, const TRect &rect) override;
  // Feathers below 0, beyond 1 (a radius larger than the shape) or no
  // number.
  bool CanRender() override;
  void ExtendMargins(float &left, float &top, float &right, float &bottom) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  float FFeather = 0.01f;
};

// A mask placed over a part of the shape's box, in fractions of its width
// and height. The bitmap mask reads Width and Height as the right and
// bottom edges, the polygon mask as the extent.
class TfsPositionMask : public TfsMask {
public:
  std::string ClassName() const override { return "TfsPositionMask"; }

  float Height() const { return FHeight; }
  void SetHeight(float value);
  float Left() const { return FLeft; }
  void SetLeft(float value);
  float Top() const { return FTop; }
  void SetTop(float value);
  float Width() const { return FWidth; }
  void SetWidth(float value);
  // Quarter turns of the bitmap mask's picture: 1 left, 2 half, 3 right.
  int32_t Rotation() const { return FRotation; }
  void SetRotation(int32_t value);

  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

protected:
  float FHeight = 1;
  float FLeft = 0;
  float FTop = 0;
  float FWidth = 1;
  int32_t FRotation = 0;
};

// A grey picture stretched over the placed rectangle: black hides, white
// keeps; outside it 0, or 255 with OutsideIsTransparent.
class TfsBitmapMask : public TfsPositionMask {
public:
  TfsBitmapMask();
  ~TfsBitmapMask() override;

  std::string ClassName() const override { return "TfsBitmapMask"; }

  bool OutsideIsTransparent() const { return FOutsideIsTransparent; }
  void SetOutsideIsTransparent(bool value);
  TfsBitmapResource &Image();
  // The picture file's bytes; "File does not exist: %s".
  void LoadImage(const std::string &fileName);

  void SetOwner(TfsMaskEffect *owner) override;
  void Render(TByteMap &target, const TByteMap &current, const TRect &rect) override;
  bool CanRender() override;
  void GetResourceNames(std::vector<std::string> &names) const override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  void FollowDocument() const;
  // The picture, or none when it is missing or cannot be decoded.
  const TBitmap32 *Picture();

  std::unique_ptr<TfsBitmapResource> FImage;
  bool FOutsideIsTransparent = false;
};

// A generated outline in the unit square (ellipse, rounded rectangle or
// five-pointed star) filled with antialiasing over the placed rectangle.
class TfsPolygonMask : public TfsPositionMask {
public:
  enum TShape : int32_t { psEllipse = 0, psRoundRect = 1, psStar = 2 };
  using TContour = std::vector<TFloatPoint>;

  TfsPolygonMask();

  std::string ClassName() const override { return "TfsPolygonMask"; }

  int32_t Shape() const { return FShape; }
  void SetShape(int32_t value);
  // 3: the outline is generated from Shape; 0: the contours are left as
  // they are; any other value: no outline.
  int32_t Style() const { return FStyle; }
  void SetStyle(int32_t value);
  // Stored and saved only.
  const std::string &GlyphFontName() const { return FGlyphFontName; }
  void SetGlyphFontName(const std::string &value);
  // Bold 1, italic 2, underline 4, strike-out 8; stored and saved only.
  uint8_t GlyphFontStyle() const { return FGlyphFontStyle; }
  void SetGlyphFontStyle(uint8_t value);
  const std::u16string &GlyphText() const { return FGlyphText; }
  void SetGlyphText(const std::u16string &value);

  // The outline in the unit square, built when a render needs it.
  const std::vector<TContour> &Contours() const { return FContours; }
  virtual void ClearContours();
  virtual void NewContour();
  virtual void AddPoint(float x, float y);
  virtual void BuildContours();

  void Render(TByteMap &target, const TByteMap &current, const TRect &rect) override;
  bool CanRender() override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

private:
  void EnsureContours();

  std::vector<TContour> FContours;
  std::string FGlyphFontName;
  int32_t FShape = psEllipse;
  int32_t FStyle = 3;
  uint8_t FGlyphFontStyle = 0;
  std::u16string FGlyphText;
  bool FContoursDirty = true;
};

// The effect that holds the masks and runs them over the alpha of the
// bitmap being processed (it ignores Source).
class TfsMaskEffect : public TfsEffect {
public:
  TfsMaskEffect();
  ~TfsMaskEffect() override;

  std::string ClassName() const override { return "TfsMaskEffect"; }

  int MaskCount() const { return static_cast<int>(FMasks.size()); }
  // None when the index is out of range.
  TfsMask *Masks(int index) const;
  // The index the mask got; -1 for none. No undo record.
  int AddMask(std::unique_ptr<TfsMask> mask);
  // Out-of-range indexes are ignored. No undo record.
  void DeleteMask(int index);

  void Apply(TBitmap32 &bitmap, const TDeviceContext &context) override;
  // Every enabled mask in list order renders into a map of A's size for
  // the box rect and is combined into A by its operation; each sees in A
  // what the masks before it left.
  virtual void ApplyMasks(TByteMap &A, const TRect &rect);
  void ExtendMargins(float &left, float &top, float &right, float &bottom) override;
  void GetResourceNames(std::vector<std::string> &names) const override;
  void SetOwner(TfsEffectShape *owner) override;
  void LoadFromXml(const TXmlNode &node) override;
  void SaveToXml(TXmlNode &node) override;

  // A mask of the effect changed: Prepare, Changed and the shape's notice.
  void MaskChanged() { PropertyChanged(); }

private:
  std::vector<std::unique_ptr<TfsMask>> FMasks;
};

// ---- the mask classes ----------------------------------------------------------

struct TMaskClassHolder {
  std::string ClassName;
  std::function<std::unique_ptr<TfsMask>()> Create;
  bool Visible = true;
};
// TfsMask (not visible), then TfsFeatherMask, TfsBitmapMask, TfsPolygonMask.
TClassRegistry<TMaskClassHolder> &MaskClasses();
// Adds the class unless it is registered already.
void RegisterMaskClass(std::string className, std::function<std::unique_ptr<TfsMask>()> create,
                       bool visible);
// A mask of the class of that exact name; a base TfsMask when unknown.
std::unique_ptr<TfsMask> CreateMask(const std::string &className);
