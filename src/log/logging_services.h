// Wrappers that put a run's contact with the outside world into its log without touching the
// steps: the file system (copies with bytes and time, markers, flushes, renames, failures, the
// device's version file), the volume list (each change, with the device drive chosen and why
// every volume that could be the device was passed over; the others only counted), and the
// screen (views, texts, progress changes, message boxes, the end button). A failed file
// operation names its error by the error's stable name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/volume_source.h"
#include "workflow/event_log.h"
#include "workflow/forwarding_step_ui.h"

namespace vantel3 {

class LoggingFileSystem final : public ForwardingFileSystem {
 public:
  LoggingFileSystem(FileSystem& target, EventLog& log, Clock& clock)
      : ForwardingFileSystem(target), log_(log), clock_(clock) {}

  // A first-generation version file found on the device names its kind (model and
  // generation), which nothing else in the log tells apart.
  bool Exists(const Path& path) override;
  std::error_code CreateDirectory(const Path& path) override;
  std::error_code RemoveDirectory(const Path& path) override;
  std::error_code RemoveFile(const Path& path) override;
  std::error_code Rename(const Path& from, const Path& to) override;
  std::error_code CopyFile(const Path& from, const Path& to) override;
  std::error_code ReadFile(const Path& path, std::size_t maxBytes, std::string& out) override;
  std::error_code WriteFile(const Path& path, std::string_view data) override;
  std::error_code FlushFile(const Path& path) override;
  std::error_code SyncFileSystem(const Path& path) override;
  // A reader whose failed reads go to the log too.
  std::error_code OpenForReading(const Path& path, ReadSource source,
                                 std::unique_ptr<FileReader>& reader) override;

 private:
  EventLog& log_;
  Clock& clock_;
};

// The package's entries as a run finds them at its start, one event each, in this order:
// "version.bin", the library, "firmware.dfu", the two images, then the folders "locale",
// "brl", "Daisy" and "Music": "package entry NAME: N bytes", "...: folder of N files" (at any
// depth) or "...: missing". A replay leaves the missing ones out of its package.
void LogPackageEntries(FileSystem& fs, const std::string& packageDir, EventLog& log);

// True for a volume the log names (root, label): a removable one, or one labelled as the
// device in any case. Every other volume (fixed disks, network shares) is only counted.
[[nodiscard]] bool CouldBeDeviceVolume(const Volume& volume);

struct DriveChoice {
  // The device drive the search takes; empty for none.
  std::string deviceRoot;
  // Why the search takes or passes over each volume that could be the device, in the search's
  // order ("volume ROOT removable \"LABEL\": verdict"), then "N other volumes: ..." for the
  // rest.
  std::vector<std::string> lines;
};
DriveChoice DescribeDriveChoice(const std::vector<Volume>& volumes);

class LoggingVolumeSource final : public VolumeSource {
 public:
  LoggingVolumeSource(VolumeSource& target, EventLog& log) : target_(target), log_(log) {}
  // The wrapped list; when it differs from the one before, it goes to the log.
  std::vector<Volume> ListVolumes() override;

 private:
  VolumeSource& target_;
  EventLog& log_;
  bool listed_ = false;
  std::vector<Volume> last_;
};

// Writes what the screen shows (views, messages, progress steps, failures, the end) to the
// run's log, then passes each call on.
class LoggingStepUi final : public ForwardingStepUi {
 public:
  LoggingStepUi(StepUi& target, EventLog& log) : ForwardingStepUi(target), log_(log) {}

  void ShowOnly(ViewId view) override;
  void SetMessage(ViewId view, const std::string& text) override;
  void SetNextButtonVisible(bool visible) override;
  void SetProgress(ViewId view, int percent) override;
  void ShowFailureMessage(const std::string& message) override;
  void ArmEndButton(const std::string& caption, EndAction action) override;

 private:
  EventLog& log_;
  int lastProgress_ = -1;
  ViewId lastProgressView_ = ViewId::kMain;
};

}  // namespace vantel3
