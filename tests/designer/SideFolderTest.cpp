/*
 * Tests the per-program folder that holds a design's side files while it is open. TRuntimeDir sets
 * XDG_RUNTIME_DIR for a scope, and the fixture points it at the test's "run" folder, so every
 * folder a designer makes lands there and can be checked. The tests check four things: two
 * designers in one process keep separate folders with their own sides; a folder exists only once a
 * side is loaded and goes away with its program; leftovers of ended processes are cleared on
 * creation; and the base folder falls back to the system temporary folder when the variable cannot
 * be used.
 */
#include "designer/KeyringDesignFixture.h"
#include "designer/uSideFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// XDG_RUNTIME_DIR set for the length of a scope (unset for nullptr).
class TRuntimeDir {
public:
  // Keeps the previous value for the destructor. A previous value that was set but empty is stored
  // the same as no value, so it comes back unset.
  explicit TRuntimeDir(const char *value) {
    if (const char *old = std::getenv("XDG_RUNTIME_DIR"))
      FOld = old;
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Puts back the value seen at construction, or removes the variable if there was none.
  ~TRuntimeDir() {
    if (FOld.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
  }
  // Copying is refused, so only one object restores the variable and the saved value is never
  // applied twice.
  TRuntimeDir(const TRuntimeDir &) = delete;
  TRuntimeDir &operator=(const TRuntimeDir &) = delete;

private:
  std::string FOld;
};

// Every test here runs with XDG_RUNTIME_DIR pointing at an existing "run" folder inside the test
// directory.
class SideFolderTest : public KeyringDesignTest {
protected:
  void SetUp() override {
    KeyringDesignTest::SetUp();
    fs::create_directories(Dir / "run");
    Runtime = std::make_unique<TRuntimeDir>((Dir / "run").c_str());
  }
  // The variable is restored only after the base teardown, so anything the base teardown ends
  // still sees the test's runtime folder.
  void TearDown() override {
    KeyringDesignTest::TearDown();
    Runtime.reset();
  }
  std::unique_ptr<TRuntimeDir> Runtime;
};

TEST_F(SideFolderTest, TwoDesignersOnTwoDesignsKeepTheirOwnSides) {
  const std::string xA = SideArchive(KeyringParams + ",design=x", 1);
  const std::string xB = SideArchive(KeyringParams + ",design=x,side=B", 2);
  const std::string yA = SideArchive(KeyringParams + ",design=y", 3);
  const std::string yB = SideArchive(KeyringParams + ",design=y,side=B", 4);
  SaveSidesToFile(Dir / "x.fbd", xA, xB);
  SaveSidesToFile(Dir / "y.fbd", yA, yB);

  // Both programs run from the same program folder, as two windows of one
  // installation do.
  TFakeDesignerWindow windowY;
  TFakeBrowser browserY;
  TFTLMain &x = Make();
  // The second designer is built by hand with its own window and browser but the same program
  // folder as the first, so any shared location would show up as a clash.
  TFTLMain y(windowY, browserY, TFMain::TStartup{{}, Prog(), ""});
  y.Create();

  x.OpenDesign((Dir / "x.fbd").string());
  y.OpenDesign((Dir / "y.fbd").string());
  x.SwitchSide(1);
  y.SwitchSide(1);
  AddNamedShape("edit of x");
  // Designer y gets an unnamed shape on its side B, so each design has an edit the other must not
  // pick up.
  y.Document().AddShape(std::make_unique<TfsShape>());

  // PathIfMade is empty until a folder has been made, so a non-empty path here shows that loading
  // the sides made one.
  const fs::path folderX = x.SideFolder().PathIfMade(), folderY = y.SideFolder().PathIfMade();
  ASSERT_FALSE(folderX.empty());
  ASSERT_FALSE(folderY.empty());
  EXPECT_NE(folderX, folderY);
  for (const fs::path &folder : {folderX, folderY}) {
    EXPECT_EQ(folder.parent_path(), Dir / "run");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner's read, write and search bits may be set on each folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "readable by its user only";
  }
  // Each program's side files hold its own design, whatever the other did
  // after it.
  EXPECT_EQ(ReadFileBytes(folderX / "sideA.tmp"), xA);
  EXPECT_EQ(ReadFileBytes(folderX / "sideB.tmp"), xB);
  EXPECT_EQ(ReadFileBytes(folderY / "sideA.tmp"), yA);
  EXPECT_EQ(ReadFileBytes(folderY / "sideB.tmp"), yB);
  // The side files must not fall back to the shared program folder, where the two designers would
  // overwrite each other.
  EXPECT_FALSE(fs::exists(Dir / "prog" / "sideA.tmp"));
  EXPECT_FALSE(fs::exists(Dir / "prog" / "sideB.tmp"));

  // Back on side A each shows its own side, and each saves its own edit.
  x.SwitchSide(0);
  y.SwitchSide(0);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0"}));
  // Side A of y was built from archive 3 and side B from archive 4, so 9 + 3 here and, after the
  // added shape is saved, 9 + 5 on side B below.
  EXPECT_EQ(y.Document().ShapeCount(), 9 + 3);
  x.SaveDocumentFile((Dir / "x.fbd").string());
  y.SaveDocumentFile((Dir / "y.fbd").string());
  x.OpenDesign((Dir / "x.fbd").string());
  y.OpenDesign((Dir / "y.fbd").string());
  x.SwitchSide(1);
  y.SwitchSide(1);
  EXPECT_EQ(ShapeNames(), (std::vector<std::string>{"shape 0", "shape 1", "edit of x"}));
  EXPECT_EQ(y.Document().ShapeCount(), 9 + 5);
}

// A folder is made only when a side is loaded and is removed with its program.
TEST_F(SideFolderTest, TheFolderGoesWithTheProgram) {
  SaveSidesToFile(Dir / "x.fbd", SideArchive(KeyringParams, 1), SideArchive(KeyringParams, 1));
  TFTLMain &d = Make();
  // Nothing is made before a side is loaded.
  EXPECT_TRUE(d.SideFolder().PathIfMade().empty());
  d.OpenDesign((Dir / "x.fbd").string());
  const fs::path folder = d.SideFolder().PathIfMade();
  ASSERT_TRUE(fs::exists(folder / "sideA.tmp"));
  // Destroying the designer must remove its folder and leave nothing else behind in the runtime
  // folder.
  Designer.reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(Dir / "run"));
}

// On creation, a side folder removes the folders of processes that have ended and leaves
// everything else alone.
TEST_F(SideFolderTest, FoldersOfEndedProgramsAreClearedAndOthersKept) {
  // A process that has ended, for a pid that is surely not running.
  pid_t ended = ::fork();
  // The child exits at once and waitpid reaps it, so its pid names a process that is no longer
  // running.
  if (ended == 0)
    ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string endedName = "tallisyn-" + std::to_string(ended) + "-abcdef";
  // The parent of the test process is still running, so a folder named after it must be kept.
  const std::string runningName = "tallisyn-" + std::to_string(::getppid()) + "-abcdef";
  for (const std::string &name :
       {endedName, runningName, std::string("tallisyn-x-abcdef"), std::string("other")}) {
    fs::create_directories(Dir / "run" / name);
    WriteFileBytes(Dir / "run" / name / "sideA.tmp", "side");
  }
  // This entry carries the ended pid but is a plain file, so it must survive the clearing.
  WriteFileBytes(Dir / "run" / ("tallisyn-" + std::to_string(ended) + "-file"), "not a folder");

  // Only constructing the object is needed for the clearing to run; its own new folder must be
  // among those kept.
  TSideTempFolder folder;
  const fs::path made = folder.Path();
  EXPECT_FALSE(fs::exists(Dir / "run" / endedName));
  for (const std::string &name :
       {runningName, std::string("tallisyn-x-abcdef"), std::string("other"),
        made.filename().string(), "tallisyn-" + std::to_string(ended) + "-file"})
    EXPECT_TRUE(fs::exists(Dir / "run" / name)) << name;
}

// BaseFolder uses XDG_RUNTIME_DIR only when it is an absolute path to an existing directory; a
// missing variable, a relative path, a missing folder or a file all give the system temporary
// folder.
TEST_F(SideFolderTest, BaseFolderFallsBackToTheTemporaryFolder) {
  WriteFileBytes(Dir / "a file", "");
  struct Case {
    const char *Name;
    std::optional<std::string> Runtime;
    fs::path Expected;
  } cases[] = {
      {"runtime folder", (Dir / "run").string(), Dir / "run"},
      {"unset", std::nullopt, fs::temp_directory_path()},
      {"relative", std::string("run"), fs::temp_directory_path()},
      {"missing", (Dir / "gone").string(), fs::temp_directory_path()},
      {"a file", (Dir / "a file").string(), fs::temp_directory_path()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // A null value unsets the variable for this case; each case's scope restores the fixture's
    // value before the next one.
    TRuntimeDir runtime(c.Runtime ? c.Runtime->c_str() : nullptr);
    EXPECT_EQ(TSideTempFolder::BaseFolder(), c.Expected);
  }
}

} // namespace
