/*
 * Holds the helpers the update steps share: package paths, copying a package file onto the device
 * drive, a logged wrapper around WaitUntil, and the firmware-upgrade run. Each takes what it needs
 * from UpdateServices: the package folder, the file system, the run's log, and the clock that both
 * times waits and paces polls. RunDfuUpgrade expects the firmware-upgrade connection to be open
 * already.
 */
#include "workflow/step_support.h"

#include "dfu/dfu_calls.h"
#include "platform/error_names.h"
#include "platform/path_limit.h"
#include "workflow/log_events.h"
#include "workflow/transfer_tables.h"

namespace vantel3 {

int PackagePath(const UpdateServices& services, std::string_view name, std::string& out) {
  return JoinPath(services.packageDir, '/', name, out);
}

int CopyFileToDevice(FileSystem& fs, EventLog& log, const std::string& packageFile,
                     const std::string& devicePath) {
  if (!fs.Exists(packageFile)) {
    log.Notice(logev::CopySourceMissing{packageFile, devicePath}.Format());
    return 0;
  }
  if (fs.Exists(devicePath) && fs.RemoveFile(devicePath)) return 0;
  return fs.CopyFile(packageFile, devicePath) ? 0 : 1;
}

void LogDevice(const UpdateContext& context, UpdateServices& services) {
  services.log.Event(logev::DeviceDescribed{context.deviceRoot, context.model, context.generation,
                                            context.versionFile2Found, context.btUpdateNeeded,
                                            context.btUpdateOverUsb}
                         .Format());
}

int WaitFor(UpdateServices& services, const char* what, std::string* path, uint32_t timeoutMs,
            Predicate predicate, uint32_t pollMs) {
  EventLog& log = services.log;
  log.Event(logev::WaitStarted{what, timeoutMs, pollMs}.Format());
  const uint32_t start = services.clock.NowMs();
  const int result = WaitUntil(services.clock, path, timeoutMs, std::move(predicate), pollMs);
  // The duration is the 32-bit difference from start; a met condition is logged as an event, a
  // limit that ran out as a notice.
  const logev::WaitEnded ended{what, result != 0,
                               static_cast<uint32_t>(services.clock.NowMs() - start)};
  if (ended.met) {
    log.Event(ended.Format());
  } else {
    log.Notice(ended.Format());
  }
  return result;
}

int RunDfuUpgrade(const DfuApi& api, UpdateServices& services,
                  const std::function<void(uint8_t percent)>& report) {
  // The library takes the image path as a narrow string in a 260-byte buffer.
  std::string image;
  // Either check failing ends the run before the library is called at all.
  if (PackagePath(services, kBluetoothImageName, image) == 0 || image.size() > kMaxPathChars) {
    return 0;
  }
  EventLog& log = services.log;
  // The library is asked all the same (its answer is the run's), but only this line says why
  // it cannot read the image.
  if (!services.fs.Exists(image)) {
    log.Notice(logev::DfuImageMissing{image}.Format());
  }
  const int32_t started = CallDfuUpgrade(api, image.c_str(), 1);
  log.Notice(logev::LibraryAnswered{"hidDfuUpgrade(\"" + image + "\", 1)", started}.Format());
  if (started != 0) return 0;

  Clock& clock = services.clock;
  uint8_t last = 0;
  uint32_t lastChange = clock.NowMs();
  bool first = true;
  for (;;) {
    const int32_t progress = CallDfuGetProgress(api);
    // Only the low byte is read: 0x5A64 reports 0x64, that is 100, and so ends the loop.
    const auto percent = static_cast<uint8_t>(progress & 0xFF);
    report(percent);
    // The stall timer restarts only on the first poll or on a change, so the same percentage held
    // for kDfuProgressStallMs (120 s) ends the run with 0.
    if (first || percent != last) {
      log.Event(logev::LibraryAnswered{"hidDfuGetProgress()", progress, percent}.Format());
      first = false;
      last = percent;
      lastChange = clock.NowMs();
    }
    // The pause comes before the 100 check, so even a first answer of 100 costs one 1000 ms sleep.
    clock.SleepMs(1000);
    if (percent >= 100) break;
    // A library that stops moving would otherwise hold the run for ever.
    if (static_cast<uint32_t>(clock.NowMs() - lastChange) >= kDfuProgressStallMs) {
      log.Notice(logev::DfuStalled{last, kDfuProgressStallMs}.Format());
      return 0;
    }
  }
  // A nonzero result returns before the disconnect is tried, so the connection is closed only
  // after a zero result.
  const int32_t result = CallDfuGetResult(api);
  log.Notice(logev::LibraryAnswered{"hidDfuGetResult()", result}.Format());
  if (result != 0) return 0;
  const int32_t disconnected = CallDfuDisconnect(api);
  log.Notice(logev::LibraryAnswered{"hidDfuDisconnect()", disconnected}.Format());
  if (disconnected != 0) return 0;
  return 1;
}

}  // namespace vantel3
