// Which processor a Windows library is built for, read from its PE header (the machine field)
// before it is loaded: a 64-bit process cannot load a 32-bit DLL nor the other way round, so
// a library of the other architecture is handed to the program built for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace vantel3 {

inline constexpr uint16_t kMachineX86 = 0x014C;
inline constexpr uint16_t kMachineX64 = 0x8664;

// The machine field this program's own build has (0 where it is no Windows x86/x64 build).
#if defined(_WIN32) && defined(__i386__)
inline constexpr uint16_t kOwnLibraryMachine = kMachineX86;
#elif defined(_WIN32) && defined(__x86_64__)
inline constexpr uint16_t kOwnLibraryMachine = kMachineX64;
#else
inline constexpr uint16_t kOwnLibraryMachine = 0;
#endif

enum class LibraryFit {
  kOwn,        // a DLL for this build's machine: bind it here
  kSibling,    // a DLL for the other x86 architecture: the sibling build binds it
  kNeither,    // another machine, not a DLL, or cut short: no build of ours can load it
  kUnreadable  // missing or unreadable: the binding reports it as ever
};

struct LibraryMachine {
  LibraryFit fit = LibraryFit::kUnreadable;
  uint16_t machine = 0;  // the header's machine field, 0 when none was read
  std::string reason;    // for the log: what was found and why it fits or not
};

// "x86", "x64", "arm64", ... or "0x1234" for the log.
std::string MachineName(uint16_t machine);

// Judges the first bytes of a file (`head`, all of it when the file is shorter than
// kLibraryHeadBytes) for a build whose own machine is `ownMachine`.
LibraryMachine JudgeLibraryHead(std::string_view head, uint16_t ownMachine);
inline constexpr std::size_t kLibraryHeadBytes = std::size_t{64} * 1024;

// Reads the head of the file at `path` through `fs` and judges it.
LibraryMachine ReadLibraryMachine(FileSystem& fs, const Path& path, uint16_t ownMachine);

}  // namespace vantel3
