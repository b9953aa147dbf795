#include "persist/fsPlainXml.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ConformanceFiles() {
  std::vector<fs::path> files;
  fs::path dir = testsupport::TestDataDir() / "xml-conformance";
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec))
    return files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".xml")
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every file of the W3C suite is either read or rejected with the reader's
// own error; what was read writes out as text that reads back the same.
TEST(XmlConformance, EveryFileReadsOrFailsCleanly) {
  auto files = ConformanceFiles();
  if (files.empty())
    SKIP_WITHOUT_TESTDATA(
        "xml-conformance test data missing (scripts/testdata.d/xml-conformance.sh)");
  int read = 0, rejected = 0;
  for (const auto &file : files) {
    std::string bytes = testsupport::ReadFileBytes(file);
    TPlainXml doc;
    try {
      doc.ReadFromString(bytes);
    } catch (const EXmlError &) {
      ++rejected;
      continue;
    }
    ++read;
    std::string once = doc.WriteToString();
    TPlainXml again;
    ASSERT_NO_THROW(again.ReadFromString(once)) << file;
    EXPECT_EQ(again.WriteToString(), once) << file;
  }
  // Most of the suite is well-formed XML a reader of this kind handles.
  EXPECT_GT(read, rejected) << read << " read, " << rejected << " rejected";
}

// One case of the suite's catalogue: its verdict and file.
struct TVerdict {
  std::string Type, Id;
  fs::path File;
};

// The XML 1.0 cases of the suite's flattened catalogue that need no
// external entity, with their files (each TESTCASES' xml:base leads to its
// folder).
std::vector<TVerdict> CatalogueCases(const fs::path &suite) {
  std::vector<TVerdict> cases;
  TPlainXml catalogue;
  catalogue.ReadFromString(testsupport::ReadFileBytes(suite / "cleaned" / "xmlconf-flattened.xml"));
  std::function<void(const TXmlNode &, const fs::path &)> walk = [&](const TXmlNode &node,
                                                                     const fs::path &base) {
    for (int i = 0; i < node.ChildCount(); ++i) {
      const TXmlNode &child = *node.Child(i);
      if (child.ElementType() != xeElement)
        continue;
      if (child.Name() == "TESTCASES") {
        walk(child, base / child.AttrValue("xml:base"));
      } else if (child.Name() == "TEST" && child.AttrValue("ENTITIES") == "none" &&
                 child.AttrValue("VERSION") != "1.1" &&
                 child.AttrValue("RECOMMENDATION").rfind("XML1.1", 0) != 0 &&
                 child.AttrValue("RECOMMENDATION").rfind("NS", 0) != 0) {
        cases.push_back(
            {child.AttrValue("TYPE"), child.AttrValue("ID"), base / child.AttrValue("URI")});
      }
    }
  };
  if (const TXmlNode *root = catalogue.Root())
    walk(*root, suite / "xmlconf");
  return cases;
}

// The suite's verdicts: every well-formed file (valid, or invalid only
// against its DTD) is read and writes out as text that reads back the
// same. Files the suite calls not well-formed are rejected with the
// reader's error or read as its lenient rules read them (close tags that
// differ in case, unknown entities left as written, declarations taken
// as words); nothing else may escape, and none may crash or hang.
TEST(XmlConformance, WellFormedFilesAreReadAsTheSuiteSays) {
  const fs::path suite = testsupport::TestDataDir() / "xml-conformance" / "package";
  std::error_code ec;
  if (!fs::is_regular_file(suite / "cleaned" / "xmlconf-flattened.xml", ec))
    SKIP_WITHOUT_TESTDATA(
        "xml-conformance catalogue missing (scripts/testdata.d/xml-conformance.sh)");
  const std::vector<TVerdict> cases = CatalogueCases(suite);
  ASSERT_FALSE(cases.empty()) << "the catalogue lists no cases";
  int wellFormed = 0, notWf = 0, notWfRead = 0;
  for (const TVerdict &c : cases) {
    SCOPED_TRACE(c.Id + " " + c.File.string());
    ASSERT_TRUE(fs::is_regular_file(c.File, ec)) << "the catalogue names a missing file";
    const std::string bytes = testsupport::ReadFileBytes(c.File);
    TPlainXml doc;
    if (c.Type == "valid" || c.Type == "invalid") {
      ++wellFormed;
      ASSERT_NO_THROW(doc.ReadFromString(bytes));
      const std::string once = doc.WriteToString();
      TPlainXml again;
      ASSERT_NO_THROW(again.ReadFromString(once));
      EXPECT_EQ(again.WriteToString(), once);
    } else if (c.Type == "not-wf") {
      ++notWf;
      try {
        doc.ReadFromString(bytes);
        ++notWfRead;
      } catch (const EXmlError &) {
      }
    }
  }
  EXPECT_GT(wellFormed, 0);
  EXPECT_GT(notWf, 0);
  RecordProperty("not_well_formed_read", notWfRead);
  RecordProperty("not_well_formed", notWf);
}

} // namespace
