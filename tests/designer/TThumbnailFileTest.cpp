/*
 * Tests a thumbnail cache kept as two files in one folder: thumbnails.tbn, a run of entries that
 * each hold a 312-byte header, a BMP image and any spare room, and thumbnails.lst, a text index of
 * "name,offset" lines. The fixture gives each test a fresh temporary folder with "cache" and "src"
 * subfolders. Tests write source files, Put pictures with headers, and read the raw bytes back.
 * They check the byte layout, where entries land, staleness against the source's size and time,
 * name limits, call-order errors and damaged caches. A last test checks the LocalDateTime day
 * count.
 */
#include "designer/TThumbnailFile.h"

#include "base/fsStream.h"
#include "designer/uFileUtils.h"
#include "persist/fsBmpFormat.h"
#include "raster/fsGR32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file as raw bytes, so embedded NULs and binary fields survive for the offset
  // checks below.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const fs::path &file, const std::string &bytes) {
  // Truncates first, so the file holds exactly these bytes even when it was longer before.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::unique_ptr<TBitmap32> Picture(int w, int h, TColor32 colour) {
  // A solid fill means one sampled pixel stands for the whole image when a picture is read back.
  auto b = std::make_unique<TBitmap32>();
  b->SetSize(w, h);
  b->FillAll(colour);
  return b;
}

int32_t BmpSize(const TBitmap32 &b) {
  // Encodes with the same BMP writer the cache uses, so the result is the exact byte count an
  // entry should record for this image.
  TMemoryStream m;
  WriteBmpToStream(b, m);
  return static_cast<int32_t>(m.Size());
}

int32_t I32At(const std::string &bytes, size_t at) {
  // Reads in host byte order, which is the order the cache's fields are compared in.
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

double F64At(const std::string &bytes, size_t at) {
  double v;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

class ThumbnailFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets its own folder named from the process id and the test name; parameterised
    // names hold '/', which is replaced so the name stays one path component.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
      c = c == '/' ? '_' : c;
    Dir =
        fs::temp_directory_path() / ("tallisyn-thumbs-" + std::to_string(::getpid()) + "-" + name);
    // Clears anything left by an earlier run with the same pid and name before the subfolders are
    // made.
    fs::remove_all(Dir);
    fs::create_directories(Dir / "cache");
    fs::create_directories(Dir / "src");
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Source(const std::string &name, const std::string &content = "template") {
    // The returned full path is the key the cache stores, and the file's size and write time
    // become the entry's stamp.
    const fs::path p = Dir / "src" / name;
    Spit(p, content);
    return p.string();
  }

  std::unique_ptr<TThumbnailFile> OpenCache(bool useIndex) {
    // UseIndex is set before Open. Tests let the returned cache go out of scope at the end of a
    // block before they read the files from disk.
    auto cache = std::make_unique<TThumbnailFile>();
    cache->SetFolder((Dir / "cache").string());
    cache->UseIndex = useIndex;
    cache->Open();
    return cache;
  }

  // The page size defaults to 37 x 47; the first test checks that these numbers come back from
  // disk.
  static TThumbnailHeader Header(const std::string &name, double w = 37, double h = 47) {
    TThumbnailHeader header;
    header.FileName = name;
    header.PageWidth = w;
    header.PageHeight = h;
    return header;
  }

  std::string Tbn() { return Slurp(Dir / "cache" / "thumbnails.tbn"); }
  std::string Lst() { return Slurp(Dir / "cache" / "thumbnails.lst"); }

  fs::path Dir;
};

TEST_F(ThumbnailFileTest, FirstEntryIsWrittenByteForByteAtOffsetZero) {
  const std::string a = Source("heart.fbt", "0123456789");
  const auto pic = Picture(80, 60, 0xFF336699);
  {
    auto cache = OpenCache(true);
    cache->Put(*pic, Header(a, 37, 47));
  }
  // Expected layout, traced from the checks: "***\0" id at 0, image size at 4, room (capacity) at
  // 8, NUL-padded name from 12, source size at 272, file time at 280, page width at 288, height at
  // 296, eight zero bytes, then the BMP at 312.
  const std::string tbn = Tbn();
  const int32_t n = BmpSize(*pic);
  // A fresh entry has no spare room: header plus exactly the BMP, and its size and capacity fields
  // are equal.
  ASSERT_EQ(tbn.size(), 312u + static_cast<size_t>(n));
  EXPECT_EQ(tbn.substr(0, 4), std::string("***\0", 4));
  EXPECT_EQ(I32At(tbn, 4), n);
  EXPECT_EQ(I32At(tbn, 8), n);
  EXPECT_EQ(std::string(tbn.data() + 12), a);
  // The name field and its padding reach up to offset 272 (257 bytes for the name plus 3), and all
  // of it after the name must be zero.
  EXPECT_EQ(tbn.substr(12 + a.size(), 257 - a.size() + 3), std::string(257 - a.size() + 3, '\0'));
  EXPECT_EQ(I32At(tbn, 272), 10);
  EXPECT_EQ(F64At(tbn, 280), FileStampOf(a).Time);
  EXPECT_EQ(F64At(tbn, 288), 37.0);
  EXPECT_EQ(F64At(tbn, 296), 47.0);
  EXPECT_EQ(tbn.substr(304, 8), std::string(8, '\0'));
  EXPECT_EQ(tbn.substr(312, 2), "BM");
  // The index line for the first entry gives offset 0 and ends in CR LF.
  EXPECT_EQ(Lst(), a + ",0\r\n");

  // A second open reads the entry back from disk, not from anything kept in memory.
  auto cache = OpenCache(true);
  TBitmap32 back;
  TThumbnailHeader header;
  ASSERT_TRUE(cache->Get(back, a, header));
  EXPECT_EQ(back.Width(), 80);
  EXPECT_EQ(back.Height(), 60);
  EXPECT_EQ(back.GetPixel(5, 5), 0xFF336699u);
  EXPECT_EQ(header.PageWidth, 37.0);
  EXPECT_EQ(header.PageHeight, 47.0);
  EXPECT_EQ(header.SourceSize, 10);
}

// The ways Put places an entry, with and without the index.
struct TPutCase {
  const char *Name;
  // Puts of (file, width) before the checked one.
  std::vector<std::pair<const char *, int>> Before;
  // Names deleted before the checked Put, so their entries are free when it runs.
  std::vector<const char *> Deleted;
  const char *File;
  int Width;
  int64_t ExpectOffsetOfEntry; // -1: the end of the file before the Put
  bool OldEntryFreed;          // the file's previous entry became free
};

class ThumbnailPutTest : public ThumbnailFileTest,
                         public ::testing::WithParamInterface<std::tuple<TPutCase, bool>> {};

TEST_P(ThumbnailPutTest, EntryLandsWhereTheRoomIs) {
  // Each case runs twice, once looking entries up through the index and once walking the file.
  const auto &[c, useIndex] = GetParam();
  std::map<std::string, std::string> files;
  for (const char *f : {"a.fbt", "b.fbt", "c.fbt"})
    files[f] = Source(f);
  auto cache = OpenCache(useIndex);
  std::map<std::string, int64_t> offsets;
  // Each Before put has a distinct name and so is appended; its offset is the file size before the
  // put.
  int64_t end = 0;
  for (auto [f, w] : c.Before) {
    offsets[f] = end;
    // The picture's width sets its BMP size and so the room its entry gets; height is always 10.
    cache->Put(*Picture(w, 10, 0xFF000000 | static_cast<TColor32>(w)), Header(files[f]));
    end = static_cast<int64_t>(fs::file_size(Dir / "cache" / "thumbnails.tbn"));
  }
  for (const char *f : c.Deleted)
    EXPECT_TRUE(cache->Delete(files[f]));
  // The old entry's capacity is read from disk before the checked Put, to compare once the entry
  // is rewritten or freed.
  const int32_t oldCapacity = offsets.count(c.File) ? I32At(Tbn(), offsets[c.File] + 8) : 0;
  const auto pic = Picture(c.Width, 10, 0xFF123456);
  cache->Put(*pic, Header(files[c.File]));

  const std::string tbn = Tbn();
  // A case with -1 expects the entry at the end of the file as it stood after the Before puts.
  const int64_t at = c.ExpectOffsetOfEntry < 0 ? end : c.ExpectOffsetOfEntry;
  ASSERT_LE(static_cast<size_t>(at + 312), tbn.size());
  EXPECT_EQ(std::string(tbn.data() + at + 12), files[c.File]);
  EXPECT_EQ(I32At(tbn, at + 4), BmpSize(*pic));
  if (c.ExpectOffsetOfEntry >= 0 && offsets.count(c.File) && offsets[c.File] == at) {
    EXPECT_EQ(I32At(tbn, at + 8), oldCapacity) << "rewritten in place keeps its room";
  }
  // A freed entry keeps its room but has a zero first name byte and a zero image size, which marks
  // it free.
  if (c.OldEntryFreed) {
    const int64_t old = offsets[c.File];
    EXPECT_EQ(tbn[old + 12], '\0');
    EXPECT_EQ(I32At(tbn, old + 4), 0);
    EXPECT_EQ(I32At(tbn, old + 8), oldCapacity);
  }
  TBitmap32 back;
  TThumbnailHeader header;
  ASSERT_TRUE(cache->Get(back, files[c.File], header));
  EXPECT_EQ(back.Width(), c.Width);
  // The index is compared only after Close, and must point the name at its new offset.
  if (useIndex) {
    cache->Close();
    EXPECT_NE(Lst().find(files[c.File] + "," + std::to_string(at) + "\r\n"), std::string::npos)
        << Lst();
  }
}

// Example, LargerIntoFirstFittingFreeEntry: c (width 60) at 0, a (10), b (80); deleting c and b
// frees the entries at 0 and at the end. a's new 40-wide picture fits in c's room at 0, so it
// lands there and a's old entry is freed.
const TPutCase PutCases[] = {
    {"SmallerRewrittenInPlace", {{"a.fbt", 40}, {"b.fbt", 10}}, {}, "a.fbt", 20, 0, false},
    {"SameSizeInPlace", {{"a.fbt", 20}, {"b.fbt", 10}}, {}, "a.fbt", 20, 0, false},
    {"LargerMovedToTheEnd", {{"a.fbt", 10}, {"b.fbt", 10}}, {}, "a.fbt", 40, -1, true},
    {"LargerIntoFirstFittingFreeEntry",
     {{"c.fbt", 60}, {"a.fbt", 10}, {"b.fbt", 80}},
     {"c.fbt", "b.fbt"},
     "a.fbt",
     40,
     0,
     true},
    {"NewNameSkipsTooSmallFreeEntry",
     {{"a.fbt", 10}, {"b.fbt", 10}},
     {"a.fbt"},
     "c.fbt",
     40,
     -1,
     false},
    {"NewNameTakesFreeEntry", {{"a.fbt", 40}, {"b.fbt", 10}}, {"a.fbt"}, "c.fbt", 20, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailPutTest,
                         ::testing::Combine(::testing::ValuesIn(PutCases), ::testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_Index" : "_Walk");
                         });

TEST_F(ThumbnailFileTest, ChangedSourceIsStaleUntilPutAgain) {
  // Each mode runs against an empty cache, because the folder is removed and recreated at the end
  // of the loop.
  for (bool useIndex : {false, true}) {
    SCOPED_TRACE(useIndex);
    const std::string a = Source("a.fbt", "12345");
    struct TChange {
      const char *What;
      std::function<void()> Apply;
    } changes[] = {
        {"size", [&] { Spit(a, "123456"); }},
        {"time",
         [&] { fs::last_write_time(a, fs::last_write_time(a) - std::chrono::seconds(90)); }},
        {"millisecond",
         [&] { fs::last_write_time(a, fs::last_write_time(a) + std::chrono::milliseconds(1)); }},
    };
    auto cache = OpenCache(useIndex);
    for (const TChange &change : changes) {
      SCOPED_TRACE(change.What);
      cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
      TBitmap32 back;
      TThumbnailHeader header;
      ASSERT_TRUE(cache->Get(back, a, header));
      change.Apply();
      // After the source changes, Get reports a miss rather than an error until the thumbnail is
      // Put again.
      EXPECT_FALSE(cache->Get(back, a, header));
      cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
      EXPECT_TRUE(cache->Get(back, a, header));
    }
    // The cache is released before its folder is removed, so its files are closed when they are
    // deleted.
    cache.reset();
    fs::remove_all(Dir / "cache");
    fs::create_directories(Dir / "cache");
  }
}

TEST_F(ThumbnailFileTest, HeadersIgnoreCaseTheIndexDoesNot) {
  const std::string lower = Source("heart.fbt");
  std::string upper = lower;
  // Only the last nine bytes, the file's own name, change case; the folder part is unchanged.
  upper.replace(upper.size() - 9, 9, "HEART.FBT");
  {
    auto cache = OpenCache(true);
    cache->Put(*Picture(8, 8, 0xFF000000), Header(lower));
  }
  TBitmap32 back;
  TThumbnailHeader header;
  // The index lookup matches names exactly, so the upper-case name misses, while walking the
  // headers matches it regardless of ASCII case.
  EXPECT_FALSE(OpenCache(true)->Get(back, upper, header));
  EXPECT_TRUE(OpenCache(false)->Get(back, upper, header));
  // Non-ASCII letters are compared as bytes.
  const std::string umlaut = Source("\xc3\xa4pfel.fbt");
  std::string upperUmlaut = umlaut;
  // The whole ten-byte file name is swapped for its upper-case form; a walk that folds only ASCII
  // must still miss it.
  upperUmlaut.replace(upperUmlaut.size() - 10, 10, "\xc3\x84PFEL.FBT");
  {
    auto cache = OpenCache(false);
    cache->Put(*Picture(8, 8, 0xFF000000), Header(umlaut));
    EXPECT_TRUE(cache->Get(back, umlaut, header));
    EXPECT_FALSE(cache->Get(back, upperUmlaut, header));
  }
}

TEST_F(ThumbnailFileTest, NamesUpTo256BytesAreStored) {
  // The stem is sized so that folder, '/', stem and ".fbt" come to exactly 256 bytes; one extra
  // 'y' makes tooLong 257.
  const std::string stem(256 - (Dir / "src").string().size() - 1 - 4, 'x');
  const std::string longest = Source(stem + ".fbt");
  ASSERT_EQ(longest.size(), 256u);
  const std::string tooLong = Source(stem + "y.fbt");
  EXPECT_TRUE(TThumbnailFile::Cacheable(longest));
  EXPECT_FALSE(TThumbnailFile::Cacheable(tooLong));
  // A newline is refused as well as length.
  EXPECT_FALSE(TThumbnailFile::Cacheable("a\nb.fbt"));

  auto cache = OpenCache(true);
  cache->Put(*Picture(8, 8, 0xFF000000), Header(longest));
  TBitmap32 back;
  TThumbnailHeader header;
  EXPECT_TRUE(cache->Get(back, longest, header));
  EXPECT_EQ(header.FileName, longest);

  const std::string before = Tbn();
  const auto raises = [](const std::function<void()> &f) {
    try {
      f();
    } catch (const EThumbnailError &e) {
      return std::string(e.what());
    }
    return std::string("nothing");
  };
  // All four operations reject a 257-byte name with the same message and leave the data file byte
  // for byte unchanged.
  EXPECT_EQ(raises([&] { cache->Rename(longest, tooLong); }), "File name too big");
  EXPECT_EQ(raises([&] { cache->Put(*Picture(8, 8, 0), Header(tooLong)); }), "File name too big");
  EXPECT_EQ(raises([&] { cache->Get(back, tooLong, header); }), "File name too big");
  EXPECT_EQ(raises([&] { cache->Delete(tooLong); }), "File name too big");
  EXPECT_EQ(Tbn(), before);
  EXPECT_TRUE(cache->Get(back, longest, header));
}

TEST_F(ThumbnailFileTest, CallSequenceErrors) {
  TThumbnailFile cache;
  // No Open yet, so every operation below must fail with the same message.
  cache.SetFolder((Dir / "cache").string());
  TBitmap32 back;
  TThumbnailHeader header;
  const auto message = [](const std::function<void()> &f) {
    try {
      f();
    } catch (const EfsError &e) {
      return std::string(e.what());
    }
    return std::string("nothing");
  };
  const std::string closed = "File must be opened first";
  EXPECT_EQ(message([&] { cache.Get(back, "/a.fbt", header); }), closed);
  EXPECT_EQ(message([&] { cache.Put(back, Header("/a.fbt")); }), closed);
  EXPECT_EQ(message([&] { cache.Delete("/a.fbt"); }), closed);
  EXPECT_EQ(message([&] { cache.Rename("/a.fbt", "/b.fbt"); }), closed);
  cache.Open();
  EXPECT_EQ(message([&] { cache.Open(); }), "File already open");
  // A second opener (another instance of the program) is refused.
  TThumbnailFile other;
  // A trailing slash still yields the same data file name, so the second instance hits the file
  // the first one holds open.
  other.SetFolder((Dir / "cache").string() + "/");
  EXPECT_EQ(other.TbnFileName(), cache.TbnFileName());
  EXPECT_NE(message([&] { other.Open(); }).find("Cannot open file"), std::string::npos);
  cache.Close();
  // Once the first instance closes, the second one can open.
  EXPECT_NO_THROW(other.Open());
}

TEST_F(ThumbnailFileTest, VanishedSourceIsNotFound) {
  const std::string a = Source("a.fbt");
  auto cache = OpenCache(true);
  cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
  fs::remove(a);
  TBitmap32 back;
  TThumbnailHeader header;
  try {
    // The cached entry exists, but Get needs the source's stamp and throws when the file is
    // missing.
    cache->Get(back, a, header);
    FAIL() << "no error";
  } catch (const EfsError &e) {
    EXPECT_EQ(std::string(e.what()), "File " + a + " not found");
  }
  // Deleting needs no source.
  EXPECT_TRUE(cache->Delete(a));
  // A second Delete of the same name reports false, not an error.
  EXPECT_FALSE(cache->Delete(a));
}

TEST_F(ThumbnailFileTest, DeleteAndRenameWorkInPlaceAndKeepTheIndex) {
  const std::string a = Source("a.fbt"), b = Source("b.fbt");
  // The new name differs from a only in case, and must be treated as a different file.
  std::string renamed = (Dir / "src" / "A.fbt").string();
  {
    auto cache = OpenCache(true);
    cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
    cache->Put(*Picture(8, 8, 0xFF000000), Header(b));
  }
  const size_t size = Tbn().size();
  {
    auto cache = OpenCache(true);
    // Renaming a name with no entry returns false.
    EXPECT_FALSE(cache->Rename(a + "x", renamed));
    fs::rename(a, renamed);
    EXPECT_TRUE(cache->Rename(a, renamed));
    EXPECT_TRUE(cache->Delete(b));
  }
  // Rename and Delete rewrite headers where they stand, so the file keeps its size.
  EXPECT_EQ(Tbn().size(), size) << "nothing moves or shrinks";
  // The deleted entry's line is gone from the index and the renamed one keeps offset 0.
  EXPECT_EQ(Lst(), renamed + ",0\r\n");
  const std::string tbn = Tbn();
  EXPECT_EQ(std::string(tbn.data() + 12), renamed);
  // The two entries hold same-sized pictures, so b's entry starts at exactly half the file.
  const size_t second = size / 2;
  EXPECT_EQ(tbn[second + 12], '\0');
  EXPECT_EQ(I32At(tbn, second + 4), 0);
  // The freed entry's capacity is its image room: its share of the file minus the 312-byte header.
  EXPECT_EQ(I32At(tbn, second + 8), static_cast<int32_t>(second - 312));

  auto cache = OpenCache(true);
  TBitmap32 back;
  TThumbnailHeader header;
  EXPECT_TRUE(cache->Get(back, renamed, header));
  EXPECT_FALSE(cache->Get(back, a, header));
}

TEST_F(ThumbnailFileTest, ClearFilesRemovesOnlyItsOwnFiles) {
  TThumbnailFile cache;
  cache.SetFolder((Dir / "cache").string());
  cache.UseIndex = true;
  // Clearing a folder that has no cache files does not throw and creates nothing.
  EXPECT_NO_THROW(cache.ClearFiles());
  EXPECT_TRUE(fs::is_empty(Dir / "cache"));

  const std::string a = Source("a.fbt");
  cache.Open();
  cache.Put(*Picture(8, 8, 0xFF000000), Header(a));
  cache.Close();
  Spit(Dir / "cache" / "other.txt", "kept");
  cache.ClearFiles();
  EXPECT_FALSE(fs::exists(Dir / "cache" / "thumbnails.tbn"));
  EXPECT_FALSE(fs::exists(Dir / "cache" / "thumbnails.lst"));
  EXPECT_TRUE(fs::exists(Dir / "cache" / "other.txt"));
}

TEST_F(ThumbnailFileTest, IndexLinesEndInCrLfAndNamesMayHoldCommas) {
  const std::string a = Source("one,two.fbt");
  const std::string b = Source("b.fbt");
  // A stale line with a bare LF is put in the index before the cache opens.
  Spit(Dir / "cache" / "thumbnails.lst", "stale,line\n");
  {
    auto cache = OpenCache(true);
    cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
    cache->Put(*Picture(8, 8, 0xFF000000), Header(b));
  }
  const std::string entry = std::to_string(312 + BmpSize(*Picture(8, 8, 0xFF000000)));
  // The stale line is kept but rewritten with CR LF, and new lines follow it. b's offset is one
  // header plus one 8 x 8 BMP after a's.
  EXPECT_EQ(Lst(), "stale,line\r\n" + a + ",0\r\n" + b + "," + entry + "\r\n");
  auto cache = OpenCache(true);
  TBitmap32 back;
  TThumbnailHeader header;
  // The name holds a comma, yet lookup through the index still finds it.
  EXPECT_TRUE(cache->Get(back, a, header));
}

// Damaged caches: each gives its message or a clean miss.
struct TDamage {
  const char *Name;
  bool UseIndex;
  // Turns the good cache (entries a and b) and index into damaged ones.
  std::function<void(std::string &tbn, std::string &lst, const std::string &a)> Damage;
  const char *Message; // nullptr: Get answers Found
  // Used only when Message is null: the Found value Get must answer.
  bool Found = false;
};

class ThumbnailDamageTest : public ThumbnailFileTest,
                            public ::testing::WithParamInterface<TDamage> {};

TEST_P(ThumbnailDamageTest, GivesItsMessageOrAMiss) {
  const TDamage &d = GetParam();
  const std::string a = Source("a.fbt"), b = Source("b.fbt");
  {
    // The good cache holds a at offset 0 and b at EntrySize; each damage targets one of these.
    auto cache = OpenCache(true);
    cache->Put(*Picture(8, 8, 0xFF000000), Header(a));
    cache->Put(*Picture(8, 8, 0xFF000000), Header(b));
  }
  std::string tbn = Tbn(), lst = Lst();
  d.Damage(tbn, lst, a);
  Spit(Dir / "cache" / "thumbnails.tbn", tbn);
  Spit(Dir / "cache" / "thumbnails.lst", lst);

  auto cache = OpenCache(d.UseIndex);
  TBitmap32 back;
  TThumbnailHeader header;
  std::string message = "none";
  bool found = false;
  try {
    // Only b is looked up, so damage to a matters only through a walk or a shifted offset.
    found = cache->Get(back, b, header);
  } catch (const EfsError &e) {
    message = e.what();
  }
  if (d.Message) {
    EXPECT_EQ(message, d.Message);
  } else {
    EXPECT_EQ(message, "none");
    EXPECT_EQ(found, d.Found);
  }
  // Writing into a damaged cache either refuses with an error or stores an
  // entry that is found again.
  bool stored = false;
  try {
    cache->Put(*Picture(8, 8, 0xFF000000), Header(b));
    stored = true;
  } catch (const EfsError &) {
  }
  if (stored) {
    EXPECT_TRUE(cache->Get(back, b, header));
  }
}

// One 8 x 8 entry: the 312-byte header, the 54-byte BMP headers and 3 bytes per pixel. b's entry
// starts at this offset.
const size_t EntrySize = 312 + 54 + 8 * 8 * 3;

const TDamage Damages[] = {
    {"TruncatedHeader", false,
     [](std::string &tbn, std::string &, const std::string &) { tbn.resize(EntrySize + 100); },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"TruncatedHeaderThroughIndex", true,
     [](std::string &tbn, std::string &, const std::string &) { tbn.resize(EntrySize + 100); },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"WrongId", false, [](std::string &tbn, std::string &, const std::string &) { tbn[2] = '+'; },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"ForeignFile", false,
     [](std::string &tbn, std::string &, const std::string &) { tbn = std::string(2000, 'Z'); },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"IndexIntoTheMiddleOfAnEntry", true,
     [](std::string &, std::string &lst, const std::string &) {
       // rfind starting three bytes from the end skips the final CR LF, finds the comma on b's
       // line and replaces b's offset; 100 lands inside a's header.
       lst = lst.substr(0, lst.rfind(',', lst.size() - 3) + 1) + "100\r\n";
     },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"IndexPastTheEnd", true,
     [](std::string &, std::string &lst, const std::string &) {
       lst = lst.substr(0, lst.rfind(',', lst.size() - 3) + 1) + "99999999\r\n";
     },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"IndexNegative", true,
     [](std::string &, std::string &lst, const std::string &) {
       lst = lst.substr(0, lst.rfind(',', lst.size() - 3) + 1) + "-312\r\n";
     },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"IndexNotANumber", true,
     [](std::string &, std::string &lst, const std::string &) {
       lst = lst.substr(0, lst.rfind(',', lst.size() - 3) + 1) + "12ab\r\n";
     },
     "'12ab' is not a valid integer value"},
    {"CapacityPastTheEndOfTheFile", false,
     [](std::string &tbn, std::string &, const std::string &) {
       const int32_t huge = 0x7FFFFF00;
       // a's capacity is made huge, so a walk jumps past the end of the file and reports b as a
       // clean miss.
       std::memcpy(tbn.data() + 8, &huge, 4);
     },
     nullptr},
    {"OwnCapacityPastTheEnd", false,
     [](std::string &tbn, std::string &, const std::string &) {
       const int32_t huge = 0x7FFFFF00;
       // b's size and room point past the end, and the lookup misses instead of reading beyond the
       // file.
       std::memcpy(tbn.data() + EntrySize + 4, &huge, 4);
       std::memcpy(tbn.data() + EntrySize + 8, &huge, 4);
     },
     nullptr},
    {"NegativeCapacity", false,
     [](std::string &tbn, std::string &, const std::string &) {
       const int32_t back = -312;
       // A negative capacity would step the walk back to offset -312; it is reported as a corrupt
       // file.
       std::memcpy(tbn.data() + 8, &back, 4);
     },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"ImageLargerThanItsRoom", true,
     [](std::string &tbn, std::string &, const std::string &) {
       const int32_t big = 100000;
       // b's image size exceeds its room, so the index lookup reports corruption.
       std::memcpy(tbn.data() + EntrySize + 4, &big, 4);
     },
     "ID mismatch, thumbnail file may be corrupt, please recreate it"},
    {"DamagedPicture", true,
     [](std::string &tbn, std::string &, const std::string &) { tbn[EntrySize + 312] = 'X'; },
     nullptr},
    {"NameWithoutTerminator", false,
     [](std::string &tbn, std::string &, const std::string &) {
       // a's 257-byte name field is filled with no NUL, yet the walk still reaches b and finds it.
       std::memset(tbn.data() + 12, 'q', 257);
     },
     nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailDamageTest, ::testing::ValuesIn(Damages),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(LocalDateTime, CountsDaysFrom1899InLocalTime) {
  // TZ is saved here and restored after the loop, so other tests keep their zone.
  const char *old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  struct TCase {
    const char *Zone;
    int64_t UnixMs;
    double Expected;
  } cases[] = {
      {"UTC0", 0, 25569.0},
      {"UTC0", 43200000, 25569.5},
      {"UTC0", 1500, 25569.0 + 1500.0 / 86400000.0},
      {"EST5", 0, 25568.0 + 19.0 / 24.0},
      {"UTC0", -86400000 / 4, 25568.75},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Zone);
    ::setenv("TZ", c.Zone, 1);
    ::tzset();
    const std::chrono::system_clock::time_point t{std::chrono::milliseconds(c.UnixMs)};
    EXPECT_DOUBLE_EQ(LocalDateTime(t), c.Expected);
  }
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

} // namespace
