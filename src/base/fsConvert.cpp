/*
 * Converts between text and numbers and holds the ASCII-only text helpers those conversions use.
 * Each Str... function wraps its Try... twin and turns false into an EConvertError whose message
 * quotes the input through PrintableText, so long or binary input is cut and escaped. TryStrToBool
 * reads through TryStrToFloat, and both of them trim with TrimControl. SameText and CompareText
 * fold case with LowerAscii, so only ASCII letters match across case.
 */
#include "base/fsConvert.h"

#include "base/fsError.h"
#include "base/fsUtf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

// The sign is read before the "$", so "-$10" gives -16. Decimal digits are summed in 64 bits so
// that the range check can see one step past the int32 limit.
bool TryStrToInt(std::string_view text, int32_t &value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size())
    return false;
  int64_t v = 0;
  if (text[i] == '$') {
    // Hexadecimal, up to 32 bits, the top bit making it negative.
    if (++i == text.size() || text.size() - i > 8)
      return false;
    for (; i < text.size(); ++i) {
      const char c = LowerAscii(text[i]);
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0)
        return false;
      v = v * 16 + digit;
    }
    // At most eight hex digits keep v below 2^32, and the cast wraps: "$FFFFFFFF" gives -1 and
    // "$80000000" gives the int32 minimum.
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (negative)
      value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    return true;
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
    // The limit is one above INT32_MAX so that "-2147483648" gets through the loop. An unsigned
    // "2147483648" also passes here and is refused by the range check after the sign is applied.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
      return false;
  }
  if (negative)
    v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw EConvertError("'" + PrintableText(text) + "' is not a valid integer value");
}

} // namespace

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value))
    NotAnInteger(text);
  return value;
}

int32_t DecimalStrToInt(std::string_view text) {
  int32_t value = 0;
  if (text.find('$') != std::string_view::npos || !TryStrToInt(text, value))
    NotAnInteger(text);
  return value;
}

bool TryStrToFloat(std::string_view text, double &value) {
  // Commas become points first, so "1,5" and "1.5" both read as 1.5.
  std::string t(TrimControl(text));
  for (char &c : t)
    if (c == ',')
      c = '.';
  std::string_view digits = t;
  // One leading '+' is dropped because from_chars accepts none. A second '+' right after it is
  // refused on the next line.
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  // from_chars also takes "inf" and "nan", which are no numbers here.
  bool ok = !digits.empty() && digits.front() != '+';
  for (char c : digits)
    ok = ok && ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+');
  if (!ok)
    return false;
  const char *end = digits.data() + digits.size();
  double v = 0;
  // from_chars must use up the whole text and give a finite value, so "1.5x" and "1e999" both
  // fail.
  auto res = std::from_chars(digits.data(), end, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value))
    throw EConvertError("'" + PrintableText(text) + "' is not a valid floating point value");
  return value;
}

bool TryStrToBool(std::string_view text, bool &value) {
  double number = 0;
  // Numbers are tried first, so "-1" and "2" are true and "0" and "0.0" are false. Only after that
  // are the words tried, trimmed and in any case.
  if (TryStrToFloat(text, number)) {
    value = number != 0;
    return true;
  }
  const std::string_view t = TrimControl(text);
  if (SameText(t, "true") || SameText(t, "false")) {
    value = SameText(t, "true");
    return true;
  }
  return false;
}

std::string FloatToStr(double value) {
  char buf[64];
  // Fifteen significant digits make 0.1 print as "0.1" instead of showing its binary expansion.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

std::string PrintableText(std::string_view bytes) {
  // Garbage from a damaged file can be megabytes of binary: the message
  // names what was found, it does not reproduce it.
  constexpr size_t MaxShown = 40;
  std::string shown;
  size_t i = 0;
  for (; i < bytes.size() && i < MaxShown; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Bytes below the blank and in 0x7F to 0x9F are escaped, so byte 0x0A shows as "\x0A". Every
    // other byte is read as one Latin-1 character, so 0xE9 becomes the two UTF-8 bytes of é.
    if (c < ' ' || (c >= 0x7F && c < 0xA0)) {
      static const char Hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += Hex[c >> 4];
      shown += Hex[c & 15];
    } else {
      shown += Latin1ToUtf8(bytes.substr(i, 1));
    }
  }
  // i is short of the size only when the 40-byte limit stopped the loop with bytes left over.
  if (i < bytes.size())
    shown += "...";
  return shown;
}

std::string_view TrimControl(std::string_view text) {
  size_t b = 0, e = text.size();
  // The result is a view into text and lives only as long as the caller's buffer. Input that is
  // all blanks gives an empty view.
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
    --e;
  return text.substr(b, e - b);
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    c = LowerAscii(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes compare as unsigned after folding, so bytes above 0x7F sort after all of ASCII. When
    // one name is a prefix of the other, the shorter one sorts first: "ab" comes before "ABC".
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
