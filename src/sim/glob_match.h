// Glob patterns over paths, as the simulator's fault rules and the tests name files with them.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace vantel3 {

// True when `text` matches the glob `pattern`: "*" matches any run of characters ("/"
// included), "?" one character, "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a
// set. There is no escape character, so "\" in a Windows path is an ordinary character.
bool GlobMatch(std::string_view pattern, std::string_view text);

// GlobMatch on the whole path, also tried with its trailing separators removed, so that
// "*/Music" matches the folder whether or not it was named with a final "/".
bool GlobMatchPath(std::string_view pattern, const Path& path);

}  // namespace vantel3
