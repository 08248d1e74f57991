#include <fcntl.h>
#include <io.h>
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/win32/text.h"

namespace vantel3 {

std::vector<std::string> StartProgram(int argc, char** argv) {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  // argv is in the ANSI code page; the wide command line has every character.
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

int MakeTempFolder(const std::string& prefix, std::string& folder, std::string& error) {
  wchar_t temp[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, temp);
  if (n == 0 || n > MAX_PATH + 1) {
    error = "the temp folder (%TEMP%) cannot be had";
    return 0;
  }
  std::wstring base(temp, n);
  if (base.back() != L'\\') base.push_back(L'\\');
  base += Widen(prefix);
  // A fresh name: process id, tick count and a counter, tried until one is free.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    swprintf(suffix, 32, L"%lx%llx%x", ::GetCurrentProcessId(),
             static_cast<unsigned long long>(::GetTickCount64()), counter++);
    const std::wstring candidate = base + suffix;
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      folder = Narrow(candidate);
      return 1;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      error =
          "cannot create a temp folder " + Narrow(candidate) + ": " + LastWin32Error().message();
      return 0;
    }
  }
  error = "cannot create a temp folder under " + Narrow(base);
  return 0;
}

int RunHelperProgram(const std::vector<std::string>& argv, std::string& error) {
  error =
      (argv.empty() ? std::string("helper") : argv[0]) + ": helper programs are not run on Windows";
  return -1;
}

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it is empty
// or holds a space, tab or quote; a quote escaped with a backslash, and the backslashes right
// before a quote (or before the closing one) doubled.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// Standard handles the child may inherit; an invalid one stays as it is.
HANDLE Inheritable(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return h;
}

}  // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, int& status,
                      std::string& error) {
  const std::wstring file = Widen(program);
  std::wstring commandLine = QuoteArgument(file);
  for (const std::string& arg : args) commandLine += L" " + QuoteArgument(Widen(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  std::fflush(stderr);
  if (!::CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    error = program + ": " + LastWin32Error().message();
    return 0;
  }
  // The child's window may come to the front as this process's would have.
  ::AllowSetForegroundWindow(process.dwProcessId);
  ::CloseHandle(process.hThread);
  // The child runs once started: a wait or status read that fails must not read as its
  // success, nor let this process run the update beside it.
  DWORD code = 0;
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) {
    error = program + ": cannot wait for it: " + LastWin32Error().message();
    code = kUnknownStatus;
  } else if (!::GetExitCodeProcess(process.hProcess, &code)) {
    error = program + ": cannot read its exit status: " + LastWin32Error().message();
    code = kUnknownStatus;
  } else if (code == STILL_ACTIVE) {
    error = program + ": still running after its wait ended";
    code = kUnknownStatus;
  }
  ::CloseHandle(process.hProcess);
  status = static_cast<int>(code);
  return 1;
}

void KillThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

}  // namespace vantel3
