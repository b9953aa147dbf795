#pragma once

#include <cstdint>
#include <filesystem>

namespace testsupport {

// A 24-bit BMP of w x h pixels, every pixel the colour 0xRRGGBB.
void WriteSolidBmp(const std::filesystem::path &file, int w, int h, uint32_t rgb);

} // namespace testsupport
