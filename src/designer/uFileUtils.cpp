/*
 * File helpers: size, modification time, a combined size and local-date stamp, the position of a
 * last occurrence, and reading a whole file. A missing file, or a path that is not a regular file,
 * raises EfsError with a "not found" message. LocalDateTime turns a time point into a day count in
 * which 1 January 1970 is day 25569, with the local time of day as the fraction.
 */
#include "designer/uFileUtils.h"

#include "base/fsError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error_code overload turns a failed check into false rather than an exception, and
// directories count as not found.
std::filesystem::path ExistingRegularFile(const std::string &fileName) {
  std::error_code ec;
  std::filesystem::path p(fileName);
  if (!std::filesystem::is_regular_file(p, ec))
    throw EfsError("File " + fileName + " not found");
  return p;
}

// Closes the descriptor on every way out.
struct TFd {
  int fd;
  ~TFd() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

uint64_t FileSizeOf(const std::string &fileName) {
  std::error_code ec;
  // A failure after the check, such as the file disappearing in between, is also reported as not
  // found.
  auto size = std::filesystem::file_size(ExistingRegularFile(fileName), ec);
  if (ec)
    throw EfsError("File " + fileName + " not found");
  return size;
}

std::chrono::system_clock::time_point FileDateOf(const std::string &fileName) {
  struct stat st {};
  if (::stat(ExistingRegularFile(fileName).c_str(), &st) != 0)
    throw EfsError("File " + fileName + " not found");
  using namespace std::chrono;
  // The modification time is seconds plus nanoseconds from the POSIX st_mtim field.
  return system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

double LocalDateTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // The time is truncated to whole milliseconds here.
  const auto ms = time_point_cast<milliseconds>(time).time_since_epoch().count();
  // Floor division keeps times before 1970 on the right day.
  int64_t seconds = ms / 1000;
  int64_t millis = ms % 1000;
  // For example, -1500 ms first gives seconds -1 and millis -500, which becomes seconds -2 and
  // millis 500.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  // tm_gmtoff is the local offset from UTC at that moment, so daylight saving is applied according
  // to the date being converted.
  int64_t localSeconds = seconds + local.tm_gmtoff;
  int64_t days = localSeconds / 86400;
  int64_t secondOfDay = localSeconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  constexpr int64_t UnixEpochDay = 25569; // 1 January 1970
  // Local noon on 2 January 1970 gives days 1 and secondOfDay 43200, which returns 25570.5.
  return static_cast<double>(days + UnixEpochDay) +
         static_cast<double>(secondOfDay * 1000 + millis) / 86400000.0;
}

TFileStamp FileStampOf(const std::string &fileName) {
  struct stat st {};
  // One stat call supplies both the size and the time, and the regular-file test is made on that
  // same result.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EfsError("File " + fileName + " not found");
  using namespace std::chrono;
  const system_clock::time_point time(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return {static_cast<uint64_t>(st.st_size), LocalDateTime(time)};
}

// Returns the 1-based position of the last occurrence, or 0 when it is absent or sub is empty:
// LastPos("b", "abcb") is 4.
size_t LastPos(std::string_view sub, std::string_view s) {
  if (sub.empty())
    return 0;
  auto pos = s.rfind(sub);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

std::string ReadWholeFile(const std::filesystem::path &file) {
  // TFd closes the descriptor even when a read error throws.
  TFd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0)
    throw EStreamError("Cannot open file \"" + file.string() + "\". " + std::strerror(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR)
        continue;
      throw EReadError();
    }
    // A zero-byte read means end of file.
    if (n == 0)
      break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}
