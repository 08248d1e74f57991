/*
 * Turns each kind of log event into one line of text, and reads such a line back into the kind and
 * its fields. Each kind pairs a Format with a Parse; each Parse walks the line with a Scan, which
 * takes literals and fields from the front and fails once the text goes another way. Branches are
 * tried on copies of a Scan, so a failed try leaves the original where it was. ParseLogEvent tries
 * the alternatives of the LogEvent variant in their order and keeps the first one that accepts the
 * line. Where two kinds could read the same text, that order decides. FormatLogEvent calls the
 * Format of whichever kind is held.
 */
#include "workflow/log_events.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "dfu/dfu_binding.h"
#include "platform/error_names.h"
#include "workflow/wait_until.h"

namespace vantel3::logev {

namespace {

// Reads an event's text from its start: each step takes a literal or a field and fails
// (for good) when the text does not go on that way.
class Scan {
 public:
  // A Scan views `text` without copying it, so the text must outlive the Scan and every copy of
  // it. Copying a Scan saves its position: the parsers try a form on a copy and fall back to the
  // original.
  explicit Scan(std::string_view text) : rest_(text) {}

  // The literal `prefix` comes next.
  bool Lit(std::string_view prefix) {
    // substr clamps to the rest's length, so a prefix longer than the rest simply compares unequal
    // and fails.
    if (rest_.substr(0, prefix.size()) != prefix) return false;
    rest_.remove_prefix(prefix.size());
    return true;
  }
  // The text up to the first `separator` (not empty), which is taken too.
  bool To(std::string_view separator, std::string& out, bool mayBeEmpty = false) {
    // For example, To(" -> ") on "a -> b -> c" yields "a" and leaves "b -> c".
    return Split(rest_.find(separator), separator, out, mayBeEmpty);
  }
  // The text up to the last `separator` (not empty), which is taken too.
  bool ToLast(std::string_view separator, std::string& out, bool mayBeEmpty = false) {
    // On "a, b, c" with ", " this yields "a, b" and leaves "c", so the field before may hold the
    // separator while the field after may not.
    return Split(rest_.rfind(separator), separator, out, mayBeEmpty);
  }
  // The rest of the text (not empty), which must end with `suffix`; all of it is taken.
  bool Before(std::string_view suffix, std::string& out, bool mayBeEmpty = false) {
    // The size test keeps the subtraction from going below zero and, unless mayBeEmpty, needs one
    // character before the suffix: with ")", the rest ")" fails and "x)" gives "x".
    if (rest_.size() < suffix.size() + (mayBeEmpty ? 0 : 1) ||
        rest_.substr(rest_.size() - suffix.size()) != suffix) {
      return false;
    }
    out = std::string(rest_.substr(0, rest_.size() - suffix.size()));
    rest_ = {};
    return true;
  }
  // A decimal number (an optional "-" and at least one digit).
  template <typename T>
  bool Num(T& out) {
    const char* first = rest_.data();
    // from_chars takes no '+' and no spaces, and takes '-' only for a signed T. A value out of T's
    // range reports an error, which fails here too.
    const auto [end, ec] = std::from_chars(first, first + rest_.size(), out);
    if (ec != std::errc() || end == first) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - first));
    return true;
  }
  // Whatever is left (may be empty).
  bool Rest(std::string& out) {
    out = std::string(rest_);
    rest_ = {};
    return true;
  }
  // "ok" or "FAILED: ERROR" is all that is left.
  bool Result(std::string& failure) {
    // "ok" must be the whole rest. A "FAILED: " with nothing after it is refused, so an empty
    // failure text always stands for ok.
    if (rest_ == "ok") {
      failure.clear();
    } else if (Lit("FAILED: ") && !rest_.empty()) {
      failure = std::string(rest_);
    } else {
      return false;
    }
    rest_ = {};
    return true;
  }
  // A subject, `separator` and a result: the subject ends at the first separator followed by
  // "FAILED: ", or, for "ok", at the separator that ends the text before "ok".
  bool SubjectAndResult(std::string_view separator, std::string& subject, std::string& failure) {
    // A failure is found at the first separator followed by "FAILED: ", so a failure text may hold
    // anything. For example, with ": ", "x: FAILED: y: z" gives subject "x" and failure "y: z",
    // while "a: b: ok" gives subject "a: b".
    const std::string failed = std::string(separator) + "FAILED: ";
    const std::size_t at = rest_.find(failed);
    if (at != std::string_view::npos) return Split(at, separator, subject) && Result(failure);
    const std::string ok = std::string(separator) + "ok";
    // The comma expression clears `failure` only when Before succeeded, and still yields true.
    return Before(ok, subject) && (failure.clear(), true);
  }
  bool End() const { return rest_.empty(); }

 private:
  bool Split(std::size_t at, std::string_view separator, std::string& out,
             bool mayBeEmpty = false) {
    // npos means the separator is absent. A separator at the very start would leave an empty
    // field, which is refused unless allowed; both the field and the separator are consumed.
    if (at == std::string_view::npos || (at == 0 && !mayBeEmpty)) return false;
    out = std::string(rest_.substr(0, at));
    rest_.remove_prefix(at + separator.size());
    return true;
  }
  std::string_view rest_;
};

// The inverse of Scan::Result: an empty failure is written as "ok", any other as "FAILED: "
// followed by the text.
std::string ResultText(const std::string& failure) {
  return failure.empty() ? std::string("ok") : "FAILED: " + failure;
}

// For the kinds with no fields: the text is all there is.
template <typename Event>
std::optional<Event> Exactly(std::string_view text) {
  // Compares the line with the text of a default-made event, so these kinds have nothing for Parse
  // to fill.
  if (text != Event{}.Format()) return std::nullopt;
  return Event{};
}

// `event` by reference: the arguments are worked out in any order, and the event must be
// copied only after `read` has filled it.
template <typename Event>
std::optional<Event> If(bool read, const Event& event) {
  if (!read) return std::nullopt;
  return event;
}

bool ViewFromName(std::string_view name, ViewId& view) {
  // A name is matched against ViewName of these five views only; a view left out of this list
  // would format but not parse.
  for (ViewId v :
       {ViewId::kMain, ViewId::kRestore, ViewId::kUpdate, ViewId::kCheck, ViewId::kEnd}) {
    if (name == ViewName(v)) {
      view = v;
      return true;
    }
  }
  return false;
}

bool ReadView(Scan& in, std::string_view separator, ViewId& view) {
  std::string name;
  // The view name ends at the first `separator`, so a name holding it could not be read back.
  return in.To(separator, name) && ViewFromName(name, view);
}

const char* EndActionName(EndAction action) {
  // Any action other than kRetry and kClose is named "none". EndButtonArmed::Parse maps the three
  // names back.
  return action == EndAction::kRetry ? "Retry" : action == EndAction::kClose ? "Exit" : "none";
}

const char* VerdictText(VolumeVerdict verdict) {
  // VolumeJudged::Parse recognises a verdict by its text at the line's end, so these texts must
  // stay distinct from each other.
  switch (verdict) {
    case VolumeVerdict::kDeviceDrive:
      return "device drive";
    case VolumeVerdict::kNotRemovable:
      return "passed over: not removable";
    case VolumeVerdict::kNoLabel:
      return "passed over: no label";
    case VolumeVerdict::kNotDeviceLabel:
      return "passed over: label is not VANTEL3 or VO3";
    case VolumeVerdict::kEarlierDevice:
      return "passed over: an earlier volume is the device drive";
  }
  return "";
}

const char* ModelName(int model) {
  // Only 1 and 2 have names; any other number, 0 included, is named "none". DeviceDescribed::Parse
  // rebuilds this name from the parsed number.
  return model == 1 ? "VO3" : model == 2 ? "RU3R" : "none";
}

}  // namespace

std::string FailureOf(const std::error_code& ec) {
  // An error code that holds no error gives an empty text, which ResultText writes as "ok".
  return ec ? DescribeError(ec) : std::string();
}

// ---- The session and its runs

std::string ProgramStarted::Format() const {
  // An empty program name is written as "(unnamed)", and Parse turns that back into an empty name.
  return "program " + (program.empty() ? std::string("(unnamed)") : program);
}
std::optional<ProgramStarted> ProgramStarted::Parse(std::string_view text) {
  ProgramStarted e;
  Scan in(text);
  // An empty rest is refused, since Format never writes an empty name.
  if (!in.Lit("program ") || !in.Rest(e.program) || e.program.empty()) return std::nullopt;
  if (e.program == "(unnamed)") e.program.clear();
  return e;
}

std::string SystemDescribed::Format() const {
  return "system " + description;
}
std::optional<SystemDescribed> SystemDescribed::Parse(std::string_view text) {
  SystemDescribed e;
  Scan in(text);
  // The description may be empty, because Rest always succeeds.
  return If(in.Lit("system ") && in.Rest(e.description), e);
}

std::string RealDeviceSession::Format() const {
  return "session: the real device, package folder " + packageDir;
}
std::optional<RealDeviceSession> RealDeviceSession::Parse(std::string_view text) {
  RealDeviceSession e;
  Scan in(text);
  return If(in.Lit("session: the real device, package folder ") && in.Rest(e.packageDir), e);
}

std::string SimulatedSession::Format() const {
  return "session: simulated device, scenario " + scenario + ", workspace " + workspace + ", " +
         clock;
}
std::optional<SimulatedSession> SimulatedSession::Parse(std::string_view text) {
  SimulatedSession e;
  Scan in(text);
  // The scenario ends at the first ", workspace " and the clock starts after the last ", ". For
  // example, "session: simulated device, scenario s, workspace /w, x, fake clock" gives workspace
  // "/w, x" and clock "fake clock", so the clock may hold no comma.
  return If(in.Lit("session: simulated device, scenario ") && in.To(", workspace ", e.scenario) &&
                in.ToLast(", ", e.workspace) && in.Rest(e.clock) && !e.clock.empty(),
            e);
}

std::string CopiesNotVerified::Format() const {
  return "copies are not read back (--no-verify)";
}
std::optional<CopiesNotVerified> CopiesNotVerified::Parse(std::string_view text) {
  return Exactly<CopiesNotVerified>(text);
}

std::string RunStarted::Format() const {
  return "run " + std::to_string(run) + " started";
}
std::optional<RunStarted> RunStarted::Parse(std::string_view text) {
  RunStarted e;
  Scan in(text);
  // End() refuses anything after " started", so "run 3 started late" is not this kind.
  return If(in.Lit("run ") && in.Num(e.run) && in.Lit(" started") && in.End(), e);
}

std::string RunEnded::Format() const {
  return "run " + std::to_string(run) + (success ? " ended: success end" : " ended: failure end");
}
std::optional<RunEnded> RunEnded::Parse(std::string_view text) {
  RunEnded e;
  Scan in(text);
  if (!in.Lit("run ") || !in.Num(e.run) || !in.Lit(" ended: ")) return std::nullopt;
  std::string end;
  in.Rest(end);
  // Only the two endings Format writes are accepted; any other text after " ended: " fails.
  if (end != "success end" && end != "failure end") return std::nullopt;
  e.success = end == "success end";
  return e;
}

std::string EndAnswered::Format() const {
  return retry ? "Retry" : "Exit";
}
std::optional<EndAnswered> EndAnswered::Parse(std::string_view text) {
  // The whole line is the answer's name and nothing else.
  if (text != "Retry" && text != "Exit") return std::nullopt;
  return EndAnswered{text == "Retry"};
}

std::string ExitStatus::Format() const {
  return "exit status " + std::to_string(status);
}
std::optional<ExitStatus> ExitStatus::Parse(std::string_view text) {
  ExitStatus e;
  Scan in(text);
  return If(in.Lit("exit status ") && in.Num(e.status) && in.End(), e);
}

std::string AbandonedDuringRun::Format() const {
  return "the window was closed during a run: the process ends now";
}
std::optional<AbandonedDuringRun> AbandonedDuringRun::Parse(std::string_view text) {
  return Exactly<AbandonedDuringRun>(text);
}

std::string LibraryMissing::Format() const {
  return "library " + path + " missing: " + kRunsWithoutLibraryNote;
}
std::optional<LibraryMissing> LibraryMissing::Parse(std::string_view text) {
  LibraryMissing e;
  Scan in(text);
  // The path is everything before the fixed note, taken from the end, so a path may itself contain
  // " missing: ".
  return If(
      in.Lit("library ") && in.Before(std::string(" missing: ") + kRunsWithoutLibraryNote, e.path),
      e);
}

std::string LibraryNotBound::Format() const {
  return "library " + path + " could not be bound" + (reason.empty() ? "" : ": " + reason);
}
std::optional<LibraryNotBound> LibraryNotBound::Parse(std::string_view text) {
  LibraryNotBound e;
  Scan in(text);
  if (!in.Lit("library ")) return std::nullopt;
  // The form without a reason is tried first, on a copy. Otherwise the path ends at the first "
  // could not be bound: " and the reason after it must not be empty.
  if (Scan whole = in; whole.Before(" could not be bound", e.path)) return e;
  return If(in.To(" could not be bound: ", e.path) && in.Rest(e.reason) && !e.reason.empty(), e);
}

std::string LibraryBound::Format() const {
  return "library " + path + " bound";
}
std::optional<LibraryBound> LibraryBound::Parse(std::string_view text) {
  LibraryBound e;
  Scan in(text);
  // A LibraryNotBound line without a reason also ends in " bound". Which kind ParseLogEvent
  // returns for it therefore rests on their order in LogEvent.
  return If(in.Lit("library ") && in.Before(" bound", e.path), e);
}

std::string LibraryHandedOver::Format() const {
  return "library " + path + ": " + reason + "; the run goes to " + sibling;
}
std::optional<LibraryHandedOver> LibraryHandedOver::Parse(std::string_view text) {
  LibraryHandedOver e;
  Scan in(text);
  // The path ends at the first ": " and the reason at the last "; the run goes to ". So a reason
  // may hold ": " but a path may not, and the sibling must not be empty.
  return If(in.Lit("library ") && in.To(": ", e.path) &&
                in.ToLast("; the run goes to ", e.reason) && in.Rest(e.sibling) &&
                !e.sibling.empty(),
            e);
}

std::string SiblingNotStarted::Format() const {
  return "the " + machine + " build could not be started: " + error;
}
std::optional<SiblingNotStarted> SiblingNotStarted::Parse(std::string_view text) {
  SiblingNotStarted e;
  Scan in(text);
  // Unlike most fields taken by Rest here, the error may be empty.
  return If(in.Lit("the ") && in.To(" build could not be started: ", e.machine) && in.Rest(e.error),
            e);
}

std::string SiblingEnded::Format() const {
  return "the " + machine + " build ended with exit status " + std::to_string(status) +
         (error.empty() ? "" : " (" + error + ")");
}
std::optional<SiblingEnded> SiblingEnded::Parse(std::string_view text) {
  SiblingEnded e;
  Scan in(text);
  if (!in.Lit("the ") || !in.To(" build ended with exit status ", e.machine) || !in.Num(e.status)) {
    return std::nullopt;
  }
  // With nothing after the status there is no error. Otherwise the error is everything inside the
  // final parentheses, which may themselves hold parentheses.
  if (in.End()) return e;
  return If(in.Lit(" (") && in.Before(")", e.error), e);
}

std::string LibraryRefusesDevice::Format() const {
  return "the bound library does not take the simulated device";
}
std::optional<LibraryRefusesDevice> LibraryRefusesDevice::Parse(std::string_view text) {
  return Exactly<LibraryRefusesDevice>(text);
}

std::string LogFull::Format() const {
  return "log full: ordinary events from here on are left out; message boxes, step ends and the "
         "end are still written";
}
std::optional<LogFull> LogFull::Parse(std::string_view text) {
  return Exactly<LogFull>(text);
}

// ---- The screen

std::string ViewShown::Format() const {
  return std::string("view ") + ViewName(view);
}
std::optional<ViewShown> ViewShown::Parse(std::string_view text) {
  ViewShown e;
  Scan in(text);
  std::string name;
  return If(in.Lit("view ") && in.Rest(name) && ViewFromName(name, e.view), e);
}

std::string TextShown::Format() const {
  return std::string("text ") + ViewName(view) + ": " + text;
}
std::optional<TextShown> TextShown::Parse(std::string_view text) {
  TextShown e;
  Scan in(text);
  // The view name ends at the first ": ", and the text after it may be anything, empty included.
  return If(in.Lit("text ") && ReadView(in, ": ", e.view) && in.Rest(e.text), e);
}

std::string NextButtonShown::Format() const {
  return visible ? "Next button shown" : "Next button hidden";
}
std::optional<NextButtonShown> NextButtonShown::Parse(std::string_view text) {
  if (text != "Next button shown" && text != "Next button hidden") return std::nullopt;
  return NextButtonShown{text == "Next button shown"};
}

std::string ProgressShown::Format() const {
  return std::string("progress ") + ViewName(view) + ": " + std::to_string(percent);
}
std::optional<ProgressShown> ProgressShown::Parse(std::string_view text) {
  ProgressShown e;
  Scan in(text);
  // The percent must be the last thing on the line; a trailing " %" or space fails.
  return If(in.Lit("progress ") && ReadView(in, ": ", e.view) && in.Num(e.percent) && in.End(), e);
}

std::string MessageBoxShown::Format() const {
  return "message box: " + message;
}
std::optional<MessageBoxShown> MessageBoxShown::Parse(std::string_view text) {
  MessageBoxShown e;
  Scan in(text);
  return If(in.Lit("message box: ") && in.Rest(e.message), e);
}

std::string MessageBoxClosed::Format() const {
  return "message box closed";
}
std::optional<MessageBoxClosed> MessageBoxClosed::Parse(std::string_view text) {
  return Exactly<MessageBoxClosed>(text);
}

std::string EndButtonArmed::Format() const {
  return "end button: \"" + caption + "\" (" + EndActionName(action) + ")";
}
std::optional<EndButtonArmed> EndButtonArmed::Parse(std::string_view text) {
  EndButtonArmed e;
  Scan in(text);
  std::string action;
  // The caption may be empty (the true argument) and may hold a quote, because the split is at the
  // last "\" (". For example, 'end button: "Retry" (Retry)' gives caption "Retry" and action name
  // "Retry".
  if (!in.Lit("end button: \"") || !in.ToLast("\" (", e.caption, true) || !in.Before(")", action)) {
    return std::nullopt;
  }
  // An action name that none of the three kinds gives fails the whole line.
  for (EndAction a : {EndAction::kNone, EndAction::kRetry, EndAction::kClose}) {
    if (action == EndActionName(a)) {
      e.action = a;
      return e;
    }
  }
  return std::nullopt;
}

// ---- Files and folders

std::string FirstGenerationVersionFileFound::Format() const {
  return "device first-generation version file " + path + " found";
}
std::optional<FirstGenerationVersionFileFound> FirstGenerationVersionFileFound::Parse(
    std::string_view text) {
  FirstGenerationVersionFileFound e;
  Scan in(text);
  return If(in.Lit("device first-generation version file ") && in.Before(" found", e.path), e);
}

std::string DeviceVersionFileRead::Format() const {
  // The byte count is the content's length, written before the quoted content.
  return "device version file " + path + " (" + std::to_string(content.size()) + " bytes): \"" +
         content + "\"";
}
std::optional<DeviceVersionFileRead> DeviceVersionFileRead::Parse(std::string_view text) {
  // The content may hold anything, " bytes): \"" too: the path ends at its first occurrence.
  DeviceVersionFileRead e;
  Scan in(text);
  std::string pathAndSize;
  std::size_t size = 0;
  if (!in.Lit("device version file ") || !in.To(" bytes): \"", pathAndSize) ||
      !in.Before("\"", e.content, true)) {
    return std::nullopt;
  }
  Scan head(pathAndSize);
  // Example: 'device version file /d/v (3 bytes): "abc"' gives head "/d/v (3" and content "abc".
  // The path ends at the head's last " (", and the size must be a whole number with nothing after
  // it.
  if (!head.ToLast(" (", e.path) || !head.Num(size) || !head.End()) return std::nullopt;
  return e;
}

std::string DeviceVersionFileUnread::Format() const {
  return "device version file " + path + ": " + ResultText(failure);
}
std::optional<DeviceVersionFileUnread> DeviceVersionFileUnread::Parse(std::string_view text) {
  DeviceVersionFileUnread e;
  Scan in(text);
  // Only the failure form belongs to this kind; a line ending in ": ok" is refused by the
  // empty-failure test.
  return If(in.Lit("device version file ") && in.SubjectAndResult(": ", e.path, e.failure) &&
                !e.failure.empty(),
            e);
}

namespace {

// "PREFIX PATH: RESULT".
template <typename Event>
std::optional<Event> PathAndResult(std::string_view text, std::string_view prefix,
                                   std::string_view separator = ": ") {
  // Shared by every kind whose line is a prefix, a path, a separator and a result. The path must
  // not contain the separator followed by "FAILED: ", where the failure would be taken to start.
  Event e;
  Scan in(text);
  return If(in.Lit(prefix) && in.SubjectAndResult(separator, e.path, e.failure), e);
}

}  // namespace

std::string FolderCreated::Format() const {
  return "create folder " + path + ": " + ResultText(failure);
}
std::optional<FolderCreated> FolderCreated::Parse(std::string_view text) {
  return PathAndResult<FolderCreated>(text, "create folder ");
}

std::string FolderRemoved::Format() const {
  return "remove folder " + path + ": " + ResultText(failure);
}
std::optional<FolderRemoved> FolderRemoved::Parse(std::string_view text) {
  return PathAndResult<FolderRemoved>(text, "remove folder ");
}

std::string FileRemoved::Format() const {
  return "remove " + path + ": " + ResultText(failure);
}
std::optional<FileRemoved> FileRemoved::Parse(std::string_view text) {
  // A "remove folder" line also fits here, with a path starting "folder ", so the two kinds rest
  // on their order in LogEvent.
  return PathAndResult<FileRemoved>(text, "remove ");
}

std::string Renamed::Format() const {
  return "rename " + from + " -> " + to + ": " + ResultText(failure);
}
std::optional<Renamed> Renamed::Parse(std::string_view text) {
  Renamed e;
  Scan in(text);
  // The source path ends at the first " -> ", so only the destination may hold that arrow.
  return If(
      in.Lit("rename ") && in.To(" -> ", e.from) && in.SubjectAndResult(": ", e.to, e.failure), e);
}

std::string Copied::Format() const {
  std::string text = "copy " + from + " -> " + to + ": ";
  if (!failure.empty()) return text + "FAILED: " + failure;
  text += bytes < 0 ? std::string("? bytes") : std::to_string(bytes) + " bytes";
  return text + " in " + std::to_string(elapsedMs) + " ms";
}
std::optional<Copied> Copied::Parse(std::string_view text) {
  Copied e;
  Scan in(text);
  if (!in.Lit("copy ") || !in.To(" -> ", e.from)) return std::nullopt;
  // The failure form is tried first, on a copy, with the destination ending at the first ":
  // FAILED: ". Otherwise "copy a -> b: 12 bytes in 5 ms" splits at the last ": ", giving
  // destination "b", 12 bytes and 5 ms.
  if (Scan failed = in;
      failed.To(": FAILED: ", e.to) && failed.Rest(e.failure) && !e.failure.empty()) {
    return e;
  }
  if (!in.ToLast(": ", e.to)) return std::nullopt;
  // "? bytes" leaves `bytes` as the event was made. A written count must not be negative, since
  // Format turns a negative count into "?".
  if (!in.Lit("? bytes")) {
    if (!in.Num(e.bytes) || e.bytes < 0 || !in.Lit(" bytes")) return std::nullopt;
  }
  return If(in.Lit(" in ") && in.Num(e.elapsedMs) && in.Lit(" ms") && in.End(), e);
}

std::string CopySourceMissing::Format() const {
  return "copy " + from + " -> " + to + ": not started: source missing: " +
         ErrorName(std::make_error_code(std::errc::no_such_file_or_directory));
}
std::optional<CopySourceMissing> CopySourceMissing::Parse(std::string_view text) {
  CopySourceMissing e;
  Scan in(text);
  // The suffix comes from the same ErrorName call as in Format, so the two stay in step whatever
  // name that call gives.
  const std::string suffix = ": not started: source missing: " +
                             ErrorName(std::make_error_code(std::errc::no_such_file_or_directory));
  return If(in.Lit("copy ") && in.To(" -> ", e.from) && in.Before(suffix, e.to), e);
}

ReadBack ReadBack::Of(const ReadBackRecord& record) {
  return ReadBack{record.copy, record.outcome, record.bytes};
}
// The same text as FormatReadBackEvent, so records and events log alike.
std::string ReadBack::Format() const {
  std::string text = "read back " + copy + ": ";
  if (outcome == ReadBackOutcome::kNotRead) return text + "not read (--no-verify)";
  text += ReadBackOutcomeName(outcome);
  if (outcome == ReadBackOutcome::kDiffers) {
    return text + " from the package after " + std::to_string(bytes) + " equal bytes";
  }
  return text + " (" + std::to_string(bytes) + " bytes)";
}
std::optional<ReadBack> ReadBack::Parse(std::string_view text) {
  ReadBack e;
  Scan in(text);
  if (!in.Lit("read back ")) return std::nullopt;
  // The forms are tried on separate copies of the Scan: not read, then a difference, then each
  // outcome that ends in a byte count.
  if (Scan notRead = in; notRead.Before(": not read (--no-verify)", e.copy)) return e;
  if (Scan differs = in; differs.To(": differs from the package after ", e.copy)) {
    e.outcome = ReadBackOutcome::kDiffers;
    // For a difference, the copy name ends at the first occurrence of the phrase, and the count
    // must end the line.
    return If(differs.Num(e.bytes) && differs.Lit(" equal bytes") && differs.End(), e);
  }
  for (ReadBackOutcome outcome : {ReadBackOutcome::kSame, ReadBackOutcome::kCopyUnreadable,
                                  ReadBackOutcome::kSourceUnreadable}) {
    Scan other = in;
    // The separator holds the outcome's name, and the copy name ends at its last occurrence, so a
    // copy name may contain that phrase too.
    const std::string separator = std::string(": ") + ReadBackOutcomeName(outcome) + " (";
    if (other.ToLast(separator, e.copy) && other.Num(e.bytes) && other.Lit(" bytes)") &&
        other.End()) {
      e.outcome = outcome;
      return e;
    }
  }
  return std::nullopt;
}

std::string ReadFailed::Format() const {
  return "read " + path + ": " + ResultText(failure);
}
std::optional<ReadFailed> ReadFailed::Parse(std::string_view text) {
  return PathAndResult<ReadFailed>(text, "read ");
}

std::string OpenFailed::Format() const {
  return "open " + path + " for reading: " + ResultText(failure);
}
std::optional<OpenFailed> OpenFailed::Parse(std::string_view text) {
  // The path ends before " for reading: ", the separator that stands between it and the result.
  return PathAndResult<OpenFailed>(text, "open ", " for reading: ");
}

std::string MarkerWritten::Format() const {
  return "marker " + path + " written: " + ResultText(failure);
}
std::optional<MarkerWritten> MarkerWritten::Parse(std::string_view text) {
  return PathAndResult<MarkerWritten>(text, "marker ", " written: ");
}

std::string ProgramMarkerWritten::Format() const {
  return "program marker " + path + " written: " + ResultText(failure);
}
std::optional<ProgramMarkerWritten> ProgramMarkerWritten::Parse(std::string_view text) {
  return PathAndResult<ProgramMarkerWritten>(text, "program marker ", " written: ");
}

std::string FileWritten::Format() const {
  return "write " + path + " (" + std::to_string(bytes) + " bytes): " + ResultText(failure);
}
std::optional<FileWritten> FileWritten::Parse(std::string_view text) {
  FileWritten e;
  Scan in(text);
  std::string subject;
  // The result is split off first at " bytes): ". Then the subject is split at its last " (": for
  // example, "write /a (4 bytes): ok" gives subject "/a (4", path "/a" and 4 bytes.
  if (!in.Lit("write ") || !in.SubjectAndResult(" bytes): ", subject, e.failure))
    return std::nullopt;
  Scan head(subject);
  return If(head.ToLast(" (", e.path) && head.Num(e.bytes) && head.End(), e);
}

std::string FileFlushed::Format() const {
  return "flush " + path + ": " + ResultText(failure);
}
std::optional<FileFlushed> FileFlushed::Parse(std::string_view text) {
  return PathAndResult<FileFlushed>(text, "flush ");
}

std::string FileSystemFlushed::Format() const {
  return "flush the file system of " + path + ": " + ResultText(failure);
}
// FileFlushed::Parse also accepts this text, taking a path that starts "the file system of ", so
// the kinds' order in LogEvent decides between them.
std::optional<FileSystemFlushed> FileSystemFlushed::Parse(std::string_view text) {
  return PathAndResult<FileSystemFlushed>(text, "flush the file system of ");
}

// ---- The package and the volumes

std::string PackageEntry::Format() const {
  return "package entry " + name + ": " + what;
}
std::optional<PackageEntry> PackageEntry::Parse(std::string_view text) {
  PackageEntry e;
  Scan in(text);
  // The name ends at the first ": ", and the description after it must not be empty.
  return If(in.Lit("package entry ") && in.To(": ", e.name) && in.Rest(e.what) && !e.what.empty(),
            e);
}

std::string PackageCheckMissing::Format() const {
  return "package check: " + path + ": missing";
}
std::optional<PackageCheckMissing> PackageCheckMissing::Parse(std::string_view text) {
  PackageCheckMissing e;
  Scan in(text);
  return If(in.Lit("package check: ") && in.Before(": missing", e.path), e);
}

namespace {
// Appended only when no version file was found; Parse tells the two forms apart by it.
constexpr std::string_view kNoPackageVersionFile = " (no version file: defaults)";
}

std::string PackageRead::Format() const {
  return "package " + packageDir + ": target version \"" + targetVersion +
         "\", Bluetooth version \"" + btVersion + "\"" +
         (versionFileFound ? "" : std::string(kNoPackageVersionFile));
}
std::optional<PackageRead> PackageRead::Parse(std::string_view text) {
  PackageRead e;
  Scan in(text);
  // The package folder ends at the first ': target version "'. The target version, which may be
  // empty, ends at the first Bluetooth marker.
  if (!in.Lit("package ") || !in.To(": target version \"", e.packageDir) ||
      !in.To("\", Bluetooth version \"", e.targetVersion, true)) {
    return std::nullopt;
  }
  // A line that ends right after the closing quote is the found form, and versionFileFound stays
  // as the event was made. Otherwise 'package /p: target version "1", Bluetooth version "" (no
  // version file: defaults)' gives an empty Bluetooth version with the flag cleared.
  if (Scan found = in; found.Before("\"", e.btVersion, true)) return e;
  e.versionFileFound = false;
  return If(in.Before("\"" + std::string(kNoPackageVersionFile), e.btVersion, true), e);
}

std::string VolumeListChanged::Format() const {
  return "volume list changed: " + std::to_string(count) + " volumes, device drive " +
         (deviceRoot.empty() ? std::string("none") : deviceRoot);
}
std::optional<VolumeListChanged> VolumeListChanged::Parse(std::string_view text) {
  VolumeListChanged e;
  Scan in(text);
  if (!in.Lit("volume list changed: ") || !in.Num(e.count) || !in.Lit(" volumes, device drive ") ||
      !in.Rest(e.deviceRoot) || e.deviceRoot.empty()) {
    return std::nullopt;
  }
  // "none" is what Format writes for an empty device root, so it is mapped back to empty.
  if (e.deviceRoot == "none") e.deviceRoot.clear();
  return e;
}

std::string VolumeJudged::Format() const {
  return "volume " + root + " " + (removable ? "removable" : "fixed") + " " +
         (label ? "\"" + *label + "\"" : std::string("(no label)")) + ": " + VerdictText(verdict);
}
std::optional<VolumeJudged> VolumeJudged::Parse(std::string_view text) {
  VolumeJudged e;
  Scan in(text);
  if (!in.Lit("volume ")) return std::nullopt;
  // The root ends at the first " removable " or " fixed "; a label may hold ": " itself, so
  // the verdict is found from the end.
  std::string rest;
  in.Rest(rest);
  const std::size_t removable = rest.find(" removable ");
  const std::size_t fixed = rest.find(" fixed ");
  if (removable == std::string::npos && fixed == std::string::npos) return std::nullopt;
  // npos is the largest size_t, so when only one kind word is present it wins, and when both are
  // present the earlier one wins.
  e.removable = removable < fixed;
  const std::size_t kind = std::min(removable, fixed);
  if (kind == 0) return std::nullopt;
  e.root = rest.substr(0, kind);
  // 11 and 7 are the lengths of " removable " and " fixed ", which are skipped.
  std::string_view after = std::string_view(rest).substr(kind + (e.removable ? 11 : 7));
  bool known = false;
  for (VolumeVerdict verdict :
       {VolumeVerdict::kDeviceDrive, VolumeVerdict::kNotRemovable, VolumeVerdict::kNoLabel,
        VolumeVerdict::kNotDeviceLabel, VolumeVerdict::kEarlierDevice}) {
    const std::string suffix = std::string(": ") + VerdictText(verdict);
    // The strict comparison keeps at least one character before the verdict for the label part.
    if (after.size() > suffix.size() && after.substr(after.size() - suffix.size()) == suffix) {
      e.verdict = verdict;
      after.remove_suffix(suffix.size());
      known = true;
      break;
    }
  }
  if (!known) return std::nullopt;
  // A quoted label is taken between the outer quotes, so it may hold quotes itself. The only other
  // form accepted is "(no label)".
  if (after.size() >= 2 && after.front() == '"' && after.back() == '"') {
    e.label = std::string(after.substr(1, after.size() - 2));
  } else if (after != "(no label)") {
    return std::nullopt;
  }
  return e;
}

std::string OtherVolumesCounted::Format() const {
  // The plural follows the count: 1 gives "volume", and any other count, 0 included, gives
  // "volumes".
  return std::to_string(count) + " other volume" + (count == 1 ? "" : "s") +
         ": passed over: not removable, not labelled as the device";
}
std::optional<OtherVolumesCounted> OtherVolumesCounted::Parse(std::string_view text) {
  OtherVolumesCounted e;
  Scan in(text);
  if (!in.Num(e.count)) return std::nullopt;
  // Parse checks the same plural rule, so "2 other volume" and "1 other volumes" both fail.
  return If(in.Lit(e.count == 1 ? " other volume" : " other volumes") &&
                in.Lit(": passed over: not removable, not labelled as the device") && in.End(),
            e);
}

// ---- The steps

std::string StepStarted::Format() const {
  return "step started: " + name;
}
std::optional<StepStarted> StepStarted::Parse(std::string_view text) {
  StepStarted e;
  Scan in(text);
  return If(in.Lit("step started: ") && in.Rest(e.name) && !e.name.empty(), e);
}

std::string StepEnded::Format() const {
  return "step ended: " + name + " = " + std::to_string(result);
}
std::optional<StepEnded> StepEnded::Parse(std::string_view text) {
  StepEnded e;
  Scan in(text);
  // The step name ends at the last " = ", so a name may itself contain " = ".
  return If(in.Lit("step ended: ") && in.ToLast(" = ", e.name) && in.Num(e.result) && in.End(), e);
}

std::string DeviceDescribed::Format() const {
  // An empty root is written as "(no drive)". The three flags are written with std::to_string as
  // plain numbers.
  return "device " + (root.empty() ? std::string("(no drive)") : root) + ": model " +
         std::to_string(model) + " (" + ModelName(model) + "), generation " +
         std::to_string(generation) + ", versionFile2Found " + std::to_string(versionFile2Found) +
         ", btUpdateNeeded " + std::to_string(btUpdateNeeded) + ", btUpdateOverUsb " +
         std::to_string(btUpdateOverUsb);
}
std::optional<DeviceDescribed> DeviceDescribed::Parse(std::string_view text) {
  DeviceDescribed e;
  Scan in(text);
  // The root ends at the last ": model ", and the name in parentheses must be the one ModelName
  // gives for the parsed number, so "model 1 (none)" fails.
  if (!in.Lit("device ") || !in.ToLast(": model ", e.root) || !in.Num(e.model) ||
      !in.Lit(std::string(" (") + ModelName(e.model) + "), generation ") || !in.Num(e.generation) ||
      !in.Lit(", versionFile2Found ") || !in.Num(e.versionFile2Found) ||
      !in.Lit(", btUpdateNeeded ") || !in.Num(e.btUpdateNeeded) || !in.Lit(", btUpdateOverUsb ") ||
      !in.Num(e.btUpdateOverUsb) || !in.End()) {
    return std::nullopt;
  }
  if (e.root == "(no drive)") e.root.clear();
  return e;
}

std::string WaitStarted::Format() const {
  // kNoTimeLimit is written as "no limit", and any other limit as a count of ms.
  const std::string limit =
      limitMs == kNoTimeLimit ? std::string("no limit") : std::to_string(limitMs) + " ms";
  return "wait started: " + what + " (limit " + limit + ", poll " + std::to_string(pollMs) + " ms)";
}
std::optional<WaitStarted> WaitStarted::Parse(std::string_view text) {
  WaitStarted e;
  Scan in(text);
  if (!in.Lit("wait started: ") || !in.ToLast(" (limit ", e.what)) return std::nullopt;
  if (in.Lit("no limit")) {
    e.limitMs = kNoTimeLimit;
  } else if (!in.Num(e.limitMs) || e.limitMs == kNoTimeLimit || !in.Lit(" ms")) {
    return std::nullopt;
  }
  return If(in.Lit(", poll ") && in.Num(e.pollMs) && in.Lit(" ms)") && in.End(), e);
}

std::string WaitEnded::Format() const {
  return "wait ended: " + what + (met ? ": condition met after " : ": time limit reached after ") +
         std::to_string(afterMs) + " ms";
}
std::optional<WaitEnded> WaitEnded::Parse(std::string_view text) {
  WaitEnded e;
  Scan in(text);
  if (!in.Lit("wait ended: ")) return std::nullopt;
  // Both endings are tried on copies, "condition met" first. The subject ends at the last
  // occurrence of the ending's phrase.
  for (bool met : {true, false}) {
    Scan rest = in;
    if (rest.ToLast(met ? ": condition met after " : ": time limit reached after ", e.what) &&
        rest.Num(e.afterMs) && rest.Lit(" ms") && rest.End()) {
      e.met = met;
      return e;
    }
  }
  return std::nullopt;
}

std::string DfuImageMissing::Format() const {
  return "firmware upgrade from " + image + ": source missing: " +
         ErrorName(std::make_error_code(std::errc::no_such_file_or_directory));
}
std::optional<DfuImageMissing> DfuImageMissing::Parse(std::string_view text) {
  DfuImageMissing e;
  Scan in(text);
  // The image path is everything before the fixed suffix, which is built the same way as in
  // Format.
  return If(in.Lit("firmware upgrade from ") &&
                in.Before(": source missing: " +
                              ErrorName(std::make_error_code(std::errc::no_such_file_or_directory)),
                          e.image),
            e);
}

std::string LibraryAnswered::Format() const {
  // The percent part appears only when a percent is set, and the repeat part only for a positive
  // count. For example, call "x" = 0 at 50 with 3 repeats that answered 1 gives "library x = 0 (50
  // %) (the 3 calls before answered 1)".
  std::string text = "library " + call + " = " + std::to_string(result);
  if (percent) text += " (" + std::to_string(*percent) + " %)";
  if (repeatsBefore > 0) {
    text += " (the " + std::to_string(repeatsBefore) + " calls before answered " +
            std::to_string(answeredBefore) + ")";
  }
  return text;
}
std::optional<LibraryAnswered> LibraryAnswered::Parse(std::string_view text) {
  LibraryAnswered e;
  Scan in(text);
  // The call text ends at the last " = ", so a call may itself contain " = ".
  if (!in.Lit("library ") || !in.ToLast(" = ", e.call) || !in.Num(e.result)) return std::nullopt;
  // The percent is read on a copy and kept only when it reads in full; otherwise the " (" stays
  // for the repeat part.
  if (Scan progress = in; progress.Lit(" (")) {
    int percent = 0;
    if (progress.Num(percent) && progress.Lit(" %)")) {
      e.percent = percent;
      in = progress;
    }
  }
  if (in.Lit(" (the ")) {
    // A repeat count of 0 is refused, since Format leaves the repeat part out then.
    if (!in.Num(e.repeatsBefore) || e.repeatsBefore == 0 || !in.Lit(" calls before answered ") ||
        !in.Num(e.answeredBefore) || !in.Lit(")")) {
      return std::nullopt;
    }
  }
  return If(in.End(), e);
}

std::string DfuStalled::Format() const {
  return "firmware upgrade stalled: progress stayed at " + std::to_string(percent) + " % for " +
         std::to_string(forMs) + " ms";
}
std::optional<DfuStalled> DfuStalled::Parse(std::string_view text) {
  DfuStalled e;
  Scan in(text);
  // Every field is fixed text or a number, and End() rejects anything after " ms".
  return If(in.Lit("firmware upgrade stalled: progress stayed at ") && in.Num(e.percent) &&
                in.Lit(" % for ") && in.Num(e.forMs) && in.Lit(" ms") && in.End(),
            e);
}

std::string DfuDeviceWithoutLibrary::Format() const {
  return "firmware-upgrade device seen, but no library to restore it with";
}
std::optional<DfuDeviceWithoutLibrary> DfuDeviceWithoutLibrary::Parse(std::string_view text) {
  return Exactly<DfuDeviceWithoutLibrary>(text);
}

std::string DfRewrittenWithoutLibrary::Format() const {
  return "no library: \"df\" rewritten to \"uart\"";
}
std::optional<DfRewrittenWithoutLibrary> DfRewrittenWithoutLibrary::Parse(std::string_view text) {
  return Exactly<DfRewrittenWithoutLibrary>(text);
}

// ---- Any kind

namespace {

template <std::size_t... I>
std::optional<LogEvent> ParseAny(std::string_view text, std::index_sequence<I...>) {
  std::optional<LogEvent> event;
  (void)((event = [&]() -> std::optional<LogEvent> {
           if (auto e = std::variant_alternative_t<I, LogEvent>::Parse(text)) {
             return LogEvent(std::in_place_index<I>, std::move(*e));
           }
           return std::nullopt;
         }()) ||
         ...);
  return event;
}

}  // namespace

std::optional<LogEvent> ParseLogEvent(std::string_view text) {
  // make_index_sequence over variant_size gives one try for each alternative of LogEvent.
  return ParseAny(text, std::make_index_sequence<std::variant_size_v<LogEvent>>());
}

std::string FormatLogEvent(const LogEvent& event) {
  // std::visit calls the Format of whichever kind the variant holds.
  return std::visit([](const auto& e) { return e.Format(); }, event);
}

}  // namespace vantel3::logev
