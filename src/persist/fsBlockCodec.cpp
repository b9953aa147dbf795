#include "persist/fsBlockCodec.h"

#include "persist/fsRasterError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <utility>

namespace {

constexpr const char *kCompressFailed = "Unable to compress";
constexpr const char *kDecompressFailed = "Unable to decompress";

// Block header: N, offset of the bit stream, offset of the nibble stream, T.
constexpr size_t kFreqHeader = 13;
// Ranks 0..18 are reached through classes 0 to 2; class 3 stores rank - 19.
constexpr int kFirstByteRank = 19;
constexpr int kByteClassLimit = 256 - kFirstByteRank;

[[noreturn]] void Corrupt() {
  throw ERasterError(kDecompressFailed);
}

const uint8_t *Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t *>(s.data());
}
uint8_t *Bytes(std::string &s) {
  return reinterpret_cast<uint8_t *>(s.data());
}

void Put32(uint8_t *at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t Get32(const uint8_t *at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 |
                              static_cast<uint32_t>(at[3]) << 24);
}

void DeltaEncodeInPlace(uint8_t *p, size_t n) {
  uint8_t prev = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t cur = p[i];
    p[i] = static_cast<uint8_t>(cur - prev);
    prev = cur;
  }
}

void DeltaDecodeInPlace(uint8_t *p, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    sum = static_cast<uint8_t>(sum + p[i]);
    p[i] = sum;
  }
}

void PutLiterals(std::string &out, const uint8_t *p, size_t len) {
  while (len > 0) {
    size_t chunk = std::min<size_t>(len, 127);
    out.push_back(static_cast<char>(chunk));
    out.append(reinterpret_cast<const char *>(p), chunk);
    p += chunk;
    len -= chunk;
  }
}

void PutRepeats(std::string &out, uint8_t value, size_t len) {
  while (len > 0) {
    size_t chunk = std::min<size_t>(len, 127);
    // A repeat group cannot say 1, so never leave a single byte behind.
    if (len - chunk == 1)
      --chunk;
    if (chunk == 1) { // only for len 1, which the scanner never asks for
      PutLiterals(out, &value, 1);
      return;
    }
    out.push_back(static_cast<char>(1 - static_cast<int>(chunk)));
    out.push_back(static_cast<char>(value));
    len -= chunk;
  }
}

} // namespace

std::string DeltaEncode(std::string_view in) {
  std::string out(in);
  DeltaEncodeInPlace(Bytes(out), out.size());
  return out;
}

std::string DeltaDecode(std::string_view in) {
  std::string out(in);
  DeltaDecodeInPlace(Bytes(out), out.size());
  return out;
}

size_t FreqEncodedBound(size_t n) {
  return kFreqHeader + 256 + n + n / 4 + 3;
}

std::string FreqEncode(std::string_view in) {
  const size_t n = in.size();
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ERasterError(kCompressFailed);
  const uint8_t *p = Bytes(in);

  uint64_t count[256] = {};
  for (size_t i = 0; i < n; ++i)
    ++count[p[i]];

  // This exact exchange order decides how ties are ranked, and with it the
  // bytes of every stored block.
  uint8_t table[256];
  std::iota(table, table + 256, 0);
  for (int i = 0; i < 255; ++i)
    for (int j = 255; j > i; --j)
      if (count[table[j]] > count[table[i]])
        std::swap(table[i], table[j]);

  int last = 255;
  for (int r = kFirstByteRank; r < 256; ++r)
    if (count[table[r]] == 0) {
      last = r;
      break;
    }

  uint8_t rank[256];
  for (int r = 0; r < 256; ++r)
    rank[table[r]] = static_cast<uint8_t>(r);

  size_t bitCount = 0, nibbleCount = 0, byteCount = 0;
  for (int r = 1; r < 256; ++r) {
    uint64_t c = count[table[r]];
    if (r <= 2)
      bitCount += c;
    else if (r < kFirstByteRank)
      nibbleCount += c;
    else
      byteCount += c;
  }

  const size_t classAt = kFreqHeader + static_cast<size_t>(last) + 1;
  const size_t byteAt = classAt + n / 4 + 1;
  const size_t nibbleAt = byteAt + byteCount;
  const size_t bitAt = nibbleAt + nibbleCount / 2 + 1;
  const size_t total = bitAt + bitCount / 8 + 1;

  std::string out(total, '\0');
  uint8_t *o = Bytes(out);
  Put32(o, static_cast<uint32_t>(n));
  Put32(o + 4, static_cast<uint32_t>(bitAt));
  Put32(o + 8, static_cast<uint32_t>(nibbleAt));
  o[12] = static_cast<uint8_t>(last);
  std::copy(table, table + last + 1, o + kFreqHeader);

  uint8_t *classes = o + classAt;
  uint8_t *bytes = o + byteAt;
  uint8_t *nibbles = o + nibbleAt;
  uint8_t *bits = o + bitAt;
  size_t nibbleIndex = 0, bitIndex = 0;
  for (size_t i = 0; i < n; ++i) {
    const int r = rank[p[i]];
    int cls;
    if (r == 0) {
      cls = 0;
    } else if (r <= 2) {
      cls = 1;
      bits[bitIndex >> 3] |= static_cast<uint8_t>((r - 1) << (bitIndex & 7));
      ++bitIndex;
    } else if (r < kFirstByteRank) {
      cls = 2;
      nibbles[nibbleIndex >> 1] |= static_cast<uint8_t>((r - 3) << ((nibbleIndex & 1) * 4));
      ++nibbleIndex;
    } else {
      cls = 3;
      *bytes++ = static_cast<uint8_t>(r - kFirstByteRank);
    }
    classes[i >> 2] |= static_cast<uint8_t>(cls << ((i & 3) * 2));
  }
  return out;
}

namespace {

// 2-bit classes packed four to a byte: the number of fields equal to 1, 2
// and 3 in a whole 64-bit word.
void CountClasses(uint64_t w, uint64_t perClass[4]) {
  constexpr uint64_t kLow = 0x5555555555555555u;
  const uint64_t lo = w & kLow, hi = (w >> 1) & kLow;
  perClass[1] += static_cast<uint64_t>(std::popcount(lo & ~hi));
  perClass[2] += static_cast<uint64_t>(std::popcount(~lo & hi & kLow));
  perClass[3] += static_cast<uint64_t>(std::popcount(lo & hi));
}

// Expands Count fields of Bits bits each (1, 4 or 8; the low bits of a byte
// first) into the symbols of their ranks, FirstRank + field, through
// Table; false when a field names a rank beyond Last, which no byte was
// given. Only the Count fields are checked: the padding of the stream's
// last byte may hold anything, but its symbols are written too, so Out needs
// room for 8 / Bits - 1 more.
template <int Bits>
bool ExpandStream(const uint8_t *In, uint64_t Count, int FirstRank, const uint8_t *Table, int Last,
                  uint8_t *Out) {
  constexpr int kPerByte = 8 / Bits;
  constexpr unsigned kField = (1u << Bits) - 1;
  // Per stream byte: its fields' symbols, and a bit per field naming no
  // byte.
  uint64_t symbols[256];
  uint8_t unknown[256];
  for (unsigned v = 0; v < 256; ++v) {
    symbols[v] = 0;
    unknown[v] = 0;
    for (int k = 0; k < kPerByte; ++k) {
      const int rank = FirstRank + static_cast<int>((v >> (Bits * k)) & kField);
      if (rank <= Last) // Last is a byte, so this also keeps rank below 256
        symbols[v] |= static_cast<uint64_t>(Table[rank]) << (8 * k);
      else
        unknown[v] |= static_cast<uint8_t>(1u << k);
    }
  }
  const uint64_t whole = Count / kPerByte;
  uint8_t bad = 0;
  for (uint64_t k = 0; k < whole; ++k) {
    std::memcpy(Out + kPerByte * k, &symbols[In[k]], kPerByte);
    bad |= unknown[In[k]];
  }
  if (const uint64_t rest = Count % kPerByte) {
    std::memcpy(Out + kPerByte * whole, &symbols[In[whole]], kPerByte);
    bad |= static_cast<uint8_t>(unknown[In[whole]] & ((1u << rest) - 1));
  }
  return bad == 0;
}

// Decodes one frequency-coded block into out (already sized to the count the
// header names). With runningSum the symbols are added up modulo 256 as they
// come, which undoes the delta stage in the same pass.
void FreqDecodeInto(std::string_view block, std::string &out, bool runningSum) {
  const uint8_t *b = Bytes(block);
  const uint64_t size = block.size();
  if (size < kFreqHeader)
    Corrupt();
  const int64_t n = Get32(b);
  const int64_t bitAt = Get32(b + 4);
  const int64_t nibbleAt = Get32(b + 8);
  const int last = b[12];
  const uint64_t classAt = kFreqHeader + static_cast<uint64_t>(last) + 1;
  if (n < 0 || bitAt < 0 || nibbleAt < 0)
    Corrupt();
  // The streams must lie in order inside the block; this also bounds n by
  // four times the block size before anything is allocated.
  const uint64_t byteAt = classAt + static_cast<uint64_t>(n) / 4 + 1;
  if (byteAt > static_cast<uint64_t>(nibbleAt) || nibbleAt > bitAt ||
      static_cast<uint64_t>(bitAt) > size)
    Corrupt();

  // Count the symbols of each class first, so that the stream lengths are
  // checked once and the decoding loop needs no bounds tests.
  const uint8_t *classes = b + classAt;
  const uint64_t fullBytes = static_cast<uint64_t>(n) / 4;
  uint64_t perClass[4] = {};
  uint64_t i = 0;
  for (; i + 8 <= fullBytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, classes + i, 8);
    CountClasses(w, perClass);
  }
  if (i < fullBytes) {
    uint64_t w = 0;
    std::memcpy(&w, classes + i, fullBytes - i);
    // Zero fields are class 0, which is not counted.
    CountClasses(w, perClass);
  }
  for (int64_t k = static_cast<int64_t>(fullBytes) * 4; k < n; ++k)
    ++perClass[(classes[k >> 2] >> ((k & 3) * 2)) & 3];
  // Each stream must be exactly as long as its symbols need (the bit
  // stream at least), so that a cut block is noticed even where its last
  // bytes were only padding.
  if (byteAt + perClass[3] != static_cast<uint64_t>(nibbleAt) ||
      static_cast<uint64_t>(bitAt - nibbleAt) != perClass[2] / 2 + 1 ||
      static_cast<uint64_t>(bitAt) + perClass[1] / 8 + 1 > size)
    Corrupt();

  // Each stream is first expanded into the symbols it holds, a whole
  // stream byte at a time; then the class bytes pick from the expanded
  // streams four symbols at a time.
  const uint8_t *table = b + kFreqHeader;
  const uint64_t n1 = perClass[1], n2 = perClass[2], n3 = perClass[3];
  // Room behind each stream's symbols for the whole last stream byte.
  constexpr size_t kPad = 8;
  // Left uninitialised: every byte the classes read is written first.
  const std::unique_ptr<uint8_t[]> expanded(new uint8_t[n1 + n2 + n3 + 3 * kPad + 4]);
  uint8_t *e0 = expanded.get();
  uint8_t *e1 = e0 + 4;
  uint8_t *e2 = e1 + n1 + kPad;
  uint8_t *e3 = e2 + n2 + kPad;
  std::fill_n(e0, 4, table[0]);
  if (!ExpandStream<1>(b + bitAt, n1, 1, table, last, e1) ||
      !ExpandStream<4>(b + nibbleAt, n2, 3, table, last, e2) ||
      !ExpandStream<8>(b + byteAt, n3, kFirstByteRank, table, last, e3))
    Corrupt();

  // For each class byte: the class of each of its four symbols, the symbol's
  // index among the group's symbols of that class, and how many symbols of
  // each class the group takes.
  struct TGroup {
    uint8_t Cls[4];
    uint8_t Idx[4];
    uint8_t Take[4];
  };
  static const auto kGroups = [] {
    std::array<TGroup, 256> t{};
    for (int v = 0; v < 256; ++v) {
      TGroup &g = t[static_cast<size_t>(v)];
      for (int k = 0; k < 4; ++k) {
        const int c = (v >> (2 * k)) & 3;
        g.Cls[k] = static_cast<uint8_t>(c);
        g.Idx[k] = g.Take[c]++;
      }
      g.Take[0] = 0; // the class-0 symbols all read the same four copies
    }
    return t;
  }();

  out.resize(static_cast<size_t>(n));
  uint8_t *o = Bytes(out);
  const uint8_t *from[4] = {e0, e1, e2, e3};
  uint8_t sum = 0;
  auto put = [&](int64_t k, uint8_t sym) {
    if (runningSum) {
      sum = static_cast<uint8_t>(sum + sym);
      sym = sum;
    }
    o[k] = sym;
  };
  auto decodeGroups = [&](auto sumFlag) {
    for (uint64_t g = 0; g < fullBytes; ++g) {
      const TGroup &t = kGroups[classes[g]];
      uint8_t s0 = from[t.Cls[0]][t.Idx[0]], s1 = from[t.Cls[1]][t.Idx[1]],
              s2 = from[t.Cls[2]][t.Idx[2]], s3 = from[t.Cls[3]][t.Idx[3]];
      if constexpr (decltype(sumFlag)::value) {
        s0 = static_cast<uint8_t>(sum + s0);
        s1 = static_cast<uint8_t>(s0 + s1);
        s2 = static_cast<uint8_t>(s1 + s2);
        s3 = static_cast<uint8_t>(s2 + s3);
        sum = s3;
      }
      const uint32_t four =
          uint32_t(s0) | uint32_t(s1) << 8 | uint32_t(s2) << 16 | uint32_t(s3) << 24;
      std::memcpy(o + 4 * g, &four, 4);
      from[1] += t.Take[1];
      from[2] += t.Take[2];
      from[3] += t.Take[3];
    }
  };
  if (runningSum)
    decodeGroups(std::true_type{});
  else
    decodeGroups(std::false_type{});
  // The last class byte may be partly used: its unused fields are ignored.
  for (int64_t k = static_cast<int64_t>(fullBytes) * 4; k < n; ++k) {
    const unsigned c = (classes[k >> 2] >> ((k & 3) * 2)) & 3;
    put(k, *from[c]);
    if (c != 0)
      ++from[c];
  }
}

} // namespace

std::string FreqDecode(std::string_view block) {
  std::string out;
  FreqDecodeInto(block, out, false);
  return out;
}

std::string RleEncode(std::string_view in) {
  const uint8_t *p = Bytes(in);
  const size_t m = in.size();
  std::string out;
  if (m < 3) {
    out.push_back(static_cast<char>(m));
    out.append(in);
    return out;
  }
  out.reserve(m + m / 127 + 2);
  size_t pending = 0; // first byte not yet written
  bool inRun = false;
  for (size_t i = 2; i < m; ++i) {
    if (!inRun) {
      if (i >= pending + 2 && p[i] == p[i - 1] && p[i - 1] == p[i - 2]) {
        PutLiterals(out, p + pending, i - 2 - pending);
        pending = i - 2;
        inRun = true;
      }
    } else if (p[i] != p[i - 1]) {
      // The run's last byte starts the next literal.
      PutRepeats(out, p[pending], i - 1 - pending);
      pending = i - 1;
      inRun = false;
    }
  }
  if (inRun)
    PutRepeats(out, p[pending], m - pending);
  else
    PutLiterals(out, p + pending, m - pending);
  return out;
}

std::string RleDecode(std::string_view in, size_t maxOut) {
  const uint8_t *p = Bytes(in);
  const size_t m = in.size();
  // First pass: check the groups and add up the output before allocating.
  uint64_t total = 0;
  for (size_t i = 0; i < m;) {
    const int h = static_cast<int8_t>(p[i++]);
    if (h >= 0) {
      if (static_cast<size_t>(h) > m - i)
        Corrupt();
      total += static_cast<uint64_t>(h);
      i += static_cast<size_t>(h);
    } else {
      if (h < -126 || i >= m)
        Corrupt();
      total += static_cast<uint64_t>(1 - h);
      ++i;
    }
    if (total > maxOut)
      Corrupt();
  }
  std::string out(static_cast<size_t>(total), '\0');
  uint8_t *o = Bytes(out);
  for (size_t i = 0; i < m;) {
    const int h = static_cast<int8_t>(p[i++]);
    if (h >= 0) {
      o = std::copy(p + i, p + i + h, o);
      i += static_cast<size_t>(h);
    } else {
      o = std::fill_n(o, 1 - h, p[i++]);
    }
  }
  return out;
}

std::string BlockCompress(std::string_view in) {
  if (in.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ERasterError(kCompressFailed);
  std::string delta(in);
  DeltaEncodeInPlace(Bytes(delta), delta.size());
  std::string ranked = FreqEncode(delta);
  delta = std::string();
  std::string runs = RleEncode(ranked);
  ranked = std::string();
  if (runs.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw ERasterError(kCompressFailed);
  return FreqEncode(runs);
}

std::string BlockDecompress(std::string_view block, size_t expectedSize) {
  if (expectedSize > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      expectedSize / BlockMaxExpansion > block.size())
    Corrupt();
  std::string runs = FreqDecode(block);
  std::string ranked = RleDecode(runs, FreqEncodedBound(expectedSize));
  runs = std::string();
  // The inner block names its length first; refuse before decoding it.
  if (ranked.size() < 4 || Get32(Bytes(ranked)) != static_cast<int32_t>(expectedSize))
    Corrupt();
  std::string out;
  FreqDecodeInto(ranked, out, true);
  if (out.size() != expectedSize)
    Corrupt();
  return out;
}

namespace {

void CheckPlanes(int planes) {
  if (planes < 1 || planes > 8)
    throw ERasterError("Unsupported number of planes");
}

} // namespace

std::string SplitPlanes(std::string_view in, int planes) {
  CheckPlanes(planes);
  const size_t n = static_cast<size_t>(planes);
  const size_t plane = in.size() / n;
  std::string out(in.size(), '\0');
  const char *s = in.data();
  for (size_t k = 0; k < n; ++k) {
    char *d = out.data() + k * plane;
    for (size_t i = 0; i < plane; ++i)
      d[i] = s[i * n + k];
  }
  std::copy(in.begin() + static_cast<ptrdiff_t>(plane * n), in.end(),
            out.begin() + static_cast<ptrdiff_t>(plane * n));
  return out;
}

std::string MergePlanes(std::string_view in, int planes) {
  CheckPlanes(planes);
  const size_t n = static_cast<size_t>(planes);
  const size_t plane = in.size() / n;
  std::string out(in.size(), '\0');
  char *d = out.data();
  for (size_t k = 0; k < n; ++k) {
    const char *s = in.data() + k * plane;
    for (size_t i = 0; i < plane; ++i)
      d[i * n + k] = s[i];
  }
  std::copy(in.begin() + static_cast<ptrdiff_t>(plane * n), in.end(),
            out.begin() + static_cast<ptrdiff_t>(plane * n));
  return out;
}
