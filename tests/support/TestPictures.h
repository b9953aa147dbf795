#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A 24-bit BMP of w x h pixels, every pixel the colour 0xRRGGBB.
void WriteSolidBmp(const std::filesystem::path &file, int w, int h, uint32_t rgb);

// The media box of every page of a PDF as Qt writes it, width and height
// in points, in file order.
std::vector<std::pair<double, double>> PdfPageSizes(const std::string &pdf);

} // namespace testsupport
