/*
 * Tests the thumbs command, which lists each template in a library folder with its page size. It
 * renders thumbnails into a cache folder on the first run and reads them back on later runs. Files
 * that are not templates are ignored, and an unreadable template is reported on its own line and
 * makes the exit code 1. The thumbnail command draws side A of one template into a PNG of a
 * requested size, and it rejects bad arguments or a missing file.
 */
#include "cli/CliRun.h"

#include "designer/TemplateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(CliThumbs, FillsTheCacheThenReadsFromIt) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "lib");
  fs::create_directories(dir / "cache");
  // One template is copied under the .fbd extension so both extensions are listed; notes.txt must
  // not appear.
  testsupport::WriteKeyringTemplate(dir / "lib" / "b.fbt", {}, dir / "scratch");
  fs::copy_file(dir / "lib" / "b.fbt", dir / "lib" / "A.fbd");
  testsupport::WriteFileBytes(dir / "lib" / "notes.txt", "x");
  const std::string lib = (dir / "lib").string();
  const std::string cache = (dir / "cache").string();

  TRun first = Cli({"thumbs", lib, "--cache", cache});
  EXPECT_EQ(first.Code, 0) << first.Err;
  EXPECT_EQ(first.Out, "A.fbd  37 x 47 mm  rendered\nb.fbt  37 x 47 mm  rendered\n");
  // The cache is kept as a .tbn file beside a .lst index whose lines hold "path,0" and end in
  // CRLF.
  EXPECT_TRUE(fs::exists(dir / "cache" / "thumbnails.tbn"));
  const std::string lst = testsupport::ReadFileBytes(dir / "cache" / "thumbnails.lst");
  EXPECT_NE(lst.find(lib + "/A.fbd,0\r\n"), std::string::npos);

  // With the cache filled, both entries are read back instead of rendered.
  TRun again = Cli({"thumbs", lib, "--cache", cache});
  EXPECT_EQ(again.Out, "A.fbd  37 x 47 mm  cached\nb.fbt  37 x 47 mm  cached\n");
  // Without the index the entries are found by walking the headers.
  TRun walk = Cli({"thumbs", lib, "--cache", cache, "--no-index"});
  EXPECT_EQ(walk.Out, again.Out);

  // An unreadable file is reported and the others still listed.
  testsupport::WriteFileBytes(dir / "lib" / "bad.fbt", "junk");
  TRun bad = Cli({"thumbs", lib, "--cache", cache});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_EQ(bad.Out, "A.fbd  37 x 47 mm  cached\nb.fbt  37 x 47 mm  cached\n"
                     "bad.fbt  unreadable: 'junk' is not a valid integer value\n");
  EXPECT_NE(bad.Err.find("1 file could not be read"), std::string::npos);
}

TEST(CliThumbs, UsageAndMissingFolders) {
  testsupport::TempDir dir;
  // No folder, --cache without a value and an unknown option are usage errors with exit 2. Missing
  // library or cache folders exit 1.
  EXPECT_EQ(Cli({"thumbs"}).Code, 2);
  EXPECT_EQ(Cli({"thumbs", dir.path().string(), "--cache"}).Code, 2);
  EXPECT_EQ(Cli({"thumbs", dir.path().string(), "--bogus"}).Code, 2);
  TRun missing = Cli({"thumbs", (dir / "none").string()});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Err.find("Cannot find folder"), std::string::npos);
  TRun cache = Cli({"thumbs", dir.path().string(), "--cache", (dir / "none").string()});
  EXPECT_EQ(cache.Code, 1);
}

// What a file manager runs for the picture of a template.
TEST(CliThumbnail, DrawsSideAIntoTheRequestedSquare) {
  testsupport::TempDir dir;
  testsupport::WriteKeyringTemplate(dir / "t.fbt", {}, dir / "scratch");
  const std::string png = (dir / "t.png").string();
  TRun run = Cli({"thumbnail", (dir / "t.fbt").string(), "128", png});
  EXPECT_EQ(run.Code, 0) << run.Err;
  // A 37 x 47 mm page fits 128 pixels by its height, the other side
  // following from the width as previews are drawn.
  EXPECT_EQ(run.Out, png + " 100x127\n");
  const std::string bytes = testsupport::ReadFileBytes(png);
  ASSERT_GT(bytes.size(), 24u);
  // A PNG file starts with one signature byte followed by the letters "PNG".
  EXPECT_EQ(bytes.substr(1, 3), "PNG");

  // A size of 0 or a missing output path is a usage error. A missing template exits 1 and writes
  // no PNG.
  EXPECT_EQ(Cli({"thumbnail", (dir / "t.fbt").string(), "0", png}).Code, 2);
  EXPECT_EQ(Cli({"thumbnail", (dir / "t.fbt").string(), "128"}).Code, 2);
  TRun bad = Cli({"thumbnail", (dir / "none.fbt").string(), "128", (dir / "x.png").string()});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

} // namespace
