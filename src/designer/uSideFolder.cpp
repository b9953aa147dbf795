/*
 * Makes a private temporary folder for each process, named "tallisyn-<pid>-XXXXXX", and cleans up
 * after processes that ended. Path creates it lazily: it picks the base folder, removes stale
 * folders of dead processes owned by this user, then makes a new one with mkdtemp. The destructor
 * removes the folder recursively.
 */
#include "designer/uSideFolder.h"

#include "base/fsError.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Prefix = "tallisyn-";

// The process id a folder name "tallisyn-<pid>-XXXXXX" carries; 0 for any
// other name.
pid_t OwnerOf(std::string_view name) {
  // "tallisyn-1234-aB3xZ9" gives 1234. "tallisyn-1234", "tallisyn--5-x" and "tallisyn-0-x" give 0.
  if (name.substr(0, Prefix.size()) != Prefix)
    return 0;
  name.remove_prefix(Prefix.size());
  long pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-' ||
      pid <= 0)
    return 0;
  return static_cast<pid_t>(pid);
}

bool Running(pid_t pid) {
  // Signal 0 only tests existence. Any error other than ESRCH (EPERM for another user's process,
  // say) counts as running, so that folder is kept.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

TSideTempFolder::~TSideTempFolder() {
  if (FPath.empty())
    return;
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

fs::path TSideTempFolder::BaseFolder() {
  std::error_code ec;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder must be absolute, exist, and be writable and searchable. When
  // temp_directory_path also fails, "/tmp" is used.
  if (runtime && *runtime == '/' && fs::is_directory(runtime, ec) &&
      ::access(runtime, W_OK | X_OK) == 0)
    return runtime;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

void TSideTempFolder::RemoveStale(const fs::path &base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t owner = OwnerOf(it->path().filename().native());
    struct stat st {};
    // Only our own folders: a shared temporary folder holds other users' too.
    if (owner == 0 || owner == ::getpid() || Running(owner) ||
        ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

const fs::path &TSideTempFolder::Path() {
  // A folder deleted from outside is made again, under a new name.
  if (!FPath.empty() && fs::is_directory(FPath))
    return FPath;
  const fs::path base = BaseFolder();
  RemoveStale(base);
  // mkdtemp makes the folder for this user only (0700).
  std::string pattern =
      (base / (std::string(Prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw EStreamError(std::string("Cannot create folder for temporary files. ") +
                       std::strerror(errno));
  FPath = pattern;
  return FPath;
}
