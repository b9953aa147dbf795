/*
 * Implements the thumbs command, which lists a folder's templates and designs as the browser
 * would, filling the thumbnail cache. Each file goes through TOpenTemplate::LoadItemThumbnail with
 * one shared listing cache, and one line is written per file.
 */
#include "cli/CliThumbs.h"

#include "base/fsConvert.h"
#include "base/fsError.h"
#include "designer/AppFolders.h"
#include "designer/TOpenTemplate.h"
#include "designer/uMessages.h"
#include "designer/uOptions.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace {

struct TThumbsOptions {
  std::string Folder;
  std::string Cache;
  // Cleared by --no-index and passed to the listing cache.
  bool UseIndex = true;
};

TThumbsOptions ParseOptions(const TCliArgs &args) {
  // A first argument starting with '--' is an option, not FOLDER.
  if (args.empty() || args[0].rfind("--", 0) == 0)
    throw ECliUsage{ThumbsUsage};
  TThumbsOptions o;
  o.Folder = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--cache" && i + 1 < args.size())
      o.Cache = args[++i];
    else if (args[i] == "--no-index")
      o.UseIndex = false;
    else
      throw ECliUsage{ThumbsUsage};
  }
  return o;
}

} // namespace

void RunThumbs(const TCliArgs &args, std::ostream &out) {
  TThumbsOptions o = ParseOptions(args);
  std::error_code ec;
  if (!std::filesystem::is_directory(o.Folder, ec))
    throw EfsError("Cannot find folder \"" + o.Folder + "\"");
  if (o.Cache.empty())
    o.Cache = AppDataFolderOf(DefaultAppFolders(RunningExecutable()));
  else if (!std::filesystem::is_directory(o.Cache, ec))
    throw EfsError("Cannot find folder \"" + o.Cache + "\"");

  // Both kinds, in the order and up to the number the browser lists.
  std::vector<std::string> files = TOpenTemplate::FolderFiles(o.Folder, "fbt");
  std::vector<std::string> designs = TOpenTemplate::FolderFiles(o.Folder, "fbd");
  files.insert(files.end(), designs.begin(), designs.end());
  // Case-insensitive order by full path; stable, so names that compare equal keep the .fbt before
  // the .fbd.
  std::stable_sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
    return CompareText(a, b) < 0;
  });
  TOpenTemplate::TListingCache cache(o.Cache, o.UseIndex);
  int unreadable = 0;
  size_t listed = 0;
  for (const std::string &file : files) {
    // Stops at MaxItems with a warning; files beyond are neither listed nor cached.
    if (listed == TOpenTemplate::MaxItems) {
      Warn("Maximum of " + std::to_string(TOpenTemplate::MaxItems) + " images reached");
      break;
    }
    ++listed;
    TBrowserItem item;
    item.FileName = file;
    // True when the thumbnail came from the cache, false when it was rendered.
    const bool cached = TOpenTemplate::LoadItemThumbnail(item, cache);
    const std::string name = std::filesystem::path(file).filename().string();
    if (!item.Error.empty()) {
      out << name << "  unreadable: " << item.Error << '\n';
      ++unreadable;
      continue;
    }
    out << name << "  " << FloatToStr(item.PageWidth) << " x " << FloatToStr(item.PageHeight)
        << " mm  " << (cached ? "cached" : "rendered") << '\n';
  }
  // Unreadable files fail the command only after every file is listed, so the listing stays
  // complete.
  if (unreadable > 0)
    throw EfsError(std::to_string(unreadable) +
                   (unreadable == 1 ? " file could not be read" : " files could not be read"));
}

static TCliRegistrar ThumbsRegistrar({"thumbs", ThumbsUsage, RunThumbs});
