#pragma once

// An embedded font file ("Fonts.dat") of one face that no system has, so
// that outline texts can be tested against points computed by hand: "#" is
// a square of 600 x 700 units standing on the baseline from x = 100, its
// advance 800; ascent 800, descent 200.

#include <cstdint>
#include <string>
#include <utility>

namespace shapestest {

inline const std::string SquareFace = "Tallisyn Embedded Test Face";

inline std::string SquareFontFile(const std::string &face = SquareFace) {
  std::string f = "FNT";
  auto i16 = [&](uint16_t v) { f += char(v & 255), f += char(v >> 8); };
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k)
      f += char((uint32_t(v) >> (8 * k)) & 255);
  };
  constexpr int32_t U = 65536;
  i16(256);
  i32(1);
  i32(int32_t(face.size())), f += face, f += char(0), i32(800), i32(200), i32(0), i32(1);
  i16('#'), i32(800), i32(800), i32(100), i32(700), i32(600), i32(700), f += char(1);
  i32(1), i32(4);
  for (auto [x, y] : {std::pair{100, -700}, {700, -700}, {700, 0}, {100, 0}})
    i32(x * U), i32(y * U);
  return f;
}

} // namespace shapestest
