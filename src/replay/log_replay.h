// Turns the events of a run log into the scenario that plays the same run on the simulated
// device: the device as its drives and version file showed it, the delays of its reactions as
// the updater saw them, the library's answers, the faults the log shows and the user's
// answers. What the log shows and no scenario can express is said in one note each; the
// scenario then holds the nearest it can.
#pragma once

#include <string>
#include <vector>

#include "replay/run_log_reader.h"
#include "sim/scenario.h"

namespace vantel3 {

// Returns 1, or 0 with `error` when the events show no start of a run and no library that
// failed to load (nothing to replay). `notes` gets one line for each thing left out.
[[nodiscard]] int ReplayRunLog(const std::vector<LoggedEvent>& events, Scenario& scenario,
                               std::vector<std::string>& notes, std::string& error);

}  // namespace vantel3
