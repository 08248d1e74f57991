#include "workflow/recovery.h"

#include <string>
#include <vector>

#include "formats/device_version_file.h"
#include "formats/markers.h"
#include "workflow/log_events.h"
#include "workflow/messages.h"
#include "workflow/step_support.h"

namespace vantel3 {

int RestoreInterruptedDfu(UpdateContext& context, UpdateServices& services, StepUi& ui) {
  ui.SetMessage(ViewId::kRestore, msg::kCleaningUp);
  ui.SetProgress(ViewId::kRestore, 0);
  // The restore view shows the library's percentage as it is.
  const int ok = RunDfuUpgrade(context.dfuApi, services, [&ui](uint8_t percent) {
    ui.SetProgress(ViewId::kRestore, percent);
  });
  if (ok == 0) {
    ui.ShowFailureMessage(msg::kRestoreFailed);
    return -1;
  }
  return 0;
}

namespace {

// The device's version file asks for a Bluetooth update over USB: a second-generation file
// whose "bt" differs from the package's and whose "df" is not "uart".
bool WantsBluetoothOverUsb(const UpdateContext& context, UpdateServices& services) {
  int32_t needed = 0;
  int32_t overUsb = 0;
  int32_t found = 0;
  ReadDeviceVersionFile(services.fs, context.deviceRoot, context.btVersion, needed, overUsb, found);
  return found != 0 && needed != 0 && overUsb != 0;
}

}  // namespace

void ApplyUartFallback(UpdateContext& context, UpdateServices& services) {
  // A marker counts wherever it was left (another user's run through sudo, an earlier
  // version's place), and once consumed it goes from every place.
  std::vector<std::string> markers;
  for (const std::string& path : GetProgramMarkerPaths(services.programPath)) {
    if (services.fs.Exists(path)) markers.push_back(path);
  }
  const bool markerFound = !markers.empty();
  // Without the library the updater cannot flash Bluetooth itself, so the device always
  // gets it the way the marker would give it.
  const bool withoutLibrary =
      services.usbWithoutLibrary != nullptr && WantsBluetoothOverUsb(context, services);
  if (!markerFound && !withoutLibrary) return;
  if (RewriteDeviceVersionDf(services.fs, context.deviceRoot) == 0) return;
  if (withoutLibrary) services.log.Event(logev::DfRewrittenWithoutLibrary{}.Format());
  for (const std::string& marker : markers) {
    if (services.fs.Exists(marker)) (void)services.fs.RemoveFile(marker);
  }
}

}  // namespace vantel3
