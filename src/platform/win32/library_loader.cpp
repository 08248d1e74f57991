/*
 * Loads a DLL by its full path and looks up its exports. A failure returns null and leaves a UTF-8
 * message made of the path and the system's text for the Win32 error.
 */
#include "platform/win32/library_loader.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace vantel3 {

namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so the address of the pointer
// is passed cast as the buffer, and LocalFree releases it. Trailing CR/LF are trimmed. An unknown
// code gives "error 5"-style text.
std::string Win32Message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n != 0 ? Narrow(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

}  // namespace

void* Win32LibraryLoader::Open(const std::filesystem::path& path, std::string& error) {
  const std::wstring given = WidePath(path);
  std::wstring full(MAX_PATH + 1, L'\0');
  DWORD n =
      ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // If the buffer is too small, GetFullPathNameW returns the size needed including the terminator.
  // Otherwise it returns the length without it, so n >= size means retry once with n + 1.
  if (n >= full.size()) {
    full.resize(n + 1);
    n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) {
    error = Narrow(given) + ": " + Win32Message(::GetLastError());
    return nullptr;
  }
  full.resize(n);
  // No box for a library on a drive without a medium.
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryExW(
      full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Taken right after the load, before SetErrorMode, so the restore cannot replace the load's
  // error.
  const DWORD loadError = ::GetLastError();
  ::SetErrorMode(oldMode);
  if (module == nullptr) error = Narrow(full) + ": " + Win32Message(loadError);
  return reinterpret_cast<void*>(module);
}

// A null module returns null without calling GetProcAddress.
void* Win32LibraryLoader::Symbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace vantel3
