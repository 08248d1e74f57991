// The run log's events, each kind defined once: its fields, its text (Format) and the reading
// of that text back (Parse), side by side, for the code that writes the log and for its replay.
// The texts are the log's own and stay exactly as users' logs hold them. Parse takes one
// event's text (unescaped, without time stamps) and refuses anything that is not this kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "fsops/read_back.h"
#include "workflow/step_ui.h"

namespace vantel3::logev {

// A file operation's result in an event: "ok", or "FAILED: " and the error's description.
// `failure` is that description; empty for "ok".
std::string FailureOf(const std::error_code& ec);

// ---- The session and its runs -------------------------------------------------------------

// "program NAME", "(unnamed)" for an empty name.
struct ProgramStarted {
  std::string program;
  std::string Format() const;
  static std::optional<ProgramStarted> Parse(std::string_view text);
  bool operator==(const ProgramStarted&) const = default;
};

// "system DESCRIPTION".
struct SystemDescribed {
  std::string description;
  std::string Format() const;
  static std::optional<SystemDescribed> Parse(std::string_view text);
  bool operator==(const SystemDescribed&) const = default;
};

// "session: the real device, package folder DIR".
struct RealDeviceSession {
  std::string packageDir;
  std::string Format() const;
  static std::optional<RealDeviceSession> Parse(std::string_view text);
  bool operator==(const RealDeviceSession&) const = default;
};

// "session: simulated device, scenario S, workspace W, CLOCK" ("virtual clock" or "real clock
// at speed N").
struct SimulatedSession {
  std::string scenario;
  std::string workspace;
  std::string clock;
  std::string Format() const;
  static std::optional<SimulatedSession> Parse(std::string_view text);
  bool operator==(const SimulatedSession&) const = default;
};

// "copies are not read back (--no-verify)".
struct CopiesNotVerified {
  std::string Format() const;
  static std::optional<CopiesNotVerified> Parse(std::string_view text);
  bool operator==(const CopiesNotVerified&) const = default;
};

// "run N started".
struct RunStarted {
  int run = 0;
  std::string Format() const;
  static std::optional<RunStarted> Parse(std::string_view text);
  bool operator==(const RunStarted&) const = default;
};

// "run N ended: success end" or "...: failure end".
struct RunEnded {
  int run = 0;
  bool success = false;
  std::string Format() const;
  static std::optional<RunEnded> Parse(std::string_view text);
  bool operator==(const RunEnded&) const = default;
};

// The user's answer at the end of a run: "Retry" or "Exit".
struct EndAnswered {
  bool retry = false;
  std::string Format() const;
  static std::optional<EndAnswered> Parse(std::string_view text);
  bool operator==(const EndAnswered&) const = default;
};

// "exit status N".
struct ExitStatus {
  int status = 0;
  std::string Format() const;
  static std::optional<ExitStatus> Parse(std::string_view text);
  bool operator==(const ExitStatus&) const = default;
};

// "the window was closed during a run: the process ends now".
struct AbandonedDuringRun {
  std::string Format() const;
  static std::optional<AbandonedDuringRun> Parse(std::string_view text);
  bool operator==(const AbandonedDuringRun&) const = default;
};

// "library PATH missing: " and the note that the run goes on without it.
struct LibraryMissing {
  std::string path;
  std::string Format() const;
  static std::optional<LibraryMissing> Parse(std::string_view text);
  bool operator==(const LibraryMissing&) const = default;
};

// "library PATH could not be bound", with ": REASON" when the build cannot load it at all.
struct LibraryNotBound {
  std::string path;
  std::string reason;  // empty: the loader refused it
  std::string Format() const;
  static std::optional<LibraryNotBound> Parse(std::string_view text);
  bool operator==(const LibraryNotBound&) const = default;
};

// "library PATH bound".
struct LibraryBound {
  std::string path;
  std::string Format() const;
  static std::optional<LibraryBound> Parse(std::string_view text);
  bool operator==(const LibraryBound&) const = default;
};

// "library PATH: REASON; the run goes to SIBLING".
struct LibraryHandedOver {
  std::string path;
  std::string reason;
  std::string sibling;
  std::string Format() const;
  static std::optional<LibraryHandedOver> Parse(std::string_view text);
  bool operator==(const LibraryHandedOver&) const = default;
};

// "the MACHINE build could not be started: ERROR".
struct SiblingNotStarted {
  std::string machine;
  std::string error;
  std::string Format() const;
  static std::optional<SiblingNotStarted> Parse(std::string_view text);
  bool operator==(const SiblingNotStarted&) const = default;
};

// "the MACHINE build ended with exit status N", with " (ERROR)" when there is one.
struct SiblingEnded {
  std::string machine;
  int status = 0;
  std::string error;
  std::string Format() const;
  static std::optional<SiblingEnded> Parse(std::string_view text);
  bool operator==(const SiblingEnded&) const = default;
};

// "the bound library does not take the simulated device".
struct LibraryRefusesDevice {
  std::string Format() const;
  static std::optional<LibraryRefusesDevice> Parse(std::string_view text);
  bool operator==(const LibraryRefusesDevice&) const = default;
};

// "log full: ..." (written by the log itself when its room for ordinary events is used up).
struct LogFull {
  std::string Format() const;
  static std::optional<LogFull> Parse(std::string_view text);
  bool operator==(const LogFull&) const = default;
};

// ---- The screen ---------------------------------------------------------------------------

// "view NAME".
struct ViewShown {
  ViewId view = ViewId::kMain;
  std::string Format() const;
  static std::optional<ViewShown> Parse(std::string_view text);
  bool operator==(const ViewShown&) const = default;
};

// "text NAME: TEXT".
struct TextShown {
  ViewId view = ViewId::kMain;
  std::string text;
  std::string Format() const;
  static std::optional<TextShown> Parse(std::string_view text);
  bool operator==(const TextShown&) const = default;
};

// "Next button shown" or "Next button hidden".
struct NextButtonShown {
  bool visible = false;
  std::string Format() const;
  static std::optional<NextButtonShown> Parse(std::string_view text);
  bool operator==(const NextButtonShown&) const = default;
};

// "progress NAME: PERCENT".
struct ProgressShown {
  ViewId view = ViewId::kMain;
  int percent = 0;
  std::string Format() const;
  static std::optional<ProgressShown> Parse(std::string_view text);
  bool operator==(const ProgressShown&) const = default;
};

// "message box: MESSAGE".
struct MessageBoxShown {
  std::string message;
  std::string Format() const;
  static std::optional<MessageBoxShown> Parse(std::string_view text);
  bool operator==(const MessageBoxShown&) const = default;
};

// "message box closed".
struct MessageBoxClosed {
  std::string Format() const;
  static std::optional<MessageBoxClosed> Parse(std::string_view text);
  bool operator==(const MessageBoxClosed&) const = default;
};

// "end button: \"CAPTION\" (Retry|Exit|none)".
struct EndButtonArmed {
  std::string caption;
  EndAction action = EndAction::kNone;
  std::string Format() const;
  static std::optional<EndButtonArmed> Parse(std::string_view text);
  bool operator==(const EndButtonArmed&) const = default;
};

// ---- Files and folders --------------------------------------------------------------------

// "device first-generation version file PATH found".
struct FirstGenerationVersionFileFound {
  std::string path;
  std::string Format() const;
  static std::optional<FirstGenerationVersionFileFound> Parse(std::string_view text);
  bool operator==(const FirstGenerationVersionFileFound&) const = default;
};

// "device version file PATH (N bytes): \"CONTENT\"".
struct DeviceVersionFileRead {
  std::string path;
  std::string content;
  std::string Format() const;
  static std::optional<DeviceVersionFileRead> Parse(std::string_view text);
  bool operator==(const DeviceVersionFileRead&) const = default;
};

// "device version file PATH: FAILED: ERROR".
struct DeviceVersionFileUnread {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<DeviceVersionFileUnread> Parse(std::string_view text);
  bool operator==(const DeviceVersionFileUnread&) const = default;
};

// "create folder PATH: RESULT".
struct FolderCreated {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<FolderCreated> Parse(std::string_view text);
  bool operator==(const FolderCreated&) const = default;
};

// "remove folder PATH: RESULT".
struct FolderRemoved {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<FolderRemoved> Parse(std::string_view text);
  bool operator==(const FolderRemoved&) const = default;
};

// "remove PATH: RESULT".
struct FileRemoved {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<FileRemoved> Parse(std::string_view text);
  bool operator==(const FileRemoved&) const = default;
};

// "rename FROM -> TO: RESULT".
struct Renamed {
  std::string from;
  std::string to;
  std::string failure;
  std::string Format() const;
  static std::optional<Renamed> Parse(std::string_view text);
  bool operator==(const Renamed&) const = default;
};

// "copy FROM -> TO: N bytes in M ms" ("? bytes" when the size is unknown) or
// "copy FROM -> TO: FAILED: ERROR". Whether it reached the medium intact shows in a later
// ReadBack, when it is read back after the drive's flush.
struct Copied {
  std::string from;
  std::string to;
  long long bytes = -1;  // -1: unknown
  unsigned elapsedMs = 0;
  std::string failure;  // empty: the copy succeeded
  std::string Format() const;
  static std::optional<Copied> Parse(std::string_view text);
  bool operator==(const Copied&) const = default;
};

// "copy FROM -> TO: not started: source missing: no_such_file_or_directory", for a copy whose
// source is not there (never tried, so the file system cannot say it).
struct CopySourceMissing {
  std::string from;
  std::string to;
  std::string Format() const;
  static std::optional<CopySourceMissing> Parse(std::string_view text);
  bool operator==(const CopySourceMissing&) const = default;
};

// "read back COPY: same (N bytes)", "...: differs from the package after N equal bytes",
// "...: copy unreadable (N bytes)", "...: source unreadable (N bytes)", "...: not read
// (--no-verify)".
struct ReadBack {
  std::string copy;
  ReadBackOutcome outcome = ReadBackOutcome::kNotRead;
  uint64_t bytes = 0;  // 0 for kNotRead
  static ReadBack Of(const ReadBackRecord& record);
  std::string Format() const;
  static std::optional<ReadBack> Parse(std::string_view text);
  bool operator==(const ReadBack&) const = default;
};

// "read PATH: FAILED: ERROR".
struct ReadFailed {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<ReadFailed> Parse(std::string_view text);
  bool operator==(const ReadFailed&) const = default;
};

// "open PATH for reading: FAILED: ERROR".
struct OpenFailed {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<OpenFailed> Parse(std::string_view text);
  bool operator==(const OpenFailed&) const = default;
};

// "marker PATH written: RESULT", a marker file the device reads.
struct MarkerWritten {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<MarkerWritten> Parse(std::string_view text);
  bool operator==(const MarkerWritten&) const = default;
};

// "program marker PATH written: RESULT", the marker in the program's folder.
struct ProgramMarkerWritten {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<ProgramMarkerWritten> Parse(std::string_view text);
  bool operator==(const ProgramMarkerWritten&) const = default;
};

// "write PATH (N bytes): RESULT".
struct FileWritten {
  std::string path;
  std::size_t bytes = 0;
  std::string failure;
  std::string Format() const;
  static std::optional<FileWritten> Parse(std::string_view text);
  bool operator==(const FileWritten&) const = default;
};

// "flush PATH: RESULT".
struct FileFlushed {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<FileFlushed> Parse(std::string_view text);
  bool operator==(const FileFlushed&) const = default;
};

// "flush the file system of PATH: RESULT".
struct FileSystemFlushed {
  std::string path;
  std::string failure;
  std::string Format() const;
  static std::optional<FileSystemFlushed> Parse(std::string_view text);
  bool operator==(const FileSystemFlushed&) const = default;
};

// ---- The package and the volumes ----------------------------------------------------------

// "package entry NAME: WHAT": "N bytes", "? bytes", "folder of N file(s)", "missing" or
// "neither a file nor a folder".
struct PackageEntry {
  std::string name;
  std::string what;
  bool missing() const { return what == "missing"; }
  std::string Format() const;
  static std::optional<PackageEntry> Parse(std::string_view text);
  bool operator==(const PackageEntry&) const = default;
};

// "package check: PATH: missing".
struct PackageCheckMissing {
  std::string path;
  std::string Format() const;
  static std::optional<PackageCheckMissing> Parse(std::string_view text);
  bool operator==(const PackageCheckMissing&) const = default;
};

// "package DIR: target version \"T\", Bluetooth version \"B\"", then
// " (no version file: defaults)" when the package has none.
struct PackageRead {
  std::string packageDir;
  std::string targetVersion;
  std::string btVersion;
  bool versionFileFound = true;
  std::string Format() const;
  static std::optional<PackageRead> Parse(std::string_view text);
  bool operator==(const PackageRead&) const = default;
};

// "volume list changed: N volumes, device drive ROOT" ("none" for no device drive).
struct VolumeListChanged {
  std::size_t count = 0;
  std::string deviceRoot;  // empty: none
  std::string Format() const;
  static std::optional<VolumeListChanged> Parse(std::string_view text);
  bool operator==(const VolumeListChanged&) const = default;
};

// Why the drive search takes or passes over a volume that could be the device.
enum class VolumeVerdict {
  kDeviceDrive,
  kNotRemovable,
  kNoLabel,
  kNotDeviceLabel,
  kEarlierDevice,
};

// "volume ROOT removable|fixed \"LABEL\"|(no label): VERDICT", one line of a volume list.
struct VolumeJudged {
  std::string root;
  bool removable = false;
  std::optional<std::string> label;
  VolumeVerdict verdict = VolumeVerdict::kDeviceDrive;
  std::string Format() const;
  static std::optional<VolumeJudged> Parse(std::string_view text);
  bool operator==(const VolumeJudged&) const = default;
};

// "N other volume(s): passed over: not removable, not labelled as the device".
struct OtherVolumesCounted {
  std::size_t count = 0;
  std::string Format() const;
  static std::optional<OtherVolumesCounted> Parse(std::string_view text);
  bool operator==(const OtherVolumesCounted&) const = default;
};

// ---- The steps ----------------------------------------------------------------------------

// "step started: NAME".
struct StepStarted {
  std::string name;
  std::string Format() const;
  static std::optional<StepStarted> Parse(std::string_view text);
  bool operator==(const StepStarted&) const = default;
};

// "step ended: NAME = RESULT".
struct StepEnded {
  std::string name;
  int result = 0;
  std::string Format() const;
  static std::optional<StepEnded> Parse(std::string_view text);
  bool operator==(const StepEnded&) const = default;
};

// "device ROOT: model M (NAME), generation G, versionFile2Found V, btUpdateNeeded N,
// btUpdateOverUsb U" ("(no drive)" for no root; NAME "VO3", "RU3R" or "none" by M).
struct DeviceDescribed {
  std::string root;  // empty: no drive
  int model = 0;
  int generation = 0;
  int versionFile2Found = 0;
  int btUpdateNeeded = 0;
  int btUpdateOverUsb = 0;
  std::string Format() const;
  static std::optional<DeviceDescribed> Parse(std::string_view text);
  bool operator==(const DeviceDescribed&) const = default;
};

// "wait started: WHAT (limit N ms|no limit, poll P ms)".
struct WaitStarted {
  std::string what;
  uint32_t limitMs = 0;  // kNoTimeLimit: "no limit"
  uint32_t pollMs = 0;
  std::string Format() const;
  static std::optional<WaitStarted> Parse(std::string_view text);
  bool operator==(const WaitStarted&) const = default;
};

// "wait ended: WHAT: condition met after N ms" or "...: time limit reached after N ms".
struct WaitEnded {
  std::string what;
  bool met = false;
  uint32_t afterMs = 0;
  std::string Format() const;
  static std::optional<WaitEnded> Parse(std::string_view text);
  bool operator==(const WaitEnded&) const = default;
};

// "firmware upgrade from IMAGE: source missing: no_such_file_or_directory".
struct DfuImageMissing {
  std::string image;
  std::string Format() const;
  static std::optional<DfuImageMissing> Parse(std::string_view text);
  bool operator==(const DfuImageMissing&) const = default;
};

// A call into the firmware-upgrade library and its answer: "library CALL = N", with
// " (P %)" for a progress answer, or " (the K calls before answered M)" for a polled call
// whose earlier repeats were left out.
struct LibraryAnswered {
  std::string call;  // "hidDfuGetProgress()", "hidDfuUpgrade(\"IMAGE\", 1)", ...
  int32_t result = 0;
  std::optional<int> percent = std::nullopt;
  unsigned long repeatsBefore = 0;
  int32_t answeredBefore = 0;
  std::string Format() const;
  static std::optional<LibraryAnswered> Parse(std::string_view text);
  bool operator==(const LibraryAnswered&) const = default;
};

// "firmware upgrade stalled: progress stayed at P % for N ms".
struct DfuStalled {
  int percent = 0;
  uint32_t forMs = 0;
  std::string Format() const;
  static std::optional<DfuStalled> Parse(std::string_view text);
  bool operator==(const DfuStalled&) const = default;
};

// "firmware-upgrade device seen, but no library to restore it with".
struct DfuDeviceWithoutLibrary {
  std::string Format() const;
  static std::optional<DfuDeviceWithoutLibrary> Parse(std::string_view text);
  bool operator==(const DfuDeviceWithoutLibrary&) const = default;
};

// "no library: \"df\" rewritten to \"uart\"".
struct DfRewrittenWithoutLibrary {
  std::string Format() const;
  static std::optional<DfRewrittenWithoutLibrary> Parse(std::string_view text);
  bool operator==(const DfRewrittenWithoutLibrary&) const = default;
};

// Every kind of event, in the order a line is tried against them: a kind whose text could
// also be read as a later one comes first ("program marker ..." before "program ...").
// Adding a kind here is what makes it readable: it must have its Format and Parse.
using LogEvent =
    std::variant<ProgramMarkerWritten, ProgramStarted, SystemDescribed, RealDeviceSession,
                 SimulatedSession, CopiesNotVerified, RunStarted, RunEnded, EndAnswered, ExitStatus,
                 AbandonedDuringRun, LibraryMissing, LibraryNotBound, LibraryBound, LibraryAnswered,
                 LibraryHandedOver, SiblingNotStarted, SiblingEnded, LibraryRefusesDevice, LogFull,
                 ViewShown, TextShown, NextButtonShown, ProgressShown, MessageBoxClosed,
                 MessageBoxShown, EndButtonArmed, FirstGenerationVersionFileFound,
                 DeviceVersionFileRead, DeviceVersionFileUnread, DeviceDescribed, FolderCreated,
                 FolderRemoved, FileRemoved, Renamed, CopySourceMissing, Copied, ReadBack,
                 ReadFailed, OpenFailed, MarkerWritten, FileWritten, FileSystemFlushed, FileFlushed,
                 PackageEntry, PackageCheckMissing, PackageRead, VolumeListChanged, VolumeJudged,
                 OtherVolumesCounted, StepStarted, StepEnded, WaitStarted, WaitEnded,
                 DfuImageMissing, DfuStalled, DfuDeviceWithoutLibrary, DfRewrittenWithoutLibrary>;

// The one kind `text` is, or nothing for a line no kind reads (a damaged or foreign line).
std::optional<LogEvent> ParseLogEvent(std::string_view text);

std::string FormatLogEvent(const LogEvent& event);

}  // namespace vantel3::logev
