// Reads the file a run of the updater logged (one "<UTC time> <ms since start> <event>" line per
// event) back into its events, refusing whatever is not such a log as a whole: a replay of a
// damaged or cut log would show a run that never happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantel3 {

struct LoggedEvent {
  uint32_t ms = 0;   // since the program started, on the run's own clock
  std::string text;  // as logged: still escaped (\\, \n, \r, \t, \xNN)
};

// Returns 1, or 0 with `error` saying in one line what is wrong and where ("line 12: ...").
// A log must start with the program's name and end with its exit status, every line whole.
[[nodiscard]] int ReadRunLogText(std::string_view text, std::vector<LoggedEvent>& events,
                                 std::string& error);

// The event text with \\, \n, \r, \t and \xNN turned back into the characters they stand
// for. A backslash before anything else stays (logs written before "\\" was escaped).
std::string UnescapeLoggedText(std::string_view text);

}  // namespace vantel3
