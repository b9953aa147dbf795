/*
 * Works out the program's folders from environment variables and the executable's location. The
 * data-home lookup fills the local application-data folder and is also the second choice for the
 * program folder. Every program folder passes through WithSlash, so it ends in "/". Only paths are
 * returned here; no folder is created.
 */
#include "designer/AppFolders.h"

#include <cstdlib>
#include <unistd.h>

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

std::string XdgDataHome() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME is ignored. HOME then gives ~/.local/share, and with neither
  // set the result is empty.
  if (xdg && *xdg == '/')
    return xdg;
  const char *home = std::getenv("HOME");
  if (home && *home)
    return std::string(home) + "/.local/share";
  return {};
}

} // namespace

std::filesystem::path RunningExecutable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

TAppFolders DefaultAppFolders(const std::filesystem::path &executable) {
  TAppFolders folders;
  folders.LocalAppDataFolder = XdgDataHome();
  if (const char *home = std::getenv("TALLISYN_HOME"); home && *home) {
    folders.ProgramFolder = WithSlash(home);
    return folders;
  }
  auto dir = executable.parent_path();
  // access checks write permission for the real user. A read-only executable folder falls through
  // to the data folder, and to the temp folder when no data folder is known.
  if (!dir.empty() && ::access(dir.c_str(), W_OK) == 0) {
    folders.ProgramFolder = WithSlash(dir.string());
  } else if (!folders.LocalAppDataFolder.empty()) {
    folders.ProgramFolder = WithSlash(folders.LocalAppDataFolder + "/" + AppDataSubFolder);
  } else {
    folders.ProgramFolder = WithSlash(std::filesystem::temp_directory_path().string());
  }
  return folders;
}

std::filesystem::path StarterTemplatesFolder(const std::filesystem::path &executable) {
  const auto dir = executable.parent_path();
  if (dir.empty())
    return {};
  std::error_code ec;
  for (const auto &candidate : {dir / "templates", dir / ".." / "share" / "tallisyn" / "templates"})
    if (std::filesystem::is_directory(candidate, ec))
      return candidate.lexically_normal();
  return {};
}
