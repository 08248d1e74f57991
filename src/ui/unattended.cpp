/*
 * When the auto-close variable is set, writes a box's text to stderr under the program's name and
 * reports the box as answered; otherwise writes nothing.
 */
#include "ui/unattended.h"

#include <cstdio>
#include <cstdlib>

#include "ui/ui_texts.h"

namespace vantel3 {

bool AnsweredUnattended(const std::string& text) {
  if (std::getenv(ui_text::kAutoCloseMessagesEnv) == nullptr) return false;
  std::fprintf(stderr, "%s: %s\n", ui_text::kApplicationName, text.c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace vantel3
