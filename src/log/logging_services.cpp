/*
 * Wraps a file system, a volume source and a step UI in decorators that pass each call on to the
 * wrapped target and record the outcome in an event log, usually as a Notice for failures and
 * markers and as an Event for routine steps. File calls choose their event by result and by file
 * name, so version files, device markers and the program marker get their own events. Readers
 * opened through the wrapper are wrapped again, so failed chunk reads are logged too. Volume
 * listings log the drive choice only when the list changes, and LogPackageEntries records what
 * each expected package entry turned out to be.
 */
#include "log/logging_services.h"

#include <algorithm>
#include <cctype>

#include "dfu/dfu_binding.h"
#include "formats/device_drive.h"
#include "formats/device_version_file.h"
#include "formats/markers.h"
#include "formats/package_version_file.h"
#include "platform/error_names.h"
#include "platform/log_files.h"
#include "platform/path_limit.h"
#include "workflow/log_events.h"
#include "workflow/transfer_tables.h"

namespace vantel3 {

namespace {

// Exact, case-sensitive match against the three device marker names.
bool IsDeviceMarkerName(const std::string& name) {
  for (DeviceMarker marker :
       {DeviceMarker::kUpdateGo, DeviceMarker::kFilesCopied, DeviceMarker::kFirmwareNo}) {
    if (name == DeviceMarkerName(marker)) return true;
  }
  return false;
}

bool IsDeviceVersionFileName(const std::string& name) {
  for (const char* known : {kVersionFileVo3Gen2, kVersionFileRu3rGen2, kVersionFileVo3Gen1,
                            kVersionFileRu3rGen1, kVersionFileVtGen1}) {
    if (name == known) return true;
  }
  return false;
}

// A subset of the five names IsDeviceVersionFileName accepts; second-generation files exist
// without comment.
bool IsFirstGenerationVersionFileName(const std::string& name) {
  return name == kVersionFileVo3Gen1 || name == kVersionFileRu3rGen1 || name == kVersionFileVtGen1;
}

// Compares position by position, so the same volumes in another order count as a change and
// ListVolumes logs the list again.
bool SameVolumes(const std::vector<Volume>& a, const std::vector<Volume>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].root != b[i].root || a[i].removable != b[i].removable || a[i].label != b[i].label) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoggingFileSystem::Exists(const Path& path) {
  const bool exists = target().Exists(path);
  // Logs only a found file; a missing first-generation file stays silent.
  if (exists && IsFirstGenerationVersionFileName(path.filename().string())) {
    log_.Event(logev::FirstGenerationVersionFileFound{path.string()}.Format());
  }
  return exists;
}

std::error_code LoggingFileSystem::CreateDirectory(const Path& path) {
  const std::error_code ec = target().CreateDirectory(path);
  // A folder that already exists is not reported, and neither is a successful creation.
  if (ec && ec != std::errc::file_exists)
    log_.Event(logev::FolderCreated{path.string(), logev::FailureOf(ec)}.Format());
  return ec;
}

std::error_code LoggingFileSystem::RemoveDirectory(const Path& path) {
  const std::error_code ec = target().RemoveDirectory(path);
  if (ec) log_.Event(logev::FolderRemoved{path.string(), logev::FailureOf(ec)}.Format());
  return ec;
}

std::error_code LoggingFileSystem::RemoveFile(const Path& path) {
  // Successful removals of any other file are not logged.
  const std::error_code ec = target().RemoveFile(path);
  // The program marker's removal is a decision (the device took over the Bluetooth update).
  if (ec || path.filename().string() == kProgramMarkerName) {
    log_.Event(logev::FileRemoved{path.string(), logev::FailureOf(ec)}.Format());
  }
  return ec;
}

std::error_code LoggingFileSystem::Rename(const Path& from, const Path& to) {
  const std::error_code ec = target().Rename(from, to);
  // Every rename is logged, whether it succeeds or fails.
  log_.Event(logev::Renamed{from.string(), to.string(), logev::FailureOf(ec)}.Format());
  return ec;
}

std::error_code LoggingFileSystem::CopyFile(const Path& from, const Path& to) {
  // Elapsed time is an unsigned difference truncated to 32 bits, so a counter that wraps still
  // gives the right span: start 4294967290 and now 6 gives 12.
  const uint32_t start = clock_.NowMs();
  const std::error_code ec = target().CopyFile(from, to);
  logev::Copied copied;
  copied.from = from.string();
  copied.to = to.string();
  copied.elapsedMs = static_cast<uint32_t>(clock_.NowMs() - start);
  if (ec) {
    copied.failure = DescribeError(ec);
    log_.Notice(copied.Format());
  } else {
    // The size is taken from the source after a successful copy, not from the destination.
    copied.bytes = SizeOfFile(copied.from);
    log_.Event(copied.Format());
  }
  return ec;
}

std::error_code LoggingFileSystem::ReadFile(const Path& path, std::size_t maxBytes,
                                            std::string& out) {
  const std::error_code ec = target().ReadFile(path, maxBytes, out);
  // Version files are logged with their contents on success; any other file is logged only when
  // the read fails.
  if (IsDeviceVersionFileName(path.filename().string())) {
    if (ec) {
      log_.Notice(logev::DeviceVersionFileUnread{path.string(), logev::FailureOf(ec)}.Format());
    } else {
      log_.Event(logev::DeviceVersionFileRead{path.string(), out}.Format());
    }
  } else if (ec) {
    log_.Notice(logev::ReadFailed{path.string(), logev::FailureOf(ec)}.Format());
  }
  return ec;
}

namespace {

// Passes the chunks of a file on, and puts a failed read into the log: a copy that cannot be
// read back is otherwise only "copy unreadable", without its cause.
class LoggingFileReader final : public FileReader {
 public:
  // Owns the inner reader but only refers to the log, so the log must outlive this reader.
  LoggingFileReader(std::unique_ptr<FileReader> target, std::string path, EventLog& log)
      : target_(std::move(target)), path_(std::move(path)), log_(log) {}
  std::error_code Next(std::string_view& chunk) override {
    const std::error_code ec = target_->Next(chunk);
    if (ec) log_.Notice(logev::ReadFailed{path_, logev::FailureOf(ec)}.Format());
    return ec;
  }

 private:
  std::unique_ptr<FileReader> target_;
  std::string path_;
  EventLog& log_;
};

}  // namespace

std::error_code LoggingFileSystem::OpenForReading(const Path& path, ReadSource source,
                                                  std::unique_ptr<FileReader>& reader) {
  const std::error_code ec = target().OpenForReading(path, source, reader);
  if (ec) {
    log_.Notice(logev::OpenFailed{path.string(), logev::FailureOf(ec)}.Format());
  } else if (reader) {
    // Wraps only a reader the target actually produced; a null reader returned without an error is
    // passed back unchanged.
    reader = std::make_unique<LoggingFileReader>(std::move(reader), path.string(), log_);
  }
  return ec;
}

std::error_code LoggingFileSystem::WriteFile(const Path& path, std::string_view data) {
  const std::error_code ec = target().WriteFile(path, data);
  const std::string name = path.filename().string();
  // Marker writes are logged as Notices even when they succeed; other writes are Events carrying
  // the byte count, even on failure.
  if (IsDeviceMarkerName(name)) {
    log_.Notice(logev::MarkerWritten{path.string(), logev::FailureOf(ec)}.Format());
  } else if (name == kProgramMarkerName) {
    log_.Notice(logev::ProgramMarkerWritten{path.string(), logev::FailureOf(ec)}.Format());
  } else {
    log_.Event(logev::FileWritten{path.string(), data.size(), logev::FailureOf(ec)}.Format());
  }
  return ec;
}

std::error_code LoggingFileSystem::FlushFile(const Path& path) {
  const std::error_code ec = target().FlushFile(path);
  const std::string text = logev::FileFlushed{path.string(), logev::FailureOf(ec)}.Format();
  // The same text is written as a Notice on failure and as an Event on success.
  ec ? log_.Notice(text) : log_.Event(text);
  return ec;
}

std::error_code LoggingFileSystem::SyncFileSystem(const Path& path) {
  const std::error_code ec = target().SyncFileSystem(path);
  const std::string text = logev::FileSystemFlushed{path.string(), logev::FailureOf(ec)}.Format();
  ec ? log_.Notice(text) : log_.Event(text);
  return ec;
}

namespace {

// Regular files in `folder` at any depth; links are not followed, as the copy does not.
long long CountFiles(FileSystem& fs, const std::string& folder, int depth) {
  std::vector<DirEntry> entries;
  // A folder that cannot be listed, or one deeper than 32 levels below the start, adds 0, so the
  // total is a lower bound: a subfolder reached at depth 33 is not counted.
  if (depth > 32 || fs.ListDirectory(folder, entries)) return 0;
  long long count = 0;
  for (const DirEntry& entry : entries) {
    if (entry.type == EntryType::kFile) {
      ++count;
    } else if (entry.type == EntryType::kDirectory) {
      count += CountFiles(fs, folder + "/" + entry.name, depth + 1);
    }
  }
  return count;
}

}  // namespace

void LogPackageEntries(FileSystem& fs, const std::string& packageDir, EventLog& log) {
  // The entries are logged in this order, with content folder 0 last.
  const char* const names[] = {
      kPackageVersionFileName,
      kDfuLibraryFileName,
      kBluetoothImageName,
      FirmwareImageTable[0].packageFile,
      FirmwareImageTable[1].packageFile,
      ContentFolderTable[1].packageFolder,
      ContentFolderTable[2].packageFolder,
      ContentFolderTable[3].packageFolder,
      ContentFolderTable[0].packageFolder,
  };
  for (const char* name : names) {
    std::string path;
    EntryType type = EntryType::kOther;
    std::string what;
    // A zero return from JoinPath or an error from Status is reported as "missing", so an entry
    // that cannot be inspected looks absent.
    if (JoinPath(packageDir, '/', name, path) == 0 || fs.Status(path, type)) {
      what = "missing";
    } else if (type == EntryType::kDirectory) {
      const long long files = CountFiles(fs, path, 0);
      // Gives "folder of 1 file" for one file and "folder of 0 files" for an empty folder.
      what = "folder of " + std::to_string(files) + (files == 1 ? " file" : " files");
    } else if (type == EntryType::kFile) {
      const int64_t size = SizeOfFile(path);
      // A negative size is shown as "? bytes" rather than as the number.
      what = size < 0 ? std::string("? bytes") : std::to_string(size) + " bytes";
    } else {
      what = "neither a file nor a folder";
    }
    log.Event(logev::PackageEntry{name, what}.Format());
  }
}

namespace {

bool IsDeviceLabel(const std::optional<std::string>& label) {
  // An absent label never matches, and a present label must equal one of the two exactly, case
  // included.
  return label && (*label == kDeviceLabels[0] || *label == kDeviceLabels[1]);
}

// A label the device's could be mistaken for: the device's own in any case of its letters.
bool LooksLikeDeviceLabel(const std::optional<std::string>& label) {
  if (!label) return false;
  for (const char* device : kDeviceLabels) {
    const std::string_view name(device);
    // The size check comes first so std::equal never reads past the label's end; each char becomes
    // unsigned char before std::tolower, which does not accept negative values other than EOF.
    if (label->size() == name.size() &&
        std::equal(name.begin(), name.end(), label->begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool CouldBeDeviceVolume(const Volume& volume) {
  // Volumes that pass this test are logged in detail by DescribeDriveChoice; all others only add
  // to a count.
  return volume.removable || LooksLikeDeviceLabel(volume.label);
}

// Verdicts are tried in order, and the first removable volume with an exact device label wins.
// Example: fixed C:, removable E: labelled "X", then F: and G: both removable with the device
// label: C: is not removable, E: has the wrong label, F: is chosen and G: is an earlier device's
// duplicate. E:, F: and G: get their own lines, and C: becomes "1 other volume" unless its label
// looks like the device's.
DriveChoice DescribeDriveChoice(const std::vector<Volume>& volumes) {
  DriveChoice choice;
  bool chosen = false;
  std::size_t others = 0;
  for (const Volume& volume : volumes) {
    logev::VolumeVerdict verdict = logev::VolumeVerdict::kDeviceDrive;
    if (!volume.removable) {
      verdict = logev::VolumeVerdict::kNotRemovable;
    } else if (!volume.label) {
      verdict = logev::VolumeVerdict::kNoLabel;
    } else if (!IsDeviceLabel(volume.label)) {
      verdict = logev::VolumeVerdict::kNotDeviceLabel;
    } else if (chosen) {
      verdict = logev::VolumeVerdict::kEarlierDevice;
    } else {
      chosen = true;
      choice.deviceRoot = volume.root;
    }
    // The owner's other disks and shares are none of support's business: only a count.
    if (CouldBeDeviceVolume(volume)) {
      choice.lines.push_back(
          logev::VolumeJudged{volume.root, volume.removable, volume.label, verdict}.Format());
    } else {
      ++others;
    }
  }
  // The count line is added only when at least one volume was left out.
  if (others > 0) choice.lines.push_back(logev::OtherVolumesCounted{others}.Format());
  return choice;
}

std::vector<Volume> LoggingVolumeSource::ListVolumes() {
  std::vector<Volume> volumes = target_.ListVolumes();
  // The first call always logs, and later calls log only when the list differs from the last one
  // logged.
  if (listed_ && SameVolumes(volumes, last_)) return volumes;
  listed_ = true;
  const DriveChoice choice = DescribeDriveChoice(volumes);
  log_.Event(logev::VolumeListChanged{volumes.size(), choice.deviceRoot}.Format());
  for (const std::string& line : choice.lines) log_.Event(line);
  last_ = std::move(volumes);
  // Returns a copy of the stored list, which stays as the reference for the next comparison.
  return last_;
}

void LoggingStepUi::ShowOnly(ViewId view) {
  log_.Event(logev::ViewShown{view}.Format());
  target().ShowOnly(view);
}

void LoggingStepUi::SetMessage(ViewId view, const std::string& text) {
  log_.Event(logev::TextShown{view, text}.Format());
  target().SetMessage(view, text);
}

void LoggingStepUi::SetNextButtonVisible(bool visible) {
  log_.Event(logev::NextButtonShown{visible}.Format());
  target().SetNextButtonVisible(visible);
}

void LoggingStepUi::SetProgress(ViewId view, int percent) {
  // A repeat of the same view and percent writes no new event, but the target is still called
  // every time.
  if (percent != lastProgress_ || view != lastProgressView_) {
    log_.Event(logev::ProgressShown{view, percent}.Format());
    lastProgress_ = percent;
    lastProgressView_ = view;
  }
  target().SetProgress(view, percent);
}

void LoggingStepUi::ShowFailureMessage(const std::string& message) {
  // The closing event is written after the target returns, so the two entries bracket the message
  // in the log.
  log_.Notice(logev::MessageBoxShown{message}.Format());
  target().ShowFailureMessage(message);
  log_.Event(logev::MessageBoxClosed{}.Format());
}

void LoggingStepUi::ArmEndButton(const std::string& caption, EndAction action) {
  // Arming the end button is logged as a Notice, with its caption and action, before the target is
  // called.
  log_.Notice(logev::EndButtonArmed{caption, action}.Format());
  target().ArmEndButton(caption, action);
}

}  // namespace vantel3
