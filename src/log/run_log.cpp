/*
 * Writes the log of one run: it formats UTC times for line stamps and file names, recognises and
 * lists log names by their shape, puts event text on one line and writes the home folder as "~".
 * RunLog::Start picks a free name, opens the file through a LogFolder and removes older logs.
 * Event and Notice both go to Write, which works under the mutex: it hides the home, escapes, cuts
 * long events, stamps the line and keeps the byte cap, with a reserve for notices. Once an append
 * fails or Close runs, writing_ stays false and every later call returns without writing.
 */
#include "log/run_log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "workflow/log_events.h"

namespace vantel3 {

namespace {

constexpr std::string_view kSuffix = ".log";

struct UtcParts {
  int year;
  unsigned month, day, hour, minute, second, milli;
};

// Flooring to whole days keeps the time of day non-negative even before 1970: -1 ms gives the day
// 1969-12-31 and 23:59:59.999.
UtcParts SplitUtc(int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> time{milliseconds(utcMs)};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{time - day};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(clock.hours().count()),
          static_cast<unsigned>(clock.minutes().count()),
          static_cast<unsigned>(clock.seconds().count()),
          static_cast<unsigned>(clock.subseconds().count())};
}

std::string FormatUtc(int64_t utcMs, char timeSeparator) {
  const UtcParts p = SplitUtc(utcMs);
  // %04d pads the year but never cuts it, so a year beyond four digits makes the text longer; 40
  // bytes leaves room for that.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u%c%02u%c%02u.%03uZ", p.year, p.month, p.day,
                p.hour, timeSeparator, p.minute, timeSeparator, p.second, p.milli);
  return text;
}

}  // namespace

std::string FormatUtcTime(int64_t utcMs) {
  return FormatUtc(utcMs, ':');
}

// Every field has a fixed width, so for four-digit years these names sort by plain byte order in
// the order of their start times.
std::string RunLogFileName(int64_t utcMs) {
  return FormatUtc(utcMs, '-') + std::string(kSuffix);
}

bool IsRunLogFileName(std::string_view name) {
  // "YYYY-MM-DDTHH-MM-SS.mmmZ.log"
  constexpr std::string_view shape = "dddd-dd-ddTdd-dd-dd.dddZ.log";
  // The length check rules out any other year width or suffix. Each 'd' must be an ASCII digit and
  // every other character must match exactly, so a name with colons or another extension is never
  // listed and never removed.
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = name[i];
    if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  return true;
}

namespace {

// All the names that remain have the same fixed-width shape, so sorting them as strings puts the
// oldest start first.
std::vector<std::string> OnlyRunLogs(std::vector<std::string> names) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return !IsRunLogFileName(n); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ListRunLogs(const std::string& folder) {
  return OnlyRunLogs(ListLogFolder(folder));
}

std::vector<std::string> ListRunLogs(LogFolder& folder) {
  return OnlyRunLogs(folder.List());
}

std::string EscapeEventText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash gets its own escape first, so an output "\n" always stands for a newline and
    // never for a backslash followed by 'n'.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// A character that may continue a file name, so that a match ending or starting beside it is
// part of a longer name.
bool IsNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || byte >= 0x80 || c == '.' || c == '_' || c == '-' || c == '~' ||
         c == '+' || c == '@' || c == '$' || c == '#' || c == '%';
}

bool SameChar(char a, char b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  // '/' and '\\' count as equal only in the case-blind mode used for Windows-style homes.
  if (IsSeparator(a) && IsSeparator(b)) return true;
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

// Scans the text from left to right and compares the home character by character at each position.
// A match is refused when the character before it is a name character, a separator or ':', or when
// the character after it is a name character that is not a separator. A match is written as '~'
// and the scan skips the whole home; anything else copies one character.
std::string HideHome(std::string_view text, std::string_view home) {
  if (home.empty()) return std::string(text);
  // A home with a drive letter or a leading "\\" is compared without regard to case and treats
  // both separators as equal.
  const bool windows = (home.size() >= 2 && home[1] == ':') ||
                       (home.size() >= 2 && home[0] == '\\' && home[1] == '\\');
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    bool match = at + home.size() <= text.size();
    for (std::size_t i = 0; match && i < home.size(); ++i) {
      match = SameChar(text[at + i], home[i], windows);
    }
    if (match && at > 0) {
      const char before = text[at - 1];
      // Example: with the home "/home/x", the text "/srv/home/x" fails here because 'v' comes just
      // before the match.
      match = !IsNameChar(before) && !IsSeparator(before) && before != ':';
    }
    if (match && at + home.size() < text.size()) {
      const char after = text[at + home.size()];
      // Example: "/home/x.old" fails here because '.' is a name character, while "/home/x/data"
      // passes because '/' follows.
      match = IsSeparator(after) || !IsNameChar(after);
    }
    if (match) {
      out += '~';
      at += home.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

void RunLog::HideHomeFolder(std::string home) {
  std::lock_guard lock(mutex_);
  home_ = std::move(home);
}

RunLog::RunLog(const std::string& folder, Clock& clock, WallClock& wall, RunLogLimits limits)
    : clock_(clock), wall_(wall), limits_(limits), startMs_(clock.NowMs()) {
  // The folder object exists only for the length of Start; the file it opens is held in file_.
  PathLogFolder place(folder);
  Start(place);
}

RunLog::RunLog(LogFolder& folder, Clock& clock, WallClock& wall, RunLogLimits limits)
    : clock_(clock), wall_(wall), limits_(limits), startMs_(clock.NowMs()) {
  Start(folder);
}

void RunLog::Start(LogFolder& folder) {
  const std::string place = folder.path();
  // An empty path, or a folder that cannot be created, leaves writing_ false: every event is then
  // dropped and path() returns empty.
  if (place.empty() || !folder.Create()) return;
  // The system's own separator where the folder ends without one ("\\" on Windows).
  const std::string prefix =
      place.back() == '/' || place.back() == '\\'
          ? place
          : place + static_cast<char>(std::filesystem::path::preferred_separator);
  // Two starts in the same millisecond get the next free millisecond's name.
  int64_t at = wall_.UtcMs();
  // If the name is taken, up to 1000 later milliseconds are tried. If all of them are taken, or
  // Start fails (for example at a link), no log is written.
  std::string name = RunLogFileName(at);
  for (int tries = 0; folder.Exists(name) && tries < 1000; ++tries) name = RunLogFileName(++at);
  if (folder.Exists(name) || !folder.Start(name, file_)) return;
  path_ = prefix + name;
  writing_ = true;

  // The list is taken after the new file exists, so the new file counts among the kept logs.
  // Example: keep 3 with 5 logs removes the first two. The floor of 1 means a zero keepRuns can
  // never remove the file just started.
  std::vector<std::string> kept = ListRunLogs(folder);
  const std::size_t keep = std::max<std::size_t>(limits_.keepRuns, 1);
  for (std::size_t i = 0; i + keep < kept.size(); ++i) {
    if (kept[i] != name) folder.Remove(kept[i]);
  }
}

void RunLog::Close() {
  std::lock_guard lock(mutex_);
  // Because writing_ is cleared under the lock, a Write that runs at the same time either finishes
  // first or sees the flag and returns.
  writing_ = false;
  file_.Close();
}

void RunLog::Event(std::string_view text) {
  Write(text, false);
}

void RunLog::Notice(std::string_view text) {
  Write(text, true);
}

std::string RunLog::path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writing_ ? path_ : std::string();
}

void RunLog::Write(std::string_view text, bool notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!writing_) return;
  // The home is hidden before escaping, so a Windows home full of backslashes is matched against
  // the raw text and not against its doubled escapes.
  std::string event = EscapeEventText(home_.empty() ? std::string(text) : HideHome(text, home_));
  // The length is measured after escaping. Example: "copy 0" followed by 300 'x' is 306 bytes;
  // with a 200-byte limit, the note reads "106 more bytes left out".
  if (event.size() > limits_.maxEventBytes) {
    const std::size_t cut = event.size() - limits_.maxEventBytes;
    event.resize(limits_.maxEventBytes);
    event += " ... (" + std::to_string(cut) + " more bytes left out)";
  }
  char stamp[48];
  // Unsigned 32-bit subtraction gives the right elapsed time even when the run's clock wraps past
  // 2^32 during the run.
  const uint32_t sinceStart = static_cast<uint32_t>(clock_.NowMs() - startMs_);
  std::snprintf(stamp, sizeof stamp, "%s %9u ", FormatUtcTime(wall_.UtcMs()).c_str(),
                static_cast<unsigned>(sinceStart));
  std::string line = stamp + event + "\n";

  // Events may fill only cap minus reserve, while notices may fill the whole cap. The first event
  // that does not fit is replaced by a single log-full line, and later events are dropped. A
  // notice that does not fit is dropped with no line written.
  const std::size_t reserve = std::min(limits_.noticeReserveBytes, limits_.capBytes);
  const std::size_t room = notice ? limits_.capBytes : limits_.capBytes - reserve;
  if (written_ + line.size() > room) {
    if (notice || fullNoted_) return;
    fullNoted_ = true;
    line = stamp + logev::LogFull{}.Format() + "\n";
    // The log-full line must itself fit within the whole cap, or it is skipped as well.
    if (written_ + line.size() > limits_.capBytes) return;
  }
  if (!file_.Append(line)) {
    // written_ starts at zero because every run writes to a new file; it counts only the bytes
    // this log has appended.
    writing_ = false;  // nothing more is tried: a failing log must not cost the run
    return;
  }
  written_ += line.size();
}

}  // namespace vantel3
