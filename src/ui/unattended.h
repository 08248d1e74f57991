// Unattended runs of the windows (VANTEL3_TEST_AUTOCLOSE_MESSAGES): a box is not shown, its
// text goes to stderr, so that tests can run the program without a person.
#pragma once

#include <string>

namespace vantel3 {

// True when the run is unattended; the box's `text` has then been written to stderr under
// the application's name. False (nothing written) when a person answers the box.
[[nodiscard]] bool AnsweredUnattended(const std::string& text);

}  // namespace vantel3
