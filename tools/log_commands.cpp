// The log commands of vantel3-tool: log (the updater's kept run logs) and replay (a run log
// written out as the simulator scenario that plays it again).
#include <algorithm>
#include <charconv>
#include <ostream>

#include "log/run_log.h"
#include "platform/log_files.h"
#include "replay/log_replay.h"
#include "replay/run_log_reader.h"
#include "replay/scenario_document.h"
#include "tool_commands.h"

namespace vantel3 {

namespace {

// A log file is capped well below this; anything beyond is not the updater's.
constexpr std::size_t kMaxLogBytesShown = std::size_t{4} * 1024 * 1024;

// The number N of "--run N" (1 = the newest kept log); 0 when it is not one.
std::size_t RunNumber(const std::string& text) {
  // from_chars must consume the whole text: "3" gives 3, while "3x", "", "-1" and an overflowing
  // number give 0, and so does "0" itself, so run 0 is refused as well.
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec != std::errc() || end != text.data() + text.size() ? 0 : value;
}

int NotARunNumber(std::ostream& err, const std::string& text) {
  // A usage error, because the value itself is malformed, unlike a well-formed number past the end
  // of the list.
  return ToolUsageError(err, "--run needs a number from the list of --list, not '" + text + "'");
}

int NoSuchRun(std::ostream& err, std::size_t index, std::size_t kept) {
  // For example, "--run 5" with three kept logs gives "there is no run 5; 3 are kept".
  return ToolFailure(err, "there is no run " + std::to_string(index) + "; " + std::to_string(kept) +
                              " are kept (see log --list)");
}

// The kept run logs, newest first, as log --list numbers them.
std::vector<std::string> NewestFirst(LogFolder& logFiles) {
  // Reversed so that number 1 names the last entry ListRunLogs returns; LogCommand and
  // ReplayCommand both index this order as 1-based.
  std::vector<std::string> logs = ListRunLogs(logFiles);
  std::reverse(logs.begin(), logs.end());
  return logs;
}

}  // namespace

int LogCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
               std::ostream& err) {
  const bool list = parsed.options.count("--list") != 0;
  const bool path = parsed.options.count("--path") != 0;
  const auto run = parsed.options.find("--run");
  // The bools are added as 0 or 1, so at most one of --list, --run and --path may be given; giving
  // none shows run 1.
  if (!parsed.positional.empty() || list + path + (run != parsed.options.end()) > 1) {
    return ToolUsageError(err, "log takes one of --list, --run N and --path");
  }
  const std::string& folder = services.logFolder;
  // This is checked before --path, so even --path fails when no folder is named.
  if (folder.empty()) return ToolFailure(err, "this system names no log folder (is HOME set?)");
  // --path only prints the name, so the folder need not exist.
  if (path) {
    out << folder << "\n";
    return kExitSuccess;
  }
  // byPath lives for the whole function because logFiles may refer to it; an injected
  // services.logs takes its place.
  PathLogFolder byPath(folder);
  LogFolder& logFiles = services.logs != nullptr ? *services.logs : byPath;
  const std::vector<std::string> logs = NewestFirst(logFiles);
  if (list) {
    if (logs.empty()) out << "no logs in " << folder << "\n";
    for (std::size_t i = 0; i < logs.size(); ++i) {
      const int64_t size = logFiles.Size(logs[i]);
      // Numbers start at 1 to match --run, and a negative size from Size is printed as 0 bytes.
      out << i + 1 << "\t" << logs[i] << "\t" << (size < 0 ? 0 : size) << " bytes\n";
    }
    return kExitSuccess;
  }
  std::size_t index = 1;
  if (run != parsed.options.end()) {
    index = RunNumber(run->second);
    // A malformed --run is reported before the check for an empty folder, so it stays a usage
    // error even when no logs are kept.
    if (index == 0) return NotARunNumber(err, run->second);
  }
  if (logs.empty()) return ToolFailure(err, "no logs in " + folder);
  if (index > logs.size()) return NoSuchRun(err, index, logs.size());
  std::string text;
  // logs is 0-based while index is 1-based, and at most kMaxLogBytesShown bytes are read.
  if (!logFiles.Read(logs[index - 1], kMaxLogBytesShown, text)) {
    return ToolFailure(err, "cannot read " + folder + "/" + logs[index - 1]);
  }
  out << text;
  return kExitSuccess;
}

int ReplayCommand(const ToolArgs& parsed, ToolServices& services, std::ostream& out,
                  std::ostream& err) {
  const auto run = parsed.options.find("--run");
  const bool byRun = run != parsed.options.end();
  // With --run no positional LOG is allowed; without it exactly one is required.
  if (parsed.positional.size() != (byRun ? 0u : 1u)) {
    return ToolUsageError(err, "replay needs one LOG or --run N");
  }
  std::string path;
  std::string text;
  bool read = false;
  if (byRun) {
    const std::size_t index = RunNumber(run->second);
    if (index == 0) return NotARunNumber(err, run->second);
    const std::string& folder = services.logFolder;
    if (folder.empty()) return ToolFailure(err, "this system names no log folder (is HOME set?)");
    PathLogFolder byPath(folder);
    LogFolder& logFiles = services.logs != nullptr ? *services.logs : byPath;
    const std::vector<std::string> logs = NewestFirst(logFiles);
    // When no logs are kept, any run number lands here, for example "there is no run 1; 0 are
    // kept".
    if (index > logs.size()) return NoSuchRun(err, index, logs.size());
      // Named with the system's own separator, as the user sees the folder's files.
#ifdef _WIN32
    path = folder + "\\" + logs[index - 1];
#else
    // path only names the log in messages; the read below goes through logFiles by the bare name.
    path = folder + "/" + logs[index - 1];
#endif
    read = logFiles.Read(logs[index - 1], kMaxLogBytesShown, text);
  } else {
    path = parsed.positional[0];
    read = ReadLogFile(path, kMaxLogBytesShown, text);
  }
  if (!read) return ToolFailure(err, "cannot read " + path);
  std::vector<LoggedEvent> events;
  std::string error;
  Scenario scenario;
  std::vector<std::string> notes;
  // The || stops at the first failure, so ReplayRunLog never runs on a log that did not parse, and
  // error holds the message of whichever step failed.
  if (!ReadRunLogText(text, events, error) || !ReplayRunLog(events, scenario, notes, error)) {
    return ToolFailure(err, path + ": " + error);
  }
  // Notes go to err with the tool prefix, so out carries only the scenario document and can be
  // redirected as a file.
  for (const std::string& note : notes) err << kToolErrorPrefix << "note: " << note << "\n";
  const std::string document = FormatScenario(scenario);
  const auto target = parsed.options.find("--out");
  if (target == parsed.options.end()) {
    out << document;
    return kExitSuccess;
  }
  std::error_code ec = services.fs.WriteFile(target->second, document);
  // The flush runs only after a successful write, so ec reports the first of the two failures.
  if (!ec) ec = services.fs.FlushFile(target->second);
  if (ec) return ToolFailure(err, "cannot write " + target->second + ": " + ec.message());
  return kExitSuccess;
}

}  // namespace vantel3
