/*
 * Builds the Predicate callables that the waits poll. Each takes a std::string* path and answers 1
 * when its condition holds and 0 otherwise; the drive predicates fill or read that path. They keep
 * references to the volume source, file system, library table and log they were built from, so
 * those must outlive them. Polled library and USB answers are logged through a PolledCallLog owned
 * by each predicate, which writes a line only when the answer changes. When
 * services.usbWithoutLibrary is set, the firmware-upgrade device is looked for among attached USB
 * devices instead of through the library.
 */
#include "workflow/predicates.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dfu/dfu_calls.h"
#include "formats/device_drive.h"
#include "workflow/log_events.h"

namespace vantel3 {

// Returns 1 only when the library answers 0. With no connect function bound, it returns 0 and
// leaves libraryResult untouched.
int ConnectDfuDevice(const DfuApi& api, int32_t* libraryResult) {
  if (api.hidDfuConnect == nullptr) return 0;
  uint32_t device = 0;  // filled by the library; never used
  const int32_t result =
      CallDfuConnect(api, kDfuVendorId, kDfuProductId, kDfuUsage, kDfuUsagePage, &device);
  if (libraryResult != nullptr) *libraryResult = result;
  return result == 0 ? 1 : 0;
}

std::string DfuConnectCallText() {
  char text[64];
  std::snprintf(text, sizeof text, "hidDfuConnect(0x%04X, 0x%04X, %u, 0x%04X)", kDfuVendorId,
                kDfuProductId, static_cast<unsigned>(kDfuUsage), kDfuUsagePage);
  return text;
}

// Folds repeats: answers 0, 0, 0, -1 write "= 0", stay silent twice with repeats_ at 2, then write
// "= -1" with "the 2 calls before answered 0". Only the result is compared, not the call text.
void PolledCallLog::Record(EventLog& log, const std::string& call, int32_t result) {
  if (any_ && result == last_) {
    ++repeats_;
    return;
  }
  logev::LibraryAnswered answered{call, result};
  if (any_ && repeats_ > 0) {
    answered.repeatsBefore = repeats_;
    answered.answeredBefore = last_;
  }
  log.Event(answered.Format());
  any_ = true;
  last_ = result;
  repeats_ = 0;
}

Predicate IsDrivePresent(VolumeSource& volumes) {
  return [&volumes](std::string* path) { return FindDeviceDrive(volumes, *path); };
}

Predicate IsDriveAbsent(VolumeSource& volumes) {
  return [&volumes](std::string* path) { return FindDeviceDrive(volumes, *path) == 0 ? 1 : 0; };
}

Predicate IsDfuDevicePresent(const DfuApi& api, EventLog& log) {
  // The log state is captured by value in a mutable lambda, so each predicate, and each copy of
  // it, folds its own repeats.
  return [&api, &log, connects = PolledCallLog()](std::string*) mutable {
    int32_t result = 0;
    const int present = ConnectDfuDevice(api, &result);
    // Nothing is logged when there was no function to call.
    if (api.hidDfuConnect != nullptr) connects.Record(log, DfuConnectCallText(), result);
    return present;
  };
}

Predicate IsDriveOrDfuDevicePresent(VolumeSource& volumes, const DfuApi& api, EventLog& log) {
  return [&volumes, &api, &log, disconnects = PolledCallLog(),
          connects = PolledCallLog()](std::string* path) mutable {
    auto& root = *path;
    // The path is cleared before each search.
    root.clear();
    if (FindDeviceDrive(volumes, root) != 0) return 1;
    // When bound, a disconnect precedes each connect attempt, and its answers are folded
    // separately from the connects'.
    if (api.hidDfuDisconnect != nullptr) {
      disconnects.Record(log, "hidDfuDisconnect()", CallDfuDisconnect(api));
    }
    int32_t result = 0;
    const int present = ConnectDfuDevice(api, &result);
    if (api.hidDfuConnect != nullptr) connects.Record(log, DfuConnectCallText(), result);
    return present;
  };
}

namespace {

// The firmware-upgrade device among the attached USB devices, logged like a library call.
int SeeDfuDevice(UsbDeviceSource& usb, EventLog& log, PolledCallLog& seen) {
  const int attached = usb.IsAttached(kDfuVendorId, kDfuProductId);
  // The attached flag is logged as the result, so each attach and each detach writes one line.
  seen.Record(log, "(none bound): USB device 0a12:fffe attached", attached);
  return attached;
}

}  // namespace

Predicate DfuDevicePresence(const UpdateContext& context, UpdateServices& services) {
  if (services.usbWithoutLibrary == nullptr)
    return IsDfuDevicePresent(context.dfuApi, services.log);
  return [&services, seen = PolledCallLog()](std::string*) mutable {
    return SeeDfuDevice(*services.usbWithoutLibrary, services.log, seen);
  };
}

Predicate DriveOrDfuDevicePresence(UpdateContext& context, UpdateServices& services) {
  if (services.usbWithoutLibrary == nullptr) {
    return IsDriveOrDfuDevicePresent(services.volumes, context.dfuApi, services.log);
  }
  return [&services, seen = PolledCallLog()](std::string* path) mutable {
    auto& root = *path;
    root.clear();
    if (FindDeviceDrive(services.volumes, root) != 0) return 1;
    return SeeDfuDevice(*services.usbWithoutLibrary, services.log, seen);
  };
}

Predicate IsNextPressed(const UpdateContext& context) {
  // nextPressed is read with an atomic load, so it can be set from another thread while the wait
  // polls.
  return [&context](std::string*) { return context.nextPressed.load() != 0 ? 1 : 0; };
}

Predicate IsPathMissing(FileSystem& fs) {
  // A null path counts as missing.
  return [&fs](std::string* path) { return path == nullptr || !fs.Exists(*path) ? 1 : 0; };
}

Predicate IsDriveRootGone(FileSystem& fs, VolumeSource& volumes) {
  return [&fs, &volumes](std::string* path) {
    const std::string* root = path;
    if (root == nullptr || !fs.Exists(*root)) return 1;
    const std::vector<Volume> mounted = volumes.ListVolumes();
    // An empty list is one that could not be read (a system always has its own root
    // mounted): the drive is not taken for gone on that.
    if (mounted.empty()) return 0;
    // Roots are compared as exact strings.
    for (const Volume& volume : mounted) {
      if (volume.root == *root) return 0;
    }
    return 1;
  };
}

Predicate IsDriveWritablePredicate(FileSystem& fs) {
  return [&fs](std::string* path) { return IsDriveWritable(fs, path); };
}

}  // namespace vantel3
