// What the binding tests' library (dfu_test_library.cpp) keeps of the last call of each entry
// point, read by the tests through its export "dfuTestLastCall".
#pragma once

#include <cstdint>

struct DfuTestCalls {
  uint16_t connectArgs[4];
  uint32_t* connectDevice;
  char upgradePath[272];
  int32_t upgradeFlags;
  int32_t calls;  // every call of every entry point
};

extern "C" typedef const DfuTestCalls* (*DfuTestLastCallFn)(void);
