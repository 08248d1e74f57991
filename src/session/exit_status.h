// The exit statuses of every program of the updater: both windows, the terminal and
// vantel3-tool.
#pragma once

namespace vantel3 {

// The update ended with success (or another one was running); the tool's command succeeded.
inline constexpr int kExitSuccess = 0;
// The update ended with a failure end, or its session could not be set up; the tool's command
// failed or found problems.
inline constexpr int kExitFailure = 1;
// A bad command line: one line on standard error.
inline constexpr int kExitUsage = 2;
// The package's firmware-upgrade library cannot be bound. The windows end with -1 for it,
// which a POSIX shell sees as 255 as well.
inline constexpr int kExitLibraryNotBound = 255;

}  // namespace vantel3
