/*
 * Runs the tool's doc command end to end through Cli and checks the exit code, standard output and
 * standard error it returns. Documents are built in memory with the engine, saved into a temporary
 * directory that belongs to one test, and then read back by the tool. The fixture constructor
 * writes two files: a plain two-page document, and a keyring file whose sides are joined from two
 * such documents that differ only in the first shape's name, so the --side tests can tell the
 * sides apart. Code 0 means success, 1 a failure with a prefixed message, and 2 a usage error that
 * prints the usage text.
 */
#include "cli/CliRun.h"
#include "designer/KeyringFile.h"
#include "engine/fsDocument.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsStandardShapes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two pages: a shape and a group with a child on the first, nothing on
// the second (A5, named).
std::string DocumentBytes(const std::string &firstName) {
  // Registers the shape classes so that CreateShape can build the group from its class name below.
  RegisterStandardShapes();
  TfsDocument doc;
  auto shape = std::make_unique<TfsShape>();
  shape->SetName(firstName);
  // A fractional top of 20.5 checks that info prints fractional millimetres as they are, without
  // rounding.
  shape->SetBounds(10, 20.5f, 30, 40);
  doc.AddShape(std::move(shape));
  auto group = CreateShape("TfsGroupShape");
  group->SetName("group");
  group->SetBounds(50, 60, 20, 10);
  auto child = std::make_unique<TfsShape>();
  child->SetName("child");
  child->SetBounds(1, 2, 3, 4);
  // Only the child is turned, so the listing must show each shape's own angle: 45 for the child
  // and 0 for its parent group.
  child->SetDocAngle(45);
  group->AddShape(std::move(child));
  doc.AddShape(std::move(group));
  // The first page keeps its default size, which info reports as 210 x 297. Only the added second
  // page is resized and named.
  doc.AddPage();
  doc.GetPage(1)->SetBounds(0, 0, 148, 210);
  doc.GetPage(1)->SetName("back");
  TMemoryStream out;
  doc.SaveToStream(out);
  return out.Bytes();
}

// Collects bare file names, recursing into subdirectories, and sorts them. Two listings are then
// equal exactly when the same names exist, whatever order the directory iterator yields.
std::vector<std::string> Listing(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CliDoc : public ::testing::Test {
protected:
  CliDoc() {
    // Runs before every test, so each test gets fresh copies of both files in its own Dir.
    testsupport::WriteFileBytes(Dir / "doc.stor", DocumentBytes("box"));
    testsupport::WriteFileBytes(Dir / "keyring.fbd",
                                JoinSides(DocumentBytes("front"), DocumentBytes("rear")));
  }
  // Builds the full path string that the Cli arguments need.
  std::string File(const char *name) const { return (Dir / name).string(); }

  testsupport::TempDir Dir;
};

// The text form indents each shape two spaces deeper than its parent. The JSON form nests children
// in "children" arrays, and every leaf gets an empty array.
TEST_F(CliDoc, InfoListsPagesAndShapesWithChildrenIndented) {
  auto r = Cli({"doc", "info", File("doc.stor")});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "pages 2\n"
                   "page 1 210 x 297 mm \"\"\n"
                   "  TfsShape \"box\" at 10, 20.5 mm, 30 x 40 mm, angle 0\n"
                   "  TfsGroupShape \"group\" at 50, 60 mm, 20 x 10 mm, angle 0\n"
                   "    TfsShape \"child\" at 1, 2 mm, 3 x 4 mm, angle 45\n"
                   "page 2 148 x 210 mm \"back\"\n");

  r = Cli({"doc", "info", File("doc.stor"), "--json"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out,
            "{\"pages\":[{\"number\":1,\"width\":210,\"height\":297,\"name\":\"\",\"shapes\":["
            "{\"class\":\"TfsShape\",\"name\":\"box\",\"left\":10,\"top\":20.5,\"width\":30,"
            "\"height\":40,\"angle\":0,\"children\":[]},"
            "{\"class\":\"TfsGroupShape\",\"name\":\"group\",\"left\":50,\"top\":60,\"width\":20,"
            "\"height\":10,\"angle\":0,\"children\":[{\"class\":\"TfsShape\",\"name\":\"child\","
            "\"left\":1,\"top\":2,\"width\":3,\"height\":4,\"angle\":45,\"children\":[]}]}]},"
            "{\"number\":2,\"width\":148,\"height\":210,\"name\":\"back\",\"shapes\":[]}]}\n");
}

TEST_F(CliDoc, InfoShowsTheWordsOfTexts) {
  RegisterStandardShapes();
  TfsDocument doc;
  auto memo = std::make_unique<TfsMemoShape>();
  memo->SetAutoSize(false);
  memo->SetBounds(1, 2, 30, 10);
  memo->SetText(u"For \"Anna\"\r\n\u00e9t\u00e9 \\o/");
  // A master alpha of 100 appears as "opacity 100/255" in text and as masterAlpha in JSON.
  memo->SetMasterAlpha(100);
  doc.AddShape(std::move(memo));
  TMemoryStream bytes;
  doc.SaveToStream(bytes);
  testsupport::WriteFileBytes(Dir / "texts.stor", bytes.Bytes());

  auto r = Cli({"doc", "info", File("texts.stor")});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "pages 1\n"
                   "page 1 210 x 297 mm \"\"\n"
                   "  TfsMemoShape \"\" at 1, 2 mm, 30 x 10 mm, angle 0, opacity 100/255, text "
                   "\"For \\\"Anna\\\"\\r\\n\xc3\xa9t\xc3\xa9 \\\\o/\"\n");
  r = Cli({"doc", "info", File("texts.stor"), "--json"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  // A substring search is used because only the memo's fields, from angle to children, are
  // checked.
  EXPECT_NE(r.Out.find("\"angle\":0,\"masterAlpha\":100,\"text\":\"For \\\"Anna\\\"\\u000d\\u000a\xc3\xa9t\xc3\xa9 "
                       "\\\\o/\",\"children\":[]"),
            std::string::npos)
      << r.Out;
}

// Side A was built with "front" and side B with "rear", so finding the name proves which side was
// opened, for info and for xml alike.
TEST_F(CliDoc, SidesOfAKeyringFile) {
  for (const char *side : {"A", "B"}) {
    auto r = Cli({"doc", "info", File("keyring.fbd"), "--side", side});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find(side[0] == 'A' ? "\"front\"" : "\"rear\""), std::string::npos) << r.Out;
  }
  auto r = Cli({"doc", "xml", File("keyring.fbd"), "--side", "B", "--page", "1"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("<Name>rear</Name>"), std::string::npos) << r.Out;
}

// Page 2 is chosen by --page, and page 1 is used without it. A page past the end fails with code 1
// and a message giving the page count.
TEST_F(CliDoc, XmlPrintsOnePage) {
  auto r = Cli({"doc", "xml", File("doc.stor"), "--page", "2"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out.compare(0, 5, "<?xml"), 0) << r.Out;
  EXPECT_NE(r.Out.find("<Page Index=\"2\">"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("<Name>back</Name>"), std::string::npos) << r.Out;
  r = Cli({"doc", "xml", File("doc.stor")});
  EXPECT_NE(r.Out.find("<Name>box</Name>"), std::string::npos) << "page 1 by default";

  r = Cli({"doc", "xml", File("doc.stor"), "--page", "3"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err, "tallisyn-cli: The document has no page 3 (it has 2)\n");
}

// The first storage has a page stream but no Index.xml. The second is plain text. The listing is
// taken after these inputs exist, so the final comparison shows that no command left a file
// behind.
TEST_F(CliDoc, DamagedFilesGiveTheMessageAndWriteNothing) {
  TnvStorage noIndex;
  TMemoryStream page(std::string("<Page/>"));
  noIndex.WriteStream("Page0001.xml", page);
  noIndex.SaveToFile(File("noindex.stor"));
  testsupport::WriteFileBytes(Dir / "garbage.stor", "this is no archive");
  const auto before = Listing(Dir.path());

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"doc", "info", File("missing.stor")}, "Cannot find file \"" + File("missing.stor") + "\""},
      {{"doc", "info", File("noindex.stor")}, "Stream \"Index.xml\" not found in the storage"},
      {{"doc", "xml", File("noindex.stor")}, "Stream \"Index.xml\" not found in the storage"},
      {{"doc", "info", File("garbage.stor"), "--side", "A"},
       "'this is no archive' is not a valid integer value"},
  };
  for (const Case &c : cases) {
    auto r = Cli(c.args);
    // Streaming the file argument names the failing case in the assertion message.
    EXPECT_EQ(r.Code, 1) << c.args[2];
    EXPECT_EQ(r.Err, "tallisyn-cli: " + c.message + "\n");
    EXPECT_EQ(r.Out, "");
  }
  // Without --side the garbage file fails with a different message, so only the presence of some
  // message is checked.
  auto r = Cli({"doc", "info", File("garbage.stor")});
  EXPECT_EQ(r.Code, 1);
  EXPECT_FALSE(r.Err.empty());
  EXPECT_EQ(Listing(Dir.path()), before);
}

// Each of these must give code 2 and exactly the usage text: no subcommand, no file, an unknown
// subcommand, a side other than A or B, page 0, and --json given to xml.
TEST_F(CliDoc, BadArgumentsShowTheUsage) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"doc"},
           {"doc", "info"},
           {"doc", "list", File("doc.stor")},
           {"doc", "info", File("doc.stor"), "--side", "C"},
           {"doc", "xml", File("doc.stor"), "--page", "0"},
           {"doc", "xml", File("doc.stor"), "--json"},
       }) {
    auto r = Cli(args);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err,
              "usage:\n"
              "  tallisyn-cli doc info FILE [--json] [--side A|B]   (pages and their shapes)\n"
              "  tallisyn-cli doc xml FILE [--page N] [--side A|B]  (the XML of a page, 1 by default)\n");
  }
}

} // namespace
