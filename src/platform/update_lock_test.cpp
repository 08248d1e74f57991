#include "platform/update_lock.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

// A lock of its own for each test: a folder on Linux, a mutex name on Windows.
std::string PlaceFor(const PlatformTestDir& dir) {
#ifdef _WIN32
  return "Local\\vantel3-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&dir));
#else
  return dir.path().string();
#endif
}

TEST(UpdateLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  PlatformTestDir dir;
  const std::string place = PlaceFor(dir);
  auto first = std::make_unique<UpdateLock>(place);
  ASSERT_EQ(first->Acquire(), 1);
  EXPECT_EQ(first->Acquire(), 1) << "asking again keeps it";
  UpdateLock second(place);
  EXPECT_EQ(second.Acquire(), 0);
  EXPECT_EQ(second.Acquire(), 0);
  first.reset();
  EXPECT_EQ(second.Acquire(), 1);
  UpdateLock third(place);
  EXPECT_EQ(third.Acquire(), 0);
}

#ifndef _WIN32
TEST(UpdateLockTest, ALockThatCannotBeMadeLetsTheUpdateGoAhead) {
  UpdateLock lock("/nonexistent/folder");
  EXPECT_EQ(lock.Acquire(), -1);
}
#endif

// The running window gets the request; without a window, nobody is asked.
TEST(UpdateLockTest, ASecondStartAsksTheRunningWindowToComeToTheFront) {
  PlatformTestDir dir;
  const std::string place = PlaceFor(dir);
  const std::string title = "vantel3 lock test " + place;
  EXPECT_EQ(BringRunningUpdaterToFront(title, place), 0);
#ifdef _WIN32
  // The window's side is shown by the window tests under Wine (scripts/ci-windows-window).
#else
  const std::string path = BringToFrontSocketPath(place);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  EXPECT_EQ(BringRunningUpdaterToFront(title, place), 1);
  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  char request[16] = {};
  EXPECT_EQ(::read(connection, request, sizeof(request) - 1),
            static_cast<ssize_t>(std::strlen(kBringToFrontRequest)));
  EXPECT_STREQ(request, kBringToFrontRequest);
  ::close(connection);
  ::close(listener);
#endif
}

}  // namespace
}  // namespace vantel3
