// Where a run tells what happened, for the log a user can send to support. The steps and the
// wrappers around their services write events here; writing one never fails or waits.
#pragma once

#include <string>
#include <string_view>

#include "fsops/read_back.h"

namespace vantel3 {

class EventLog {
 public:
  virtual ~EventLog() = default;
  // One event, as one line of text (line breaks in it are shown escaped).
  virtual void Event(std::string_view text) = 0;
  // An event support must not lose: a message box, a step's or the run's end, the exit status.
  // Written even when the log's room for ordinary events is used up.
  virtual void Notice(std::string_view text) = 0;
};

// Drops every event: for tests and tools that keep no log.
class NullEventLog final : public EventLog {
 public:
  void Event(std::string_view) override {}
  void Notice(std::string_view) override {}
};

// One shared log that drops everything, the default of UpdateServices.
inline EventLog& NoEventLog() {
  static NullEventLog log;
  return log;
}

}  // namespace vantel3
