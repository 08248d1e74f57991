// A stand-in firmware-upgrade library for the binding tests and the runs on a real package:
// the six entry points with trivial bodies that keep the arguments of the last call of each
// (dfuTestLastCall), and, when VANTEL3_TEST_DFU_RECORD names a file, append one line per
// call to it. Its "device" answers until one upgrade has been carried out to its result, so a
// run that finds it restores the device once and then goes on as with no device. Built
// complete, without "hidDfuGetResult" (VANTEL3_TEST_DFU_WITHOUT_GET_RESULT), and on 32-bit
// x86 with __stdcall entry points too (VANTEL3_DFU_STDCALL).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dfu/dfu_api.h"
#include "dfu/dfu_test_calls.h"

namespace {

DfuTestCalls gCalls;
bool gUpgraded = false;

void Record(const char* line) {
  ++gCalls.calls;
  const char* file = std::getenv("VANTEL3_TEST_DFU_RECORD");
  if (file == nullptr || *file == '\0') return;
  if (std::FILE* out = std::fopen(file, "ab")) {
    std::fprintf(out, "%s\n", line);
    std::fclose(out);
  }
}

}  // namespace

extern "C" {

VANTEL3_DFU_EXPORT const DfuTestCalls* dfuTestLastCall(void) {
  return &gCalls;
}

// Opens a "device" only for the firmware-upgrade vendor and product ids.
VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuConnect(uint16_t vendorId, uint16_t productId,
                                                          uint16_t usage, uint16_t usagePage,
                                                          uint32_t* device) {
  gCalls.connectArgs[0] = vendorId;
  gCalls.connectArgs[1] = productId;
  gCalls.connectArgs[2] = usage;
  gCalls.connectArgs[3] = usagePage;
  gCalls.connectDevice = device;
  char line[96];
  std::snprintf(line, sizeof line, "hidDfuConnect(0x%04X, 0x%04X, %u, 0x%04X, %s)", vendorId,
                productId, static_cast<unsigned>(usage), usagePage,
                device != nullptr ? "&device" : "null");
  Record(line);
  if (vendorId != vantel3::kDfuVendorId || productId != vantel3::kDfuProductId) return 1;
  if (gUpgraded) return 1;
  if (device != nullptr) *device = 0x5EA1u;
  return 0;
}

VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuDisconnect(void) {
  Record("hidDfuDisconnect()");
  return 0;
}

VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuUpgrade(const char* imagePath, int32_t flags) {
  std::snprintf(gCalls.upgradePath, sizeof gCalls.upgradePath, "%s",
                imagePath != nullptr ? imagePath : "(null)");
  gCalls.upgradeFlags = flags;
  char line[320];
  std::snprintf(line, sizeof line, "hidDfuUpgrade(\"%s\", %d)", gCalls.upgradePath,
                static_cast<int>(flags));
  Record(line);
  return imagePath != nullptr && flags == 1 ? 0 : 1;
}

VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuGetProgress(void) {
  Record("hidDfuGetProgress()");
  return 100;
}

VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuResetDevice(void) {
  Record("hidDfuResetDevice()");
  return 0;
}

#ifndef VANTEL3_TEST_DFU_WITHOUT_GET_RESULT
VANTEL3_DFU_EXPORT int32_t VANTEL3_DFU_CALL hidDfuGetResult(void) {
  Record("hidDfuGetResult()");
  gUpgraded = true;
  return 0;
}
#endif

}  // extern "C"
