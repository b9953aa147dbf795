// The thumbnail cache opened on any bytes, with and without its index: every
// lookup answers, raises the cache's own errors or misses; nothing reads
// past the file. A Put that succeeds is found again by Get.
#include "base/fsError.h"
#include "designer/TThumbnailFile.h"
#include "raster/fsGR32.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One scratch folder per process, removed when the process ends.
struct TScratch {
  std::filesystem::path Dir = std::filesystem::temp_directory_path() /
                              ("tallisyn-fuzz-thumbs-" + std::to_string(::getpid()));
  std::string Source;
  TScratch() {
    std::filesystem::create_directories(Dir);
    Source = (Dir / "s.fbt").string();
    std::ofstream(Source, std::ios::binary) << "source";
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TScratch &Scratch() {
  static TScratch scratch;
  return scratch;
}

// "%SOURCE%" in the input stands for the one source file that exists, so
// that the inputs can name it whatever the scratch folder is called.
void PutSourceName(std::string &bytes, bool keepLength) {
  const std::string marker = "%SOURCE%";
  const std::string &name = Scratch().Source;
  for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
    if (keepLength)
      bytes.replace(at, std::min(name.size() + 1, bytes.size() - at), name + '\0', 0,
                    std::min(name.size() + 1, bytes.size() - at));
    else
      bytes.replace(at, marker.size(), name);
  }
}

void Exercise(bool useIndex) {
  TThumbnailFile cache;
  cache.SetFolder(Scratch().Dir.string());
  cache.UseIndex = useIndex;
  cache.Open();
  TBitmap32 bitmap;
  TThumbnailHeader header;
  const std::string &source = Scratch().Source;
  try {
    cache.Get(bitmap, source, header);
  } catch (const EfsError &) {
  }
  try {
    cache.Get(bitmap, (Scratch().Dir / "missing.fbt").string(), header);
  } catch (const EfsError &) {
  }
  try {
    TBitmap32 thumb;
    thumb.SetSize(3, 2);
    thumb.FillAll(0xFF102030);
    TThumbnailHeader h;
    h.FileName = source;
    h.PageWidth = 37;
    h.PageHeight = 47;
    cache.Put(thumb, h);
    if (!cache.Get(bitmap, source, header) || bitmap.Width() != 3 || header.PageHeight != 47)
      std::abort();
  } catch (const EfsError &) {
  }
  try {
    cache.Rename(source, source + "x");
    cache.Delete(source + "x");
  } catch (const EfsError &) {
  }
  try {
    cache.Close();
  } catch (const EfsError &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const size_t lstLength = std::min<size_t>(data[0], size - 1);
  std::string lst(reinterpret_cast<const char *>(data + 1), lstLength);
  std::string tbn(reinterpret_cast<const char *>(data + 1 + lstLength), size - 1 - lstLength);
  PutSourceName(lst, false);
  PutSourceName(tbn, true);
  for (bool useIndex : {false, true}) {
    std::ofstream(Scratch().Dir / "thumbnails.tbn", std::ios::binary | std::ios::trunc) << tbn;
    std::ofstream(Scratch().Dir / "thumbnails.lst", std::ios::binary | std::ios::trunc) << lst;
    Exercise(useIndex);
  }
  return 0;
}
