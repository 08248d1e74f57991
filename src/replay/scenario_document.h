// A scenario written out as the JSON document the simulator reads (scenarios/*.json), every
// knob spelt out, so that a scenario made by a program can be read, changed and kept by hand.
#pragma once

#include <string>
#include <system_error>

#include "sim/scenario.h"

namespace vantel3 {

// The document; ParseScenario reads it back to an equal scenario.
std::string FormatScenario(const Scenario& scenario);

// The scenario format's name of an error ("device_or_resource_busy"), or an empty string for
// one it has no name for.
std::string ScenarioErrorName(const std::error_code& error);

// The error the format names so whose message is `message` (as a run log shows it), 1; 0
// when none has that message.
int ScenarioErrorFromMessage(const std::string& message, std::error_code& error);

}  // namespace vantel3
