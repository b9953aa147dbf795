/*
 * Checks the BMP reader against hand-built files and checks the writer by round trip. MakeBmp
 * assembles a file header, an info header of a chosen size, optional masks or palette and the
 * pixel bytes, so each case sets exactly the fields it tests. The cases cover bit depths, masks,
 * core headers, RLE and when the fourth byte counts as alpha. They also cover damaged files, which
 * must fail with a set message without growing their stream. A downloaded picture suite is
 * compared with its own reference files.
 */
#include "persist/fsBmpFormat.h"

#include "persist/fsMapStream.h"
#include "raster/fsGR32.h"

#include "fsImageTestUtil.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Little-endian fields, as BMP stores them.
std::string U16(uint32_t v) {
  return {char(v), char(v >> 8)};
}
std::string U32(uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A BMP file: info header of hs bytes (12 = core), then `extra` (masks,
// palette), then the pixel bytes.
std::string MakeBmp(uint32_t hs, int32_t w, int32_t h, uint32_t bpp, uint32_t compression,
                    const std::string &extra, const std::string &pixels,
                    const std::string &inHeader = "") {
  // The core header holds 16-bit width and height, and the longer headers hold the 40-byte fields.
  // Then comes inHeader, which is where V4 masks start at byte 40. resize pads with zeros up to hs
  // or cuts inHeader short.
  std::string info;
  if (hs == 12) {
    info = U32(12) + U16(uint32_t(w)) + U16(uint32_t(h)) + U16(1) + U16(bpp);
  } else {
    info = U32(hs) + U32(uint32_t(w)) + U32(uint32_t(h)) + U16(1) + U16(bpp) + U32(compression) +
           U32(uint32_t(pixels.size())) + U32(2835) + U32(2835) + U32(0) + U32(0);
    info += inHeader;
    info.resize(hs, '\0');
  }
  // The pixel offset counts the 14-byte file header, the info header and extra, and the file size
  // adds the pixel bytes.
  uint32_t off = 14 + hs + uint32_t(extra.size());
  return "BM" + U32(off + uint32_t(pixels.size())) + U32(0) + U32(off) + info + extra + pixels;
}

// Entries are written blue, green, red, the low bytes of an ARGB colour in that order, with a
// fourth zero byte except in core-header palettes.
std::string Palette(std::initializer_list<TColor32> colors, bool core = false) {
  std::string out;
  for (TColor32 c : colors) {
    out += char(c);
    out += char(c >> 8);
    out += char(c >> 16);
    if (!core)
      out += '\0';
  }
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += char(v);
  return out;
}

std::unique_ptr<TBitmap32> Read(const std::string &bytes) {
  TReadOnlyMemoryStream s(bytes);
  auto bmp = std::make_unique<TBitmap32>();
  ReadBmpFromStream(s, *bmp);
  return bmp;
}

std::vector<TColor32> PixelsOf(const TBitmap32 &bmp) {
  return std::vector<TColor32>(bmp.Bits(), bmp.Bits() + bmp.PixelCount());
}

// Colours are 0xAARRGGBB.
constexpr TColor32 R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, W = 0xFFFFFFFF;

} // namespace

// In the 1-bit case the file's first row is the bottom one: 0xA0 gives bits 1,0,1, so W,K,W at the
// bottom, and 0x40 gives K,W,K on top. The 5-6-5 pixel 0x8410 has channels 16, 32 and 16, which
// are stretched with rounding to 132, 130 and 132.
TEST(BmpRead, Variants) {
  const std::string pal4 = Palette({K, W, R, G, B});
  // The V4 masks put red in the lowest byte, so pixel 0x44332211 reads as red 0x11, green 0x22 and
  // blue 0x33, with no alpha. In RLE8, the bottom row takes a run of two 2s and then the literal
  // 1,3,4, whose third pixel falls past the 4-pixel row. End of line moves to the middle row, and
  // the move 1,1 reaches the top row at x 1 for one blue. Pixels the data never reach keep index
  // 0. In RLE4, run byte 0x21 alternates indices 2 and 1.
  struct Case {
    const char *name;
    std::string file;
    int w, h;
    std::vector<TColor32> expected; // top row first
  } cases[] = {
      {"1-bit bottom-up, rows padded to 4 bytes",
       MakeBmp(40, 3, 2, 1, 0, Palette({K, W}), Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0})),
       3,
       2,
       {K, W, K, W, K, W}},
      {"4-bit", MakeBmp(40, 3, 1, 4, 0, pal4, Bytes({0x23, 0x40, 0, 0})), 3, 1, {R, G, B}},
      {"8-bit top-down",
       MakeBmp(40, 2, -2, 8, 0, pal4, Bytes({1, 2, 0, 0, 3, 4, 0, 0})),
       2,
       2,
       {W, R, G, B}},
      {"8-bit index beyond the palette is black",
       MakeBmp(40, 1, 1, 8, 0, pal4, Bytes({200, 0, 0, 0})),
       1,
       1,
       {K}},
      {"16-bit 5-5-5 without masks",
       MakeBmp(40, 2, 1, 16, 0, "", Bytes({0x00, 0x7C, 0x1F, 0x00})),
       2,
       1,
       {R, B}},
      {"16-bit 5-6-5 masks after the header",
       MakeBmp(40, 2, 1, 16, 3, U32(0xF800) + U32(0x07E0) + U32(0x001F),
               Bytes({0xE0, 0x07, 0x10, 0x84})),
       2,
       1,
       {G, Color32(132, 130, 132)}},
      {"24-bit", MakeBmp(40, 2, 1, 24, 0, "", Bytes({0, 0, 255, 255, 0, 0, 0, 0})), 2, 1, {R, B}},
      {"32-bit", MakeBmp(40, 2, 1, 32, 0, "", Bytes({0, 0, 255, 0, 0, 255, 0, 0})), 2, 1, {R, G}},
      {"32-bit V4 masks in another order, no alpha",
       MakeBmp(108, 1, 1, 32, 3, "", Bytes({0x11, 0x22, 0x33, 0x44}),
               U32(0x000000FF) + U32(0x0000FF00) + U32(0x00FF0000) + U32(0)),
       1,
       1,
       {0xFF112233}},
      {"core header with 3-byte palette",
       MakeBmp(12, 2, 1, 8, 0, Palette({R, B}, true), Bytes({1, 0, 0, 0})),
       2,
       1,
       {B, R}},
      {"RLE8: run, literal, end of line, move, end",
       MakeBmp(40, 4, 3, 8, 1, pal4, Bytes({2, 2, 0, 3, 1, 3, 4, 0, 0, 0, 0, 2, 1, 1, 1, 4, 0, 1})),
       4,
       3,
       {K, B, K, K, K, K, K, K, R, R, W, G}},
      {"RLE4: alternating run and literal",
       MakeBmp(40, 6, 1, 4, 2, pal4, Bytes({3, 0x21, 0, 3, 0x34, 0x10, 0, 1})),
       6,
       1,
       {R, W, R, G, B, W}},
  };
  for (const auto &c : cases) {
    auto bmp = Read(c.file);
    ASSERT_EQ(bmp->Width(), c.w) << c.name;
    ASSERT_EQ(bmp->Height(), c.h) << c.name;
    EXPECT_EQ(PixelsOf(*bmp), c.expected) << c.name;
  }
}

TEST(BmpRead, AlphaOnlyWhereAHeaderGivesAnAlphaMask) {
  // The fourth byte of a plain 32-bit pixel is reserved and many writers
  // leave anything in it; only an alpha mask makes it alpha.
  const std::string argbMasks = U32(0x00FF0000) + U32(0x0000FF00) + U32(0x000000FF);
  const std::string twoPixels = Bytes({0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0x00});
  // twoPixels hold 0x80332211 and 0x00665544. opaque forces their alpha to FF, and kept uses the
  // fourth byte as alpha. In these cases alpha is kept only where a header gives a nonzero alpha
  // mask clear of the colour masks, whether the compression is bit fields or plain in a V4 header.
  const TColor32 opaque[] = {0xFF332211, 0xFF665544};
  const TColor32 kept[] = {0x80332211, 0x00665544};
  struct Case {
    const char *name;
    std::string file;
    const TColor32 *expected;
  } cases[] = {
      {"40-byte plain, fourth byte garbage", MakeBmp(40, 2, 1, 32, 0, "", twoPixels), opaque},
      {"40-byte plain, fourth byte 0xFF and 0x01",
       MakeBmp(40, 2, 1, 32, 0, "", Bytes({0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0x01})),
       opaque},
      {"40-byte bit fields, three masks", MakeBmp(40, 2, 1, 32, 3, argbMasks, twoPixels), opaque},
      {"40-byte alpha bit fields", MakeBmp(40, 2, 1, 32, 6, argbMasks + U32(0xFF000000), twoPixels),
       kept},
      {"56-byte bit fields with alpha mask",
       MakeBmp(56, 2, 1, 32, 3, "", twoPixels, argbMasks + U32(0xFF000000)), kept},
      {"V4 bit fields with alpha mask",
       MakeBmp(108, 2, 1, 32, 3, "", twoPixels, argbMasks + U32(0xFF000000)), kept},
      {"V4 bit fields, alpha mask 0", MakeBmp(108, 2, 1, 32, 3, "", twoPixels, argbMasks + U32(0)),
       opaque},
      {"V5 bit fields with alpha mask",
       MakeBmp(124, 2, 1, 32, 3, "", twoPixels, argbMasks + U32(0xFF000000)), kept},
      {"V4 plain with alpha mask",
       MakeBmp(108, 2, 1, 32, 0, "", twoPixels, argbMasks + U32(0xFF000000)), kept},
      {"V4 plain, alpha mask 0", MakeBmp(108, 2, 1, 32, 0, "", twoPixels), opaque},
      {"V4 plain, alpha mask over a colour byte",
       MakeBmp(108, 2, 1, 32, 0, "", twoPixels, argbMasks + U32(0x000000FF)), opaque},
  };
  for (const auto &c : cases) {
    auto bmp = Read(c.file);
    ASSERT_EQ(bmp->PixelCount(), 2u) << c.name;
    EXPECT_EQ(PixelsOf(*bmp), (std::vector<TColor32>{c.expected[0], c.expected[1]})) << c.name;
  }
  // 16 bits alike: the spare top bit of 5-5-5 is no alpha, a 4-bit alpha
  // mask is stretched to the full range.
  struct Case16 {
    const char *name;
    std::string file;
    TColor32 expected;
  } cases16[] = {
      {"5-5-5 with the top bit set", MakeBmp(40, 1, 1, 16, 0, "", Bytes({0x1F, 0x80, 0, 0})), B},
      {"V4 4-4-4-4 with alpha mask",
       MakeBmp(108, 1, 1, 16, 3, "", Bytes({0x0F, 0x50, 0, 0}),
               U32(0x0F00) + U32(0x00F0) + U32(0x000F) + U32(0xF000)),
       0x550000FF},
  };
  // 0x500F has the alpha nibble 5, stretched to 5*255/15 = 85 (0x55), and the blue nibble 15,
  // stretched to 255.
  for (const auto &c : cases16)
    EXPECT_EQ(PixelsOf(*Read(c.file)), std::vector<TColor32>{c.expected}) << c.name;
}

TEST(BmpRead, DamagedFilesGiveAnErrorAndNoHugeAllocation) {
  // Patches go by offset: 10 pixel offset, 14 info header size, 18 width, 22 height, 28 bits per
  // pixel, 30 compression. The good file is 2 by 2 at 24 bits, with rows of 6 bytes padded to 8. A
  // size of 20000 by 10000 with 16 bytes of data must be refused as invalid. Only sizes beyond the
  // reader's limit report their dimensions, even RLE data of two bytes. The lowest height is the
  // most negative 32-bit value.
  const std::string good = MakeBmp(40, 2, 2, 24, 0, "", std::string(16, '\x7f'));
  auto patched = [&](size_t at, const std::string &bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  struct Case {
    const char *name;
    std::string file;
    const char *message;
  } cases[] = {
      {"empty", "", "Bitmap image is not valid"},
      {"not BM", patched(0, "PK"), "Bitmap image is not valid"},
      {"file header only", good.substr(0, 14), "Bitmap image is not valid"},
      {"header cut short", good.substr(0, 30), "Bitmap image is not valid"},
      {"header size 0", patched(14, U32(0)), "Bitmap image is not valid"},
      {"7 bits per pixel", patched(28, U16(7)), "Bitmap image is not valid"},
      {"RLE8 on 24 bits", patched(30, U32(1)), "Bitmap image is not valid"},
      {"JPEG inside", patched(30, U32(4)), "Bitmap image is not valid"},
      {"negative width", patched(18, U32(uint32_t(-2))), "Bitmap image is not valid"},
      {"pixels cut short", good.substr(0, good.size() - 8), "Bitmap image is not valid"},
      {"large size, little data", patched(18, U32(20000) + U32(10000)),
       "Bitmap image is not valid"},
      {"size beyond any limit", patched(18, U32(0x7FFFFFFF) + U32(0x7FFFFFFF)),
       "Image is too large (2147483647 x 2147483647 pixels)"},
      {"lowest height", patched(22, U32(0x80000000)), "Bitmap image is not valid"},
      {"RLE beyond the limit", MakeBmp(40, 100000, 100000, 8, 1, Palette({K}), Bytes({0, 1})),
       "Image is too large (100000 x 100000 pixels)"},
      {"palette cut short", MakeBmp(40, 2, 1, 8, 0, "", "").substr(0, 60),
       "Bitmap image is not valid"},
      // Offsets past the end: a stream that grows when sought beyond its end
      // (a resource's own bytes) must not grow.
      {"pixels past the end", patched(10, U32(0x37759230)), "Bitmap image is not valid"},
      {"empty picture, pixels past the end", patched(10, U32(0x37759230)).replace(18, 4, U32(0)),
       "Bitmap image is not valid"},
      {"header longer than the file", patched(14, U32(0x8000)), "Bitmap image is not valid"},
  };
  for (const auto &c : cases) {
    TMapStream s;
    s.WriteBytes(c.file);
    s.SetPosition(0);
    TBitmap32 bmp;
    try {
      ReadBmpFromStream(s, bmp);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ERasterError &e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    // The read goes through a TMapStream, whose size must be unchanged afterwards, so seeking past
    // its end must not extend it.
    EXPECT_EQ(s.Size(), static_cast<int64_t>(c.file.size())) << c.name << ": the stream grew";
  }
}

TEST(BmpRead, DamagedRleStopsAtTheEndOfItsData) {
  // Runs that overflow the row and data that end in a literal are cut off,
  // not read past; what the data never reach shows the first palette colour.
  const std::string pal = Palette({K, W});
  // The 255-pixel run of index 1 fills only the two-pixel bottom row. The literal of 9 has one
  // byte left, and the top row, never reached, keeps index 0.
  const std::string file = MakeBmp(40, 2, 2, 8, 1, pal, Bytes({255, 1, 0, 9, 1}));
  auto bmp = Read(file);
  EXPECT_EQ(PixelsOf(*bmp), (std::vector<TColor32>{K, K, W, W}));
}

TEST(BmpWrite, OpaqueAs24BitsTranslucentAs32BitsBothExact) {
  struct Case {
    bool alpha;
    uint16_t bpp;
  } cases[] = {{false, 24}, {true, 32}};
  for (const auto &c : cases) {
    TBitmap32 src;
    imagetest::MakePattern(src, 5, 3, c.alpha);
    TMemoryStream s;
    WriteBmpToStream(src, s);
    const std::string &bytes = s.Bytes();
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(uint8_t(bytes[28]) | (uint8_t(bytes[29]) << 8), c.bpp);
    // Rows round up to 4 bytes: 5 pixels are 15 bytes at 24 bits, padded to 16, and 20 bytes at 32
    // bits. The files are therefore 14 + 40 + 48 = 102 or 14 + 108 + 60 = 182 bytes.
    const size_t stride = ((5 * c.bpp + 31) / 32) * 4;
    EXPECT_EQ(bytes.size(), 14 + (c.alpha ? 108u : 40u) + stride * 3);
    auto back = Read(bytes);
    EXPECT_EQ(imagetest::FirstDifference(*back, src), "") << c.bpp;
  }
  // An empty bitmap still writes a file, and it reads back as 0 by 0.
  TBitmap32 blank;
  TMemoryStream s;
  WriteBmpToStream(blank, s);
  auto back = Read(s.Bytes());
  EXPECT_EQ(back->Width(), 0);
  EXPECT_EQ(back->Height(), 0);
}

TEST(BmpRead, BmpJsSuiteMatchesItsReferences) {
  const auto dir = testsupport::TestDataDir() / "bmp-js";
  if (!std::filesystem::exists(dir / "bit24.bmp"))
    SKIP_WITHOUT_TESTDATA("bmp-js test pictures not downloaded (scripts/testdata.d/bmp-js.sh)");
  // The references hold 16-bit channels widened by a plain shift; ours
  // stretch them to the full range, so the reference is widened the same
  // way before comparing.
  // The RLE files are held against their uncompressed twins: the package's
  // own 24-bit copies of them lose the rows its decoder skips.
  struct Case {
    const char *name;
    const char *reference;
    int bits[3]; // red, green, blue
  } cases[] = {{"bit1", "bit1_out", {8, 8, 8}},
               {"bit4", "bit4_out", {8, 8, 8}},
               {"bit4_RLE", "bit4", {8, 8, 8}},
               {"bit8", "bit8_out", {8, 8, 8}},
               {"bit8_RLE", "bit8", {8, 8, 8}},
               {"bit16_565", "bit16_565_out", {5, 6, 5}},
               {"bit16_a444", "bit16_a444_out", {4, 4, 4}},
               {"bit16_a555", "bit16_a555_out", {5, 5, 5}},
               {"bit16_x444", "bit16_x444_out", {4, 4, 4}},
               {"bit16_x555", "bit16_x555_out", {5, 5, 5}},
               {"bit24", "bit24_out", {8, 8, 8}},
               {"bit32", "bit32_out", {8, 8, 8}},
               {"bit32_alpha", "bit32_alpha_out", {8, 8, 8}}};
  for (const auto &c : cases) {
    const char *name = c.name;
    auto got = Read(testsupport::ReadFileBytes(dir / (std::string(name) + ".bmp")));
    auto ref = Read(testsupport::ReadFileBytes(dir / (std::string(c.reference) + ".bmp")));
    ASSERT_EQ(got->Width(), ref->Width()) << name;
    ASSERT_EQ(got->Height(), ref->Height()) << name;
    for (int32_t i = 0; i < int32_t(ref->PixelCount()); ++i) {
      TColor32 &p = ref->Bits()[i];
      TColor32 widened = 0xFF000000;
      for (int ch = 0; ch < 3; ++ch) {
        // Red sits at bit 16, green at 8 and blue at 0. A channel of fewer than 8 bits keeps its
        // top bits and is stretched with rounding, so a 5-bit 0xF8 becomes 31 and then 255. The
        // widened reference is always opaque.
        const int shift = 16 - 8 * ch, bits = c.bits[ch];
        uint32_t v = (p >> shift) & 255;
        if (bits < 8) {
          const uint32_t max = (1u << bits) - 1;
          v = ((v >> (8 - bits)) * 255 + max / 2) / max;
        }
        widened |= v << shift;
      }
      p = widened;
    }
    EXPECT_EQ(imagetest::MaxColorDiff(*got, *ref), 0) << name;
  }
}
