#include "dfu/sibling_build.h"

#include <string_view>

#include "dfu/library_machine.h"

namespace vantel3 {

namespace {

constexpr std::string_view kSeparators = "\\/";

// The last folder name of `folder` (which ends with a separator) and the part before it.
bool SplitLastFolder(std::string_view folder, std::string_view& parent, std::string_view& name) {
  if (folder.empty()) return false;
  const std::size_t end = folder.size() - 1;
  // Searching from just before the trailing separator skips it. For a one-character folder the
  // search finds that same separator, and the next check rejects it.
  const std::size_t before = folder.find_last_of(kSeparators, end == 0 ? 0 : end - 1);
  if (before == std::string_view::npos || before >= end) return false;
  parent = folder.substr(0, before + 1);
  // For "C:\V\bin\", end is 8 and before is 4, which gives parent "C:\V\" and name "bin".
  name = folder.substr(before + 1, end - before - 1);
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string SiblingProgramPath(const std::string& program, uint16_t ownMachine) {
  const std::size_t slash = program.find_last_of(kSeparators);
  if (slash == std::string::npos) return {};
  // Reused for the inserted separators, so the sibling keeps the separator style the program path
  // uses before its file name.
  const char separator = program[slash];
  const std::string_view file = std::string_view(program).substr(slash + 1);
  std::string_view root;
  std::string_view bin;
  // File names on Windows ignore letter case: "BIN" is "bin".
  if (!SplitLastFolder(std::string_view(program).substr(0, slash + 1), root, bin) ||
      !SameName(bin, "bin")) {
    return {};
  }
  if (ownMachine == kMachineX64) {
    std::string sibling(root);
    // The new folder names are lowercase whatever case the input had.
    sibling.append("x86").append(1, separator).append("bin").append(1, separator).append(file);
    return sibling;
  }
  std::string_view top;
  std::string_view x86;
  if (ownMachine != kMachineX86 || !SplitLastFolder(root, top, x86) || !SameName(x86, "x86")) {
    return {};
  }
  std::string sibling(top);
  sibling.append("bin").append(1, separator).append(file);
  return sibling;
}

}  // namespace vantel3
