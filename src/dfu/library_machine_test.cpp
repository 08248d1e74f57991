/*
 * Checks JudgeLibraryHead against hand-built heads. Each row pairs a head and the build's own
 * machine with the expected fit, machine field and log reason, covering own, sibling and foreign
 * DLLs, a program, non-PE files, and heads cut short at each stage.
 */
#include "dfu/library_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel3 {
namespace {

// The smallest head a judge needs: DOS header ("MZ", PE offset at 0x3C), "PE\0\0", machine,
// then the file header up to its characteristics.
std::string Head(uint16_t machine, uint16_t characteristics, uint32_t peOffset = 0x80) {
  // The buffer ends right after the characteristics, 24 bytes past the PE offset, which is the
  // shortest head the judge accepts.
  std::string head(peOffset + 24, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(peOffset >> (8 * i));
  head.replace(peOffset, 4, std::string("PE\0\0", 4));
  head[peOffset + 4] = static_cast<char>(machine);
  head[peOffset + 5] = static_cast<char>(machine >> 8);
  head[peOffset + 22] = static_cast<char>(characteristics);
  head[peOffset + 23] = static_cast<char>(characteristics >> 8);
  return head;
}

constexpr uint16_t kDll = 0x2102;  // DLL, executable, 32-bit machine
// The same flags without 0x2000, the DLL bit, so the judge calls the file a program.
constexpr uint16_t kExe = 0x0102;

TEST(LibraryMachineTest, JudgesTheHeadForEachBuild) {
  struct Case {
    const char* what;
    std::string head;
    uint16_t own;
    LibraryFit fit;
    uint16_t machine;
    const char* reason;
  };
  const std::string x86 = Head(kMachineX86, kDll);
  const std::string x64 = Head(kMachineX64, kDll);
  // In "MZ without PE" the zeros give a PE offset of 0, so the signature check reads "MZ\0\0". The
  // cut PE head has 0x80 + 23 = 151 bytes, one short of 128 + 24. F0 FF FF FF reads little-endian
  // as 4294967280, which lies past the 152-byte head.
  const Case cases[] = {
      {"x86 DLL, x86 build", x86, kMachineX86, LibraryFit::kOwn, kMachineX86,
       "x86 DLL, this build's machine"},
      {"x64 DLL, x64 build", x64, kMachineX64, LibraryFit::kOwn, kMachineX64,
       "x64 DLL, this build's machine"},
      {"x86 DLL, x64 build", x86, kMachineX64, LibraryFit::kSibling, kMachineX86,
       "x86 DLL, for the x86 build"},
      {"x64 DLL, x86 build", x64, kMachineX86, LibraryFit::kSibling, kMachineX64,
       "x64 DLL, for the x64 build"},
      {"x86 DLL where no PE build runs", x86, 0, LibraryFit::kNeither, kMachineX86,
       "x86 DLL, a machine no build of this program runs on"},
      {"arm64 DLL", Head(0xAA64, kDll), kMachineX64, LibraryFit::kNeither, 0xAA64,
       "arm64 DLL, a machine no build of this program runs on"},
      {"unknown machine", Head(0x1234, kDll), kMachineX86, LibraryFit::kNeither, 0x1234,
       "0x1234 DLL, a machine no build of this program runs on"},
      {"x86 program", Head(kMachineX86, kExe), kMachineX64, LibraryFit::kNeither, kMachineX86,
       "x86 program, not a DLL"},
      {"ELF library", std::string(1, '\x7F') + "ELF" + std::string(100, '\0'), kMachineX64,
       LibraryFit::kNeither, 0, "not a Windows library (no MZ header)"},
      {"MZ without PE", "MZ" + std::string(0x3E, '\0') + std::string(40, 'x'), kMachineX64,
       LibraryFit::kNeither, 0, "not a Windows library (no PE signature)"},
      {"empty file", "", kMachineX64, LibraryFit::kNeither, 0, "cut short (0 bytes)"},
      {"cut inside the DOS header", x64.substr(0, 0x30), kMachineX64, LibraryFit::kNeither, 0,
       "cut short inside the DOS header"},
      {"cut inside the PE header", x64.substr(0, 0x80 + 23), kMachineX64, LibraryFit::kNeither, 0,
       "cut short before the end of the PE header (at 128)"},
      {"PE offset past the end", std::string(x64).replace(0x3C, 4, "\xF0\xFF\xFF\xFF"), kMachineX64,
       LibraryFit::kNeither, 0, "cut short before the end of the PE header (at 4294967280)"},
  };
  for (const Case& c : cases) {
    const LibraryMachine judged = JudgeLibraryHead(c.head, c.own);
    EXPECT_EQ(judged.fit, c.fit) << c.what;
    EXPECT_EQ(judged.machine, c.machine) << c.what;
    EXPECT_EQ(judged.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace vantel3
