/*
 * Identifies a metafile by its first bytes and splits it into size-prefixed records without
 * copying them. Each record's Params is a string_view into the owned FBytes, so the records are
 * valid only until the next load replaces the bytes. The fsmeta readers give little-endian access
 * that checks bounds and throws EMetafileError instead of reading outside a view. Header parsing
 * here and the record player both rely on them. LoadFromBytes tries, in order, the placeable WMF
 * key, the EMF header and a plain WMF header, and derives the frame in hundredths of a millimetre
 * for each. ReadEmf and ReadWmf then walk the records.
 */
#include "metafile/fsMetafile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fsmeta {

namespace {
[[noreturn]] void Damaged() {
  throw EMetafileError("Invalid metafile record");
}
} // namespace

// The remaining size is divided rather than Count multiplied by Size, so huge counts cannot
// overflow. Example: 10 bytes, Offset 4, Count 2, Size 4 gives 6 / 4 = 1 < 2, which throws. A Size
// of 0 checks only the offset.
void Need(std::string_view P, size_t Offset, uint64_t Count, uint64_t Size) {
  if (Offset > P.size() || (Size != 0 && Count > (P.size() - Offset) / Size))
    Damaged();
}

uint8_t U8(std::string_view P, size_t Offset) {
  Need(P, Offset, 1, 1);
  return static_cast<uint8_t>(P[Offset]);
}

uint16_t U16(std::string_view P, size_t Offset) {
  Need(P, Offset, 1, 2);
  // Low byte first: the bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(static_cast<uint8_t>(P[Offset]) |
                               (static_cast<uint8_t>(P[Offset + 1]) << 8));
}

int16_t I16(std::string_view P, size_t Offset) {
  return static_cast<int16_t>(U16(P, Offset));
}

uint32_t U32(std::string_view P, size_t Offset) {
  Need(P, Offset, 1, 4);
  uint32_t v = 0;
  // Built from the highest byte, at Offset + 3, down to the lowest, so the first byte ends as the
  // least significant one.
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(P[Offset + i]);
  return v;
}

int32_t I32(std::string_view P, size_t Offset) {
  return static_cast<int32_t>(U32(P, Offset));
}

float F32(std::string_view P, size_t Offset) {
  const uint32_t bits = U32(P, Offset);
  float f;
  // memcpy reinterprets the bits as an IEEE float without breaking aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

} // namespace fsmeta

namespace {

using namespace fsmeta;

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t EmrHeader = 1;
constexpr uint32_t EmrEof = 14;
constexpr uint16_t MetaEof = 0x0000;
constexpr uint16_t MetaSetWindowOrg = 0x020B;
constexpr uint16_t MetaSetWindowExt = 0x020C;
constexpr size_t WmfHeaderSize = 18;
constexpr size_t PlaceableSize = 22;
constexpr size_t EmfHeaderMin = 88;

[[noreturn]] void Invalid() {
  throw EMetafileError("Invalid metafile");
}

TRect ReadRectL(std::string_view P, size_t Offset) {
  return Rect(I32(P, Offset), I32(P, Offset + 4), I32(P, Offset + 8), I32(P, Offset + 12));
}

// 2540 hundredths of a millimetre make an inch. The absolute value makes a reversed frame still
// give a positive size: 2540 at 96 dpi gives 96 pixels.
int32_t ToPixels(int32_t HiMetric, double Dpi) {
  return static_cast<int32_t>(std::lrint(std::abs(double(HiMetric)) * Dpi / 2540.0));
}

} // namespace

void TfsMetafile::LoadFromBytes(std::string Bytes) {
  // The bytes are stored before any record is made, because every record views into FBytes. The
  // derived fields are reset so that nothing from a previous load survives.
  FBytes = std::move(Bytes);
  FRecords.clear();
  FTruncated = false;
  FFrame = FBounds = FLogicalBox = TRect();
  FDevicePixels = FDeviceMillimetres = TSize();
  FObjectCount = 0;
  const std::string_view b(FBytes);
  if (b.size() >= 4 && U32(b, 0) == PlaceableKey) {
    if (b.size() < PlaceableSize + WmfHeaderSize)
      Invalid();
    FKind = mkPlaceableWmf;
    // The bounding box is four signed 16-bit values; the units per inch follow at offset 14.
    FLogicalBox = Rect(I16(b, 6), I16(b, 8), I16(b, 10), I16(b, 12));
    uint32_t inch = U16(b, 14);
    if (inch == 0)
      inch = 1440; // the usual twips; a zero would make the frame meaningless
    auto hiMetric = [&](int32_t v) {
      // Example: at 1440 units per inch, a box 1440 units wide is 1440 * 2540 / 1440 = 2540
      // hundredths of a millimetre.
      return static_cast<int32_t>(std::lrint(double(v) * 2540.0 / inch));
    };
    FFrame = Rect(hiMetric(FLogicalBox.Left), hiMetric(FLogicalBox.Top),
                  hiMetric(FLogicalBox.Right), hiMetric(FLogicalBox.Bottom));
    // The WMF header starts right after the 22-byte placeable header.
    ReadWmf(PlaceableSize);
    return;
  }
  // An EMF begins with its header record, type 1, and carries its signature at byte 40.
  if (b.size() >= 44 && U32(b, 0) == EmrHeader && U32(b, 40) == EmfSignature) {
    FKind = mkEmf;
    ReadEmf();
    return;
  }
  // A plain WMF header has type 1 or 2 and a header size of 9 sixteen-bit words.
  if (b.size() >= WmfHeaderSize && (U16(b, 0) == 1 || U16(b, 0) == 2) && U16(b, 2) == 9) {
    FKind = mkWmf;
    ReadWmf(0);
    // Without a placeable header the window records are all there is to
    // size the picture with.
    bool haveOrg = false, haveExt = false;
    for (const TfsMetafileRecord &r : FRecords) {
      if (r.Params.size() < 4)
        continue;
      if (r.Type == MetaSetWindowOrg && !haveOrg) {
        // The window records store Y before X, so Left and Right come from offset 2 and Top and
        // Bottom from offset 0.
        FLogicalBox.Left = I16(r.Params, 2);
        FLogicalBox.Top = I16(r.Params, 0);
        haveOrg = true;
      } else if (r.Type == MetaSetWindowExt && !haveExt) {
        FLogicalBox.Right = I16(r.Params, 2);
        FLogicalBox.Bottom = I16(r.Params, 0);
        haveExt = true;
      }
    }
    if (!haveExt)
      FLogicalBox = TRect();
    else {
      // The extent is turned into right and bottom edges, so the box becomes origin to origin plus
      // extent.
      FLogicalBox.Right += FLogicalBox.Left;
      FLogicalBox.Bottom += FLogicalBox.Top;
      auto hiMetric = [](int32_t v) {
        // At 96 units per inch, an extent of 96 becomes 2540 hundredths of a millimetre.
        return static_cast<int32_t>(std::lrint(double(v) * 2540.0 / 96.0));
      };
      FFrame = Rect(hiMetric(FLogicalBox.Left), hiMetric(FLogicalBox.Top),
                    hiMetric(FLogicalBox.Right), hiMetric(FLogicalBox.Bottom));
    }
    return;
  }
  Invalid();
}

void TfsMetafile::ReadEmf() {
  const std::string_view b(FBytes);
  const uint32_t headerSize = U32(b, 4);
  // The header size must cover the fixed fields read below and fit in the data.
  if (headerSize < EmfHeaderMin || headerSize > b.size())
    Invalid();
  FBounds = ReadRectL(b, 8);
  FFrame = ReadRectL(b, 24);
  FObjectCount = U16(b, 56);
  FDevicePixels = {I32(b, 72), I32(b, 76)};
  FDeviceMillimetres = {I32(b, 80), I32(b, 84)};
  // Records start at 0, so the header itself is the first record.
  size_t pos = 0;
  while (pos + 8 <= b.size()) {
    const uint32_t type = U32(b, pos);
    const uint32_t size = U32(b, pos + 4);
    // A size below 8 could not hold its own type and size fields and would stop the walk from
    // advancing; a size beyond the data cannot be viewed.
    if (size < 8 || size > b.size() - pos) {
      FTruncated = true;
      return;
    }
    // Params leave out the 8 bytes of type and size.
    FRecords.push_back({type, b.substr(pos + 8, size - 8)});
    pos += size;
    if (type == EmrEof)
      return;
  }
  // The data ran out before an end-of-file record.
  FTruncated = true;
}

void TfsMetafile::ReadWmf(size_t Start) {
  const std::string_view b(FBytes);
  // Start is 0 for a plain WMF and 22 after a placeable header. The header is checked again
  // because the placeable path has not checked it yet.
  const uint16_t headerWords = U16(b, Start + 2);
  if (headerWords != 9 || (U16(b, Start) != 1 && U16(b, Start) != 2))
    Invalid();
  FObjectCount = U16(b, Start + 10);
  size_t pos = Start + WmfHeaderSize;
  while (pos + 6 <= b.size()) {
    // Record sizes count 16-bit words. Doubling in 64 bits cannot overflow; a bare end-of-file
    // record of 3 words is 6 bytes with empty Params.
    const uint64_t size = uint64_t(U32(b, pos)) * 2;
    const uint16_t function = U16(b, pos + 4);
    if (size < 6 || size > b.size() - pos) {
      // Many writers end with a bare three-word EOF record; anything else
      // that does not fit is damage.
      FTruncated = function != MetaEof;
      return;
    }
    FRecords.push_back({function, b.substr(pos + 6, static_cast<size_t>(size) - 6)});
    pos += static_cast<size_t>(size);
    if (function == MetaEof)
      return;
  }
  FTruncated = true;
}

// Example: a frame 2540 wide gives 96 pixels at the default 96 dpi.
int32_t TfsMetafile::PixelWidth(double Dpi) const {
  return ToPixels(FFrame.Right - FFrame.Left, Dpi);
}

int32_t TfsMetafile::PixelHeight(double Dpi) const {
  return ToPixels(FFrame.Bottom - FFrame.Top, Dpi);
}
