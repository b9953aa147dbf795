/*
 * Tests each stage of the block codec and the whole chain: delta coding, run-length groups, the
 * frequency code with its block layout, and splitting bytes into planes. BlockCompress must equal
 * FreqEncode over RleEncode over FreqEncode over DeltaEncode. BlockDecompress must give the input
 * back only when it is told the input's exact size. Decoders report damage as ERasterError with
 * the message "Unable to decompress", which ExpectDecompressError checks. A separate
 * symbol-by-symbol decoder is the oracle for FreqDecode on thousands of random, partly damaged
 * blocks.
 */
#include "persist/fsBlockCodec.h"

#include "persist/fsRasterError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Formats bytes as space-separated upper-case hex pairs so that mismatches print readably; for
// example, {5, 254} gives "05 FE".
std::string Hex(std::string_view s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty())
      out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v)
    s.push_back(static_cast<char>(b));
  return s;
}

std::string Repeat(int value, size_t n) {
  return std::string(n, static_cast<char>(value));
}

// Gives the same bytes for the same seed, so failures reproduce. Values lie in 0..spread-1, and a
// small spread gives few distinct values.
std::string Noise(size_t n, unsigned seed, int spread = 256) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto &c : s)
    c = static_cast<char>(rng() % static_cast<unsigned>(spread));
  return s;
}

// Passes only when f throws ERasterError with the codec's message. Returning normally adds a
// failure, and any other exception type escapes and fails the test.
void ExpectDecompressError(const std::function<void()> &f) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const ERasterError &e) {
    EXPECT_STREQ(e.what(), "Unable to decompress");
  }
}

// ---- Delta ----

TEST(Delta, DifferencesModulo256AndBack) {
  // The first byte stays, and each later byte becomes its difference from the previous byte modulo
  // 256: 3-5 is FE, 255-3 is FC and 0-255 is 01.
  std::string in = Bytes({5, 3, 3, 255, 0, 10});
  EXPECT_EQ(Hex(DeltaEncode(in)), "05 FE 00 FC 01 0A");
  EXPECT_EQ(DeltaDecode(DeltaEncode(in)), in);
  EXPECT_EQ(DeltaEncode(""), "");
}

// ---- Run length ----

struct RleCase {
  const char *name;
  std::string in;
  std::string out;
};

void PrintTo(const RleCase &c, std::ostream *os) {
  *os << c.name;
}

class RleEncodeCases : public ::testing::TestWithParam<RleCase> {};

// Checks each case both ways: encoding must give exactly these groups, and decoding them with the
// input's length as the limit must give the input back.
TEST_P(RleEncodeCases, WritesTheseGroups) {
  const RleCase &c = GetParam();
  EXPECT_EQ(Hex(RleEncode(c.in)), Hex(c.out));
  EXPECT_EQ(RleDecode(c.out, c.in.size()), c.in);
}

// Group headers, as these cases fix them: 0 to 127 start a literal of that many bytes, and 0x82 to
// 0xFF start a run whose length is 1 minus the header read as a signed byte (0xFF is 2, 0xFD is 4,
// 0x82 is 127). A run stopped by a different byte leaves its last byte to the next literal, so
// 9,9,9,9,9,1,2 gives a run of 4 and then the literal 9,1,2. A run that reaches the end is written
// whole, and empty input is one empty literal.
INSTANTIATE_TEST_SUITE_P(
    Groups, RleEncodeCases,
    ::testing::Values(
        RleCase{"Empty", "", Bytes({0})}, RleCase{"TwoBytes", Bytes({7, 7}), Bytes({2, 7, 7})},
        RleCase{"ThreeDistinct", Bytes({1, 2, 3}), Bytes({3, 1, 2, 3})},
        RleCase{"FiveEqualThenOthers", Bytes({9, 9, 9, 9, 9, 1, 2}), Bytes({0xFD, 9, 3, 9, 1, 2})},
        RleCase{"ThreeEqualThenOther", Bytes({4, 4, 4, 5}), Bytes({0xFF, 4, 2, 4, 5})},
        RleCase{"LiteralsBeforeRun", Bytes({1, 2, 6, 6, 6, 6, 3}),
                Bytes({2, 1, 2, 0xFE, 6, 2, 6, 3})},
        RleCase{"RunAtEndWrittenWhole", Bytes({1, 8, 8, 8, 8}), Bytes({1, 1, 0xFD, 8})},
        RleCase{"AllEqual", Repeat(3, 3), Bytes({0xFE, 3})},
        RleCase{"RunThenRun", Bytes({1, 1, 1, 1, 2, 2, 2}), Bytes({0xFE, 1, 1, 1, 0xFE, 2})},
        // 128 repeats: 127 would leave one, so 126 and 2.
        RleCase{"OpenRunOf128", Repeat(0x41, 128), Bytes({0x83, 0x41, 0xFF, 0x41})},
        RleCase{"OpenRunOf127", Repeat(0x41, 127), Bytes({0x82, 0x41})},
        RleCase{"OpenRunOf129", Repeat(0x41, 129), Bytes({0x82, 0x41, 0xFF, 0x41})},
        RleCase{"LongLiteralSplitAt127",
                [] {
                  std::string s;
                  for (int i = 0; i < 130; ++i)
                    s.push_back(static_cast<char>(i));
                  return s;
                }(),
                [] {
                  std::string s = Bytes({127});
                  for (int i = 0; i < 127; ++i)
                    s.push_back(static_cast<char>(i));
                  return s + Bytes({3, 127, (char)128, (char)129});
                }()},
        // A run ending after 129 bytes writes 128 as 126 + 2, then the last byte
        // goes on with the literal.
        RleCase{"ClosedRunOf129", Repeat(5, 129) + Bytes({6}), Bytes({0x83, 5, 0xFF, 5, 2, 5, 6})}),
    [](const auto &info) { return std::string(info.param.name); });

// Literals past the input, runs missing their byte, headers 0x81 and 0x80 (runs of 128 and 129 by
// the header rule, beyond the longest run of 127) and output beyond maxOut must all raise the
// codec's error.
TEST(RleDecode, RejectsDamagedGroups) {
  struct Case {
    const char *name;
    std::string in;
    size_t maxOut;
  } cases[] = {
      {"LiteralPastEnd", Bytes({3, 1, 2}), 100},
      {"RepeatWithoutByte", Bytes({0xFE}), 100},
      {"RepeatHeaderMinus127", Bytes({0x81, 1}), 1000},
      {"RepeatHeaderMinus128", Bytes({0x80, 1}), 1000},
      {"MoreThanAllowed", Bytes({0x82, 1, 0x82, 1}), 200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDecompressError([&] { RleDecode(c.in, c.maxOut); });
  }
  // Two runs of 127 make 254 bytes, so the groups refused at limit 200 pass once the limit equals
  // their output.
  EXPECT_EQ(RleDecode(Bytes({0x82, 1, 0x82, 1}), 254).size(), 254u);
  // Empty literal groups are harmless.
  EXPECT_EQ(RleDecode(Bytes({0, 0, 1, 9}), 10), Bytes({9}));
}

// ---- Frequency code ----

TEST(FreqEncode, LayoutOfASmallBlock) {
  // Counts: 7 x3, 2 x2, 9 x1 -> ranks 7, 2, 9, then 0, 1, 3, 4, ... by the
  // exchange order; T = 19.
  std::string in = Bytes({7, 2, 7, 9, 2, 7});
  // The block layout, as read here and by ReferenceFreqDecode: bytes 0-3 hold the symbol count N,
  // 4-7 the bit-stream offset, 8-11 the nibble-stream offset and byte 12 the last table index T.
  // Next come T+1 table bytes ordered by rank, then the class stream of N/4+1 bytes at two bits
  // per symbol, then the byte, nibble and bit streams.
  std::string block = FreqEncode(in);
  const auto *b = reinterpret_cast<const uint8_t *>(block.data());
  EXPECT_EQ(b[12], 19);
  std::vector<int> table(b + 13, b + 13 + 20);
  // Position 3 onwards are the zero-count values as the exchange procedure
  // leaves them: each swap moves the displaced value to the far position.
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[1], 2);
  EXPECT_EQ(table[2], 9);
  // Classes: 7->0, 2->1 (bit 0), 9->1 (bit 1).
  // Class stream (6 / 4 + 1 = 2 bytes): 0,1,0,1 | 1,0 -> 0x44, 0x01.
  const size_t classAt = 14 + 19;
  EXPECT_EQ(Hex(block.substr(classAt, 2)), "44 01");
  // No byte stream; nibble stream one empty byte; bit stream 0,1,0 -> 0x02.
  const int bitAt = b[4] | b[5] << 8;
  const int nibbleAt = b[8] | b[9] << 8;
  // The byte stream is empty, so the nibble stream starts right after the two class bytes. It
  // holds one byte for zero nibbles, so the bit stream follows one byte later as the block's last
  // byte.
  EXPECT_EQ(nibbleAt, static_cast<int>(classAt) + 2);
  EXPECT_EQ(bitAt, nibbleAt + 1);
  EXPECT_EQ(static_cast<int>(block.size()), bitAt + 1);
  EXPECT_EQ(b[bitAt], 0x02);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(FreqDecode(block), in);
}

TEST(FreqEncode, TiesFollowTheExchangeProcedure) {
  // Every value once: nothing is strictly larger, so the table stays 0..255
  // and T is 255 (no value has count 0).
  std::string all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<char>(i));
  std::string block = FreqEncode(all);
  EXPECT_EQ(static_cast<uint8_t>(block[12]), 255);
  for (int r = 0; r < 256; ++r)
    ASSERT_EQ(static_cast<uint8_t>(block[13 + r]), r);
  // A single winner swaps with position 0, which moves 0 to its old place.
  std::string one = Bytes({5});
  block = FreqEncode(one);
  // Only the first seven table entries are checked: 5 and 0 have traded places and the rest keep
  // their own order.
  EXPECT_EQ(Hex(block.substr(13, 7)), "05 01 02 03 04 00 06");
  EXPECT_EQ(FreqDecode(block), one);
}

TEST(FreqEncode, EmptyInput) {
  std::string block = FreqEncode("");
  // Header, 20 table entries, and one byte each for classes, nibbles, bits.
  EXPECT_EQ(block.size(), 13u + 20u + 3u);
  EXPECT_EQ(FreqDecode(block), "");
}

TEST(FreqEncode, StaysWithinTheBound) {
  struct Case {
    const char *name;
    std::string in;
  } cases[] = {
      {"Noise", Noise(10000, 1)},
      {"FewValues", Noise(10001, 2, 3)},
      {"SixteenValues", Noise(10002, 3, 19)},
      {"Flat", Repeat(0, 10003)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Inputs range from all 256 values down to a single one, so different class mixes meet
    // FreqEncodedBound, and each block must still decode to its input.
    std::string block = FreqEncode(c.in);
    EXPECT_LE(block.size(), FreqEncodedBound(c.in.size()));
    EXPECT_EQ(FreqDecode(block), c.in);
  }
}

TEST(FreqDecode, RejectsDamagedBlocks) {
  const std::string good = FreqEncode(Noise(400, 9));
  auto with = [&](size_t at, std::initializer_list<int> bytes) {
    std::string s = good;
    for (int b : bytes)
      s[at++] = static_cast<char>(b);
    return s;
  };
  // Counts and offsets are signed 32-bit little-endian fields: FF FF FF FF is -1, and 0x80 in byte
  // 7 makes the bit offset negative. 0xFFFF as the bit offset lies past this block's end, and as
  // the nibble offset it comes after the bit stream.
  struct Case {
    const char *name;
    std::string block;
  } cases[] = {
      {"ShorterThanHeader", good.substr(0, 12)},
      {"Truncated", good.substr(0, good.size() - 1)},
      {"NegativeLength", with(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"HugeLength", with(0, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"BitStreamPastEnd", with(4, {0xFF, 0xFF, 0, 0})},
      {"NibbleAfterBits", with(8, {0xFF, 0xFF, 0, 0})},
      {"NegativeOffset", with(4, {0, 0, 0, 0x80})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDecompressError([&] { FreqDecode(c.block); });
  }
}

TEST(FreqDecode, RejectsRanksOutsideTheTable) {
  // Hand-made block of one class-3 byte: T = 19, N = 1.
  auto block = [](int last, int classByte, int stored) {
    std::string b(13, '\0');
    b[0] = 1;
    b[12] = static_cast<char>(last);
    for (int r = 0; r <= last; ++r)
      b.push_back(static_cast<char>(r + 100));
    b.push_back(static_cast<char>(classByte)); // class stream, 1 byte
    if (classByte == 3)
      b.push_back(static_cast<char>(stored)); // byte stream
    size_t nibbleAt = b.size();
    b.push_back(static_cast<char>(stored)); // nibble stream
    size_t bitAt = b.size();
    b.push_back(static_cast<char>(stored)); // bit stream
    b[4] = static_cast<char>(bitAt & 255);
    b[5] = static_cast<char>(bitAt >> 8);
    b[8] = static_cast<char>(nibbleAt & 255);
    b[9] = static_cast<char>(nibbleAt >> 8);
    return b;
  };
  // Rank 19 plus byte 0 is 19, entry 119. With T = 255, 19 + 236 = 255 is the last entry and holds
  // 355 mod 256. Nibble 15 gives rank 3 + 15 = 18, entry 118.
  EXPECT_EQ(FreqDecode(block(19, 3, 0)), Bytes({119}));
  EXPECT_EQ(FreqDecode(block(255, 3, 236)), Bytes({static_cast<char>(355 & 255)}));
  EXPECT_EQ(FreqDecode(block(19, 2, 15)), Bytes({118}));
  // Stream padding is never decoded, whatever rank it would name.
  EXPECT_EQ(FreqDecode(block(5, 2, 0xF1)), Bytes({104}));
  EXPECT_EQ(FreqDecode(block(1, 1, 0xFE)), Bytes({101}));
  // 19 + 237 = 256 lies past any table, 19 + 1 = 20 exceeds T = 19, and nibble 3 gives rank 6,
  // above T = 5.
  ExpectDecompressError([&] { FreqDecode(block(255, 3, 237)); });
  ExpectDecompressError([&] { FreqDecode(block(19, 3, 1)); });
  ExpectDecompressError([&] { FreqDecode(block(5, 2, 3)); });
}

// A symbol-by-symbol decoder written from the block layout alone, with every
// read checked against the block: nullopt where the block is damaged.
std::optional<std::string> ReferenceFreqDecode(std::string_view blk) {
  const auto *b = reinterpret_cast<const uint8_t *>(blk.data());
  const int64_t size = static_cast<int64_t>(blk.size());
  if (size < 13)
    return std::nullopt;
  auto le32 = [&](int at) {
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                                uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
  };
  // Read as signed, so a set top bit gives a negative value that is refused just below.
  const int64_t n = le32(0), bitAt = le32(4), nibbleAt = le32(8);
  const int last = b[12];
  if (n < 0 || bitAt < 0 || nibbleAt < 0)
    return std::nullopt;
  // The class stream follows the T+1 table bytes and takes N/4+1 bytes, and the byte stream begins
  // right after it. The streams must lie in the order byte, nibble, bit and start within the
  // block.
  const int64_t classAt = 13 + last + 1, byteAt = classAt + n / 4 + 1;
  if (byteAt > nibbleAt || nibbleAt > bitAt || bitAt > size)
    return std::nullopt;
  std::string out;
  int64_t count[4] = {};
  for (int64_t i = 0; i < n; ++i) {
    const int64_t classByte = classAt + i / 4;
    if (classByte >= size)
      return std::nullopt;
    // Symbol i's class sits at bit 2*(i%4) of class byte i/4, so four symbols share a byte, lowest
    // bits first. count[] gives each class's position in its own stream: bit count%8 of byte
    // count/8, or the low nibble first.
    const int cls = (b[classByte] >> (2 * (i % 4))) & 3;
    int rank = 0;
    int64_t at = 0;
    // Class 0 is rank 0, class 1 a bit choosing rank 1 or 2, class 2 a nibble for ranks 3 to 18,
    // and class 3 a byte for ranks 19 to 274. Only ranks up to T and up to 255 are accepted.
    switch (cls) {
    case 0:
      break;
    case 1:
      at = bitAt + count[1] / 8;
      if (at >= size)
        return std::nullopt;
      rank = 1 + ((b[at] >> (count[1] % 8)) & 1);
      break;
    case 2:
      at = nibbleAt + count[2] / 2;
      if (at >= size)
        return std::nullopt;
      rank = 3 + ((b[at] >> (4 * (count[2] % 2))) & 15);
      break;
    default:
      at = byteAt + count[3];
      if (at >= size)
        return std::nullopt;
      rank = 19 + b[at];
      break;
    }
    ++count[cls];
    if (rank > last || rank > 255)
      return std::nullopt;
    out.push_back(static_cast<char>(b[13 + rank]));
  }
  // After the last symbol, the byte stream must be used up exactly. The nibble stream must be
  // count/2+1 bytes long, so it always has room for a spare nibble or a padding byte. The used bit
  // bytes must fit in the block.
  if (byteAt + count[3] != nibbleAt || bitAt - nibbleAt != count[2] / 2 + 1 ||
      bitAt + count[1] / 8 + 1 > size)
    return std::nullopt;
  return out;
}

// Even rounds prove the reference decodes real encoder output. Odd rounds damage the block, and
// FreqDecode must then accept exactly what the reference accepts, with the same bytes, and
// otherwise raise the codec's error.
TEST(FreqDecode, MatchesASymbolBySymbolDecoderOnRandomBlocks) {
  std::mt19937 rng(20261213);
  int damagedAccepted = 0, damagedRejected = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 700;
    // Few values make long class-0 stretches, many values fill every class.
    const int spread = 1 + static_cast<int>(rng() % (rng() % 2 ? 20 : 256));
    std::string in = Noise(n, static_cast<unsigned>(rng()), spread);
    std::string block = FreqEncode(in);
    const bool damage = round % 2 == 1;
    if (damage) {
      // The table's size, a class, a stream byte, the last bytes of the
      // nibble and bit streams (padding or used), or the end cut off.
      switch (rng() % 5) {
      case 0:
        // A random T moves the computed start of every later stream and changes which ranks are
        // valid.
        block[12] = static_cast<char>(rng() % 256);
        break;
      case 4: {
        // Only the two low bytes of the bit offset are read, which is enough for blocks of under
        // 700 symbols. bitAt-1 is the nibble stream's last byte.
        const auto bitAt = static_cast<size_t>(static_cast<uint8_t>(block[4])) |
                           static_cast<size_t>(static_cast<uint8_t>(block[5])) << 8;
        block[bitAt - 1] = static_cast<char>(block[bitAt - 1] ^ static_cast<char>(rng()));
        block.back() = static_cast<char>(block.back() ^ static_cast<char>(rng()));
        if (rng() % 2)
          block[12] = static_cast<char>(3 + rng() % 16);
        break;
      }
      case 3:
        // Cuts 1 to 8 bytes and never reaches the header, since every block has at least 23 bytes
        // after its 13-byte header.
        block.resize(block.size() - 1 - rng() % std::min<size_t>(block.size() - 13, 8));
        break;
      default:
        for (int k = 0; k < 3; ++k)
          block[13 + rng() % (block.size() - 13)] = static_cast<char>(rng());
        break;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::optional<std::string> expected = ReferenceFreqDecode(block);
    if (!damage) {
      ASSERT_TRUE(expected.has_value());
      ASSERT_EQ(*expected, in);
    }
    if (expected) {
      ASSERT_EQ(FreqDecode(block), *expected);
      damagedAccepted += damage;
    } else {
      ExpectDecompressError([&] { FreqDecode(block); });
      damagedRejected += damage;
    }
  }
  // Both kinds of damaged block must have come up for the comparison to
  // mean anything.
  EXPECT_GT(damagedAccepted, 50);
  EXPECT_GT(damagedRejected, 50);
}

// ---- Whole codec ----

struct CodecCase {
  const char *name;
  std::string in;
};

void PrintTo(const CodecCase &c, std::ostream *os) {
  *os << c.name;
}

class BlockCodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(BlockCodecRoundTrip, DecompressesToTheInput) {
  const auto &c = GetParam();
  std::string block = BlockCompress(c.in);
  EXPECT_EQ(BlockDecompress(block, c.in.size()), c.in);
}

std::string Ramp(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(i / 7);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, BlockCodecRoundTrip,
    ::testing::Values(CodecCase{"Empty", ""}, CodecCase{"OneByte", "x"},
                      CodecCase{"Flat", Repeat(200, 100000)}, CodecCase{"Ramp", Ramp(70000)},
                      CodecCase{"Noise", Noise(50000, 4)},
                      CodecCase{"SmallAlphabet", Noise(50000, 5, 4)},
                      CodecCase{"Mixed", Ramp(3000) + Noise(3000, 6) + Repeat(1, 3000)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BlockCodec, CompressesFlatData) {
  EXPECT_LT(BlockCompress(Repeat(200, 100000)).size(), 2000u);
  // Decoders refuse sizes beyond BlockMaxExpansion; the flattest data must
  // stay within it.
  for (int value : {0, 200}) {
    const std::string flat = Repeat(value, size_t(8) << 20);
    const std::string block = BlockCompress(flat);
    EXPECT_LE(flat.size(), block.size() * BlockMaxExpansion) << block.size();
    EXPECT_EQ(BlockDecompress(block, flat.size()), flat);
  }
}

TEST(BlockCodec, StagesInOrder) {
  std::string in = Ramp(5000) + Noise(1000, 7);
  // The stages run delta, frequency code, run length and frequency code again, and the result must
  // match that chain byte for byte.
  std::string expected = FreqEncode(RleEncode(FreqEncode(DeltaEncode(in))));
  EXPECT_EQ(BlockCompress(in), expected);
}

TEST(BlockDecompress, RejectsWrongSizeAndDamage) {
  const std::string in = Ramp(4000) + Noise(500, 8);
  const std::string block = BlockCompress(in);
  // Sizes one byte short or one byte long are both refused, so the size argument must be exact.
  ExpectDecompressError([&] { BlockDecompress(block, in.size() - 1); });
  ExpectDecompressError([&] { BlockDecompress(block, in.size() + 1); });
  ExpectDecompressError([&] { BlockDecompress(block.substr(0, block.size() / 2), in.size()); });
  ExpectDecompressError([&] { BlockDecompress("", 0); });
  // Every single flipped byte either still decodes to some bytes of the
  // right size or fails with the codec's message.
  for (size_t i = 0; i < block.size(); ++i) {
    std::string damaged = block;
    // XOR with 0x5A changes one byte at a time, and a decode that still succeeds must have exactly
    // the requested size.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    try {
      EXPECT_EQ(BlockDecompress(damaged, in.size()).size(), in.size());
    } catch (const ERasterError &e) {
      ASSERT_STREQ(e.what(), "Unable to decompress") << "byte " << i;
    }
  }
}

// ---- Planar split ----

TEST(Planes, SplitAndMerge) {
  // SplitPlanes gathers each plane's bytes. With 3 planes, abcABC12 becomes the first bytes a,A,
  // then b,B, then c,C, and the 2 bytes that do not fill a group stay at the end. Input shorter
  // than one group passes through whole.
  struct Case {
    int planes;
    std::string in;
    std::string split;
  } cases[] = {
      {3, "abcABC12", "aAbBcC12"},
      {4, "0123456789",
       "04152637"
       "89"},
      {1, "xyz", "xyz"},
      {8, "abc", "abc"},
      {2, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.planes);
    EXPECT_EQ(SplitPlanes(c.in, c.planes), c.split);
    EXPECT_EQ(MergePlanes(c.split, c.planes), c.in);
  }
  std::string noise = Noise(1001, 10);
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(MergePlanes(SplitPlanes(noise, n), n), noise) << n;
  // Plane counts must lie from 1 to 8; 0 and 9 raise ERasterError.
  EXPECT_THROW(SplitPlanes("abc", 0), ERasterError);
  EXPECT_THROW(MergePlanes("abc", 9), ERasterError);
}

} // namespace
