/*
 * Sorts a file into one of three kinds: a DLL this build can load, one its sibling x86/x64 build
 * can load, or neither. It decides from the machine and characteristics fields of the PE header in
 * the file's first bytes. ReadLibraryMachine reads that head through FileSystem and passes it to
 * JudgeLibraryHead. JudgeLibraryHead checks the DOS header, the PE signature and the file header
 * in turn, and the first check that fails becomes a kNeither with a reason for the log.
 */
#include "dfu/library_machine.h"

#include <cstdio>
#include <initializer_list>

namespace vantel3 {

namespace {

constexpr uint16_t kFileIsDll = 0x2000;  // IMAGE_FILE_DLL in the file header's characteristics

// Reads `size` bytes starting at `at` as a little-endian number; for example, bytes 80 00 00 00
// give 0x80. Each caller has checked beforehand that these bytes lie inside `bytes`.
uint32_t Little(std::string_view bytes, std::size_t at, std::size_t size) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Pieces appended one by one: GCC 12 warns falsely (-Wrestrict) about chained operator+.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

LibraryMachine Neither(uint16_t machine, std::string reason) {
  return {LibraryFit::kNeither, machine, std::move(reason)};
}

}  // namespace

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineX86:
      return "x86";
    case kMachineX64:
      return "x64";
    case 0xAA64:
      return "arm64";
    case 0x01C4:
      return "arm";
    case 0x0200:
      return "ia64";
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(machine));
  return text;
}

LibraryMachine JudgeLibraryHead(std::string_view head, uint16_t ownMachine) {
  // DOS header: "MZ", and at 0x3C the offset of "PE\0\0"; the file header follows it with
  // the machine (2 bytes) and, 18 bytes further, the characteristics.
  if (head.size() < 2 || head.substr(0, 2) != "MZ") {
    return Neither(0, head.size() < 2
                          ? Join({"cut short (", std::to_string(head.size()), " bytes)"})
                          : "not a Windows library (no MZ header)");
  }
  if (head.size() < 0x40) return Neither(0, "cut short inside the DOS header");
  const std::size_t pe = Little(head, 0x3C, 4);
  // The offset is compared with the size before subtracting, so the unsigned difference cannot
  // wrap; 0xFFFFFFF0 fails the first test. 24 bytes reach the characteristics at pe + 22 and pe +
  // 23.
  if (pe > head.size() || head.size() - pe < 24) {
    return Neither(
        0, Join({"cut short before the end of the PE header (at ", std::to_string(pe), ")"}));
  }
  if (head.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    return Neither(0, "not a Windows library (no PE signature)");
  }
  const auto machine = static_cast<uint16_t>(Little(head, pe + 4, 2));
  const auto characteristics = static_cast<uint16_t>(Little(head, pe + 22, 2));
  const std::string name = MachineName(machine);
  if ((characteristics & kFileIsDll) == 0)
    return Neither(machine, Join({name, " program, not a DLL"}));
  // An ownMachine of 0 never matches as own or sibling, so every DLL is kNeither there.
  if (ownMachine != 0 && machine == ownMachine) {
    return {LibraryFit::kOwn, machine, Join({name, " DLL, this build's machine"})};
  }
  const bool x86Pair = (machine == kMachineX86 && ownMachine == kMachineX64) ||
                       (machine == kMachineX64 && ownMachine == kMachineX86);
  if (x86Pair)
    return {LibraryFit::kSibling, machine, Join({name, " DLL, for the ", name, " build"})};
  return Neither(machine, Join({name, " DLL, a machine no build of this program runs on"}));
}

LibraryMachine ReadLibraryMachine(FileSystem& fs, const Path& path, uint16_t ownMachine) {
  std::string head;
  if (const std::error_code ec = fs.ReadFile(path, kLibraryHeadBytes, head)) {
    return {LibraryFit::kUnreadable, 0, Join({"cannot be read: ", ec.message()})};
  }
  return JudgeLibraryHead(head, ownMachine);
}

}  // namespace vantel3
