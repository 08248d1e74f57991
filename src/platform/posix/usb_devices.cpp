#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/usb_devices.h"

namespace vantel3 {

namespace {

// The id in a sysfs id file ("0a12\n"); -1 when it is missing or not four hex digits.
long ReadHexId(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text.size() != 4) return -1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 16);
  return end == text.c_str() + text.size() ? value : -1;
}

}  // namespace

int SysfsUsbDevices::IsAttached(uint16_t vendorId, uint16_t productId) {
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(sysRoot_) / "bus/usb/devices", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Interfaces ("1-2:1.0") carry no ids; hubs and devices do.
    const std::filesystem::path& device = it->path();
    if (ReadHexId(device / "idVendor") == vendorId &&
        ReadHexId(device / "idProduct") == productId) {
      return 1;
    }
  }
  return 0;
}

}  // namespace vantel3
