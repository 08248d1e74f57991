#include "session/only_update.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_test_dir.h"

namespace vantel3 {
namespace {

#ifndef _WIN32
// What a start says: nothing when it holds the lock, a refusal when another holds it, and a
// warning, never silence, when it goes ahead unguarded.
TEST(OnlyUpdateTest, AStartThatGoesAheadUnguardedSaysSo) {
  PlatformTestDir dir;
  const std::string place = dir.path().string();
  UpdateLock first(place);
  std::string line = "stale";
  EXPECT_TRUE(ClaimOnlyUpdate(first, "vantel3-updater-text", line));
  EXPECT_EQ(line, "");
  UpdateLock second(place);
  EXPECT_FALSE(ClaimOnlyUpdate(second, "vantel3-updater-text", line));
  EXPECT_EQ(line, "vantel3-updater-text: an update is already running in another updater.");
  UpdateLock nowhere(place + "/missing");
  EXPECT_TRUE(ClaimOnlyUpdate(nowhere, "vantel3-updater-text", line));
  EXPECT_EQ(
      line.rfind("vantel3-updater-text: warning: cannot make sure that no other update runs (", 0),
      0u)
      << line;
  EXPECT_NE(line.find(place + "/missing"), std::string::npos) << line;
}
#endif

}  // namespace
}  // namespace vantel3
