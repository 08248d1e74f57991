/*
 * Parses the updater's run-log text into events and refuses the whole log at the first bad line,
 * giving that line's one-based number. Each line needs a fixed-width UTC stamp, blank-padded
 * milliseconds, one space and an event. Times must not decrease, every line must end in a newline,
 * the first event must name the program and the last must give the exit status. Event text is kept
 * escaped; UnescapeLoggedText reverses the escapes on request.
 */
#include "replay/run_log_reader.h"

#include <cstddef>

namespace vantel3 {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" followed by a blank.
bool IsTimeStamp(std::string_view line) {
  // A 'd' marks a digit and every other character must match exactly, so a stamp is 25 characters
  // including its trailing blank.
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ ";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !IsDigit(line[i]) : line[i] != shape[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line without its line end; returns an empty string or what is wrong with it.
std::string ReadLine(std::string_view line, LoggedEvent& event) {
  if (!IsTimeStamp(line)) return "no time stamp where the line begins";
  // 25 skips the stamp; any number of blanks before the milliseconds is then skipped.
  std::size_t at = 25;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t digits = at;
  uint64_t ms = 0;
  while (at < line.size() && IsDigit(line[at])) {
    ms = ms * 10 + static_cast<uint64_t>(line[at] - '0');
    // The check runs at every digit, so the value never exceeds 32 bits before narrowing:
    // 4294967295 is read, 4294967296 is refused.
    if (ms > UINT32_MAX) return "the milliseconds since the start are out of range";
    ++at;
  }
  if (at == digits) return "no milliseconds since the start after the time stamp";
  // The event needs one space and at least one character after it.
  if (at >= line.size() || line[at] != ' ' || at + 1 == line.size())
    return "no event after the time";
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // A raw control byte refuses the line, including a tab, a zero byte or the CR of a CR LF line
    // end.
    if (byte < 0x20 || byte == 0x7F) return "a control character inside the event";
  }
  event.ms = static_cast<uint32_t>(ms);
  event.text = std::string(line.substr(at + 1));
  return {};
}

}  // namespace

int ReadRunLogText(std::string_view text, std::vector<LoggedEvent>& events, std::string& error) {
  events.clear();
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++number;
    const std::size_t end = text.find('\n', start);
    // A last line without its newline counts as cut off, even if it would parse.
    if (end == std::string_view::npos) {
      error = "line " + std::to_string(number) + ": cut off before its end (a truncated log?)";
      return 0;
    }
    LoggedEvent event;
    const std::string wrong = ReadLine(text.substr(start, end - start), event);
    if (!wrong.empty()) {
      error = "line " + std::to_string(number) + ": " + wrong + " (not a log of the updater?)";
      return 0;
    }
    // Equal times are allowed; only a step back is refused.
    if (!events.empty() && event.ms < events.back().ms) {
      error = "line " + std::to_string(number) + ": earlier than the line before (a damaged log?)";
      return 0;
    }
    events.push_back(std::move(event));
    start = end + 1;
  }
  if (events.empty()) {
    error = "the log is empty";
    return 0;
  }
  if (events.front().text.rfind("program ", 0) != 0) {
    error = "line 1: does not name the program (the log's start is missing)";
    return 0;
  }
  if (events.back().text.rfind("exit status ", 0) != 0) {
    error = "line " + std::to_string(events.size()) +
            ": the log ends before the program's exit status (it was cut off, or the program "
            "did not end)";
    return 0;
  }
  return 1;
}

std::string UnescapeLoggedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash at the very end is kept as it is.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next == 'n' || next == 'r' || next == 't') {
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\t';
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
               HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      // An unknown escape keeps its backslash, and the next character is handled on the next pass,
      // so "C:\data" comes out unchanged.
      out += c;
    }
  }
  return out;
}

}  // namespace vantel3
