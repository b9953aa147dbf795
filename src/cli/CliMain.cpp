/*
 * Keeps the registry of command groups and sends a command line to the group named by its first
 * word. Each group registers itself through a static TCliRegistrar in its own file. RunCli
 * registers the standard shapes and effects, handles --version and --help, then runs the matching
 * group, mapping usage errors and other exceptions to exit codes.
 */
#include "cli/CliCommand.h"

#include "base/fsError.h"
#include "effects/fsStandardEffects.h"
#include "shapes/fsStandardShapes.h"
#include "tallisyn_version.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <string_view>

namespace {
std::vector<TCliGroup> &Groups() {
  // A function-local static is built on first use, so registrars in other files can run during
  // static initialization in any order.
  static std::vector<TCliGroup> groups;
  return groups;
}
} // namespace

TCliRegistrar::TCliRegistrar(const TCliGroup &group) {
  auto &g = Groups();
  // The group is inserted before the first name that sorts after it, which keeps the list in name
  // order for the usage text. Equal names stay in registration order.
  auto at = std::find_if(g.begin(), g.end(),
                         [&](const TCliGroup &x) { return std::string_view(x.Name) > group.Name; });
  g.insert(at, group);
}

const std::vector<TCliGroup> &CliGroups() {
  return Groups();
}

namespace {

void PrintUsage(std::ostream &os) {
  os << "usage:\n  tallisyn-cli --version\n";
  for (const auto &g : CliGroups())
    os << g.Usage;
}

} // namespace

int RunCli(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  RegisterStandardShapes();
  RegisterStandardEffects();
  if (args.empty()) {
    PrintUsage(err);
    return ceUsage;
  }
  if (args[0] == "--version") {
    out << "tallisyn-cli " << TALLISYN_VERSION << '\n';
    return ceSuccess;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintUsage(out);
    return ceSuccess;
  }
  for (const auto &g : CliGroups()) {
    if (args[0] != g.Name)
      continue;
    try {
      g.Run(TCliArgs(args.begin() + 1, args.end()), out);
      return ceSuccess;
    } catch (const ECliUsage &u) {
      err << "usage:\n" << u.Usage;
      return ceUsage;
    } catch (const std::exception &e) {
      err << "tallisyn-cli: " << e.what() << '\n';
      return ceFailure;
    }
  }
  err << "tallisyn-cli: unknown command '" << args[0] << "'\n";
  PrintUsage(err);
  return ceUsage;
}
