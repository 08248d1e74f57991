#include "dfu/dfu_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dfu/dfu_calls.h"
#include "dfu/dfu_test_calls.h"
#include "platform/native_library_loader.h"

namespace vantel3 {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;

// One flag per entry point, in kDfuEntryPointNames order, so a single array comparison shows which
// lookups succeeded.
std::array<bool, 6> Resolved(const DfuApi& api) {
  return {api.hidDfuConnect != nullptr,     api.hidDfuDisconnect != nullptr,
          api.hidDfuUpgrade != nullptr,     api.hidDfuGetProgress != nullptr,
          api.hidDfuResetDevice != nullptr, api.hidDfuGetResult != nullptr};
}

TEST(DfuBindingTest, CompleteLibraryBindsAllSixAndItsEntryPointsCanBeCalled) {
  NativeLibraryLoader loader;
  DfuApi api;
  ASSERT_EQ(BindDfuLibrary(loader, VANTEL3_TEST_DFU_COMPLETE, api), 1);
  EXPECT_NE(api.module, nullptr);
  EXPECT_EQ(Resolved(api), (std::array<bool, 6>{true, true, true, true, true, true}));

  uint32_t device = 0;
  EXPECT_EQ(api.hidDfuConnect(kDfuVendorId, kDfuProductId, kDfuUsage, kDfuUsagePage, &device), 0);
  EXPECT_EQ(device, 0x5EA1u);
  EXPECT_NE(api.hidDfuConnect(0x1234, kDfuProductId, kDfuUsage, kDfuUsagePage, &device), 0);
  EXPECT_EQ(api.hidDfuGetProgress() & 0xFF, 100);
}

// Every call goes through dfu_calls.h, as the workflow's do. On 32-bit x86 the library's
// entry points clear their own arguments (__stdcall) or leave them (__cdecl); were the stack
// pointer not restored after either, the caller's locals and return address would be off by
// the arguments' size from the first call on, and the loop below would not survive.
TEST(DfuBindingTest, EachCallingConventionGetsTheArgumentsAndReturnsToTheCaller) {
  const char* libraries[] = {
      VANTEL3_TEST_DFU_COMPLETE,
#ifdef VANTEL3_TEST_DFU_STDCALL
      VANTEL3_TEST_DFU_STDCALL,
#endif
  };
  NativeLibraryLoader loader;
  for (const char* library : libraries) {
    SCOPED_TRACE(library);
    DfuApi api;
    ASSERT_EQ(BindDfuLibrary(loader, library, api), 1);
    // The record comes from the same module by name; `calls` refers to the library's own storage,
    // so it shows each call as soon as it returns.
    auto lastCall =
        reinterpret_cast<DfuTestLastCallFn>(loader.Symbol(api.module, "dfuTestLastCall"));
    ASSERT_NE(lastCall, nullptr);
    const DfuTestCalls& calls = *lastCall();

    const int32_t callsBefore = calls.calls;
    const std::string image = "./data/firmware.dfu";
    volatile int32_t sum = 0;
    for (int i = 0; i < 200; ++i) {
      uint32_t device = 0;
      // Usage cycles through 1, 2 and 3, so each round proves that the latest argument, not one
      // from the round before, reached the library.
      const uint16_t usage = static_cast<uint16_t>(1 + i % 3);
      sum = sum + CallDfuConnect(api, kDfuVendorId, kDfuProductId, usage, kDfuUsagePage, &device);
      ASSERT_EQ(device, 0x5EA1u);
      ASSERT_EQ(calls.connectArgs[2], usage);
      ASSERT_EQ(calls.connectDevice, &device);
      sum = sum + CallDfuUpgrade(api, image.c_str(), 1);
      sum = sum + CallDfuDisconnect(api);
      ASSERT_EQ(CallDfuGetProgress(api) & 0xFF, 100);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(calls.connectArgs[0], kDfuVendorId);
    EXPECT_EQ(calls.connectArgs[1], kDfuProductId);
    EXPECT_EQ(calls.connectArgs[3], kDfuUsagePage);
    EXPECT_STREQ(calls.upgradePath, image.c_str());
    EXPECT_EQ(calls.upgradeFlags, 1);
    EXPECT_EQ(CallDfuUpgrade(api, image.c_str(), 7), 1);
    EXPECT_EQ(calls.upgradeFlags, 7);
    // Each round makes four calls (connect, upgrade, disconnect, progress), and one upgrade with
    // flags 7 follows: 200 * 4 + 1 = 801.
    EXPECT_EQ(calls.calls - callsBefore, 200 * 4 + 1);
    // The library's device answers until one upgrade has been carried out to its result.
    EXPECT_EQ(CallDfuGetResult(api), 0);
    uint32_t device = 0;
    EXPECT_NE(CallDfuConnect(api, kDfuVendorId, kDfuProductId, kDfuUsage, kDfuUsagePage, &device),
              0);
  }
}

TEST(DfuBindingTest, IncompleteOrUnloadableLibrariesDoNotBind) {
  struct Case {
    const char* path;
    bool loads;
    std::array<bool, 6> resolved;
  };
  // The library without hidDfuGetResult loads and yields the other five. The other two fail in
  // Open, leaving the module null and all six flags false, which is what the empty {} gives.
  const Case cases[] = {
      {VANTEL3_TEST_DFU_WITHOUT_RESULT, true, {true, true, true, true, true, false}},
      {VANTEL3_TEST_DFU_NOT_A_LIBRARY, false, {}},
      {VANTEL3_BINARY_DIR "/no_such_library.so", false, {}},
  };
  NativeLibraryLoader loader;
  for (const Case& c : cases) {
    DfuApi api;
    EXPECT_EQ(BindDfuLibrary(loader, c.path, api), 0) << c.path;
    EXPECT_EQ(api.module != nullptr, c.loads) << c.path;
    EXPECT_EQ(Resolved(api), c.resolved) << c.path;
  }
}

class MockLibraryLoader : public LibraryLoader {
 public:
  MOCK_METHOD(void*, Open, (const std::filesystem::path& path, std::string& error), (override));
  MOCK_METHOD(void*, Symbol, (void* module, const char* name), (override));
};

// Only the addresses are used, as distinct non-null handles that the mock hands back.
int fakeModule;
int fakeExports[6];

TEST(DfuBindingTest, LooksUpAllSixInOrderEvenWhenTheFirstIsMissing) {
  ::testing::StrictMock<MockLibraryLoader> loader;
  {
    // InSequence lets the six lookups match only in kDfuEntryPointNames order after Open, and
    // StrictMock fails on any other call.
    InSequence order;
    EXPECT_CALL(loader, Open(std::filesystem::path("./data/libhiddfu.so"), _))
        .WillOnce(Return(&fakeModule));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuConnect"))).WillOnce(Return(nullptr));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuDisconnect")))
        .WillOnce(Return(&fakeExports[1]));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuUpgrade")))
        .WillOnce(Return(&fakeExports[2]));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuGetProgress")))
        .WillOnce(Return(&fakeExports[3]));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuResetDevice")))
        .WillOnce(Return(&fakeExports[4]));
    EXPECT_CALL(loader, Symbol(&fakeModule, StrEq("hidDfuGetResult")))
        .WillOnce(Return(&fakeExports[5]));
  }
  DfuApi api;
  // A missing first entry point does not stop the later lookups; the result is 0, yet the module
  // and the other five stay in api.
  EXPECT_EQ(BindDfuLibrary(loader, "./data/libhiddfu.so", api), 0);
  EXPECT_EQ(api.module, &fakeModule);
  EXPECT_EQ(Resolved(api), (std::array<bool, 6>{false, true, true, true, true, true}));
}

TEST(DfuBindingTest, ALibraryThatDoesNotLoadIsNotSearchedAndLeavesNoStaleEntryPoints) {
  ::testing::StrictMock<MockLibraryLoader> loader;
  EXPECT_CALL(loader, Open(_, _)).WillOnce(Return(nullptr));  // no Symbol call allowed
  DfuApi api;
  // Both preset members must be cleared by the failed Open, so api ends all null.
  api.module = &fakeModule;  // left over from an earlier binding
  api.hidDfuGetResult = reinterpret_cast<HidDfuGetResultFn>(&fakeExports[5]);
  EXPECT_EQ(BindDfuLibrary(loader, "./data/libhiddfu.so", api), 0);
  EXPECT_EQ(api.module, nullptr);
  EXPECT_EQ(Resolved(api), (std::array<bool, 6>{}));
}

}  // namespace
}  // namespace vantel3
