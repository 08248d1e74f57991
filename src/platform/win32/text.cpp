/*
 * Converts between the program's UTF-8 and the UTF-16 that Win32 calls take, each conversion by
 * one sizing call and one filling call, and maps Win32 error numbers onto portable error codes.
 * WidePath and PathToUtf8 build on Widen and Narrow, and EnvironmentVariable combines Widen, a
 * two-step GetEnvironmentVariableW and Narrow.
 */
#include "platform/win32/text.h"

#include <windows.h>

namespace vantel3 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // With a null buffer the call returns the number of UTF-16 units needed; a failure gives 0 and
  // so an empty result.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

std::wstring WidePath(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  std::string bytes;
  bytes.reserve(native.size());
  for (wchar_t c : native) {
    // A unit above 0xFF cannot be one stored byte, so the path was built from wide text.
    if (c > 0xFF) return native;  // made from wide text
    bytes.push_back(static_cast<char>(c));
  }
  // Bytes that are no UTF-8 came from Latin-1 wide text, not from the program's UTF-8.
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, 0) == 0 &&
      !bytes.empty()) {
    // A lone U+00E9 is not valid UTF-8 as a single byte, so such a path is kept as it is.
    return native;
  }
  // For example U+00C3 U+00A9 become the bytes C3 A9, which decode to the single character U+00E9;
  // an empty path gives an empty string.
  return Widen(bytes);
}

std::string PathToUtf8(const std::filesystem::path& path) {
  return Narrow(WidePath(path));
}

// ERROR_SUCCESS gives an empty code, so a caller can test the result as a boolean.
std::error_code Win32Error(unsigned long error) {
  using std::errc;
  auto generic = [](errc e) { return std::make_error_code(e); };
  switch (error) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return generic(errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return generic(errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return generic(errc::device_or_resource_busy);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return generic(errc::file_exists);
    case ERROR_DIR_NOT_EMPTY:
      return generic(errc::directory_not_empty);
    case ERROR_DIRECTORY:
      return generic(errc::not_a_directory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return generic(errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return generic(errc::read_only_file_system);
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return generic(errc::no_such_device);
    case ERROR_NOT_SAME_DEVICE:
      return generic(errc::cross_device_link);
    case ERROR_FILENAME_EXCED_RANGE:
      return generic(errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return generic(errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return generic(errc::not_enough_memory);
    case ERROR_TOO_MANY_OPEN_FILES:
      return generic(errc::too_many_files_open);
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return generic(errc::operation_not_supported);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return generic(errc::io_error);
    default:
      // Unlisted numbers keep their value in the system category, so their message still comes
      // from Windows.
      return {static_cast<int>(error), std::system_category()};
  }
}

std::error_code LastWin32Error() {
  return Win32Error(::GetLastError());
}

std::string EnvironmentVariable(const char* name) {
  const std::wstring wide = Widen(name);
  // A zero-length query returns the size needed including the terminator, or 0 when the variable
  // is not set.
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // A result of n or more means the value grew between the two calls; that case, like a failure,
  // gives empty.
  if (got == 0 || got >= n) return {};
  value.resize(got);
  return Narrow(value);
}

}  // namespace vantel3
