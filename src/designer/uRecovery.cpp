/*
 * Writes autosaved copies of a design and finds those left by programs that ended, so that a copy
 * can be offered at the next start. Each TRecoveryStore has an id made of the process id and a
 * random hex number, and keeps three files under that id: the design image (.fbd), a Key=Value
 * information file (.info) and a .lock file it holds with flock from its first write on. Orphans
 * treats an .info whose .lock it can lock as left by an ended program, since flock locks vanish
 * with their process. The entry keeps that lock until Discard removes the files or the entry goes.
 * RecoveryInfoText and ParseRecoveryInfo form the information file, and RecoveryOfferText turns it
 * into the offer text.
 */
#include "designer/uRecovery.h"

#include "base/fsAtomicFile.h"
#include "base/fsError.h"
#include "designer/uFileUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Backslash is escaped in the same pass, so a value holding the two characters "\n" is written as
// "\\n" and reads back unchanged. Line breaks must go because each key takes exactly one line.
void AppendEscaped(std::string &out, std::string_view value) {
  for (char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
}

// A trailing lone backslash and unknown escapes are kept as written: "a\qb" stays "a\qb", "x\"
// stays "x\", and "\\n" gives the two characters backslash and n.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    if (next == 'n')
      out += '\n';
    else if (next == 'r')
      out += '\r';
    else if (next == '\\')
      out += '\\';
    else
      out.append({'\\', next});
  }
  return out;
}

// 64 random bits as exactly 16 zero-padded lowercase hex digits, plus the terminator, filling 17
// bytes. With the pid in front, the id stays distinct even when a pid is reused.
std::string RandomHex() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

} // namespace

std::string RecoveryInfoText(const TRecoveryInfo &info) {
  std::string out;
  auto line = [&](const char *key, std::string_view value) {
    out += key;
    out += '=';
    AppendEscaped(out, value);
    out += '\n';
  };
  line("DesignFileName", info.DesignFileName);
  line("TemplateName", info.TemplateName);
  line("TemplateFileName", info.TemplateFileName);
  // Written as "-1" or "0". The parser takes any value other than "0" or empty as true.
  line("EditingTemplate", info.EditingTemplate ? "-1" : "0");
  line("SavedAt", std::to_string(info.SavedAt));
  return out;
}

TRecoveryInfo ParseRecoveryInfo(std::string_view text) {
  TRecoveryInfo info;
  while (!text.empty()) {
    // find gives npos when there is no newline, and min turns that into the whole rest. The next
    // min keeps the last line from removing past the end.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Stripping the trailing CR lets files with CRLF line ends parse too.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      continue;
    const std::string_view key = line.substr(0, eq);
    const std::string value = Unescaped(line.substr(eq + 1));
    if (key == "DesignFileName") {
      info.DesignFileName = value;
    } else if (key == "TemplateName") {
      info.TemplateName = value;
    } else if (key == "TemplateFileName") {
      info.TemplateFileName = value;
    } else if (key == "EditingTemplate") {
      info.EditingTemplate = value != "0" && !value.empty();
    } else if (key == "SavedAt") {
      int64_t at = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), at);
      // SavedAt is kept only when the whole value is a decimal integer. "12x" or "" leaves 0,
      // which RecoveryOfferText shows as an unknown time.
      if (ec == std::errc() && ptr == value.data() + value.size())
        info.SavedAt = at;
    }
  }
  return info;
}

std::string RecoveryOfferText(const TRecoveryInfo &info) {
  char when[64] = "an unknown time";
  const std::time_t at = static_cast<std::time_t>(info.SavedAt);
  std::tm local{};
  // A SavedAt of 0 or less, or a time localtime_r cannot convert, leaves "an unknown time".
  if (info.SavedAt > 0 && ::localtime_r(&at, &local))
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  std::string text = "Tallisyn 2 did not close normally last time. A copy of this design was "
                     "saved automatically:\n\n";
  text +=
      "Design: " + (info.DesignFileName.empty() ? "(not saved yet)" : info.DesignFileName) + "\n";
  text += "Template: " + (info.TemplateName.empty() ? "(none)" : info.TemplateName) + "\n";
  text += std::string("Saved: ") + when + "\n\n";
  text += "Recover opens it as an unsaved design. Later keeps it for the next start.";
  return text;
}

// ---- TFileLock ------------------------------------------------------------------

TFileLock::TFileLock(const fs::path &file) {
  // Opened read-write and created owner-only when missing. LOCK_NB makes a lock held elsewhere
  // fail at once instead of waiting; the descriptor is then closed so Locked() answers false. A
  // failed open leaves FFd negative as well.
  FFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(FFd);
    FFd = -1;
  }
}

TFileLock::~TFileLock() {
  if (FFd >= 0)
    ::close(FFd);
}

TFileLock::TFileLock(TFileLock &&other) noexcept : FFd(std::exchange(other.FFd, -1)) {}

// The current lock is released before the other's is taken, so assigning a default TFileLock, as
// Discard does, unlocks.
TFileLock &TFileLock::operator=(TFileLock &&other) noexcept {
  if (this != &other) {
    if (FFd >= 0)
      ::close(FFd);
    FFd = std::exchange(other.FFd, -1);
  }
  return *this;
}

// ---- TRecoveryStore -------------------------------------------------------------

TRecoveryStore::TRecoveryStore(fs::path folder)
    : FFolder(std::move(folder)), FId(std::to_string(::getpid()) + "-" + RandomHex()) {}

// Remove runs first. The lock file is deleted only if this store ever held it, and FLock's
// destructor closes the descriptor afterward, so the file is unlinked while still locked.
TRecoveryStore::~TRecoveryStore() {
  Remove();
  if (FLock.Locked()) {
    std::error_code ec;
    fs::remove(FFolder / (FId + ".lock"), ec);
  }
}

// The lock is taken on the first write. If that fails, the next Write tries again. Folder
// permissions are set only when create_directories actually made the folder.
void TRecoveryStore::Write(std::string_view image, const TRecoveryInfo &info) {
  if (!FLock.Locked()) {
    std::error_code ec;
    // The copies hold the user's pictures and words: for the user's eyes
    // only, like the documents they come from should be.
    if (fs::create_directories(FFolder, ec))
      fs::permissions(FFolder, fs::perms::owner_all, ec);
    FLock = TFileLock(FFolder / (FId + ".lock"));
  }
  // The design first: an information file always has its design.
  SaveFileAtomically(DesignFile(), image);
  SaveFileAtomically(FFolder / (FId + ".info"), RecoveryInfoText(info));
}

void TRecoveryStore::Remove() {
  std::error_code ec;
  fs::remove(FFolder / (FId + ".info"), ec);
  fs::remove(DesignFile(), ec);
}

// Both files must be present.
bool TRecoveryStore::Exists() const {
  std::error_code ec;
  return fs::exists(FFolder / (FId + ".info"), ec) && fs::exists(DesignFile(), ec);
}

std::vector<TRecoveryEntry> TRecoveryStore::Orphans(const fs::path &folder) {
  std::vector<TRecoveryEntry> entries;
  std::error_code ec;
  // A missing or unreadable folder ends the scan quietly with no entries.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path info = it->path();
    if (info.extension() != ".info")
      continue;
    const std::string id = info.stem().string();
    // A second open of the same file gets its own flock, so this fails against a lock held by a
    // running program, this one included, and succeeds for one that died.
    TFileLock lock(folder / (id + ".lock"));
    if (!lock.Locked())
      continue; // its program is still running
    TRecoveryEntry entry{id, folder / (id + ".fbd"), {}, std::move(lock)};
    std::error_code missing;
    // Without a design, Discard removes the .info and .lock and releases the lock.
    if (!fs::is_regular_file(entry.Design, missing)) {
      Discard(entry);
      continue;
    }
    try {
      entry.Info = ParseRecoveryInfo(ReadWholeFile(info));
    } catch (const EfsError &) {
      // The files stay, and the lock is dropped when the entry leaves scope.
      continue; // unreadable now; perhaps at the next start
    }
    entries.push_back(std::move(entry));
  }
  // Newest first by SavedAt. Equal times keep directory order, and entries with SavedAt 0 come
  // last.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto &a, const auto &b) { return a.Info.SavedAt > b.Info.SavedAt; });
  return entries;
}

// The folder is taken from the design path. The lock file is removed while still held, then
// released by assigning an empty lock.
void TRecoveryStore::Discard(TRecoveryEntry &entry) {
  const fs::path folder = entry.Design.parent_path();
  std::error_code ec;
  fs::remove(folder / (entry.Id + ".info"), ec);
  fs::remove(entry.Design, ec);
  fs::remove(folder / (entry.Id + ".lock"), ec);
  entry.Lock = TFileLock();
}
