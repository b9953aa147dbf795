#pragma once

#include <filesystem>
#include <string>

// The folder where the designer keeps the temporary files its sides are
// loaded from ("sideA.tmp", "sideB.tmp"). Each running program has its own,
// readable by its user only, so that two programs editing two designs never
// load each other's sides. It lies in the user's runtime folder
// ($XDG_RUNTIME_DIR), else in the system's temporary folder, is made on
// first use and removed with everything in it when the object goes.
class TSideTempFolder {
public:
  TSideTempFolder() = default;
  ~TSideTempFolder();
  TSideTempFolder(const TSideTempFolder &) = delete;
  TSideTempFolder &operator=(const TSideTempFolder &) = delete;

  // The folder, made when missing. Raises EStreamError "Cannot create
  // folder for temporary files. <reason>" when neither place takes it.
  const std::filesystem::path &Path();
  // A file of that name inside it.
  std::filesystem::path File(const std::string &name) { return Path() / name; }
  // Empty until first use.
  const std::filesystem::path &PathIfMade() const { return FPath; }

  // Where the folders are made: the runtime folder when it is an existing
  // absolute folder, else the temporary folder.
  static std::filesystem::path BaseFolder();
  // Folders left by programs that ended without removing theirs (killed,
  // crashed) are removed from the base folder; those of running programs
  // stay. Done on first use.
  static void RemoveStale(const std::filesystem::path &base);

private:
  std::filesystem::path FPath;
};
