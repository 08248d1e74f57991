/*
 * Simulates the Bluetooth part's firmware-upgrade mode as a small state machine. Connect sets
 * connected_; Upgrade reads the image, records its Bluetooth version and starts a timed run;
 * Progress and Result follow from the elapsed milliseconds, the scenario's rate and its faults;
 * Disconnect ends the run and says whether the device reboots to install. MakeSimDfuEndpoint fills
 * a table of plain function pointers whose trampolines cast self back to the SimulatedDevice and
 * call its Dfu methods. Upgrade needs Connect first, and Progress and Result give only their idle
 * values until an upgrade is running.
 */
#include "sim/sim_firmware_upgrade.h"

#include <algorithm>
#include <utility>

#include "sim/simulated_device.h"

namespace vantel3 {

namespace {

// The most bytes Upgrade reads of an image: 16 MiB.
constexpr std::size_t kMaxImageBytes = std::size_t{16} * 1024 * 1024;
// Garbage the firmware-upgrade library may leave above the percentage byte.
constexpr int32_t kProgressHighBits = 0x5A00;

// Trampolines of the endpoint table.
SimulatedDevice& Self(void* self) {
  // self is the device pointer MakeSimDfuEndpoint stored in the table.
  return *static_cast<SimulatedDevice*>(self);
}
int32_t EndpointConnect(void* self, uint16_t vendorId, uint16_t productId, uint16_t usage,
                        uint16_t usagePage, uint32_t* device) {
  return Self(self).DfuConnect(vendorId, productId, usage, usagePage, device);
}
int32_t EndpointDisconnect(void* self) {
  return Self(self).DfuDisconnect();
}
int32_t EndpointUpgrade(void* self, const char* path, int32_t flags) {
  return Self(self).DfuUpgrade(path, flags);
}
int32_t EndpointGetProgress(void* self) {
  return Self(self).DfuGetProgress();
}
int32_t EndpointResetDevice(void* self) {
  return Self(self).DfuResetDevice();
}
int32_t EndpointGetResult(void* self) {
  return Self(self).DfuGetResult();
}

}  // namespace

Vantel3SimDfuEndpoint MakeSimDfuEndpoint(SimulatedDevice& device) {
  Vantel3SimDfuEndpoint endpoint;
  endpoint.self = &device;
  endpoint.connect = EndpointConnect;
  endpoint.disconnect = EndpointDisconnect;
  endpoint.upgrade = EndpointUpgrade;
  endpoint.getProgress = EndpointGetProgress;
  endpoint.resetDevice = EndpointResetDevice;
  endpoint.getResult = EndpointGetResult;
  return endpoint;
}

SimFirmwareUpgrade::SimFirmwareUpgrade(const Scenario& scenario, FileSystem& fs, Log log)
    : scenario_(scenario), fs_(fs), log_(std::move(log)) {}

int32_t SimFirmwareUpgrade::Connect(bool present, uint16_t vendorId, uint16_t productId,
                                    uint16_t usage, uint16_t usagePage, uint32_t* device) {
  // 1 when not in firmware-upgrade mode, 2 for any other ids; the handle 1 is written only on
  // success and only when device is not null.
  if (!present) return 1;
  // Only the device the updater names is there: a wrong id finds nothing.
  if (vendorId != 0x0A12 || productId != 0xFFFE || usage != 1 || usagePage != 0xFF00) return 2;
  connected_ = true;
  if (device != nullptr) *device = 1;
  return 0;
}

SimFirmwareUpgrade::Disconnection SimFirmwareUpgrade::Disconnect(uint64_t nowMs) {
  // A second disconnect returns 1 and never installs.
  if (!connected_) return {1, false};
  connected_ = false;
  bool installs = false;
  if (running_) {
    const bool done = DoneAt(nowMs);
    // The same three conditions under which Result reports 0: finished, no result fault, and an
    // accepted image.
    installs = done && !scenario_.faults.dfuResultFails && !imageBtVersion_.empty();
    running_ = false;
    if (installs) {
      log_("upgrade finished; rebooting");
    } else {
      log_(done ? "upgrade failed; staying in firmware-upgrade mode"
                : "upgrade abandoned; staying in firmware-upgrade mode");
    }
  }
  // The disconnect fault changes only the returned code; the connection is still dropped and
  // installs still reported.
  return {scenario_.faults.dfuDisconnectFails ? 1 : 0, installs};
}

int32_t SimFirmwareUpgrade::Upgrade(bool present, const char* imagePath, int32_t flags,
                                    uint64_t nowMs) {
  // The order of the checks decides the code: 1 not connected or absent, 2 a run already going, 3
  // bad arguments or a start fault, 4 an unreadable image.
  if (!connected_ || !present) return 1;
  if (running_) return 2;
  if (imagePath == nullptr || flags != 1 || scenario_.faults.dfuStartFails) return 3;
  std::string bytes;
  if (fs_.ReadFile(imagePath, kMaxImageBytes, bytes)) return 4;
  const std::string header = kSimBluetoothHeader;
  // The version is the text after kSimBluetoothHeader up to the first CR or LF; without a line
  // break, substr takes the rest of the file. An image not starting with the header leaves the
  // version empty.
  imageBtVersion_ = bytes.rfind(header, 0) == 0
                        ? bytes.substr(header.size(), bytes.find_first_of("\r\n") - header.size())
                        : std::string();
  running_ = true;
  startMs_ = nowMs;
  log_("upgrade started with " + std::string(imagePath));
  return 0;
}

bool SimFirmwareUpgrade::DoneAt(uint64_t nowMs) const {
  if (!running_ || scenario_.faults.dfuProgressStuckAt) return false;
  // Compares without dividing: elapsed milliseconds times percent per second must reach 100000, so
  // at 20 per second the run finishes after 5000 ms. Any stuck-at value keeps it from ever
  // finishing.
  return (nowMs - startMs_) * scenario_.timing.dfuProgressPerSecond >= uint64_t{100} * 1000;
}

int32_t SimFirmwareUpgrade::Progress(uint64_t nowMs) const {
  if (!running_) return 0;
  // At 20 per second, 2500 ms gives 50.
  uint64_t p = (nowMs - startMs_) * scenario_.timing.dfuProgressPerSecond / 1000;
  p = std::min<uint64_t>(p, 100);
  if (scenario_.faults.dfuProgressStuckAt)
    p = std::min<uint64_t>(p, *scenario_.faults.dfuProgressStuckAt);
  const auto percent = static_cast<int32_t>(p);
  switch (scenario_.faults.dfuProgressStyle) {
    case ProgressStyle::kPlain:
      return percent;
    case ProgressStyle::kHighBits:
      return kProgressHighBits | percent;
    case ProgressStyle::kJumps:
      // Rounds down to steps of 40, so 79 reports 40; only a finished run reports 100.
      return percent >= 100 ? 100 : percent / 40 * 40;
    case ProgressStyle::kOvershoot:
      // Reports 200 in place of 100.
      return percent >= 100 ? 200 : percent;
  }
  // Reached only for a style value outside the listed cases.
  return percent;
}

int32_t SimFirmwareUpgrade::Result(uint64_t nowMs) const {
  // 1 with no run, 2 while unfinished, 3 under the result fault, 4 for an image not accepted.
  if (!running_) return 1;
  if (!DoneAt(nowMs)) return 2;
  if (scenario_.faults.dfuResultFails) return 3;
  if (imageBtVersion_.empty()) return 4;  // not an image this device accepts
  return 0;
}

}  // namespace vantel3
