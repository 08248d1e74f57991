// Which USB devices are attached, by vendor and product id. The updater uses it to see the
// device's firmware-upgrade mode when it runs without the firmware-upgrade library, which
// would otherwise be the one to find (and open) that device.
#pragma once

#include <cstdint>
#include <string>

namespace vantel3 {

class UsbDeviceSource {
 public:
  virtual ~UsbDeviceSource() = default;
  // 1 when a device with these ids is attached now, else 0 (also when the list cannot be
  // read). Opens nothing and changes nothing.
  [[nodiscard]] virtual int IsAttached(uint16_t vendorId, uint16_t productId) = 0;
};

// Linux: the USB devices in sysfs (<sysRoot>/bus/usb/devices/*/idVendor and idProduct, four
// hex digits each, as udev sees them); the root is injectable so that tests point it at a
// fixture tree.
class SysfsUsbDevices final : public UsbDeviceSource {
 public:
  explicit SysfsUsbDevices(std::string sysRoot = "/sys") : sysRoot_(std::move(sysRoot)) {}
  [[nodiscard]] int IsAttached(uint16_t vendorId, uint16_t productId) override;

 private:
  std::string sysRoot_;
};

// A fixed answer, for tests.
class StaticUsbDevices final : public UsbDeviceSource {
 public:
  [[nodiscard]] int IsAttached(uint16_t vendor, uint16_t product) override {
    return attached && vendor == vendorId && product == productId ? 1 : 0;
  }
  bool attached = false;
  uint16_t vendorId = 0x0A12;
  uint16_t productId = 0xFFFE;
};

}  // namespace vantel3
