// Binding the firmware-upgrade library: load it and resolve its six entry points.
#pragma once

#include <filesystem>

#include "dfu/dfu_api.h"
#include "platform/library_loader.h"

namespace vantel3 {

// The library's file name inside the package folder.
#ifdef _WIN32
inline constexpr const char* kDfuLibraryFileName = "hiddfu.dll";
#else
inline constexpr const char* kDfuLibraryFileName = "libhiddfu.so";
#endif
inline constexpr const char* kDfuLoadFailedMessage = "Could not load dfu libary.";

// No vendor library exists for Linux: there a package without one runs anyway, handing the
// Bluetooth update to the device itself. On Windows a missing library stays a failure.
#ifdef _WIN32
inline constexpr bool kDfuLibraryMayBeMissing = false;
#else
inline constexpr bool kDfuLibraryMayBeMissing = true;
#endif
// What the log and the terminal say when a run goes without the library.
inline constexpr const char* kRunsWithoutLibraryNote =
    "Running without the firmware-upgrade library (no libhiddfu.so in the package): Vantel "
    "updates its Bluetooth firmware itself; a Vantel stuck in firmware-upgrade mode needs the "
    "updater on Windows.";

// Loads `libraryPath`, stores the module in api.module, then resolves all six entry points
// in their order before testing any. Returns 1 when the module and all six are present, else
// 0 (api then holds whatever was found; a module that loaded stays loaded).
[[nodiscard]] int BindDfuLibrary(LibraryLoader& loader, const std::filesystem::path& libraryPath,
                                 DfuApi& api);

}  // namespace vantel3
