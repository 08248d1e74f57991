// A test fixture: a fault-injecting file system over the real one, on a temporary folder of
// its own that is removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/native_file_system.h"
#include "sim/fault_injecting_file_system.h"

namespace vantel3::testing {

class FaultInjectingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("vantel3_fifs_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  Path At(const std::string& name) const { return root_ / name; }

  Path root_;
  NativeFileSystem posix_;
  FaultInjectingFileSystem fs_{posix_};
};

}  // namespace vantel3::testing
