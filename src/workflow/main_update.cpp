/*
 * Runs the main update of a second-generation device in two drive phases. Firmware images and the
 * Music folder are copied onto the first drive and markers hand that drive over. After the device
 * swaps it for its system drive, the remaining content folders are staged, checked and installed
 * there. MainUpdate holds the caller's context, services and UI for one run, plus a CopyChecks
 * list of copies not yet checked. The run rewrites deviceRoot in the context partway through, so
 * every path built after the switch points at the new drive. The run ends in one of three
 * Bluetooth branches, and each failure shows a message and returns -1.
 */
#include "workflow/main_update.h"

#include <algorithm>

#include "formats/markers.h"
#include "fsops/tree_ops.h"
#include "platform/path_limit.h"
#include "workflow/copy_checks.h"
#include "workflow/messages.h"
#include "workflow/predicates.h"
#include "workflow/step_support.h"
#include "workflow/transfer_tables.h"
#include "workflow/wait_until.h"

namespace vantel3 {

namespace {

// Counts of 500 ms ticks for TimedWait: 560 ticks are 280 s, 188 are 94 s and 108 are 54 s.
constexpr int kTicksDeviceBluetooth = 560;  // the device flashes Bluetooth from "firmware.dfu"
constexpr int kTicksVo3 = 188;
constexpr int kTicksRu3r = 108;

class MainUpdate {
 public:
  // Only references are kept, so the caller's context, services and UI must outlive Run.
  MainUpdate(UpdateContext& context, UpdateServices& services, StepUi& ui)
      : context_(context), services_(services), ui_(ui), checks_(services) {}

  // Returns 0 on success and -1 after showing a failure message. Each step stops the run at its
  // first failure and leaves what was already written on the device. Progress goes 10, 20, 30, 40,
  // then 43, 46 and 50 for the staged folders, then 60, then up to 100 in the ending branch.
  int Run() {
    ui_.SetMessage(ViewId::kUpdate, msg::kInProgress);
    Progress(10);
    // Only a nonzero model of generation 2 goes on, and at this point nothing has been written
    // yet.
    if (context_.model == 0 || context_.generation != 2) return Fail(msg::kWentIncorrectly);
    // Without the library the Bluetooth part can only be handed to the device ("df" is
    // "uart"). When that could not be arranged, nothing is written: a device given its files
    // would wait for a Bluetooth upgrade over USB that never comes.
    if (services_.usbWithoutLibrary != nullptr && context_.btUpdateNeeded != 0 &&
        context_.btUpdateOverUsb != 0) {
      return Fail(msg::kBluetoothNeedsLibrary);
    }

    // Each row names its package file, its device file and the message for its failure; that
    // message is both noted with the copy and shown here.
    for (const FirmwareImageRow& row : FirmwareImageTable) {
      if (CopyPackageFile(row.packageFile, row.deviceFile, row.transferFailedMessage) == 0) {
        return Fail(row.transferFailedMessage);
      }
    }
    // Music: the images copied so far are checked with it, before it is put in place.
    const ContentFolderRow& music = ContentFolderTable[0];
    if (CopyFolderToStaging(music) == 0) return Fail(music.transferFailedMessage);
    // A non-null return is the failure message to show.
    if (const char* failed = checks_.CheckBeforeInstall(context_.deviceRoot)) return Fail(failed);
    if (InstallFolder(music) == 0) return Fail(music.transferFailedMessage);
    Progress(20);

    // The Bluetooth image goes over the drive only when an update is needed, the second version
    // file was found and the device is not to take it over USB. It keeps the same name in the
    // package and on the device.
    if (context_.btUpdateNeeded != 0 && context_.versionFile2Found != 0 &&
        context_.btUpdateOverUsb == 0) {
      if (CopyPackageFile(kBluetoothImageName, kBluetoothImageName, msg::kBtFailed) == 0) {
        return Fail(msg::kBtFailed);
      }
    }
    if (const char* failed = checks_.HandOver(context_.deviceRoot, DeviceMarker::kFilesCopied)) {
      return Fail(failed);
    }
    // The && means the no-firmware marker is written only when no Bluetooth update is needed.
    if (context_.btUpdateNeeded == 0 &&
        WriteDeviceMarker(services_.fs, context_.deviceRoot, DeviceMarker::kFirmwareNo) == 0) {
      return Fail(msg::kWentIncorrectly);
    }
    Progress(30);

    // The device closes its first drive and opens its system drive.
    if (WaitFor(services_, "SD0 closed", &context_.deviceRoot, 60000,
                IsDriveRootGone(services_.fs, services_.volumes), 1000) == 0) {
      return Fail(msg::kSd0NotClosed);
    }
    // Filled by the presence predicate with the root of the drive that appears.
    std::string systemDrive;
    if (WaitFor(services_, "SD1 opened", &systemDrive, 60000, IsDrivePresent(services_.volumes),
                1000) == 0) {
      return Fail(msg::kSd1NotOpened);
    }
    // From here on, every path, check and hand-over uses the system drive. Music was staged and
    // installed wholly on the first drive, so no folder row is split across the switch.
    context_.deviceRoot = systemDrive;
    if (WaitFor(services_, "SD1 writable", &context_.deviceRoot, 15000,
                IsDriveWritablePredicate(services_.fs), 500) == 0) {
      return Fail(msg::kSd1NotWritable);
    }
    Progress(40);
    services_.clock.SleepMs(3000);

    // Rows 1 to 3 are the system-drive folders, since row 0 (Music) went to the first drive. All
    // three are staged before the single check and then installed. Progress shows 40 + 10*1/3 =
    // 43, then 46, then 50.
    for (int k = 1; k <= 3; ++k) {
      const ContentFolderRow& row = ContentFolderTable[k];
      if (CopyFolderToStaging(row) == 0) return Fail(row.transferFailedMessage);
      Progress(40 + 10 * k / 3);
    }
    if (const char* failed = checks_.CheckBeforeInstall(context_.deviceRoot)) return Fail(failed);
    for (int k = 1; k <= 3; ++k) {
      const ContentFolderRow& row = ContentFolderTable[k];
      if (InstallFolder(row) == 0) return Fail(row.transferFailedMessage);
    }
    if (const char* failed = checks_.HandOver(context_.deviceRoot, DeviceMarker::kFilesCopied)) {
      return Fail(failed);
    }
    Progress(60);

    const bool needed = context_.btUpdateNeeded != 0;
    const bool overUsb = context_.btUpdateOverUsb != 0;
    // Both set: this program flashes Bluetooth itself. Exactly one set: the device does it, given
    // 560 ticks. Neither set: a model-dependent wait of 188 ticks for model 1 and 108 otherwise.
    if (needed && overUsb) return OwnBluetoothUpgrade();
    if (needed != overUsb) return TimedWait(kTicksDeviceBluetooth);
    return TimedWait(context_.model == 1 ? kTicksVo3 : kTicksRu3r);
  }

 private:
  // Shows the message on the failure view and gives Run its failure result.
  int Fail(const char* message) {
    ui_.ShowFailureMessage(message);
    return -1;
  }

  void Progress(int percent) { ui_.SetProgress(ViewId::kUpdate, percent); }

  // A copied file is noted for the check before the next hand-over.
  int CopyPackageFile(const char* packageName, const char* deviceName, const char* failedMessage) {
    // If either path build or the copy fails, it returns 0 with nothing noted; only a finished
    // copy enters checks_, together with its failure message.
    std::string source;
    std::string destination;
    if (PackagePath(services_, packageName, source) == 0 ||
        JoinPath(context_.deviceRoot, deviceName, destination) == 0 ||
        CopyFileToDevice(services_.fs, services_.log, source, destination) == 0) {
      return 0;
    }
    checks_.NoteFile(source, destination, failedMessage);
    return 1;
  }

  // A staged folder is noted for the check before it is installed.
  int CopyFolderToStaging(const ContentFolderRow& row) {
    std::string source;
    std::string staging;
    if (PackagePath(services_, row.packageFolder, source) == 0 ||
        JoinPath(context_.deviceRoot, row.temporaryFolder, staging) == 0 ||
        CopyTree(services_.fs, services_.clock, source, staging) == 0) {
      return 0;
    }
    checks_.NoteFolder(source, staging, row.transferFailedMessage);
    return 1;
  }

  // Rebuilds the staging path from the current deviceRoot, so it must run on the same drive as the
  // matching CopyFolderToStaging. It returns the && of both steps as 0 or 1.
  int InstallFolder(const ContentFolderRow& row) {
    std::string staging;
    return JoinPath(context_.deviceRoot, row.temporaryFolder, staging) != 0 &&
           InstallStagedFolder(services_.fs, services_.clock, staging, row.deviceFolder) != 0;
  }

  // Waits for the firmware-upgrade device, then runs the library upgrade with its 0 to 100 percent
  // mapped onto 60 to 100; for example, 50 % shows 60 + 40*50/100 = 80.
  int OwnBluetoothUpgrade() {
    if (WaitFor(services_, "firmware-upgrade device", nullptr, 240000,
                DfuDevicePresence(context_, services_), 1000) == 0) {
      // The program marker is written on this failure too, as on the failed upgrade below.
      WriteProgramMarker(services_.fs, services_.programPath);
      return Fail(msg::kNoResponse);
    }
    const int ok = RunDfuUpgrade(context_.dfuApi, services_,
                                 [this](uint8_t percent) { Progress(60 + 40 * percent / 100); });
    if (ok == 0) {
      // The next run hands the Bluetooth update to the device itself.
      WriteProgramMarker(services_.fs, services_.programPath);
      return Fail(msg::kWentIncorrectly);
    }
    return 0;
  }

  // Always returns 0: the wait only passes time and shows progress, checking nothing. With 560
  // ticks, tick 280 shows 60 + 40*280/560 = 80.
  int TimedWait(int ticks) {
    for (int k = 1; k <= ticks; ++k) {
      services_.clock.SleepMs(500);
      Progress(TimedWaitProgress(k, ticks));
    }
    return 0;
  }

  // Run rewrites context_.deviceRoot once the system drive appears.
  UpdateContext& context_;
  UpdateServices& services_;
  StepUi& ui_;
  // The copies onto the current drive not checked yet.
  CopyChecks checks_;
};

}  // namespace

// Integer division rounds down: tick 1 of 188 gives 60 + 40/188 = 60, and tick 94 gives 80; min
// caps the result at 100.
int TimedWaitProgress(int k, int ticks) {
  return std::min(100, 60 + 40 * k / ticks);
}

// A fresh MainUpdate is built for each call, so checks_ starts empty on every run.
int RunMainUpdate(UpdateContext& context, UpdateServices& services, StepUi& ui) {
  return MainUpdate(context, services, ui).Run();
}

}  // namespace vantel3
