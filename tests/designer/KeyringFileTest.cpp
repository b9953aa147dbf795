/*
 * Checks the keyring file format through its public functions. JoinSides writes each side as a
 * 20-character, blank-padded decimal length followed by the side's bytes, and SplitSides reads
 * that layout back. Damaged images must throw EConvertError when a length field is not a decimal
 * integer, and EReadError when a length reaches past the data. SaveSidesToFile and
 * LoadSidesFromFile are checked for replacing an existing file, for leaving no extra file in the
 * folder, and for keeping what was there when writing fails.
 */
#include "designer/KeyringFile.h"
#include "base/fsError.h"
#include "support/AtomicSaveChecks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Pads the digits with blanks on the right to the 20-character length field, so "0" becomes "0"
// followed by 19 blanks.
std::string Field(const std::string &digits) {
  std::string f = digits;
  f.resize(20, ' ');
  return f;
}

TEST(KeyringFile, JoinGivesPaddedDecimalHeaders) {
  std::string a(1234, 'a'), b(987, 'b');
  // The zero byte at the front of side A shows that sides are copied byte for byte and are not cut
  // at a NUL.
  a[0] = '\0';
  std::string image = JoinSides(a, b);
  // 20 + 1234 + 20 + 987 = 2261: two length fields plus both sides.
  ASSERT_EQ(image.size(), 2261u);
  EXPECT_EQ(image.substr(0, 20), "1234                ");
  EXPECT_EQ(image.substr(20, 1234), a);
  // Side B's field starts at 20 + 1234 = 1254, and its bytes start at 1254 + 20 = 1274.
  EXPECT_EQ(image.substr(1254, 20), "987                 ");
  EXPECT_EQ(image.substr(1274), b);

  auto sides = SplitSides(image);
  EXPECT_EQ(sides.SideA, a);
  EXPECT_EQ(sides.SideB, b);
}

TEST(KeyringFile, EmptySidesRoundTrip) {
  std::string image = JoinSides("", "");
  // Two empty sides give only the two "0" fields, 40 bytes in all.
  EXPECT_EQ(image, Field("0") + Field("0"));
  auto sides = SplitSides(image);
  EXPECT_TRUE(sides.SideA.empty());
  EXPECT_TRUE(sides.SideB.empty());
}

TEST(KeyringFile, LengthFieldsAreTrimmedOfBlanksAndControls) {
  struct Case {
    const char *name;
    std::string field;
  };
  const Case cases[] = {
      {"leading blanks", "     3              "},
      {"trailing CR", std::string("3\r") + std::string(18, ' ')},
      {"tab and CR LF around", std::string("\t3\r\n") + std::string(16, ' ')},
      {"plus sign", Field("+3")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each field must be exactly 20 characters so that side A's bytes start at offset 20; the
    // cases differ only in what surrounds the digit 3.
    ASSERT_EQ(c.field.size(), 20u);
    auto sides = SplitSides(c.field + "xyz" + Field("1") + "q");
    EXPECT_EQ(sides.SideA, "xyz");
    EXPECT_EQ(sides.SideB, "q");
  }
}

TEST(KeyringFile, DamagedImagesFailWithTheirMessage) {
  struct Case {
    const char *name;
    std::string image;
    const char *message;
    bool convert; // EConvertError rather than EReadError
  };
  // The convert flag picks which catch block a case must land in. The quoted text is what the
  // 20-byte field held once trimmed: for the bare archive, the 8 leading bytes shown as escapes
  // plus 12 x's. When the image ends right after side A, side B's field reads as empty.
  // "2147483647" converts but points past the data, so it is a read error.
  const Case cases[] = {
      {"empty file", "", "'' is not a valid integer value", true},
      {"bare archive", std::string("STOR\0\0\0\0", 8) + std::string(40, 'x'),
       "'STOR\\x00\\x00\\x00\\x00xxxxxxxxxxxx' is not a valid integer value", true},
      {"digits then letters", Field("12ab"), "'12ab' is not a valid integer value", true},
      // Only decimal digits: a "$" length is not read as hexadecimal.
      {"hexadecimal length", Field("$4D2") + std::string(1234, 'x') + Field("0"),
       "'$4D2' is not a valid integer value", true},
      {"hexadecimal side B length", Field("1") + "a" + Field("$1") + "b",
       "'$1' is not a valid integer value", true},
      {"beyond 32 bits", "99999999999999999999",
       "'99999999999999999999' is not a valid integer value", true},
      {"ends right after side A", Field("4") + "abcd", "'' is not a valid integer value", true},
      {"side A runs past the end", Field("100") + "abc", "Stream read error", false},
      {"side B runs past the end", Field("1") + "a" + Field("5") + "bc", "Stream read error",
       false},
      {"negative length", Field("-1") + "abc", "Stream read error", false},
      {"largest length", Field("2147483647") + "abc", "Stream read error", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SplitSides(c.image);
      // ADD_FAILURE marks the case as failed without leaving the loop, so the later cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
      EXPECT_TRUE(c.convert);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EReadError &e) {
      EXPECT_FALSE(c.convert);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(KeyringFile, BytesAfterSideBAreIgnored) {
  // Only the two declared lengths are read, so bytes after side B are never looked at.
  auto sides = SplitSides(JoinSides("A", "B") + "trailing garbage");
  EXPECT_EQ(sides.SideA, "A");
  EXPECT_EQ(sides.SideB, "B");
}

TEST(KeyringFile, SaveReplacesAndLoadReadsBack) {
  testsupport::TempDir dir;
  auto file = dir / "design.fbd";
  // Starting from an existing file checks that the save replaces it instead of only creating a new
  // one.
  testsupport::WriteFileBytes(file, "old contents");
  SaveSidesToFile(file, "side a", "side b");
  EXPECT_EQ(testsupport::ReadFileBytes(file), JoinSides("side a", "side b"));
  auto sides = LoadSidesFromFile(file);
  EXPECT_EQ(sides.SideA, "side a");
  EXPECT_EQ(sides.SideB, "side b");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(KeyringFile, SaveSurvivesAKillAndAFullDisk) {
  // 16 << 20 is 16,777,216 bytes per side.
  const std::string sideA(16 << 20, 'a'), sideB(16 << 20, 'b');
  // The helper gets the save to run, the file's contents before the save and the start of the
  // message a failed write must carry.
  testsupport::ExpectAtomicSave(
      [&](const std::filesystem::path &file) { SaveSidesToFile(file, sideA, sideB); },
      JoinSides("old a", "old b"), "Cannot write file \"");
}

TEST(KeyringFile, FailedSaveLeavesWhatWasThere) {
  testsupport::TempDir dir;
  // The parent folder does not exist, so the save fails with an EStreamError.
  EXPECT_THROW(SaveSidesToFile(dir / "missing-folder" / "design.fbd", "a", "b"), EStreamError);

  // The final rename fails (the target is a folder that is not empty): the
  // target stays and no temporary file is left behind.
  auto target = dir / "design.fbd";
  std::filesystem::create_directory(target);
  testsupport::WriteFileBytes(target / "keep", "kept");
  EXPECT_THROW(SaveSidesToFile(target, "a", "b"), EStreamError);
  EXPECT_EQ(testsupport::ReadFileBytes(target / "keep"), "kept");
  // The one entry left is the target folder itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
