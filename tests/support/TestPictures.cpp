/*
 * Builds and reads test files: writes an uncompressed solid-colour BMP from a fixed 54-byte header
 * and padded rows, and finds PDF page sizes by scanning text for a fixed MediaBox prefix.
 */
#include "support/TestPictures.h"

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

void WriteSolidBmp(const std::filesystem::path &file, int w, int h, uint32_t rgb) {
  // Rows are padded to a multiple of 4 bytes; for w=5, 15 bytes round up to 16.
  const int row = (w * 3 + 3) & ~3;
  const uint32_t size = 54 + uint32_t(row * h);
  std::string bytes(size, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    // Stores v little-endian, lowest byte first.
    for (int i = 0; i < 4; ++i)
      bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  bytes[26] = 1;
  bytes[28] = 24;
  // Byte c of rgb goes to offset c of each pixel, so blue is written first, as BMP stores BGR.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        bytes[54 + size_t(y * row + x * 3 + c)] = char((rgb >> (8 * c)) & 0xFF);
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::pair<double, double>> PdfPageSizes(const std::string &pdf) {
  std::vector<std::pair<double, double>> sizes;
  const std::string key = "/MediaBox [0 0 ";
  // Only boxes written as "[0 0 " match; any other form is not counted.
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    // Forty characters leave room for width and height; a number that fails to parse yields 0.
    std::istringstream numbers(pdf.substr(at + key.size(), 40));
    double width = 0, height = 0;
    numbers >> width >> height;
    sizes.emplace_back(width, height);
  }
  return sizes;
}

} // namespace testsupport
