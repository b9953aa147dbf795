#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Size in bytes; raises "File <name> not found" when there is no such file.
uint64_t FileSizeOf(const std::string &fileName);

// Last modification time; raises "File <name> not found" likewise.
std::chrono::system_clock::time_point FileDateOf(const std::string &fileName);

// A time as days since 30 December 1899 with the time of day as fraction,
// in local time and to the millisecond, as file dates are compared in the
// thumbnail cache.
double LocalDateTime(std::chrono::system_clock::time_point time);

// Size and modification time (LocalDateTime) of a file from one look at
// it; raises "File <name> not found" likewise.
struct TFileStamp {
  uint64_t Size = 0;
  double Time = 0;
};
TFileStamp FileStampOf(const std::string &fileName);

// 1-based position of the last occurrence of sub in s; 0 when absent or
// when sub is empty.
size_t LastPos(std::string_view sub, std::string_view s);

// The whole file, or EStreamError with "Cannot open file ..." .
std::string ReadWholeFile(const std::filesystem::path &file);
