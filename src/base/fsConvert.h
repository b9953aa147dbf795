#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text to number conversions with the program's conversion error
// ("'%s' is not a valid integer value").

// A 32-bit integer with an optional sign, decimal or "$" and up to eight
// hexadecimal digits; no blanks allowed.
int32_t StrToInt(std::string_view text);

// The same, returning false instead of raising.
bool TryStrToInt(std::string_view text, int32_t &value);

// A decimal number with '.' or ',' as separator and an optional exponent;
// blanks and control characters around it are ignored. Anything else,
// "inf", "nan" and values out of the double range raise
// "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double &value);

// "-1" and "0" as the designer writes Booleans; any number (non-zero is
// true) and "True"/"False" in any case are read too.
bool TryStrToBool(std::string_view text, bool &value);

// The general format with up to 15 significant digits and '.' as
// separator: every single comes back exactly, ordinary values carry no
// exponent (5, 4.5, 0.25, 35.0999984741211).
std::string FloatToStr(double value);
// A 32-bit integer in decimal digits only, with an optional sign; "$"
// hexadecimal is refused with the same error. For counts in files, whose
// writers never meant anything but decimal.
int32_t DecimalStrToInt(std::string_view text);

// Bytes from a file made fit to quote in a message: control characters
// escaped as \xNN, at most 40 bytes shown, "..." when cut.
std::string PrintableText(std::string_view bytes);

// Removes characters at or below the blank from both ends, as the
// program's trimming does.
std::string_view TrimControl(std::string_view text);

// Names (archive entries, XML keys, file extensions, folders) compare
// without regard to case: ASCII letters only, whatever the locale.
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// <0, 0 or >0 as a sorts before, with or after b.
int CompareText(std::string_view a, std::string_view b);
