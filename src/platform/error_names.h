// Stable names for the errors of file operations ("device_or_resource_busy"), the same on every
// system and in every language, for the run log and the files that are read back from it.
#pragma once

#include <string>
#include <system_error>

namespace vantel3 {

// The error's name: the std::errc it stands for ("no_such_file_or_directory"), whatever
// category the system gave it in; for an error no name is kept for, "error CATEGORY:VALUE".
// Empty for no error.
std::string ErrorName(const std::error_code& error);

// The generic error named `name` by ErrorName (1); 0 for a name it does not give.
int ErrorFromName(const std::string& name, std::error_code& error);

// "NAME (the system's text)", for a log line: the name for programs, the text for people.
std::string DescribeError(const std::error_code& error);

}  // namespace vantel3
