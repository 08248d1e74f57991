// The simulated device's firmware-upgrade endpoint: its Bluetooth part in firmware-upgrade
// mode as the firmware-upgrade library drives it (connection, one upgrade at a time, its
// progress and result, the image it installs), and the table the stand-in library forwards
// its entry points to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "sim/scenario.h"
#include "sim/sim_dfu_endpoint.h"

namespace vantel3 {

class SimulatedDevice;

// The library's side of the firmware-upgrade mode. The device owns it and calls it with its
// lock held and its time brought up to `nowMs`; `present` says whether the firmware-upgrade
// device is there (the device is in firmware-upgrade mode). Results follow the library's
// conventions: 0 is success.
class SimFirmwareUpgrade {
 public:
  // Takes one line for the device's event log.
  using Log = std::function<void(const std::string& what)>;

  // `scenario` (its timing and faults) must outlive this object; `fs` is the plain file system
  // the images are read with.
  SimFirmwareUpgrade(const Scenario& scenario, FileSystem& fs, Log log);

  int32_t Connect(bool present, uint16_t vendorId, uint16_t productId, uint16_t usage,
                  uint16_t usagePage, uint32_t* device);

  // What a disconnect returns, and whether it ended a finished, good upgrade: the device then
  // reboots to install the image (ImageVersion()).
  struct Disconnection {
    int32_t result;
    bool installs;
  };
  Disconnection Disconnect(uint64_t nowMs);

  // Reads the image at `imagePath` (relative paths from the current folder) at once.
  int32_t Upgrade(bool present, const char* imagePath, int32_t flags, uint64_t nowMs);
  int32_t Progress(uint64_t nowMs) const;
  int32_t Result(uint64_t nowMs) const;

  // The user switched the device off: the connection is gone; StopUpgrade also ends an upgrade
  // under way (the part stays in firmware-upgrade mode).
  void DropConnection() { connected_ = false; }
  void StopUpgrade() { running_ = false; }

  // The Bluetooth version in the image of the last upgrade started; empty when it was not an
  // image this device accepts.
  const std::string& ImageVersion() const { return imageBtVersion_; }

 private:
  bool DoneAt(uint64_t nowMs) const;

  const Scenario& scenario_;
  FileSystem& fs_;
  const Log log_;
  bool connected_ = false;
  bool running_ = false;
  uint64_t startMs_ = 0;
  std::string imageBtVersion_;
};

// The table for the stand-in library (vantel3SimAttach), forwarding each entry point to the
// device's method of the same name; valid as long as `device`.
Vantel3SimDfuEndpoint MakeSimDfuEndpoint(SimulatedDevice& device);

}  // namespace vantel3
