/*
 * Tests the sides split and sides join commands. A file made by JoinSides from two byte strings
 * splits into sideA.stor and sideB.stor holding exactly those bytes, and joining them back
 * reproduces the original file byte for byte. Failing runs exit 1 with the error message and leave
 * their output untouched. Usage errors exit 2 with the sides usage, or with the full usage when no
 * known command is given.
 */
#include "cli/CliRun.h"
#include "designer/KeyringFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CliSides, SplitThenJoinGivesTheSameFile) {
  testsupport::TempDir dir;
  // The sides differ in length, 300 bytes and 6, so a split that put the boundary in the wrong
  // place would fail the byte comparisons.
  std::string a(300, 'A'), b = "side b";
  testsupport::WriteFileBytes(dir / "in.fbd", JoinSides(a, b));

  auto r = Cli({"sides", "split", (dir / "in.fbd").string(), (dir / "out").string()});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "out/sideA.stor"), a);
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "out/sideB.stor"), b);

  r = Cli({"sides", "join", (dir / "out/sideA.stor").string(), (dir / "out/sideB.stor").string(),
           (dir / "again.fbd").string()});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "again.fbd"),
            testsupport::ReadFileBytes(dir / "in.fbd"));
}

TEST(CliSides, FailuresReportTheMessageAndTouchNothing) {
  testsupport::TempDir dir;
  // The error quotes the file's first 20 bytes, "STOR not a keyring f", as the text that failed to
  // read as an integer.
  testsupport::WriteFileBytes(dir / "bad.fbd", "STOR not a keyring file");
  testsupport::WriteFileBytes(dir / "out.fbd", "precious");

  auto r = Cli({"sides", "split", (dir / "bad.fbd").string(), (dir / "split").string()});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err, "tallisyn-cli: 'STOR not a keyring f' is not a valid integer value\n");
  // A failed split must not leave its output folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "split"));

  // Joining with a missing side A fails before out.fbd is written, so its old contents survive.
  r = Cli({"sides", "join", (dir / "missing").string(), (dir / "bad.fbd").string(),
           (dir / "out.fbd").string()});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err, "tallisyn-cli: Cannot open file \"" + (dir / "missing").string() +
                       "\". No such file or directory\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "out.fbd"), "precious");
}

TEST(CliSides, UsageErrorsExitWithTwo) {
  const std::string sidesUsage =
      "usage:\n"
      "  tallisyn-cli sides split FILE OUTDIR     (writes OUTDIR/sideA.stor, sideB.stor)\n"
      "  tallisyn-cli sides join SIDEA SIDEB OUT\n";
  // No subcommand, split with a single argument, and an unknown subcommand all give the same sides
  // usage.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"sides"}, {"sides", "split", "only-one"}, {"sides", "merge", "a", "b", "c"}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err, sidesUsage);
  }
  // Without a known command the whole usage follows the reason.
  const std::string all = "usage:\n  tallisyn-cli --version\n  tallisyn-cli archive list FILE ";
  auto none = Cli({});
  EXPECT_EQ(none.Code, 2);
  EXPECT_EQ(none.Err.substr(0, all.size()), all);
  auto unknown = Cli({"nonsense"});
  EXPECT_EQ(unknown.Code, 2);
  // An unknown command puts its reason line in front of the same full usage an empty command line
  // prints.
  EXPECT_EQ(unknown.Err, "tallisyn-cli: unknown command 'nonsense'\n" + none.Err);
  auto v = Cli({"--version"});
  EXPECT_EQ(v.Code, 0);
  // The version goes to standard output and starts with the program's name and a space.
  EXPECT_EQ(v.Out.rfind("tallisyn-cli ", 0), 0u);
}

} // namespace
