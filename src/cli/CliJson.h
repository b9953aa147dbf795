#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

// Numbers and strings as the commands print them, in text and in JSON.

// The shortest text that reads back as the same single.
inline std::string Number(float v) {
  if (!std::isfinite(v))
    return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

inline std::string JsonNumber(float v) {
  return std::isfinite(v) ? Number(v) : "null";
}

inline std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
