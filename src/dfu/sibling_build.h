// Where the Windows program built for the other x86 architecture lives: the x64 programs are
// in <folder>\bin\, the x86 ones in <folder>\x86\bin\, each build with its own lib\ beside its
// bin\ (the stand-in library for --simulate).
#pragma once

#include <cstdint>
#include <string>

namespace vantel3 {

// The sibling of the program file `program` (a full path) for a build whose own library
// machine is `ownMachine` (kMachineX86 or kMachineX64): the same file name in the other
// build's bin folder. Empty when `program` does not sit in such a layout or `ownMachine` has
// no sibling.
std::string SiblingProgramPath(const std::string& program, uint16_t ownMachine);

}  // namespace vantel3
