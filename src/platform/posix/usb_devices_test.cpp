#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform_test_dir.h"
#include "platform/usb_devices.h"

namespace vantel3 {
namespace {

namespace fs = std::filesystem;

// A sysfs snapshot: a root hub, a keyboard with its interface, and entries that look like the
// firmware-upgrade device but are not (an id file with junk, a device that lacks idProduct).
void WriteUsbSnapshot(const PlatformTestDir& dir, const char* extraVendor,
                      const char* extraProduct) {
  const fs::path devices = dir / "sys/bus/usb/devices";
  WriteTestFile(devices / "usb1/idVendor", "1d6b\n");
  WriteTestFile(devices / "usb1/idProduct", "0002\n");
  WriteTestFile(devices / "1-1/idVendor", "046d\n");
  WriteTestFile(devices / "1-1/idProduct", "c31c\n");
  WriteTestFile(devices / "1-1:1.0/bInterfaceClass", "03\n");
  WriteTestFile(devices / "1-3/idVendor", "0a12xyz\n");
  WriteTestFile(devices / "1-3/idProduct", "fffe\n");
  WriteTestFile(devices / "1-4/idVendor", "0a12\n");
  if (extraVendor != nullptr) {
    WriteTestFile(devices / "1-2/idVendor", extraVendor);
    WriteTestFile(devices / "1-2/idProduct", extraProduct);
  }
}

TEST(SysfsUsbDevicesTest, FindsTheFirmwareUpgradeDeviceOnlyByBothIds) {
  struct Case {
    const char* name;
    const char* vendor;  // nullptr: no such device in the snapshot
    const char* product;
    int attached;
  };
  const Case cases[] = {
      {"attached, lower-case hex", "0a12\n", "fffe\n", 1},
      {"attached, upper-case hex", "0A12\n", "FFFE\n", 1},
      {"another product of the vendor", "0a12\n", "0001\n", 0},
      {"absent", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTestDir dir;
    WriteUsbSnapshot(dir, c.vendor, c.product);
    SysfsUsbDevices usb((dir / "sys").string());
    EXPECT_EQ(usb.IsAttached(0x0A12, 0xFFFE), c.attached);
  }
}

TEST(SysfsUsbDevicesTest, UnreadableTreeMeansNoDevice) {
  PlatformTestDir dir;
  SysfsUsbDevices usb((dir / "no-sys").string());
  EXPECT_EQ(usb.IsAttached(0x0A12, 0xFFFE), 0);
}

}  // namespace
}  // namespace vantel3
