#include "base/fsAtomicFile.h"
#include "base/fsError.h"
#include "designer/KeyringDesignFixture.h"
#include "support/AtomicSaveChecks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

class SafeSaveTest : public KeyringDesignTest {};

// Lowers the file-size limit for its lifetime. The program ignores
// SIGXFSZ, so a write past the limit fails instead of ending the test.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    IgnoreFileSizeSignal();
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = std::min(bytes, FOld.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &FOld); }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
  rlimit FOld{};
};

TEST_F(SafeSaveTest, AFailedSaveKeepsTheOldFileAndTheModifiedDesign) {
  // Side B is large so that the file-size limit falls inside the write.
  const std::string oldFile = JoinSides(SideArchive(KeyringParams, 2), std::string(256 << 10, 'b'));
  struct Case {
    const char *Name;
    std::string Target; // inside the folder "out"
    std::string Message; // after the file's path
    rlim_t SizeLimit;
  } cases[] = {
      {"file-size limit", "design.fbd", "Cannot write file \"%s\". File too large", 64 << 10},
      {"folder in the way", "folder.fbd", "Cannot create file \"%s\". Is a directory",
       RLIM_INFINITY},
      {"missing folder", "missing/design.fbd",
       "Cannot create file \"%s\". No such file or directory", RLIM_INFINITY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path out = Dir / "out";
    fs::remove_all(out);
    fs::create_directories(out / "folder.fbd");
    WriteFileBytes(out / "folder.fbd" / "keep", "kept");
    WriteFileBytes(out / "design.fbd", oldFile);
    Window = TFakeDesignerWindow();
    TFTLMain &d = Make();
    d.OpenDesign((out / "design.fbd").string());
    AddNamedShape("new");
    Design().SetModified(true);
    const int undo = Design().UndoCount();
    const std::string caption = Window.Caption;
    const std::string saveFolder = Options->SaveDesignFolder();

    Window.FileAnswers = {(out / c.Target).string()};
    try {
      TFileSizeLimit limit(c.SizeLimit);
      d.SaveDesign();
      ADD_FAILURE() << "saved";
    } catch (const EfsError &e) {
      std::string expected = c.Message;
      expected.replace(expected.find("%s"), 2, (out / c.Target).string());
      EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(ReadFileBytes(out / "design.fbd"), oldFile);
    EXPECT_EQ(ReadFileBytes(out / "folder.fbd" / "keep"), "kept");
    EXPECT_EQ(StrayFiles(out, "design.fbd"), 1) << "only the folder in the way is left beside it";
    // The design is still open, still unsaved, with its undo steps.
    EXPECT_TRUE(Design().Modified());
    EXPECT_EQ(Design().UndoCount(), undo);
    EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "shape 1", "new"}));
    EXPECT_EQ(d.DesignFileName(), "design.fbd");
    EXPECT_EQ(Window.Caption, caption);
    EXPECT_EQ(Options->SaveDesignFolder(), saveFolder);
    Window.Log.clear();
    Window.YesNoCancelAnswers = {maCancel};
    EXPECT_FALSE(d.CloseQuery());
    EXPECT_EQ(Window.Count("Ask Do you want to save the changes to your design?"), 1);

    // Once the way is clear the same design saves, and a save then clears
    // the undo steps as any save does.
    Window.FileAnswers = {(out / "design.fbd").string()};
    ASSERT_TRUE(d.SaveDesign());
    EXPECT_FALSE(Design().Modified());
    EXPECT_EQ(Design().UndoCount(), 0);
    EXPECT_EQ(LoadSidesFromFile(out / "design.fbd").SideB, std::string(256 << 10, 'b'));
  }
}

TEST_F(SafeSaveTest, ALargeDesignSurvivesAKilledSaveAndAFullDisk) {
  // 24 MB of side B takes long enough to write for kills to land inside.
  WriteFileBytes(Dir / "big.fbd",
                 JoinSides(SideArchive(KeyringParams, 3), std::string(24 << 20, 'b')));
  TFTLMain &d = Make();
  d.OpenDesign((Dir / "big.fbd").string());
  AddNamedShape("added");
  ExpectAtomicSave([&](const fs::path &file) { d.SaveDocumentFile(file.string()); },
                   ReadFileBytes(Dir / "big.fbd"), "Cannot write file \"");
}

} // namespace
