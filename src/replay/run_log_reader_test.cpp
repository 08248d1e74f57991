/*
 * Tests the run-log reader. A whole log reads back with each event's time and still-escaped text.
 * Each kind of damage is refused with a one-line error that starts with the line number. Escapes
 * are undone, including the forms older logs left. The last test pairs UnescapeLoggedText with the
 * writer's EscapeEventText, so any logged text must survive the round trip and never carry a raw
 * line break.
 */
#include "replay/run_log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log/run_log.h"

namespace vantel3 {
namespace {

constexpr const char* kStamp = "2026-12-11T16:55:23.123Z ";

// Pads the time on the left with blanks to nine columns; a longer time, such as the ten digits of
// 4294967295, gets no padding.
std::string Line(const std::string& ms, const std::string& event) {
  return kStamp + std::string(9 - std::min<std::size_t>(ms.size(), 9), ' ') + ms + " " + event +
         "\n";
}

TEST(RunLogReaderTest, ReadsEveryEventWithItsTime) {
  const std::string log = Line("0", "program vantel3-updater-text 1.0.0") +
                          Line("1501", "text main: a\\nb") + Line("4294967295", "exit status 0");
  std::vector<LoggedEvent> events;
  std::string error;
  ASSERT_EQ(ReadRunLogText(log, events, error), 1) << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].ms, 1501u);
  EXPECT_EQ(events[1].text, "text main: a\\nb");
  // The largest 32-bit value is accepted.
  EXPECT_EQ(events[2].ms, 4294967295u);
}

// A damaged or cut log is refused as a whole, with one line that says where.
TEST(RunLogReaderTest, RefusesWhatIsNoWholeLogSayingWhere) {
  const std::string start = Line("0", "program vantel3-updater-text 1.0.0");
  const std::string end = Line("9", "exit status 1");
  const struct {
    const char* what;
    std::string log;
    const char* error;
  } cases[] = {
      {"empty", "", "the log is empty"},
      {"cut inside the last line", start + end.substr(0, 30), "line 2: cut off before its end"},
      {"cut before the end", start + Line("5", "view main"), "line 2: the log ends before"},
      {"not a log", "hello\n", "line 1: no time stamp"},
      {"no program line", Line("0", "view main") + end, "line 1: does not name the program"},
      {"no time", start + std::string(kStamp) + "   view\n" + end, "line 2: no milliseconds"},
      {"no event", start + std::string(kStamp) + "12\n" + end, "line 2: no event"},
      {"time out of range", start + Line("4294967296", "x") + end, "line 2: the milliseconds"},
      {"time backwards", start + Line("7", "a") + Line("6", "b") + end, "line 3: earlier"},
      {"control character", start + Line("1", std::string("a\x01") + "b") + end,
       "line 2: a control character"},
      {"zero byte", start + Line("1", std::string("a\0b", 3)) + end, "line 2: a control character"},
      {"CR LF line ends", start + std::string(kStamp) + "        1 view main\r\n" + end,
       "line 2: a control character"},
  };
  // In the case table, the cut line stops 30 characters in, inside the time field with no newline.
  // The zero byte is built with an explicit length. The CR of CR LF is refused as a control
  // character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LoggedEvent> events;
    std::string error;
    EXPECT_EQ(ReadRunLogText(c.log, events, error), 0);
    // The error must start with the expected words; the hint after them is free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(RunLogReaderTest, UnescapesWhatTheLogEscaped) {
  const struct {
    const char* logged;
    std::string text;
  } cases[] = {
      {"a\\r\\nb\\tc", "a\r\nb\tc"},
      {"\\x01\\x7F", "\x01\x7F"},
      {"\\x0", "\\x0"},              // cut escape: kept as it is
      {"\\xZZ", "\\xZZ"},            // not hex
      {"C:\\data\\", "C:\\data\\"},  // a log from before backslashes were escaped
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeLoggedText(c.logged), c.text) << c.logged;
}

// Whatever a run logs reads back as it was: a typed "\n" stays two characters.
TEST(RunLogReaderTest, EveryTextReadsBackAsTheLogWroteIt) {
  const std::string texts[] = {
      "a typed \\n stays two characters",
      "a real\nline break",
      "C:\\Users\\anna\\data\\firmware.dfu",
      "\\\\server\\share\\",
      "a trailing backslash \\",
      "\\x41 is not an A",
      std::string("\x01\x7F\t\r\\", 5) + "\\\\n",
  };
  for (const std::string& text : texts) {
    const std::string logged = EscapeEventText(text);
    // The escaped form holds no CR or LF, so it stays within one log line.
    EXPECT_EQ(logged.find_first_of("\r\n"), std::string::npos) << logged;
    EXPECT_EQ(UnescapeLoggedText(logged), text) << logged;
  }
}

}  // namespace
}  // namespace vantel3
