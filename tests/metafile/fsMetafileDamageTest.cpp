// Damaged metafiles: cut anywhere, sizes and counts that lie. The picture
// plays what came before the damage, skips records whose contents do not
// fit, and never reads or writes outside its data and bitmap.
#include "metafile/fsMetafilePlayer.h"

#include "metafile/MetafileBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace mftest;

namespace {

// Untouched pixels keep this colour, so any other colour counts as drawn.
constexpr TColor32 Paper = clWhite32;

// Loads the bytes and plays them into a 60 by 60 bitmap whose target and clip are both the whole
// bitmap. The pixels come back row by row, so pixel (x, y) is at index y * 60 + x. Nothing here
// catches EMetafileError, so callers pass only bytes that load.
std::vector<TColor32> PlayPixels(const std::string &bytes) {
  TfsMetafile mf;
  mf.LoadFromBytes(bytes);
  TBitmap32 b;
  b.SetSize(60, 60);
  b.FillAll(Paper);
  TfsMetafilePlayer(mf, b, Rect(0, 0, 60, 60), b.BoundsRect()).Play();
  return std::vector<TColor32>(b.Bits(), b.Bits() + b.PixelCount());
}

// The four words of CreateBrushIndirect, as the player tests also build them: object index, style
// 0, the colour through Ref, and hatch 0.
TParams Brush(uint32_t ih, uint32_t rgb) {
  return TParams().U32(ih).U32(0).U32(Ref(rgb)).U32(0);
}

// A picture of several records; Prefix(k) is the same picture with only its
// first k records.
struct TEmfFixture {
  // Pairs of record type and parameters, in play order. The brush records use object indexes 1 and
  // 2, and each SelectObject names the index created just before it.
  std::vector<std::pair<uint32_t, TParams>> Records;
  // A red rectangle, a green ellipse, a clip to rows 30..60, then a green triangle with corners
  // (5, 55), (30, 35) and (55, 55), which lies inside that clip.
  TEmfFixture() {
    Records.push_back({emr::CreateBrushIndirect, Brush(1, 0xFF0000)});
    Records.push_back({emr::SelectObject, TParams().U32(1)});
    Records.push_back({emr::Rectangle, TParams().RectL(5, 5, 25, 25)});
    Records.push_back({emr::CreateBrushIndirect, Brush(2, 0x00FF00)});
    Records.push_back({emr::SelectObject, TParams().U32(2)});
    Records.push_back({emr::Ellipse, TParams().RectL(30, 5, 55, 30)});
    Records.push_back({emr::IntersectClipRect, TParams().RectL(0, 30, 60, 60)});
    Records.push_back(
        {emr::Polygon16,
         TParams().RectL(0, 0, 0, 0).U32(3).I16(5).I16(55).I16(30).I16(35).I16(55).I16(55)});
  }
  // Starts a fresh builder over the same 600 by 600 frame on every call. So Prefix(0) is a header
  // with no drawing records, and every prefix is itself a well-formed file to compare against.
  TEmfBuilder Prefix(size_t k) const {
    TEmfBuilder b(Rect(0, 0, 600, 600));
    for (size_t i = 0; i < k; ++i)
      b.Add(Records[i].first, Records[i].second);
    return b;
  }
};

TEST(MetafileDamage, EmfCutAnywherePlaysTheWholeRecordsBeforeTheCut) {
  const TEmfFixture f;
  // Only the full file is cut; its record offsets tell how many whole records each cut keeps.
  const TEmfBuilder full = f.Prefix(f.Records.size());
  const std::string bytes = full.Bytes();
  const std::vector<size_t> starts = full.RecordStarts();
  std::vector<std::vector<TColor32>> prefixes;
  // prefixes[k] holds the pixels of the first k records, with one entry for each k from 0 to the
  // record count.
  for (size_t k = 0; k <= f.Records.size(); ++k)
    prefixes.push_back(PlayPixels(f.Prefix(k).Bytes(false)));
  // Tries every length short of the whole file; the whole file is played on its own afterwards.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string part = bytes.substr(0, cut);
    // Any cut shorter than 88 bytes must make loading throw rather than play.
    if (cut < 88) {
      TfsMetafile mf;
      EXPECT_THROW(mf.LoadFromBytes(part), EMetafileError);
      continue;
    }
    // starts[0] is the header; records 1..n are the fixture's.
    size_t whole = 0;
    // whole becomes the last record r whose following start lies at or before the cut, that is,
    // whose bytes all survive. Example: a cut exactly at starts[3] keeps records 1 and 2, so whole
    // is 2; a cut one byte shorter leaves record 2 incomplete, so whole is 1.
    for (size_t r = 1; r + 1 < starts.size(); ++r)
      if (starts[r + 1] <= cut)
        whole = r;
    // ASSERT ends the loop at the first mismatch instead of reporting every later cut.
    ASSERT_EQ(PlayPixels(part), prefixes[whole]);
  }
  // The full picture draws all three shapes.
  const std::vector<TColor32> all = PlayPixels(bytes);
  // (10, 10) lies in the rectangle 5..25, and (42, 15) in the ellipse 30..55 by 5..30. (30, 50)
  // lies in the triangle and below row 30, so the clip keeps it.
  EXPECT_EQ(all[10 * 60 + 10], clRed32);
  EXPECT_EQ(all[15 * 60 + 42], clLime32);
  EXPECT_EQ(all[50 * 60 + 30], clLime32);
}

TEST(MetafileDamage, WmfCutAnywherePlaysTheWholeRecordsBeforeTheCut) {
  // Rectangle and Ellipse parameters come as bottom, right, top, left, as the player tests note,
  // so the rectangle spans 50..250 both ways.
  std::vector<std::pair<uint16_t, TParams>> records = {
      {meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0xFF0000)).U16(0)},
      {meta::SelectObject, TParams().U16(0)},
      {meta::Rectangle, TParams().I16(250).I16(250).I16(50).I16(50)},
      {meta::Polygon, TParams().I16(3).I16(300).I16(300).I16(550).I16(300).I16(550).I16(550)},
      {meta::Ellipse, TParams().I16(250).I16(550).I16(50).I16(300)},
  };
  // Builds the first k records over a 600 by 600 box, giving the reference pixels for a cut that
  // keeps k whole records.
  auto prefix = [&](size_t k) {
    TWmfBuilder w(Rect(0, 0, 600, 600), 1000);
    for (size_t i = 0; i < k; ++i)
      w.Add(records[i].first, records[i].second);
    return w;
  };
  const TWmfBuilder full = prefix(records.size());
  const std::string bytes = full.Bytes();
  const std::vector<size_t> starts = full.RecordStarts();
  std::vector<std::vector<TColor32>> prefixes;
  for (size_t k = 0; k <= records.size(); ++k)
    prefixes.push_back(PlayPixels(prefix(k).Bytes(false)));
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string part = bytes.substr(0, cut);
    // Any cut shorter than 22 + 18 bytes must fail to load.
    if (cut < 22 + 18) {
      TfsMetafile mf;
      EXPECT_THROW(mf.LoadFromBytes(part), EMetafileError);
      continue;
    }
    size_t whole = 0;
    // Here starts[0] is the first record, not the header. So record r ends at starts[r + 1], and
    // keeping it makes whole equal to r + 1.
    for (size_t r = 0; r < records.size(); ++r)
      if (starts[r + 1] <= cut)
        whole = r + 1;
    ASSERT_EQ(PlayPixels(part), prefixes[whole]);
  }
}

// One lying record between two good ones: the lie is skipped, both good
// rectangles are drawn, nothing else is.
TEST(MetafileDamage, RecordsWhoseCountsOrOffsetsDoNotFitAreSkipped) {
  // Builds StretchDiBits parameters: bounds, destination and source corners, a 2 by 2 source, the
  // four offset and size words that the cases corrupt, usage, raster operation, a 50 by 50
  // destination, then a 40-byte 24-bit header with the given width and height, then 16 bytes of
  // bits. With offsets 80 and 120 and sizes 40 and 16 the record is consistent: two rows of 2
  // pixels at 3 bytes each, each row padded to 8 bytes, make 16.
  auto dibRecord = [](uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                      int32_t width, int32_t height) {
    TParams p;
    p.RectL(0, 0, 0, 0).I32(0).I32(0).I32(0).I32(0).I32(2).I32(2);
    p.U32(offBmi).U32(cbBmi).U32(offBits).U32(cbBits).U32(0).U32(0x00CC0020).I32(50).I32(50);
    p.U32(40).I32(width).I32(height).U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    p.Bytes(std::string(16, '\x7F'));
    return p;
  };
  struct TCase {
    const char *Name;
    uint32_t Type;
    TParams Params;
  };
  // Each case lies in one field. Several counts are chosen so that a 32-bit byte count would wrap.
  // For example, 0x40000000 points of 8 bytes is 2^33, which is 0 in 32 bits, and 0xFFFFFFFF
  // points of 4 bytes wraps to 0xFFFFFFFC.
  const TCase cases[] = {
      {"polygon count past the record", emr::Polygon,
       TParams().RectL(0, 0, 0, 0).U32(0x40000000).I32(0).I32(0).I32(50).I32(50)},
      {"polygon count wraps 32 bits", emr::Polygon16,
       TParams().RectL(0, 0, 0, 0).U32(0xFFFFFFFF).I16(0).I16(0)},
      {"poly-polygon count list past the record", emr::PolyPolygon,
       TParams().RectL(0, 0, 0, 0).U32(0x20000000).U32(3).U32(3)},
      {"poly-polygon total past the record", emr::PolyPolygon16,
       TParams().RectL(0, 0, 0, 0).U32(1).U32(0x10000000).U32(0x10000000).I16(0).I16(0)},
      {"text characters past the record", emr::ExtTextOutW,
       TParams()
           .RectL(0, 0, 0, 0)
           .U32(1)
           .F32(1)
           .F32(1)
           .I32(0)
           .I32(0)
           .U32(0x7FFFFFFF)
           .U32(76)
           .U32(0)
           .RectL(0, 0, 0, 0)
           .U32(0)},
      {"text string before the record", emr::ExtTextOutW,
       TParams()
           .RectL(0, 0, 0, 0)
           .U32(1)
           .F32(1)
           .F32(1)
           .I32(0)
           .I32(0)
           .U32(2)
           .U32(2)
           .U32(0)
           .RectL(0, 0, 0, 0)
           .U32(0)},
      {"bitmap header offset past the record", emr::StretchDiBits,
       dibRecord(0x7FFFFFF0, 40, 120, 16, 2, 2)},
      {"bitmap bits shorter than the picture", emr::StretchDiBits,
       dibRecord(80, 40, 120, 16, 20000, 20000)},
      {"bitmap bits size past the record", emr::StretchDiBits,
       dibRecord(80, 40, 120, 0xFFFFFFF0, 2, 2)},
      {"bitmap of no width", emr::StretchDiBits, dibRecord(80, 40, 120, 16, 0, 2)},
      {"region count past the record", emr::ExtSelectClipRgn,
       TParams()
           .U32(48)
           .U32(5)
           .U32(32)
           .U32(1)
           .U32(0x10000000)
           .U32(0)
           .RectL(0, 0, 1, 1)
           .RectL(0, 0, 1, 1)},
      {"region size past the record", emr::ExtSelectClipRgn,
       TParams().U32(0x7FFFFFFF).U32(1).U32(32).U32(1).U32(0).U32(0)},
      {"pen dash list past the record", emr::ExtCreatePen,
       TParams().U32(3).U32(0).U32(0).U32(0).U32(0).U32(0x10007).U32(4).U32(0).U32(0).U32(0).U32(
           0x7FFFFFFF)},
      {"pattern bitmap offsets past the record", emr::CreateDibPatternBrushPt,
       TParams().U32(3).U32(0).U32(0xFFFFFFF0).U32(40).U32(8).U32(4)},
      {"empty rectangle record", emr::Rectangle, TParams()},
      {"world transform not a number", emr::SetWorldTransform,
       TParams().U32(0x7FC00000).F32(0).F32(0).F32(1).F32(0).F32(0)},
  };
  // Each case sits between two red rectangles drawn with the stock handle the player tests call
  // NullPen. Correct playback therefore inks exactly two 10 by 10 squares and nothing else.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfBuilder b(Rect(0, 0, 600, 600));
    b.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
    b.Add(emr::SelectObject, TParams().U32(1));
    b.Add(emr::SelectObject, TParams().U32(0x80000008));
    b.Add(emr::Rectangle, TParams().RectL(5, 5, 15, 15));
    b.Add(c.Type, c.Params);
    b.Add(emr::Rectangle, TParams().RectL(40, 40, 50, 50));
    const std::vector<TColor32> px = PlayPixels(b.Bytes());
    size_t red = 0, other = 0;
    // The comma operator updates both totals in one statement.
    for (TColor32 p : px)
      red += p == clRed32, other += p != clRed32 && p != Paper;
    // 200 is the two 10 by 10 rectangles. Any extra ink from the bad record, or a lost second
    // rectangle, changes this count.
    EXPECT_EQ(red, 200u);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(px[10 * 60 + 10], clRed32);
    EXPECT_EQ(px[45 * 60 + 45], clRed32);
  }
}

TEST(MetafileDamage, WmfRecordsWhoseCountsDoNotFitAreSkipped) {
  const std::pair<const char *, std::pair<uint16_t, TParams>> cases[] = {
      {"polygon count past the record", {meta::Polygon, TParams().I16(0x7FFF).I16(0).I16(0)}},
      {"negative polygon count", {meta::Polyline, TParams().I16(-3).I16(0).I16(0)}},
      {"poly-polygon counts past the record",
       {meta::PolyPolygon, TParams().U16(2).U16(0xFFFF).U16(0xFFFF).I16(0).I16(0)}},
      {"text longer than the record", {meta::TextOut, TParams().I16(0x7FFF).Bytes("ab")}},
      {"extended text longer than the record",
       {meta::ExtTextOut, TParams().I16(0).I16(0).I16(0x7FFF).U16(0).Bytes("ab")}},
      {"bitmap header cut",
       {meta::StretchDib, TParams()
                              .U32(0x00CC0020)
                              .U16(0)
                              .I16(2)
                              .I16(2)
                              .I16(0)
                              .I16(0)
                              .I16(10)
                              .I16(10)
                              .I16(0)
                              .I16(0)
                              .U32(40)}},
      {"select of a slot past the table", {meta::SelectObject, TParams().U16(0xFFFF)}},
      {"delete of a slot past the table", {meta::DeleteObject, TParams().U16(0xFFFF)}},
  };
  for (const auto &[name, record] : cases) {
    SCOPED_TRACE(name);
    // The two object records below take slots 0 and 1.
    TWmfBuilder w(Rect(0, 0, 600, 600), 1000, 2);
    w.Add(meta::CreateBrushIndirect, TParams().U16(0).U32(Ref(0xFF0000)).U16(0));
    w.Add(meta::SelectObject, TParams().U16(0));
    // Pen style 5 is the null style in the player tests' pen cases, so the rectangles draw no
    // outline.
    w.Add(meta::CreatePenIndirect, TParams().U16(5).I16(0).I16(0).U32(0));
    w.Add(meta::SelectObject, TParams().U16(1));
    // The order is bottom, right, top, left. The 600-unit box maps onto 60 pixels, so 50..150
    // becomes pixels 5..15, a 10 by 10 square; the last rectangle becomes 40..50.
    w.Add(meta::Rectangle, TParams().I16(150).I16(150).I16(50).I16(50));
    w.Add(record.first, record.second);
    w.Add(meta::Rectangle, TParams().I16(500).I16(500).I16(400).I16(400));
    const std::vector<TColor32> px = PlayPixels(w.Bytes());
    size_t red = 0, other = 0;
    for (TColor32 p : px)
      red += p == clRed32, other += p != clRed32 && p != Paper;
    EXPECT_EQ(red, 200u);
    EXPECT_EQ(other, 0u);
  }
}

TEST(MetafileDamage, ExtremeGeometryStaysInsideTheBitmap) {
  // Each record pushes one limit: a pen of the largest 32-bit width, 5000 nested saves, a
  // transform of 1e30, an ellipse over the whole 32-bit range, a line across that range, a
  // degenerate arc, and extreme corner sizes.
  TEmfBuilder b(Rect(0, 0, 600, 600));
  b.Add(emr::CreateBrushIndirect, Brush(1, 0xFF0000));
  b.Add(emr::SelectObject, TParams().U32(1));
  b.Add(emr::CreatePen, TParams().U32(2).U32(1).I32(0x7FFFFFFF).I32(0).U32(0));
  b.Add(emr::SelectObject, TParams().U32(2));
  for (int i = 0; i < 5000; ++i) // deeper than any picture saves
    b.Add(emr::SaveDc);
  b.Add(emr::SetWorldTransform, TParams().F32(1e30f).F32(0).F32(0).F32(1e30f).F32(0).F32(0));
  b.Add(emr::Ellipse, TParams().RectL(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  // Goes back one save. That save was made before the 1e30 transform, so the records after it draw
  // without that transform.
  b.Add(emr::RestoreDc, TParams().I32(-1));
  b.Add(emr::MoveToEx, TParams().I32(INT32_MIN).I32(0));
  b.Add(emr::LineTo, TParams().I32(INT32_MAX).I32(30)); // a dashed line of 4e9 units
  b.Add(emr::Arc, TParams().RectL(0, 0, 0, 0).I32(0).I32(0).I32(0).I32(0));
  b.Add(emr::RoundRect, TParams().RectL(10, 10, 50, 50).I32(INT32_MIN).I32(INT32_MAX));
  TfsMetafile mf;
  mf.LoadFromBytes(b.Bytes());
  TBitmap32 bmp;
  bmp.SetSize(80, 80);
  // Fills with a colour that no record draws, so any write outside the target shows up as a
  // changed pixel.
  bmp.FillAll(0x5A5A5A5A);
  // Target and clip are both 10..70 in an 80-pixel bitmap, leaving a 10-pixel border that must
  // keep the fill.
  TfsMetafilePlayer(mf, bmp, Rect(10, 10, 70, 70), Rect(10, 10, 70, 70)).Play();
  bool inkInside = false;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      const bool inside = x >= 10 && x < 70 && y >= 10 && y < 70;
      if (!inside)
        ASSERT_EQ(bmp.GetPixel(x, y), 0x5A5A5A5Au) << x << "," << y;
      else
        inkInside |= bmp.GetPixel(x, y) != 0x5A5A5A5Au;
    }
  // Some ink must land inside, so the test fails if the player simply drew nothing.
  EXPECT_TRUE(inkInside);
}

} // namespace
