/*
 * Converts between the bytes of an XML file in one of several encodings and in-memory text that is
 * either UTF-8 or Windows-1252. DetectXmlEncoding matches the first bytes against a table of
 * byte-order marks and known openings. TnvCodecStream does that on its first read, then either
 * passes bytes straight from a TnvBufferedReadStream or decodes one file character at a time into
 * a small buffer that it hands out byte by byte. Writing goes the other way: text is re-encoded
 * into FWriteBuf and written to the target, which TnvBufferedWriteStream can batch into 64 KiB
 * writes. A codec stream fixes its direction on first use and cannot switch.
 */
#include "persist/fsXmlCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Raised both when reading meets an encoding it cannot decode and when writing is asked for one it
// cannot produce.
const char *const UnsupportedEncoding = "Unsupported string encoding";

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map
// to the C1 controls of the same value, as the platform's conversion does.
const uint16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F differ from Latin-1; every other byte is its own code point, so 0xE9 gives
// U+00E9 and 0x41 gives U+0041.
uint32_t Cp1252ToCodePoint(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b;
}

// One row of the detection table: Length leading bytes to compare, the encoding they mean, and
// whether they are a byte-order mark that reading must skip. Bom false means the bytes are content
// and stay in the stream.
struct TSignature {
  unsigned char Bytes[4];
  int Length;
  int Encoding;
  bool Bom;
};

// Rows are tried in order and the first match wins, so the four-byte mark rows come before the
// two-byte rows that share their first two bytes, and the marks come before the rows that
// recognise content.
const TSignature Signatures[] = {
    {{0x00, 0x00, 0xFE, 0xFF}, 4, seUCS4BE, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, seUCS4LE, true},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, seUCS4_2143, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 4, seUCS4_3412, true},
    {{0xFE, 0xFF}, 2, seUTF16BE, true},
    {{0xFF, 0xFE}, 2, seUTF16LE, true},
    {{0xEF, 0xBB, 0xBF}, 3, seUTF8, true},
    {{0x00, 0x00, 0x00, 0x3C}, 4, seUCS4BE, false},
    {{0x3C, 0x00, 0x00, 0x00}, 4, seUCS4LE, false},
    {{0x00, 0x00, 0x3C, 0x00}, 4, seUCS4_2143, false},
    {{0x00, 0x3C, 0x00, 0x00}, 4, seUCS4_3412, false},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, seUTF16BE, false},
    {{0x3C, 0x00, 0x3F, 0x00}, 4, seUTF16LE, false},
    {{0x3C, 0x3F, 0x78, 0x6D}, 4, seAnsi, false},
    {{0x4C, 0x6F, 0xA7, 0x94}, 4, seEBCDIC, false},
};

// The two forms without a mark and the two UTF-16 forms read and write units the same way, told
// apart only by byte order.
bool IsSixteenBit(int encoding) {
  return encoding == se16BitBE || encoding == se16BitLE || encoding == seUTF16BE ||
         encoding == seUTF16LE;
}

bool IsBigEndian(int encoding) {
  return encoding == se16BitBE || encoding == seUTF16BE;
}

// The encodings this codec can read and write; the UCS-4 forms and EBCDIC can be detected but are
// not decoded.
bool IsSupported(int encoding) {
  return encoding == seAnsi || encoding == seUTF8 || IsSixteenBit(encoding);
}

} // namespace

// When fewer than four bytes are given, each row is compared only over that many, so a short input
// takes the first row it is a prefix of. BomLength is the row's Length only for marks, so
// StartReading skips a mark but not content bytes; with no match the input is taken as 8-bit with
// nothing to skip.
TXmlEncodingGuess DetectXmlEncoding(std::string_view firstBytes) {
  size_t n = std::min<size_t>(firstBytes.size(), 4);
  for (const auto &sig : Signatures) {
    size_t len = std::min<size_t>(n, static_cast<size_t>(sig.Length));
    if (std::memcmp(firstBytes.data(), sig.Bytes, len) == 0)
      return {sig.Encoding, sig.Bom ? sig.Length : 0};
  }
  return {seAnsi, 0};
}

void AppendCp1252AsUtf8(std::string &out, unsigned char byte) {
  AppendUtf8(out, Cp1252ToCodePoint(byte));
}

// Bytes below 0x80 and 0xA0..0xFF stand for the code point of the same value. For the rest the
// table is searched for the code point and its index is added to 0x80, so U+20AC, at index 0,
// gives 0x80.
bool CodePointToCp1252(uint32_t cp, unsigned char &byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<unsigned char>(cp);
    return true;
  }
  for (int i = 0; i < 32; ++i)
    if (Cp1252High[i] == cp) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    AppendCp1252AsUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// Works per UTF-16 unit. A valid surrogate pair is consumed together and yields a single '?',
// since the code page has no supplementary characters. A lone surrogate, or any other unit
// CodePointToCp1252 rejects, also leaves the '?'.
std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char b = '?';
    char16_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      ++i; // one character, one '?'
    else
      CodePointToCp1252(u, b);
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// Every byte maps to a code point below U+10000, so each becomes exactly one UTF-16 unit and the
// output has the input's length.
std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    out.push_back(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
  return out;
}

// --- TnvBufferedReadStream ---

TnvBufferedReadStream::TnvBufferedReadStream(TStream *source) : FSource(source) {
  if (!FSource)
    throw EXmlCodecError("Encoding stream unassigned");
  // Starts at the source's current position, so reading continues from wherever the caller left
  // the source.
  FPos = FSource->Position();
}

// Pages are aligned to PageSize from the start of the source, and the page already held is not
// read again; FPageStart starts at -1 so the first call always reads. The loop keeps reading
// because a source may return fewer bytes than asked. A short final page leaves FPageLength below
// PageSize, and a page past the end gives 0 and false.
bool TnvBufferedReadStream::LoadPage(int64_t page) {
  int64_t start = page * PageSize;
  if (start == FPageStart)
    return FPageLength > 0;
  FPage.resize(static_cast<size_t>(PageSize));
  FSource->Seek(start, soBeginning);
  int64_t got = 0;
  while (got < PageSize) {
    int64_t n = FSource->Read(FPage.data() + got, PageSize - got);
    if (n <= 0)
      break;
    got += n;
  }
  FPageStart = start;
  FPageLength = got;
  return got > 0;
}

// Reached when the position has left the held page or no page is held yet; a position inside the
// last, short page but beyond its data counts as the end.
int TnvBufferedReadStream::ReadByteSlow() {
  if (!LoadPage(FPos / PageSize))
    return -1;
  int64_t off = FPos - FPageStart;
  if (off >= FPageLength)
    return -1;
  ++FPos;
  return static_cast<unsigned char>(FPage[static_cast<size_t>(off)]);
}

// Same page lookup as ReadByteSlow, but nothing is consumed; the view's bytes are replaced by the
// next page load, so it must be used before reading on.
std::string_view TnvBufferedReadStream::AheadSlow() {
  if (!LoadPage(FPos / PageSize))
    return std::string_view();
  int64_t off = FPos - FPageStart;
  if (off >= FPageLength)
    return std::string_view();
  return std::string_view(FPage.data() + off, static_cast<size_t>(FPageLength - off));
}

// Copies across page boundaries, one page at a time, and stops short at the end of the source;
// returns the count actually copied.
int64_t TnvBufferedReadStream::Read(void *buffer, int64_t count) {
  auto *out = static_cast<char *>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (!LoadPage(FPos / PageSize))
      break;
    int64_t off = FPos - FPageStart;
    if (off >= FPageLength)
      break;
    int64_t n = std::min(count - done, FPageLength - off);
    std::memcpy(out + done, FPage.data() + off, static_cast<size_t>(n));
    done += n;
    FPos += n;
  }
  return done;
}

int64_t TnvBufferedReadStream::Write(const void *, int64_t) {
  throw EXmlCodecError("Cannot write to an UTF stream opened for reading");
}

// Moves only FPos; the page is loaded on the next read. Any position is accepted, even past the
// end, where reads simply return nothing; soEnd uses the cached Size.
int64_t TnvBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : Size();
  if (base + offset < 0)
    throw EStreamError("Invalid stream position");
  FPos = base + offset;
  return FPos;
}

// The source size is asked for once and cached, since this stream never writes to the source.
int64_t TnvBufferedReadStream::Size() {
  if (FSize < 0)
    FSize = FSource->Size();
  return FSize;
}

void TnvBufferedReadStream::SetSize(int64_t) {
  throw EXmlCodecError("Cannot write to an UTF stream opened for reading");
}

// --- TnvBufferedWriteStream ---

TnvBufferedWriteStream::TnvBufferedWriteStream(TStream *target) : FTarget(target) {
  if (!FTarget)
    throw EXmlCodecError("Encoding stream unassigned");
  // FBase starts at the target's current position so that Seek reports positions in the target's
  // terms.
  FBase = FTarget->Position();
  FBuffer.reserve(static_cast<size_t>(BufferSize));
}

TnvBufferedWriteStream::~TnvBufferedWriteStream() {
  try {
    Flush();
  } catch (const EfsError &) {
    // A failure here was already reported by the explicit Flush of the
    // writer; a destructor must not raise.
  }
}

// The buffer is cleared and FBase is advanced by what the target took even when the write falls
// short, so a later Flush does not write the same bytes again; the exception then reports the
// loss.
void TnvBufferedWriteStream::Flush() {
  if (FBuffer.empty())
    return;
  int64_t n = static_cast<int64_t>(FBuffer.size());
  int64_t done = FTarget->Write(FBuffer.data(), n);
  FBuffer.clear();
  FBase += std::max<int64_t>(done, 0);
  if (done != n)
    throw EXmlCodecError("Cannot write to output stream");
}

int64_t TnvBufferedWriteStream::Read(void *, int64_t) {
  throw EXmlCodecError("Cannot read from a conversion stream opened for writing");
}

// Fills the buffer up to BufferSize and flushes whenever it is full, so a 100000-byte write into
// an empty buffer sends one 65536-byte block and leaves 34464 bytes buffered. It always reports
// the full count; failures surface as exceptions from Flush.
int64_t TnvBufferedWriteStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  const char *p = static_cast<const char *>(buffer);
  int64_t left = count;
  while (left > 0) {
    int64_t room = BufferSize - static_cast<int64_t>(FBuffer.size());
    if (room == 0) {
      Flush();
      continue;
    }
    int64_t n = std::min(room, left);
    FBuffer.append(p, static_cast<size_t>(n));
    p += n;
    left -= n;
  }
  return count;
}

// The position is where the next byte will land in the target: FBase plus the buffered bytes. Only
// seeks that resolve to that position are answered; soEnd counts only when nothing in the target
// lies beyond it.
int64_t TnvBufferedWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t pos = FBase + static_cast<int64_t>(FBuffer.size());
  bool stays = (origin == soCurrent && offset == 0) || (origin == soBeginning && offset == pos) ||
               (origin == soEnd && offset == 0 && pos >= FTarget->Size());
  if (!stays)
    throw EXmlCodecError("Cannot perform seek on codec stream");
  return pos;
}

int64_t TnvBufferedWriteStream::Size() {
  // Buffered bytes may extend past the target's end, so the larger of the two ends counts.
  return std::max(FTarget->Size(), FBase + static_cast<int64_t>(FBuffer.size()));
}

void TnvBufferedWriteStream::SetSize(int64_t) {
  throw EXmlCodecError("Cannot perform seek on codec stream");
}

// --- TnvCodecStream ---

TnvCodecStream::TnvCodecStream(TStream *stream, bool utf8Text)
    : FStream(stream), FUtf8Text(utf8Text) {
  // Only a TnvBufferedReadStream offers byte-at-a-time and look-ahead reads. With any other stream
  // FFastSource stays null and reading goes through single-byte Read calls.
  FFastSource = dynamic_cast<TnvBufferedReadStream *>(stream);
}

void TnvCodecStream::NeedStream() const {
  if (!FStream)
    throw EXmlCodecError("Encoding stream unassigned");
}

void TnvCodecStream::StartReading() {
  NeedStream();
  if (FMode == cmReading)
    return;
  if (FMode == cmWriting)
    throw EXmlCodecError("Cannot read from a conversion stream opened for writing");
  FMode = cmReading;
  // Reads up to four bytes, then rewinds to just after any byte-order mark, so the content bytes
  // matched by a row without a mark are read again as text.
  int64_t start = FStream->Position();
  char head[4];
  int64_t got = 0;
  while (got < 4) {
    int64_t n = FStream->Read(head + got, 4 - got);
    if (n <= 0)
      break;
    got += n;
  }
  auto guess = DetectXmlEncoding(std::string_view(head, static_cast<size_t>(got)));
  FStream->Seek(start + guess.BomLength, soBeginning);
  FEncoding = guess.Encoding;
  UpdateRaw();
  if (FEncoding != seUCS4LE && !IsSupported(FEncoding))
    throw EXmlCodecError(UnsupportedEncoding);
}

// Unlike StartReading, this may be called again while already reading, and it changes the encoding
// from the current position on.
void TnvCodecStream::StartReadingAs(int encoding) {
  NeedStream();
  if (FMode == cmWriting)
    throw EXmlCodecError("Cannot read from a conversion stream opened for writing");
  FMode = cmReading;
  FEncoding = encoding;
  UpdateRaw();
}

int TnvCodecStream::NextByte() {
  if (FFastSource)
    return FFastSource->ReadByte();
  unsigned char b;
  return FStream->Read(&b, 1) == 1 ? b : -1;
}

// Joins two bytes into one 16-bit unit in the file's byte order, first handing back a unit that
// surrogate pairing kept. In UTF-16LE the bytes 0x41 0x00 give 0x0041.
bool TnvCodecStream::NextUnit(uint32_t &unit) {
  if (FHaveUnit) {
    FHaveUnit = false;
    unit = FPendingUnit;
    return true;
  }
  int b0 = NextByte();
  if (b0 < 0)
    return false;
  int b1 = NextByte();
  if (b1 < 0)
    return false; // a lone trailing byte is no character
  unit = IsBigEndian(FEncoding) ? static_cast<uint32_t>(b0 << 8 | b1)
                                : static_cast<uint32_t>(b1 << 8 | b0);
  return true;
}

// Called only from ReadCharSlow, after ReadChar found the buffer drained, so nothing undelivered
// is overwritten.
void TnvCodecStream::Deliver(std::string_view bytes) {
  std::memcpy(FOut, bytes.data(), bytes.size());
  FOutPos = 0;
  FOutLength = static_cast<int>(bytes.size());
}

void TnvCodecStream::CharLost() {
  if (FLostReported)
    return;
  FLostReported = true;
  if (OnCharLoss)
    OnCharLoss(*this);
}

// Decodes one file character into FOut and delivers its first byte; ReadChar's fast path then
// hands out the remaining bytes of a multi-byte result.
bool TnvCodecStream::ReadCharSlow(char &c) {
  if (FMode != cmReading)
    StartReading();
  FOutPos = FOutLength = 0;
  std::string tmp;
  if (FEncoding == seAnsi || FEncoding == seUTF8) {
    int b = NextByte();
    if (b < 0)
      return false;
    // 8-bit input becomes UTF-8 text through the code page only for bytes from 0x80 on; ASCII
    // bytes, and UTF-8 input, pass as they are.
    if (FEncoding == seAnsi && FUtf8Text && b >= 0x80) {
      AppendCp1252AsUtf8(tmp, static_cast<unsigned char>(b));
      Deliver(tmp);
    } else {
      char one = static_cast<char>(b);
      Deliver(std::string_view(&one, 1));
    }
  } else if (IsSixteenBit(FEncoding)) {
    uint32_t unit;
    if (!NextUnit(unit))
      return false;
    // For code-page text a unit below 256 is taken as the byte of that value, without the
    // code-page table; anything larger becomes '?' and reports the loss once.
    if (!FUtf8Text) {
      char one = '?';
      if (unit < 256)
        one = static_cast<char>(unit);
      else
        CharLost();
      Deliver(std::string_view(&one, 1));
    } else {
      uint32_t cp = unit;
      // A high surrogate that is not followed by a low one yields U+FFFD, and the unit that
      // followed is kept in FPendingUnit to be decoded on the next call rather than lost. A low
      // surrogate on its own also yields U+FFFD.
      if (unit >= 0xD800 && unit < 0xDC00) {
        uint32_t low;
        if (NextUnit(low)) {
          if (low >= 0xDC00 && low < 0xE000) {
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which is
            // delivered as four UTF-8 bytes.
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else {
            FHaveUnit = true;
            FPendingUnit = low;
            cp = 0xFFFD;
          }
        } else {
          cp = 0xFFFD;
        }
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        cp = 0xFFFD;
      }
      AppendUtf8(tmp, cp);
      Deliver(tmp);
    }
  } else {
    throw EXmlCodecError(UnsupportedEncoding);
  }
  // FOut now holds at least one byte; the first is delivered and remembered for a possible step
  // back.
  c = FOut[FOutPos++];
  Remember(c);
  return true;
}

// Characters are served one at a time, and a request for more is refused rather than partly
// served.
int64_t TnvCodecStream::Read(void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  if (count > 1)
    throw EXmlCodecError("Cannot read multiple chars from conversion stream at once");
  char c;
  if (!ReadChar(c))
    return 0;
  *static_cast<char *>(buffer) = c;
  return 1;
}

// The encoding must be set before the first write, because the byte-order mark is written here,
// once. The 16-bit forms without a mark and 8-bit text get no mark.
void TnvCodecStream::StartWriting() {
  NeedStream();
  if (FMode == cmWriting)
    return;
  if (FMode == cmReading)
    throw EXmlCodecError("Cannot write to an UTF stream opened for reading");
  if (!IsSupported(FEncoding))
    throw EXmlCodecError(UnsupportedEncoding);
  FMode = cmWriting;
  const char *bom = FEncoding == seUTF8      ? "\xEF\xBB\xBF"
                    : FEncoding == seUTF16BE ? "\xFE\xFF"
                    : FEncoding == seUTF16LE ? "\xFF\xFE"
                                             : "";
  size_t n = std::strlen(bom);
  if (n && FStream->Write(bom, static_cast<int64_t>(n)) != static_cast<int64_t>(n))
    throw EXmlCodecError("Cannot write to output stream");
}

// Writes the low 16 bits of a unit in the file's byte order; EmitCodePoint splits larger code
// points into surrogates first.
void TnvCodecStream::PutUnit(uint32_t unit) {
  if (IsBigEndian(FEncoding)) {
    FWriteBuf.push_back(static_cast<char>(unit >> 8));
    FWriteBuf.push_back(static_cast<char>(unit & 0xFF));
  } else {
    FWriteBuf.push_back(static_cast<char>(unit & 0xFF));
    FWriteBuf.push_back(static_cast<char>(unit >> 8));
  }
}

// Code-page output silently drops code points the code page cannot hold. In 16-bit output a code
// point from U+10000 becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 +
// 0x3D = D83D and 0xDC00 + 0x200 = DE00.
void TnvCodecStream::EmitCodePoint(uint32_t cp) {
  if (FEncoding == seAnsi) {
    unsigned char b;
    if (CodePointToCp1252(cp, b))
      FWriteBuf.push_back(static_cast<char>(b));
  } else if (cp >= 0x10000) {
    cp -= 0x10000;
    PutUnit(0xD800 + (cp >> 10));
    PutUnit(0xDC00 + (cp & 0x3FF));
  } else {
    PutUnit(cp);
  }
}

// When the in-memory text already has the file's encoding, the bytes are written unchanged.
// Otherwise the whole call is converted into FWriteBuf and written with one Write. UTF-8 text goes
// through FDecoder, which holds a sequence split across calls until its remaining bytes arrive.
void TnvCodecStream::WriteText(std::string_view text) {
  if (FMode != cmWriting)
    StartWriting();
  std::string_view out = text;
  bool same = FUtf8Text ? FEncoding == seUTF8 : FEncoding == seAnsi;
  if (!same) {
    FWriteBuf.clear();
    if (FUtf8Text) {
      for (char ch : text)
        FDecoder.Put(static_cast<unsigned char>(ch), [&](char32_t cp) { EmitCodePoint(cp); });
    } else {
      // Code-page text written to a 16-bit file takes each byte as the unit of the same value, the
      // counterpart of how such units are read.
      for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (FEncoding == seUTF8)
          AppendCp1252AsUtf8(FWriteBuf, b);
        else
          PutUnit(b);
      }
    }
    out = FWriteBuf;
  }
  if (out.empty())
    return;
  auto n = static_cast<int64_t>(out.size());
  if (FStream->Write(out.data(), n) != n)
    throw EXmlCodecError("Cannot write to output stream");
}

// Needed only when the last WriteText ended inside a UTF-8 sequence; the decoder finishes that
// sequence and whatever it yields is written.
void TnvCodecStream::FinishWriting() {
  if (FMode != cmWriting || !FDecoder.Pending())
    return;
  FWriteBuf.clear();
  FDecoder.Finish([&](char32_t cp) { EmitCodePoint(cp); });
  auto n = static_cast<int64_t>(FWriteBuf.size());
  if (n && FStream->Write(FWriteBuf.data(), n) != n)
    throw EXmlCodecError("Cannot write to output stream");
}

int64_t TnvCodecStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  WriteText(std::string_view(static_cast<const char *>(buffer), static_cast<size_t>(count)));
  return count;
}

int64_t TnvCodecStream::UnderlyingPosition() {
  NeedStream();
  return FStream->Position();
}

int64_t TnvCodecStream::Seek(int64_t offset, TSeekOrigin origin) {
  NeedStream();
  if (FMode == cmNone)
    throw EXmlCodecError("Cannot seek before reading or writing in conversion stream");
  // The underlying position runs ahead of the text by any undelivered or buffered bytes, so the
  // only seeks answered here are those that do not move.
  int64_t pos = FStream->Position();
  if ((origin == soCurrent && offset == 0) || (origin == soBeginning && offset == pos))
    return pos;
  if (origin == soEnd && offset == 0)
    return Size();
  // Stepping back queues the last one or two delivered characters again, ahead of FOut's
  // undelivered bytes, and the underlying stream does not move. After 'a' then 'b' were read,
  // Seek(-1, soCurrent) puts back 'b' and leaves FLastCount at 1. FOut is served before RawAhead
  // and the raw byte path, so these characters come back before any further input.
  if (FMode == cmReading && origin == soCurrent && offset < 0 && -offset <= FLastCount) {
    int n = static_cast<int>(-offset);
    char again[8];
    int len = 0;
    for (int i = 2 - n; i < 2; ++i)
      again[len++] = FLast[i];
    for (int i = FOutPos; i < FOutLength; ++i)
      again[len++] = FOut[i];
    std::memcpy(FOut, again, static_cast<size_t>(len));
    FOutPos = 0;
    FOutLength = len;
    FLastCount -= n;
    // The one remaining remembered character moves to FLast[1], which is where the copy loop looks
    // for the last character on the next step back.
    if (FLastCount == 1)
      FLast[1] = FLast[0];
    return pos;
  }
  throw EXmlCodecError("Cannot perform seek on codec stream");
}

int64_t TnvCodecStream::Size() {
  NeedStream();
  return FStream->Size();
}

void TnvCodecStream::SetSize(int64_t) {
  throw EXmlCodecError("Cannot perform seek on codec stream");
}
