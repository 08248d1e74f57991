// What the commands of vantel3-tool share: their parsed arguments, their error lines, and the
// commands themselves, one function each, in files by subject (package_commands.cpp,
// device_commands.cpp, log_commands.cpp). tool_main.cpp lists them in its command table.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "tool_main.h"

namespace vantel3 {

// The arguments after the command: its options with their values ("--name VALUE"; a flag's
// value is empty) and the positional arguments, in order.
struct ToolArgs {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Starts every line the tool writes to standard error.
inline constexpr const char* kToolErrorPrefix = "vantel3-tool: ";

// Writes "vantel3-tool: <what>; see vantel3-tool --help" on `err`; returns kExitUsage.
int ToolUsageError(std::ostream& err, const std::string& what);
// Writes "vantel3-tool: error: <what>" on `err`; returns kExitFailure.
int ToolFailure(std::ostream& err, const std::string& what);

// A command: runs with its parsed arguments, writes its report to `out` and its errors to
// `err`, and returns the tool's exit status.
using ToolCommandFunction = int (*)(const ToolArgs& args, ToolServices& services, std::ostream& out,
                                    std::ostream& err);

// package_commands.cpp: the package version file and the package check.
int WriteVersionCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                        std::ostream& err);
int ReadVersionCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                       std::ostream& err);
int CheckPackageCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                        std::ostream& err);

// device_commands.cpp: a device drive's content and the search for the device drive.
int InspectDeviceCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                         std::ostream& err);
int ListDrivesCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                      std::ostream& err);

// log_commands.cpp: the updater's kept run logs, and a log played back as a scenario.
int LogCommand(const ToolArgs& args, ToolServices& services, std::ostream& out, std::ostream& err);
int ReplayCommand(const ToolArgs& args, ToolServices& services, std::ostream& out,
                  std::ostream& err);

}  // namespace vantel3
