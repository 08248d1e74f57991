// vantel3-updater.exe: updates a Vantel 3 device from the package the owner names, found or
// chose, in the native window; --simulate SCENARIO runs it against the simulated device.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/desk_user_home.h"
#include "platform/system_services.h"
#include "platform/win32/text.h"
#include "session/startup.h"
#include "session/window_options.h"
#include "win32/package_questions.h"
#include "win32/vantel3_updater_app.h"
#include "win32/win32_step_ui.h"

namespace {

using namespace vantel3;
using namespace vantel3::win32;

// Writes `text` to the standard stream when the program was started with one (from a
// console or with a redirection); a window shows it otherwise, since a windowed program
// started from Explorer has none.
void Tell(DWORD stream, const std::string& text, UINT icon) {
  HANDLE handle = GetStdHandle(stream);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) {
      const std::wstring wide = Widen(text);
      DWORD written = 0;
      if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
        return;
    } else {
      DWORD written = 0;
      if (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return;
    }
  }
  MessageBoxW(nullptr, Widen(text).c_str(), ApplicationName().c_str(), MB_OK | icon);
}

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return {};
  value.resize(length);
  return value;
}

// A line for the terminal the program was started from, when there is one; nothing else.
void TellTerminal(const std::string& text) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  (void)WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int RunWindow(HINSTANCE instance, const WindowOptions& options,
              const std::vector<std::string>& args) {
  std::unique_ptr<SystemServices> system = MakeSystemServices();
  StartOptions startOptions = AppStartOptions(options);
  std::vector<std::string> runArgs = args;
  if (!options.simulate) {
    // The owner knows which package goes onto the device before any step of the update.
    Win32PackageQuestions questions;
    PackagePlaces places = PackagePlacesOf(*system);
    startOptions.package = ChoosePackage(places, startOptions.packagePath, questions,
                                         DeskUserHome(ProcessDeskUserEnvironment()));
    if (!startOptions.package) {
      Tell(STD_ERROR_HANDLE, std::string(kAppName) + ": " + kNoPackageChosenLine + "\n",
           MB_ICONSTOP);
      return kExitFailure;
    }
    // A sibling build that takes the run over uses the same package without asking again.
    if (options.packagePath.empty()) {
      runArgs.insert(runArgs.end(), {"--package", startOptions.package->source});
    }
  }
  // One update of a real device at a time: a second start brings the first one forward.
  UpdateLock lock;
  Start start = StartRun(startOptions, AppProgram(), runArgs, *system, lock);
  if (!start.errorLine.empty()) Tell(STD_ERROR_HANDLE, start.errorLine + "\n", MB_ICONSTOP);
  if (!start.outputLine.empty()) TellTerminal(start.outputLine + "\n");
  // Without a session the program ends here; after a hand-over the sibling build has shown
  // the window.
  if (!start.session) return start.status;
  if (!start.warningLine.empty()) TellTerminal(start.warningLine + "\n");
  CVantel3UpdaterApp app(instance, *start.session, EnvironmentValue(L"VANTEL3_WINDOW_TRANSCRIPT"));
  return app.InitInstance();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // No library planted in the current or the download folder is loaded for a system one.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  const std::vector<std::string> args = Arguments();
  const WindowOptions options = ParseWindowOptions(args);
  switch (options.command) {
    case AppCommand::kHelp:
      Tell(STD_OUTPUT_HANDLE, AppUsageText(), MB_ICONINFORMATION);
      return kExitSuccess;
    case AppCommand::kVersion:
      Tell(STD_OUTPUT_HANDLE, std::string(kAppVersionText) + "\n", MB_ICONINFORMATION);
      return kExitSuccess;
    case AppCommand::kError:
      Tell(STD_ERROR_HANDLE, options.error + "\n", MB_ICONSTOP);
      return kExitUsage;
    case AppCommand::kRun:
      break;
  }

  // The accessible names of the progress bars go through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const int status = RunWindow(instance, options, args);
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
