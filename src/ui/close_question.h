// The question a window asks before it closes while the device's drive is being written: the
// run is stopped only when the user says so, since stopping then can leave the device half
// updated. Before the first write and after the end view the window closes at once.
#pragma once

namespace vantel3 {

inline constexpr const char* kStopUpdateQuestion =
    "The update is writing to Vantel right now.\n\n"
    "If you stop it now, Vantel may not start or may not work properly until you run the "
    "update again and let it finish.\n\n"
    "Stop the update and close the updater?";

// Whether closing the window needs the question first: a run is going (its end view is not
// on screen yet) and it has written to the device's drive.
[[nodiscard]] inline bool CloseNeedsQuestion(bool runGoing, bool deviceWritten) {
  return runGoing && deviceWritten;
}

}  // namespace vantel3
