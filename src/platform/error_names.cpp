/*
 * Turns error codes into fixed snake_case names taken from std::errc and turns those names back
 * into codes, using one table for both directions. Lookups go through the table in order, so the
 * first entry that matches wins. Errors missing from the table are written as their category and
 * number, and that form cannot be read back.
 */
#include "platform/error_names.h"

#include <array>
#include <utility>

namespace vantel3 {

namespace {

// The errors a file operation of the updater meets; the names are std::errc's own.
constexpr std::array<std::pair<const char*, std::errc>, 24> kErrorNames = {{
    {"permission_denied", std::errc::permission_denied},
    {"operation_not_permitted", std::errc::operation_not_permitted},
    {"device_or_resource_busy", std::errc::device_or_resource_busy},
    {"read_only_file_system", std::errc::read_only_file_system},
    {"no_such_file_or_directory", std::errc::no_such_file_or_directory},
    {"io_error", std::errc::io_error},
    {"no_space_on_device", std::errc::no_space_on_device},
    {"file_exists", std::errc::file_exists},
    {"directory_not_empty", std::errc::directory_not_empty},
    {"no_such_device", std::errc::no_such_device},
    {"no_such_device_or_address", std::errc::no_such_device_or_address},
    {"not_a_directory", std::errc::not_a_directory},
    {"is_a_directory", std::errc::is_a_directory},
    {"filename_too_long", std::errc::filename_too_long},
    {"invalid_argument", std::errc::invalid_argument},
    {"too_many_files_open", std::errc::too_many_files_open},
    {"too_many_symbolic_link_levels", std::errc::too_many_symbolic_link_levels},
    {"file_too_large", std::errc::file_too_large},
    {"cross_device_link", std::errc::cross_device_link},
    {"resource_unavailable_try_again", std::errc::resource_unavailable_try_again},
    {"not_enough_memory", std::errc::not_enough_memory},
    {"interrupted", std::errc::interrupted},
    {"timed_out", std::errc::timed_out},
    {"not_supported", std::errc::not_supported},
}};

}  // namespace

std::string ErrorName(const std::error_code& error) {
  // A zero code means success, and success gets no name.
  if (!error) return {};
  for (const auto& [name, value] : kErrorNames) {
    // Equivalence, not equality: a system error (errno, a Windows code) names the same.
    if (error == value) return name;
  }
  // Codes missing from the table keep the category's name and the raw value, as in "error
  // generic:N". ErrorFromName does not accept this form.
  return std::string("error ") + error.category().name() + ":" + std::to_string(error.value());
}

// Only the exact names in the table are accepted, case-sensitive. A hit stores a generic-category
// code; a miss returns 0 and leaves `error` as it was.
int ErrorFromName(const std::string& name, std::error_code& error) {
  for (const auto& [known, value] : kErrorNames) {
    if (name == known) {
      error = std::make_error_code(value);
      return 1;
    }
  }
  return 0;
}

std::string DescribeError(const std::error_code& error) {
  if (!error) return {};
  // The name comes first, so a reader can split it off at " (" whatever language the system's
  // message is in.
  return ErrorName(error) + " (" + error.message() + ")";
}

}  // namespace vantel3
