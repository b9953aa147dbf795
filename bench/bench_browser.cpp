// The template browser: a folder of 500 templates listed with every
// thumbnail in the cache, against reading each file's first 312 bytes with
// a plain std::ifstream; and the thumbnail of a template holding a
// 2000 x 1500 photograph at 80 x 60 mm, against decoding that photograph.
#include "BenchSupport.h"
#include "base/fsStream.h"
#include "designer/FetchSides.h"
#include "designer/KeyringFile.h"
#include "designer/TOpenTemplate.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsJpegFormat.h"
#include "raster/fsGR32.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsStandardShapes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One folder per process under the system temp directory, named with the process id so that two
// benchmark programs running at once never share files; made on construction and removed with
// everything in it on destruction, with the error code swallowed so that teardown at exit cannot
// throw.
struct TScratch {
  fs::path Dir =
      fs::temp_directory_path() / ("tallisyn-bench-browser-" + std::to_string(::getpid()));
  TScratch() { fs::create_directories(Dir); }
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

// Built on the first call. The fixtures call it while their own members are built, so this static
// finishes constructing first and is destroyed after them, removing the folder last.
TScratch &Scratch() {
  static TScratch scratch;
  return scratch;
}

// A side archive of one 37 x 47 mm page, with the shape when there is one.
std::string SideArchive(std::unique_ptr<TfsShape> shape) {
  TfsDocument doc;
  doc.SetPageWidth(37);
  doc.SetPageHeight(47);
  if (shape)
    doc.AddShape(std::move(shape));
  doc.CurrentPage()->SetName("template name=Bench,layout pattern=AB,mid margin=3");
  TMemoryStream side;
  doc.SaveToStream(side);
  // The same bytes are later written as both sides of each template file.
  return side.Bytes();
}

// ---- listing -------------------------------------------------------------------

struct TListingFixture {
  fs::path Folder = Scratch().Dir / "templates";
  fs::path Cache = Scratch().Dir / "cache";
  TListingFixture() {
    fs::create_directories(Folder);
    fs::create_directories(Cache);
    // One side without a shape, built once, serves all 500 files, so the files differ only in
    // name: template_1000.fbt through template_1499.fbt.
    const std::string side = SideArchive(nullptr);
    for (int i = 0; i < 500; ++i)
      SaveSidesToFile(Folder / ("template_" + std::to_string(1000 + i) + ".fbt"), side, side);
    // A warm listing before any timing, so that the timed calls find every thumbnail already in
    // the cache folder; main checks this by requiring a count of 500.
    List(); // fills the cache
  }
  // The browser's listing of the folder.
  int List() {
    // A new cache object over the same folder on each call, so every timed listing includes
    // opening it.
    TOpenTemplate::TListingCache cache(Cache.string());
    int cached = 0;
    for (const std::string &file : TOpenTemplate::FolderFiles(Folder.string(), "fbt")) {
      TBrowserItem item;
      item.FileName = file;
      // Adds whatever LoadItemThumbnail returns; main reads a total of 500 as every thumbnail
      // having come from the cache.
      cached += TOpenTemplate::LoadItemThumbnail(item, cache);
    }
    return cached;
  }
  // The peer: every file of the folder opened and its first 312 bytes read.
  int ReadHeads() {
    int read = 0;
    char head[312];
    // Walks every entry of the folder, not just .fbt files; the folder holds only the 500
    // templates, so both sides of the comparison open the same 500 files.
    for (const auto &entry : fs::directory_iterator(Folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      in.read(head, sizeof head);
      // Counts only files long enough to fill the buffer; a shorter file leaves gcount below 312
      // and adds 0.
      read += in.gcount() == sizeof head;
    }
    return read;
  }
};

// Built on first use by whichever benchmark or main reaches it first, then reused by all of them.
TListingFixture &Listing() {
  static TListingFixture fixture;
  return fixture;
}

void BM_ListCachedFolder500(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Listing().List());
}
BENCHMARK(BM_ListCachedFolder500)->Unit(benchmark::kMillisecond);

void BM_ReadHeads500(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Listing().ReadHeads());
}
BENCHMARK(BM_ReadHeads500)->Unit(benchmark::kMillisecond);

// ---- thumbnail of a photograph -----------------------------------------------

struct TPhotoFixture {
  std::string Jpeg;
  fs::path File = Scratch().Dir / "photo.fbt";
  TPhotoFixture() {
    TBitmap32 photo;
    photo.SetSize(2000, 1500);
    for (int32_t y = 0; y < photo.Height(); ++y) {
      TColor32 *row = photo.ScanLine(y);
      for (int32_t x = 0; x < photo.Width(); ++x)
        row[x] = Color32(x * 255 / 2000, y * 255 / 1500, ((x ^ y) & 0x3F) * 4);
    }
    TMemoryStream s;
    TfsJpgFormat().SaveToStream(s, photo);
    Jpeg = s.Bytes();
    const fs::path jpg = Scratch().Dir / "photo.jpg";
    // Written to disk because the bitmap shape loads its image from a file path.
    std::ofstream(jpg, std::ios::binary) << Jpeg;
    auto shape = std::make_unique<TfsBitmapShape>();
    shape->Image().LoadFromFile(jpg.string());
    // 80 x 60 keeps the photograph's 4:3 proportion, and main expects the thumbnail to be 80
    // pixels wide.
    shape->SetBounds(0, 0, 80, 60);
    const std::string side = SideArchive(std::move(shape));
    SaveSidesToFile(File, side, side);
  }
  int Thumbnail() {
    // Returns side A's width, or 0 when side A is missing, so main can tell a failed fetch from a
    // thumbnail of the wrong size.
    TFetchResult r = FetchSides(File.string(), true);
    return r.SideA ? r.SideA->Width() : 0;
  }
  int Decode() {
    // Decodes the JPEG bytes kept in memory, so the peer never touches the disk.
    TReadOnlyMemoryStream in(Jpeg);
    TBitmap32 bitmap;
    TfsJpgFormat().LoadFromStream(in, bitmap, 0, TfsMaxSize{0, 0});
    return bitmap.Width();
  }
};

TPhotoFixture &Photo() {
  static TPhotoFixture fixture;
  return fixture;
}

void BM_PhotoTemplateThumbnail(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Photo().Thumbnail());
}
BENCHMARK(BM_PhotoTemplateThumbnail)->Unit(benchmark::kMillisecond);

void BM_PhotoDecode(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Photo().Decode());
}
BENCHMARK(BM_PhotoDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // The shape kinds are registered before any fixture saves or reads a side.
  RegisterStandardShapes();
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;
  {
    TListingFixture &f = Listing();
    // Checked before timing, since a listing that rebuilt thumbnails instead of reading them would
    // make the ratio meaningless.
    if (f.List() != 500) {
      std::fprintf(stderr, "listing: not every thumbnail came from the cache\n");
      return 1;
    }
    // 15 runs, so the reported value is the eighth smallest time (index 7 after nth_element).
    const auto t = InterleavedMedianSeconds({[&] { f.List(); }, [&] { f.ReadHeads(); }}, 15);
    std::printf("list_500_cached_ms %.2f\n", t[0] * 1000);
    std::printf("read_500_heads_ms %.2f\n", t[1] * 1000);
    // A ratio below 1 means listing through the cache beat simply opening each file and reading
    // its head.
    std::printf("ratio list_500_cached_over_ifstream_heads %.3f\n", t[0] / t[1]);
  }
  {
    TPhotoFixture &f = Photo();
    if (f.Thumbnail() != 80) {
      std::fprintf(stderr, "photo: no 80 pixel thumbnail\n");
      return 1;
    }
    // 9 runs; the median is the fifth smallest time (index 4).
    const auto t = InterleavedMedianSeconds({[&] { f.Thumbnail(); }, [&] { f.Decode(); }}, 9);
    std::printf("photo_template_thumbnail_ms %.2f\n", t[0] * 1000);
    std::printf("photo_2000x1500_decode_ms %.2f\n", t[1] * 1000);
    std::printf("ratio photo_thumbnail_over_decode %.3f\n", t[0] / t[1]);
  }
  return 0;
}
