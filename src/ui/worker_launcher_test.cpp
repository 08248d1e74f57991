#include "ui/worker_launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace vantel3 {
namespace {

// True once the worker has ended; false when it still runs after a deadline far beyond what
// these bodies need even on a loaded machine, so that a launcher that never clears Running()
// fails here instead of hanging until the test runner's own timeout.
[[nodiscard]] bool WaitUntilIdle(const WorkerLauncher& launcher) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (launcher.Running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkerLauncherTest, AStartWhileAWorkerRunsIsIgnored) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> bodies{0};
  std::thread workerThread;
  std::thread::id workerId;
  WorkerLauncher launcher(workerThread, [&] {
    workerId = std::this_thread::get_id();
    ++bodies;
    released.wait();
  });

  ASSERT_EQ(launcher.Start(), 1);
  EXPECT_TRUE(launcher.Running());
  // The running worker is the one recorded as the context's worker thread.
  EXPECT_TRUE(workerThread.joinable());
  // A double click on Retry: neither a second worker nor a wait for the first.
  EXPECT_EQ(launcher.Start(), 0);
  EXPECT_EQ(launcher.Start(), 0);
  EXPECT_EQ(launcher.StartedCount(), 1);

  release.set_value();
  ASSERT_TRUE(WaitUntilIdle(launcher));
  EXPECT_EQ(bodies.load(), 1);
  EXPECT_EQ(workerThread.get_id(), workerId);

  // Once the worker has ended, the next Start runs a fresh one.
  ASSERT_EQ(launcher.Start(), 1);
  ASSERT_TRUE(WaitUntilIdle(launcher));
  EXPECT_EQ(bodies.load(), 2);
  EXPECT_EQ(launcher.StartedCount(), 2);
}

TEST(WorkerLauncherTest, AThrowingBodyEndsTheWorkerCleanly) {
  std::thread workerThread;
  WorkerLauncher launcher(workerThread, [] { throw std::runtime_error("boom"); });
  ASSERT_EQ(launcher.Start(), 1);
  ASSERT_TRUE(WaitUntilIdle(launcher));
  EXPECT_EQ(launcher.Start(), 1);
  ASSERT_TRUE(WaitUntilIdle(launcher));
}

}  // namespace
}  // namespace vantel3
