#include "platform/user_folders.h"

namespace vantel3 {

std::string DownloadsFromUserDirs(std::string_view userDirsText, const std::string& home) {
  std::string found;
  while (!userDirsText.empty()) {
    const std::size_t end = userDirsText.find('\n');
    std::string_view line = userDirsText.substr(0, end);
    userDirsText.remove_prefix(end == std::string_view::npos ? userDirsText.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    line = line.substr(1, line.size() - 2);
    // The file's only escapes: a backslash before the next character.
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;  // the file allows only these two forms
    }
    found = value;  // the last one counts, as for the shell that reads it
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  if (!found.empty()) return found;
  return home.empty() ? std::string() : home + "/Downloads";
}

}  // namespace vantel3
