/*
 * Models the device as a state machine that only moves when called. Each public call takes the
 * mutex, and TickLocked lets the schedule replay every reaction due up to the clock's now, running
 * Apply and then ScanMarkers after each one and scanning once more at the end. ScanMarkers turns
 * marker files found on a mounted drive into timed reactions, and the *Reacting_ flags make sure
 * each marker is acted on once. Apply carries those reactions out by moving drives through
 * drives_, switching mode_ and rewriting the version file. Start or Restart must run first,
 * because TickLocked does nothing until the schedule is started.
 */
#include "sim/simulated_device.h"

#include <utility>

#include "formats/quoted_value.h"

namespace vantel3 {

namespace {

constexpr const char* kUpdateGo = "update_go";
constexpr const char* kFilesCopied = "files_cp_ok_pc";
constexpr const char* kFirmwareNo = "firmware.no";
constexpr const char* kFirmwareDfu = "firmware.dfu";
constexpr const char* kFirmwareImage = "RU3R.bin";
constexpr const char* kBootLoaderImage = "VO3Sboot.bin";
constexpr const char* kBtTag = "vt-bt-";

// Strips trailing slashes but keeps a lone "/", so "/ws//" becomes "/ws" and "/" stays "/".
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of "key":"value" in the device's own version text; empty when there is none.
std::string JsonValue(const std::string& text, const std::string& key) {
  // A key that is not found yields an empty string through value_or, so callers cannot tell it
  // from an empty value.
  return std::string(FindQuotedValue(text, "\"" + key + "\"").value_or(""));
}

// Drops everything up to and including the first "vt-bt-", so "vt-bt-1.2" gives "1.2". Text
// without the tag comes back unchanged.
std::string Untagged(const std::string& bt) {
  const std::size_t at = bt.find(kBtTag);
  return at == std::string::npos ? bt : bt.substr(at + std::string(kBtTag).size());
}

}  // namespace

// drives_ and dfu_ are built from the member scenario_, which works because scenario_ is declared
// before them. Their log callbacks capture this and append to events_ through Log.
SimulatedDevice::SimulatedDevice(const Scenario& scenario, Clock& clock, FileSystem& fs,
                                 std::string workspaceRoot)
    : scenario_(scenario),
      fs_(fs),
      endpoint_(MakeSimDfuEndpoint(*this)),
      schedule_(clock),
      drives_(scenario_.device, fs, WithoutSlash(std::move(workspaceRoot)),
              [this](const std::string& what) { Log(what); }),
      dfu_(scenario_, fs, [this](const std::string& what) { Log(what); }) {}

int SimulatedDevice::Start(std::string& error) {
  std::lock_guard lock(mutex_);
  const DeviceScenario& d = scenario_.device;
  versionFileName_ = d.versionFile;
  // The three first-generation names give 1. Any other name gives 2, an empty one included.
  generation_ =
      (d.versionFile == "vo3_ver" || d.versionFile == "ru3r_ver" || d.versionFile == "vt_ver") ? 1
                                                                                               : 2;
  // Names starting with "vo3" are VO3, and every other name is RU3R.
  modelName_ = d.versionFile.rfind("vo3", 0) == 0 ? "VO3" : "RU3R";
  fw_ = d.fw;
  btTagged_ = d.bt;
  df_ = d.df;

  // The drive folders must exist before the version file can be written into SD0's home folder.
  if (!drives_.Create(error)) return 0;

  // An empty versionFile means the device has no version file at all.
  if (!versionFileName_.empty()) {
    std::string text;
    // A literal text from the scenario wins. Otherwise the second generation writes JSON and the
    // first generation writes a line such as "RU3R 1.0\r\n", which Restart reads back by taking
    // the text after the first space.
    if (d.versionText) {
      text = *d.versionText;
    } else if (generation_ == 2) {
      text = VersionFileText();
    } else {
      text = modelName_ + " " + fw_ + "\r\n";
    }
    const std::string path = drives_.HomeFolder(SimDrive::kSd0) + "/" + versionFileName_;
    if (std::error_code ec = fs_.WriteFile(path, text)) {
      error = path + ": " + ec.message();
      return 0;
    }
  }

  // The schedule starts only after the file writes, so an error return leaves it unstarted and
  // later ticks do nothing.
  schedule_.Start();
  if (d.startMode == StartMode::kFirmwareUpgrade) {
    mode_ = DeviceMode::kFirmwareUpgrade;
    // startedInDfu_ later decides whether SD0 comes back after a Bluetooth install over USB
    // (kDfuRebootDone).
    startedInDfu_ = true;
    Log("starts in firmware-upgrade mode");
  } else if (d.sd0AppearsAtMs) {
    schedule_.At(*d.sd0AppearsAtMs, SimReaction::kSd0Appears);
  } else {
    // With no appearance time the device stays in kOff with no drive shown.
    Log("SD0 never appears");
  }
  // Applies anything already due, such as an SD0 appearance at 0 ms.
  TickLocked();
  return 1;
}

int SimulatedDevice::Restart(std::string& error) {
  std::lock_guard lock(mutex_);
  const DeviceScenario& d = scenario_.device;
  // The scenario's values and a second-generation RU3R with no version file stand whenever no
  // version file is found on SD0.
  fw_ = d.fw;
  btTagged_ = d.bt;
  df_ = d.df;
  modelName_ = "RU3R";
  generation_ = 2;
  versionFileName_.clear();

  // When Recover fails, the function returns before the schedule starts, so the device stays
  // inert.
  if (!drives_.Recover(error)) return 0;

  // The first readable name wins, so a second-generation file is preferred over a first-generation
  // one left beside it.
  for (const char* name : {"vo3_ver2", "ru3r_ver2", "vo3_ver", "ru3r_ver", "vt_ver"}) {
    std::string text;
    // A failed read, such as a missing file, moves on to the next name. Reads are capped at 64
    // KiB.
    if (fs_.ReadFile(PathOnDrive(SimDrive::kSd0, name), std::size_t{64} * 1024, text)) continue;
    versionFileName_ = name;
    const std::string file = name;
    // A trailing '2' marks the second generation, so "vo3_ver2" gives 2 and "vt_ver" gives 1.
    generation_ = file.back() == '2' ? 2 : 1;
    modelName_ = file.rfind("vo3", 0) == 0 ? "VO3" : "RU3R";
    if (generation_ == 2) {
      // Only keys found with a nonempty value replace the scenario's values; value points at the
      // member to overwrite.
      for (auto [key, value] : {std::pair{"fw", &fw_}, {"bt", &btTagged_}, {"df", &df_}}) {
        const std::string found = JsonValue(text, key);
        if (!found.empty()) *value = found;
      }
    } else if (const std::size_t space = text.find(' '); space != std::string::npos) {
      // Takes the text from after the first space to the line end, so "VO3 1.4\r\n" gives "1.4".
      // With no line end, npos makes substr take the rest.
      const std::string fw = text.substr(space + 1, text.find_first_of("\r\n", space) - space - 1);
      if (!fw.empty()) fw_ = fw;
    }
    break;
  }

  schedule_.Start();
  mode_ = DeviceMode::kNormal;
  // SD1 is closed after a restart, and it must show as read-only again when update mode reopens
  // it.
  sd1Writable_ = false;
  Log("restarted by the user after the updater stopped; " +
      (versionFileName_.empty() ? std::string("no version file") : versionFileName_));
  // Markers left on SD0 are picked up here, as they would be in normal mode.
  TickLocked();
  return 1;
}

void SimulatedDevice::Tick() {
  std::lock_guard lock(mutex_);
  TickLocked();
}

void SimulatedDevice::PowerCycle() {
  std::lock_guard lock(mutex_);
  // Ticks first so that reactions already due take effect before the schedule is cleared.
  TickLocked();
  schedule_.Clear();
  // The flags are reset so that markers still on disk are acted on again once SD0 is back.
  gen1Reacting_ = sd0Reacting_ = sd1Reacting_ = false;
  sawFirmwareNo_ = sawFirmwareDfu_ = false;
  dfu_.DropConnection();
  // In firmware-upgrade mode the drives stay as they are and no SD0 appearance is scheduled, so
  // mode_ stays kFirmwareUpgrade.
  if (mode_ == DeviceMode::kFirmwareUpgrade) {
    dfu_.StopUpgrade();
    Log("restarted by the user; Bluetooth still in firmware-upgrade mode");
    return;
  }
  drives_.Unmount(SimDrive::kSd1);
  drives_.Unmount(SimDrive::kSd0);
  sd1Writable_ = false;
  mode_ = DeviceMode::kOff;
  Log("restarted by the user");
  // SD0 returns 1000 ms later through kSd0Appears, which also sets kNormal.
  schedule_.After(1000, SimReaction::kSd0Appears);
}

void SimulatedDevice::TickLocked() {
  if (!schedule_.started()) return;
  // Scanning after every reaction means markers on a drive mounted by one reaction are seen before
  // the next reaction is applied. The final scan covers files written since the last tick.
  schedule_.CatchUp([this](SimReaction reaction) {
    Apply(reaction);
    ScanMarkers();
  });
  ScanMarkers();
}

void SimulatedDevice::Log(const std::string& what) {
  // Each line is prefixed with the schedule's milliseconds, e.g. "1000 restarted by the user".
  events_.push_back(std::to_string(schedule_.NowMs()) + " " + what);
}

std::string SimulatedDevice::MountRoot(SimDrive drive) const {
  return drives_.MountRoot(drive);
}

// Removal errors, such as a file that is already gone, are ignored.
void SimulatedDevice::RemoveFromDrive(SimDrive drive, const char* name) {
  (void)fs_.RemoveFile(PathOnDrive(drive, name));
}

// Reads at most 256 bytes and returns the rest of the first line after the header, so "VANTEL3 FW
// 2.1\r\n" gives "2.1". An unreadable file or a missing header gives an empty string, which
// callers take as "keep the old version".
std::string SimulatedDevice::ReadHeaderValue(const std::string& path, const char* header) {
  std::string bytes;
  if (fs_.ReadFile(path, 256, bytes)) return {};
  const std::string prefix = header;
  if (bytes.rfind(prefix, 0) != 0) return {};
  std::string value = bytes.substr(prefix.size());
  value = value.substr(0, value.find_first_of("\r\n"));
  return value;
}

std::string SimulatedDevice::VersionFileText() const {
  // Produces one line such as {"model":"RU3R","fw":"2.1","bt":"vt-bt-1.0","df":"uart"}\r\n, the
  // form that Restart reads back with JsonValue.
  return "{\"model\":\"" + modelName_ + "\",\"fw\":\"" + fw_ + "\",\"bt\":\"" + btTagged_ +
         "\",\"df\":\"" + df_ + "\"}\r\n";
}

void SimulatedDevice::WriteSecondGenerationFile() {
  // A first-generation device keeps its one-line file, and a device without a version file gets
  // none.
  if (generation_ != 2 || versionFileName_.empty()) return;
  const std::string path = PathOnDrive(SimDrive::kSd0, versionFileName_.c_str());
  // Keep the transport the file names now: the updater may have switched it to "uart".
  std::string old;
  // If the current file cannot be read, df_ keeps its value.
  if (!fs_.ReadFile(path, std::size_t{64} * 1024, old)) {
    const std::string df = JsonValue(old, "df");
    if (!df.empty()) df_ = df;
  }
  // A write failure is only logged, and the device carries on.
  if (std::error_code ec = fs_.WriteFile(path, VersionFileText())) {
    Log("version file cannot be written: " + ec.message());
  }
}

void SimulatedDevice::ScanMarkers() {
  const DeviceTiming& t = scenario_.timing;
  if (mode_ == DeviceMode::kNormal && drives_.IsMounted(SimDrive::kSd0)) {
    // A first-generation device reacts only when update_go and both images are all present, so a
    // partial copy is not acted on yet.
    if (generation_ == 1 && !gen1Reacting_ && fs_.Exists(PathOnDrive(SimDrive::kSd0, kUpdateGo)) &&
        fs_.Exists(PathOnDrive(SimDrive::kSd0, kFirmwareImage)) &&
        fs_.Exists(PathOnDrive(SimDrive::kSd0, kBootLoaderImage))) {
      gen1Reacting_ = true;
      Log("SD0: update_go with both images seen");
      // Without a restart delay the flag stays set, so the device never reacts again until
      // PowerCycle clears it.
      if (t.restartDelayMs) {
        schedule_.After(*t.restartDelayMs, SimReaction::kGen1Restart);
      } else {
        Log("the device never restarts");
      }
    }
    if (generation_ == 2 && !sd0Reacting_ &&
        fs_.Exists(PathOnDrive(SimDrive::kSd0, kFilesCopied))) {
      sd0Reacting_ = true;
      Log("SD0: files_cp_ok_pc seen");
      // Without a close delay sd0Reacting_ stays set, so the marker is never acted on again until
      // PowerCycle.
      if (t.sd0CloseDelayMs) {
        schedule_.After(*t.sd0CloseDelayMs, SimReaction::kSd0Close);
      } else {
        Log("SD0 never closes");
      }
    }
  }
  // SD1's marker is read only in update mode, and the route depends on what SD0 held when it
  // closed.
  if (mode_ == DeviceMode::kUpdateMode && drives_.IsMounted(SimDrive::kSd1) && !sd1Reacting_ &&
      fs_.Exists(PathOnDrive(SimDrive::kSd1, kFilesCopied))) {
    sd1Reacting_ = true;
    // When SD0 held neither firmware.no nor firmware.dfu, Bluetooth goes over USB and SD1 closes
    // toward kEnterDfu. Otherwise the device updates itself.
    const bool overUsb = !sawFirmwareNo_ && !sawFirmwareDfu_;
    Log(std::string("SD1: files_cp_ok_pc seen; Bluetooth ") +
        (overUsb ? "over USB" : (sawFirmwareDfu_ ? "from firmware.dfu" : "not needed")));
    schedule_.After(t.sd1CloseDelayMs,
                    overUsb ? SimReaction::kSd1CloseToDfu : SimReaction::kSd1CloseToSelfUpdate);
  }
}

void SimulatedDevice::Apply(SimReaction reaction) {
  const DeviceTiming& t = scenario_.timing;
  switch (reaction) {
    case SimReaction::kSd0Appears:
      // A failed mount leaves mode_ unchanged.
      if (drives_.Mount(SimDrive::kSd0)) mode_ = DeviceMode::kNormal;
      break;
    case SimReaction::kGen1Restart:
      // update_go is removed before the unmount so that the restarted device does not react to it
      // again.
      RemoveFromDrive(SimDrive::kSd0, kUpdateGo);
      drives_.Unmount(SimDrive::kSd0);
      mode_ = DeviceMode::kOff;
      Log("restarting to install the first-stage images");
      schedule_.After(t.rebootDelayMs, SimReaction::kGen1Boot);
      break;
    case SimReaction::kGen1Boot: {
      // The new firmware version comes from the image's header; without a readable header fw_
      // stays as it was.
      const std::string fw =
          ReadHeaderValue(PathOnDrive(SimDrive::kSd0, kFirmwareImage), kSimFirmwareHeader);
      if (!fw.empty()) fw_ = fw;
      if (scenario_.faults.staysFirstGeneration) {
        Log("still first generation");
      } else {
        // generation_ is set to 2 before the write, because WriteSecondGenerationFile returns at
        // once for generation 1. The old file gives way to vo3_ver2 or ru3r_ver2 according to the
        // model.
        if (!versionFileName_.empty()) RemoveFromDrive(SimDrive::kSd0, versionFileName_.c_str());
        generation_ = 2;
        versionFileName_ = modelName_ == "VO3" ? "vo3_ver2" : "ru3r_ver2";
        WriteSecondGenerationFile();
        Log("now second generation (" + versionFileName_ + ")");
      }
      gen1Reacting_ = false;
      if (drives_.Mount(SimDrive::kSd0)) mode_ = DeviceMode::kNormal;
      break;
    }
    case SimReaction::kSd0Close: {
      // What SD0 holds at close time decides SD1's route later. The Bluetooth version in
      // firmware.dfu is staged here for kSelfUpdateDone.
      sawFirmwareNo_ = fs_.Exists(PathOnDrive(SimDrive::kSd0, kFirmwareNo));
      sawFirmwareDfu_ = fs_.Exists(PathOnDrive(SimDrive::kSd0, kFirmwareDfu));
      stagedBtVersion_ =
          sawFirmwareDfu_
              ? ReadHeaderValue(PathOnDrive(SimDrive::kSd0, kFirmwareDfu), kSimBluetoothHeader)
              : std::string();
      // files_cp_ok_pc and firmware.no are consumed here, while firmware.dfu stays until
      // kSelfUpdateDone removes it.
      RemoveFromDrive(SimDrive::kSd0, kFilesCopied);
      RemoveFromDrive(SimDrive::kSd0, kFirmwareNo);
      drives_.Unmount(SimDrive::kSd0);
      mode_ = DeviceMode::kOff;
      sd0Reacting_ = false;
      Log("entering update mode");
      if (t.sd1OpenDelayMs) {
        schedule_.After(*t.sd1OpenDelayMs, SimReaction::kSd1Open);
      } else {
        Log("SD1 never opens");
      }
      break;
    }
    case SimReaction::kSd1Open:
      // SD1 shows as read-only at first, and CheckWritable refuses writes to it until
      // kSd1Writable.
      sd1Writable_ = false;
      if (drives_.Mount(SimDrive::kSd1)) mode_ = DeviceMode::kUpdateMode;
      if (t.sd1WritableDelayMs) {
        schedule_.After(*t.sd1WritableDelayMs, SimReaction::kSd1Writable);
      } else {
        Log("SD1 never becomes writable");
      }
      break;
    case SimReaction::kSd1Writable:
      sd1Writable_ = true;
      Log("SD1 writable");
      break;
    case SimReaction::kSd1CloseToDfu:
      RemoveFromDrive(SimDrive::kSd1, kFilesCopied);
      drives_.Unmount(SimDrive::kSd1);
      mode_ = DeviceMode::kOff;
      sd1Reacting_ = false;
      // With no delay configured, the device stays in kOff with nothing shown.
      if (t.dfuAppearsDelayMs) {
        schedule_.After(*t.dfuAppearsDelayMs, SimReaction::kEnterDfu);
      } else {
        Log("no firmware-upgrade device ever shows up");
      }
      break;
    case SimReaction::kEnterDfu:
      mode_ = DeviceMode::kFirmwareUpgrade;
      Log("firmware-upgrade device present");
      break;
    case SimReaction::kSd1CloseToSelfUpdate:
      RemoveFromDrive(SimDrive::kSd1, kFilesCopied);
      drives_.Unmount(SimDrive::kSd1);
      mode_ = DeviceMode::kOff;
      sd1Reacting_ = false;
      Log("updating itself");
      schedule_.After(t.selfUpdateMs, SimReaction::kSelfUpdateDone);
      break;
    case SimReaction::kSelfUpdateDone: {
      if (sawFirmwareDfu_) {
        // An empty staged version means firmware.dfu had no Bluetooth header, so nothing is
        // installed, but the file is still removed.
        if (!stagedBtVersion_.empty()) {
          // Stored with the tag, so "1.2" becomes "vt-bt-1.2", which BluetoothVersion strips
          // again.
          btTagged_ = kBtTag + stagedBtVersion_;
          ++bluetoothInstalls_;
          Log("Bluetooth " + stagedBtVersion_ + " installed from firmware.dfu");
        } else {
          Log("firmware.dfu not accepted");
        }
        RemoveFromDrive(SimDrive::kSd0, kFirmwareDfu);
      }
      const std::string fw =
          ReadHeaderValue(PathOnDrive(SimDrive::kSd0, kFirmwareImage), kSimFirmwareHeader);
      if (!fw.empty()) fw_ = fw;
      WriteSecondGenerationFile();
      // Cleared so that the next update does not take the previous route.
      sawFirmwareNo_ = sawFirmwareDfu_ = false;
      if (drives_.Mount(SimDrive::kSd0)) mode_ = DeviceMode::kNormal;
      break;
    }
    case SimReaction::kDfuRebootDone: {
      btTagged_ = kBtTag + dfu_.ImageVersion();
      ++bluetoothInstalls_;
      Log("Bluetooth " + dfu_.ImageVersion() + " installed over USB");
      // A device that started in firmware-upgrade mode shows SD0 afterwards only with the
      // sd0AfterRestore fault. The flag is cleared, so later installs bring SD0 back.
      const bool showSd0 = !startedInDfu_ || scenario_.faults.sd0AfterRestore;
      startedInDfu_ = false;
      const std::string fw =
          ReadHeaderValue(PathOnDrive(SimDrive::kSd0, kFirmwareImage), kSimFirmwareHeader);
      if (!fw.empty()) fw_ = fw;
      WriteSecondGenerationFile();
      // A failed mount also leaves the device in kOff.
      if (showSd0 && drives_.Mount(SimDrive::kSd0)) {
        mode_ = DeviceMode::kNormal;
      } else {
        mode_ = DeviceMode::kOff;
        if (!showSd0) Log("SD0 does not come back");
      }
      break;
    }
    case SimReaction::kVanishedReturns:
      if (scenario_.faults.vanishMidCopy) drives_.Mount(scenario_.faults.vanishMidCopy->drive);
      break;
  }
}

std::vector<Volume> SimulatedDevice::ListVolumes() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return drives_.Volumes();
}

std::error_code SimulatedDevice::CheckWritable(const Path& path) {
  std::lock_guard lock(mutex_);
  // Only paths on a mounted, still read-only SD1 fail, with the scenario's own error code. This
  // check does not tick.
  if (drives_.IsMounted(SimDrive::kSd1) && !sd1Writable_ && drives_.Holds(SimDrive::kSd1, path)) {
    return scenario_.faults.sd1ReadOnlyError;
  }
  return {};
}

void SimulatedDevice::NoteFileCopied(const Path& destination) {
  std::lock_guard lock(mutex_);
  const auto& vanish = scenario_.faults.vanishMidCopy;
  // Counts only copies into the configured drive while it is mounted, and vanishDone_ limits the
  // vanishing to once, even across PowerCycle.
  if (!vanish || vanishDone_ || !drives_.IsMounted(vanish->drive) ||
      !drives_.Holds(vanish->drive, destination)) {
    return;
  }
  // With afterCopies 3, the first two copies return here and the third one makes the drive vanish.
  if (++copiesIntoVanishDrive_ < vanish->afterCopies) return;
  vanishDone_ = true;
  Log(std::string(SimDrives::Name(vanish->drive)) + " vanishes after " +
      std::to_string(copiesIntoVanishDrive_) + " copies");
  drives_.Unmount(vanish->drive);
  // Without returnsAfterMs the drive stays gone.
  if (vanish->returnsAfterMs) {
    schedule_.After(*vanish->returnsAfterMs, SimReaction::kVanishedReturns);
  }
}

int32_t SimulatedDevice::DfuConnect(uint16_t vendorId, uint16_t productId, uint16_t usage,
                                    uint16_t usagePage, uint32_t* device) {
  std::lock_guard lock(mutex_);
  TickLocked();
  // dfu_ is told whether the device is in firmware-upgrade mode, and the result codes come from
  // it.
  return dfu_.Connect(mode_ == DeviceMode::kFirmwareUpgrade, vendorId, productId, usage, usagePage,
                      device);
}

int32_t SimulatedDevice::DfuDisconnect() {
  std::lock_guard lock(mutex_);
  TickLocked();
  const SimFirmwareUpgrade::Disconnection done = dfu_.Disconnect(schedule_.NowMs());
  // A disconnect that installs puts the device in kOff and schedules kDfuRebootDone, which records
  // the Bluetooth version and brings SD0 back.
  if (done.installs) {
    mode_ = DeviceMode::kOff;
    schedule_.After(scenario_.timing.dfuRebootDelayMs, SimReaction::kDfuRebootDone);
  }
  return done.result;
}

int32_t SimulatedDevice::DfuUpgrade(const char* imagePath, int32_t flags) {
  std::lock_guard lock(mutex_);
  TickLocked();
  return dfu_.Upgrade(mode_ == DeviceMode::kFirmwareUpgrade, imagePath, flags, schedule_.NowMs());
}

int32_t SimulatedDevice::DfuGetProgress() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return dfu_.Progress(schedule_.NowMs());
}

int32_t SimulatedDevice::DfuResetDevice() {
  std::lock_guard lock(mutex_);
  TickLocked();
  // Ticks, then reports 0 without changing anything.
  return 0;
}

int32_t SimulatedDevice::DfuGetResult() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return dfu_.Result(schedule_.NowMs());
}

DeviceMode SimulatedDevice::Mode() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return mode_;
}

bool SimulatedDevice::IsMounted(SimDrive drive) {
  std::lock_guard lock(mutex_);
  TickLocked();
  return drives_.IsMounted(drive);
}

std::string SimulatedDevice::DriveFolder(SimDrive drive) {
  std::lock_guard lock(mutex_);
  TickLocked();
  return drives_.Folder(drive);
}

int SimulatedDevice::Generation() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return generation_;
}

std::string SimulatedDevice::BluetoothVersion() {
  std::lock_guard lock(mutex_);
  TickLocked();
  // Returns the version without the tag, e.g. "vt-bt-1.2" gives "1.2".
  return Untagged(btTagged_);
}

int SimulatedDevice::BluetoothInstalls() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return bluetoothInstalls_;
}

std::vector<std::string> SimulatedDevice::Events() {
  std::lock_guard lock(mutex_);
  TickLocked();
  return events_;
}

}  // namespace vantel3
