#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the recovery offer shows and what recovering restores besides the
// design itself.
struct TRecoveryInfo {
  // Without folder; empty for a design that was never saved.
  std::string DesignFileName;
  // As the "Current Template" panel showed it.
  std::string TemplateName;
  std::string TemplateFileName;
  bool EditingTemplate = false;
  // When it was written, in seconds since 1970 (UTC).
  int64_t SavedAt = 0;

  bool operator==(const TRecoveryInfo &) const = default;
};

// The information file: lines "Key=Value", backslashes and line breaks in
// values escaped as \\, \n and \r. Reading ignores unknown keys, lines without
// "=" and bad escapes, and gives defaults for what is missing: the file is
// ours, but a damaged one must not keep a design from being recovered.
std::string RecoveryInfoText(const TRecoveryInfo &info);
TRecoveryInfo ParseRecoveryInfo(std::string_view text);

// The text of the recovery offer: what the design is and when it was
// written (local time), lines ending in "\n".
std::string RecoveryOfferText(const TRecoveryInfo &info);

// An advisory lock (flock) on a file, held while the object lives. The
// system drops it when the process ends in any way, which is how a
// recovery file tells a running program from one that died.
class TFileLock {
public:
  TFileLock() = default;
  // Locked when Locked() answers true; the file is created when missing.
  explicit TFileLock(const std::filesystem::path &file);
  ~TFileLock();
  TFileLock(TFileLock &&other) noexcept;
  TFileLock &operator=(TFileLock &&other) noexcept;
  TFileLock(const TFileLock &) = delete;
  TFileLock &operator=(const TFileLock &) = delete;

  bool Locked() const { return FFd >= 0; }

private:
  int FFd = -1;
};

// A recovery file left by a program that is no longer running. Its lock is
// held while the entry lives, so that a second program starting at the same
// time does not offer it too.
struct TRecoveryEntry {
  std::string Id;
  std::filesystem::path Design; // a two-side file
  TRecoveryInfo Info;
  TFileLock Lock;
};

// The recovery files of one running program in the recovery folder:
// <id>.fbd (the design, both sides), <id>.info and <id>.lock, the last
// locked for the program's life. The id is the process id and a random
// number. The folder is made on the first write, readable by the user only.
class TRecoveryStore {
public:
  explicit TRecoveryStore(std::filesystem::path folder);
  // A normal end: the program's recovery files go.
  ~TRecoveryStore();
  TRecoveryStore(const TRecoveryStore &) = delete;
  TRecoveryStore &operator=(const TRecoveryStore &) = delete;

  // Replaces the recovery file (each file atomically). Raises the save's
  // error.
  void Write(std::string_view image, const TRecoveryInfo &info);
  // The design was saved or discarded.
  void Remove();
  bool Exists() const;

  const std::filesystem::path &Folder() const { return FFolder; }
  const std::string &Id() const { return FId; }
  std::filesystem::path DesignFile() const { return FFolder / (FId + ".fbd"); }

  // Recovery files whose program has ended, the newest first. Entries
  // without a design file are skipped (and their left-overs removed).
  static std::vector<TRecoveryEntry> Orphans(const std::filesystem::path &folder);
  // Removes the entry's files.
  static void Discard(TRecoveryEntry &entry);

private:
  std::filesystem::path FFolder;
  std::string FId;
  TFileLock FLock;
};
