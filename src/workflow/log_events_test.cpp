// The run log's events: each kind's text is exactly the one users' logs hold, reads back into
// the same event, and no other kind takes it; lines that are not a kind's text are refused.
#include "workflow/log_events.h"

#include <gtest/gtest.h>

#include <set>

#include "dfu/dfu_binding.h"
#include "workflow/wait_until.h"

namespace vantel3::logev {
namespace {

// One row of the table below: an event, and the whole line it must format to and read back from.
// Several rows may share a kind so that both sides of a field are tried, such as RunEnded with
// true and false giving "success end" and "failure end".
struct Sample {
  // Any alternative of the LogEvent variant; its index() is the kind the tests count and compare.
  LogEvent event;
  // The exact line. Any count inside it must agree with the fields: the version-file sample says
  // 27 bytes because its content is 27 characters long, counting its quotes, the look-alike "(2
  // bytes): " and the closing \r\n. A reader that stopped at the first quote would therefore not
  // give the content back.
  std::string text;
};

// One or more events of every kind with its text, picked where a field could end early: paths
// with spaces, colons and arrows, quotes in a version file, a label holding ": ".
const Sample kSamples[] = {
    {ProgramMarkerWritten{"/opt/vantel 3/fa.bin", ""},
     "program marker /opt/vantel 3/fa.bin written: ok"},
    {ProgramStarted{"vantel3-updater 1.0.0"}, "program vantel3-updater 1.0.0"},
    {ProgramStarted{""}, "program (unnamed)"},
    {SystemDescribed{"Linux 6.1 x86_64"}, "system Linux 6.1 x86_64"},
    {RealDeviceSession{"/opt/pkg"}, "session: the real device, package folder /opt/pkg"},
    {SimulatedSession{"s.json", "/tmp/w, a", "real clock at speed 2.000000"},
     "session: simulated device, scenario s.json, workspace /tmp/w, a, real clock at speed "
     "2.000000"},
    {CopiesNotVerified{}, "copies are not read back (--no-verify)"},
    {RunStarted{2}, "run 2 started"},
    {RunEnded{1, true}, "run 1 ended: success end"},
    {RunEnded{3, false}, "run 3 ended: failure end"},
    {EndAnswered{true}, "Retry"},
    {EndAnswered{false}, "Exit"},
    {ExitStatus{2}, "exit status 2"},
    {AbandonedDuringRun{}, "the window was closed during a run: the process ends now"},
    {LibraryMissing{"/p/data/libhiddfu.so"},
     std::string("library /p/data/libhiddfu.so missing: ") + kRunsWithoutLibraryNote},
    {LibraryNotBound{"C:\\p\\data\\hiddfu.dll", ""},
     "library C:\\p\\data\\hiddfu.dll could not be bound"},
    {LibraryNotBound{"C:\\p\\hiddfu.dll", "machine x64, a 64-bit library"},
     "library C:\\p\\hiddfu.dll could not be bound: machine x64, a 64-bit library"},
    {LibraryBound{"/p/data/libhiddfu.so"}, "library /p/data/libhiddfu.so bound"},
    {LibraryAnswered{"hidDfuUpgrade(\"/p/a = b/firmware.dfu\", 1)", 0},
     "library hidDfuUpgrade(\"/p/a = b/firmware.dfu\", 1) = 0"},
    {LibraryAnswered{"hidDfuGetProgress()", 0x5A28, 40},
     "library hidDfuGetProgress() = 23080 (40 %)"},
    {LibraryAnswered{"hidDfuConnect()", -1, std::nullopt, 12, 0},
     "library hidDfuConnect() = -1 (the 12 calls before answered 0)"},
    {LibraryHandedOver{"C:\\p\\hiddfu.dll", "a 32-bit library", "C:\\p\\x86\\vantel3-updater.exe"},
     "library C:\\p\\hiddfu.dll: a 32-bit library; the run goes to "
     "C:\\p\\x86\\vantel3-updater.exe"},
    {SiblingNotStarted{"x86", "access denied"},
     "the x86 build could not be started: access denied"},
    {SiblingEnded{"x86", 1, ""}, "the x86 build ended with exit status 1"},
    {SiblingEnded{"x86", 0, "no log"}, "the x86 build ended with exit status 0 (no log)"},
    {LibraryRefusesDevice{}, "the bound library does not take the simulated device"},
    {LogFull{},
     "log full: ordinary events from here on are left out; message boxes, step ends and the end "
     "are still written"},
    {ViewShown{ViewId::kRestore}, "view restore"},
    {TextShown{ViewId::kEnd, "Done: version 4.0"}, "text end: Done: version 4.0"},
    {NextButtonShown{true}, "Next button shown"},
    {NextButtonShown{false}, "Next button hidden"},
    {ProgressShown{ViewId::kUpdate, 100}, "progress update: 100"},
    {MessageBoxClosed{}, "message box closed"},
    {MessageBoxShown{"Could not copy: try again."}, "message box: Could not copy: try again."},
    {EndButtonArmed{"Retry", EndAction::kRetry}, "end button: \"Retry\" (Retry)"},
    {EndButtonArmed{"", EndAction::kNone}, "end button: \"\" (none)"},
    {FirstGenerationVersionFileFound{"/media/VO3/vo3_ver"},
     "device first-generation version file /media/VO3/vo3_ver found"},
    {DeviceVersionFileRead{"E:\\vo3_ver2", "{\"bt\":\"1\"} (2 bytes): \"x\"\r\n"},
     "device version file E:\\vo3_ver2 (27 bytes): \"{\"bt\":\"1\"} (2 bytes): \"x\"\r\n\""},
    {DeviceVersionFileRead{"E:\\vo3_ver2", ""}, "device version file E:\\vo3_ver2 (0 bytes): \"\""},
    {DeviceVersionFileUnread{"E:\\vo3_ver2", "io_error (Input/output error)"},
     "device version file E:\\vo3_ver2: FAILED: io_error (Input/output error)"},
    {DeviceDescribed{"", 0, 0, 0, 1, 1},
     "device (no drive): model 0 (none), generation 0, versionFile2Found 0, btUpdateNeeded 1, "
     "btUpdateOverUsb 1"},
    {DeviceDescribed{"/media/a: model 1/", 2, 2, 1, 0, 0},
     "device /media/a: model 1/: model 2 (RU3R), generation 2, versionFile2Found 1, "
     "btUpdateNeeded 0, btUpdateOverUsb 0"},
    {FolderCreated{"E:\\locale_temp", "no_such_device (No such device)"},
     "create folder E:\\locale_temp: FAILED: no_such_device (No such device)"},
    {FolderRemoved{"E:\\old: x", "directory_not_empty (Directory not empty)"},
     "remove folder E:\\old: x: FAILED: directory_not_empty (Directory not empty)"},
    {FileRemoved{"/opt/v: 3/fa.bin", ""}, "remove /opt/v: 3/fa.bin: ok"},
    {Renamed{"E:\\a: b", "E:\\c", "device_or_resource_busy (Device or resource busy)"},
     "rename E:\\a: b -> E:\\c: FAILED: device_or_resource_busy (Device or resource busy)"},
    {Renamed{"E:\\a", "E:\\b: c", ""}, "rename E:\\a -> E:\\b: c: ok"},
    {CopySourceMissing{"/p/RU3R.bin", "E:\\RU3R.bin"},
     "copy /p/RU3R.bin -> E:\\RU3R.bin: not started: source missing: no_such_file_or_directory"},
    {Copied{"/p/a b.txt", "E:\\x: y.txt", 1234, 56, ""},
     "copy /p/a b.txt -> E:\\x: y.txt: 1234 bytes in 56 ms"},
    {Copied{"/p/a", "E:\\a", -1, 0, ""}, "copy /p/a -> E:\\a: ? bytes in 0 ms"},
    {Copied{"/p/a", "E:\\a", -1, 0, "io_error (Input/output error)"},
     "copy /p/a -> E:\\a: FAILED: io_error (Input/output error)"},
    {ReadBack{"E:\\a.txt", ReadBackOutcome::kSame, 10}, "read back E:\\a.txt: same (10 bytes)"},
    {ReadBack{"E:\\a: same (1 bytes)", ReadBackOutcome::kDiffers, 4096},
     "read back E:\\a: same (1 bytes): differs from the package after 4096 equal bytes"},
    {ReadBack{"E:\\a", ReadBackOutcome::kCopyUnreadable, 0},
     "read back E:\\a: copy unreadable (0 bytes)"},
    {ReadBack{"E:\\a", ReadBackOutcome::kSourceUnreadable, 3},
     "read back E:\\a: source unreadable (3 bytes)"},
    {ReadBack{"E:\\a", ReadBackOutcome::kNotRead, 0}, "read back E:\\a: not read (--no-verify)"},
    {ReadFailed{"E:\\a", "io_error (Input/output error)"},
     "read E:\\a: FAILED: io_error (Input/output error)"},
    {OpenFailed{"E:\\a", "permission_denied (Permission denied)"},
     "open E:\\a for reading: FAILED: permission_denied (Permission denied)"},
    {MarkerWritten{"E:\\update_go", ""}, "marker E:\\update_go written: ok"},
    {FileWritten{"E:\\vo3_ver2.tmp (1)", 61, ""}, "write E:\\vo3_ver2.tmp (1) (61 bytes): ok"},
    {FileSystemFlushed{"E:\\", "io_error (Input/output error)"},
     "flush the file system of E:\\: FAILED: io_error (Input/output error)"},
    {FileFlushed{"E:\\a", ""}, "flush E:\\a: ok"},
    {PackageEntry{"Music", "folder of 1 file"}, "package entry Music: folder of 1 file"},
    {PackageEntry{"firmware.dfu", "missing"}, "package entry firmware.dfu: missing"},
    {PackageCheckMissing{"/p/RU3R.bin"}, "package check: /p/RU3R.bin: missing"},
    {PackageRead{"/p", "4.0.0", "040000-001", true},
     "package /p: target version \"4.0.0\", Bluetooth version \"040000-001\""},
    {PackageRead{"/p", "", "", false},
     "package /p: target version \"\", Bluetooth version \"\" (no version file: defaults)"},
    {VolumeListChanged{3, "E:\\"}, "volume list changed: 3 volumes, device drive E:\\"},
    {VolumeListChanged{0, ""}, "volume list changed: 0 volumes, device drive none"},
    {VolumeJudged{"/media/u/VO3 x/", true, "A: device drive", VolumeVerdict::kNotDeviceLabel},
     "volume /media/u/VO3 x/ removable \"A: device drive\": passed over: label is not "
     "VANTEL3 or VO3"},
    {VolumeJudged{"C:\\", false, std::nullopt, VolumeVerdict::kNotRemovable},
     "volume C:\\ fixed (no label): passed over: not removable"},
    {VolumeJudged{"F:\\", true, "VO3", VolumeVerdict::kEarlierDevice},
     "volume F:\\ removable \"VO3\": passed over: an earlier volume is the device drive"},
    {VolumeJudged{"D:\\", true, std::nullopt, VolumeVerdict::kNoLabel},
     "volume D:\\ removable (no label): passed over: no label"},
    {VolumeJudged{"E:\\", true, "VO3", VolumeVerdict::kDeviceDrive},
     "volume E:\\ removable \"VO3\": device drive"},
    {OtherVolumesCounted{1},
     "1 other volume: passed over: not removable, not labelled as the device"},
    {OtherVolumesCounted{4},
     "4 other volumes: passed over: not removable, not labelled as the device"},
    {StepStarted{"ConnectDevice"}, "step started: ConnectDevice"},
    {StepEnded{"TransferMainUpdate", -1}, "step ended: TransferMainUpdate = -1"},
    {WaitStarted{"SD1 opened", 60000, 500},
     "wait started: SD1 opened (limit 60000 ms, poll 500 ms)"},
    {WaitStarted{"Next", kNoTimeLimit, 100}, "wait started: Next (limit no limit, poll 100 ms)"},
    {WaitEnded{"device drive gone", true, 4120},
     "wait ended: device drive gone: condition met after 4120 ms"},
    {WaitEnded{"SD0 closed", false, 30000},
     "wait ended: SD0 closed: time limit reached after 30000 ms"},
    {DfuImageMissing{"/p/firmware.dfu"},
     "firmware upgrade from /p/firmware.dfu: source missing: no_such_file_or_directory"},
    {DfuStalled{40, 120000}, "firmware upgrade stalled: progress stayed at 40 % for 120000 ms"},
    {DfuDeviceWithoutLibrary{}, "firmware-upgrade device seen, but no library to restore it with"},
    {DfRewrittenWithoutLibrary{}, "no library: \"df\" rewritten to \"uart\""},
};

// Round trip for every sample: formatting must give the text exactly, and parsing the text must
// give an event of the same kind with equal fields. Numbers are written in decimal however the
// sample spells them, so a LibraryAnswered holding 0x5A28 must show "= 23080 (40 %)". A repeat
// count shows as "(the 12 calls before answered 0)".
TEST(LogEventsTest, EachKindWritesItsTextAndReadsItBackAsItself) {
  // Kinds seen across the samples; being a set, the several rows of one kind count once.
  std::set<std::size_t> kinds;
  for (const Sample& sample : kSamples) {
    // The kind comes from the expected event, not from what the parser returns.
    kinds.insert(sample.event.index());
    // Formatting is checked on its own, so a wrong line is reported even when parsing it would
    // still succeed.
    EXPECT_EQ(FormatLogEvent(sample.event), sample.text);
    // Parsing starts from the expected text rather than the formatted one, so each direction is
    // tried independently.
    const std::optional<LogEvent> read = ParseLogEvent(sample.text);
    // ASSERT ends the whole test at the first refused sample, because the lines below dereference
    // read; later samples and the coverage loop are then not run.
    ASSERT_TRUE(read.has_value()) << sample.text;
    // Kinds are compared first so that a line taken by a different kind gets its own message;
    // variant equality alone would only report a mismatch.
    EXPECT_EQ(read->index(), sample.event.index()) << "read as another kind: " << sample.text;
    // Variant operator== holds only for the same alternative with equal fields. For example, "run
    // 3 ended: failure end" must give back RunEnded{3, false}, and the bound-library line without
    // a reason must give LibraryNotBound with an empty reason.
    EXPECT_TRUE(*read == sample.event) << "fields differ: " << sample.text;
  }
  // A kind added without a sample here would go untried.
  for (std::size_t kind = 0; kind < std::variant_size_v<LogEvent>; ++kind) {
    // Every index from 0 up to one less than the variant's size must have been seen. count on a
    // set gives 0 or 1, so this fails once for each kind that has no sample.
    EXPECT_TRUE(kinds.count(kind)) << "no sample of kind " << kind;
  }
}

// Each line is close to some kind's text but spells a number in words, uses a value outside its
// kind's set, leaves a field empty, or lacks an arrow, a quote, a time or a closing bracket.
// ParseLogEvent must return no event for every one of them rather than read part of the line.
TEST(LogEventsTest, RefusesLinesThatAreNoKindsText) {
  // Some of these sit next to accepted samples. "could not be bound: " with nothing after it is
  // refused, while the same line without ": " is read as an empty reason. "Retry please" is
  // refused, while "Retry" alone is EndAnswered{true}.
  const char* const lines[] = {
      "program ",  // no name
      "run two started",
      "run 1 ended: half end",
      "exit status ",
      "exit status 0 ... (5 more bytes left out)",  // a cut line
      "Retry please",
      "library /p/libhiddfu.so could not be bound: ",  // a reason left empty
      "library hidDfuGetProgress() = 5 (the 0 calls before answered 1)",
      "library hidDfuGetResult() = ",
      "the x86 build ended with exit status 1 (no close",
      "view sideways",
      "progress main: many",
      "end button: \"Retry\" (Later)",
      "device first-generation version file  found",
      "device version file E:\\vo3_ver2 (ten bytes): \"{}\"",
      "device version file E:\\vo3_ver2 (2 bytes): \"{}",  // no closing quote
      ("device E:\\: model 1 (RU3R), generation 2, versionFile2Found 1, btUpdateNeeded 0, "
       "btUpdateOverUsb 0"),  // the wrong model name
      "create folder E:\\a: fine",
      "create folder E:\\a: FAILED: ",
      "rename E:\\a: ok",              // no arrow
      "copy /p/a -> E:\\a: 12 bytes",  // no time
      "copy /p/a -> E:\\a: -3 bytes in 1 ms",
      "copy /p/a: FAILED: io_error",  // no arrow
      "read back E:\\a: differs from the package after some equal bytes",
      "read back E:\\a: lost (3 bytes)",
      "marker E:\\update_go written: ",
      "write E:\\a (many bytes): ok",
      "flush E:\\a",
      "package entry firmware.dfu: ",
      "package /p: target version \"4.0.0\"",
      "volume list changed: some volumes, device drive none",
      "volume E:\\ removable \"VO3\": maybe",
      "volume E:\\ portable \"VO3\": device drive",
      "volume E:\\ removable VO3: device drive",  // a label without its quotes
      "2 other volume: passed over: not removable, not labelled as the device",
      "step ended: ConnectDevice = ok",
      "wait started: Next (limit 5 s, poll 100 ms)",
      "wait started: Next (limit 4294967295 ms, poll 100 ms)",  // "no limit" written otherwise
      "wait ended: Next: condition met after ms",
      "firmware upgrade stalled: progress stayed at 40 % for ever",
      "a line of another program",
  };
  // Every line is tried even after one is wrongly accepted, since EXPECT does not stop the loop.
  for (const char* line : lines) {
    const std::optional<LogEvent> read = ParseLogEvent(line);
    // The message names the kind the line was wrongly read as; the conditional keeps it from
    // dereferencing an empty optional.
    EXPECT_FALSE(read.has_value()) << "read as kind " << (read ? read->index() : 0) << ": " << line;
  }
}

}  // namespace
}  // namespace vantel3::logev
