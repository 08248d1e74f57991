/*
 * Matches glob patterns by walking pattern and text together, keeping only the last "*" as a point
 * to backtrack to; character classes are parsed by MatchClass each time they are met.
 * GlobMatchPath runs this on the path string and again on a copy with trailing slashes or
 * backslashes removed.
 */
#include "sim/glob_match.h"

#include <string>

namespace vantel3 {

namespace {

// One character class "[...]" starting at pattern[i] == '['. On a match sets `next` past the
// class. A class without its closing "]" is taken as a literal "[".
bool MatchClass(std::string_view pattern, std::size_t i, char c, bool& matched, std::size_t& next) {
  std::size_t j = i + 1;
  bool negate = false;
  if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
    negate = true;
    ++j;
  }
  bool found = false;
  bool first = true;
  for (; j < pattern.size(); ++j) {
    // A "]" right after "[" or "[!" is a member, not the end: "[]a]" holds "]" and "a".
    if (pattern[j] == ']' && !first) {
      matched = found != negate;
      next = j + 1;
      return true;
    }
    first = false;
    const char low = pattern[j];
    char high = low;
    // A range needs a character after "-" other than "]", so "[a-]" holds "a" and "-".
    if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
      high = pattern[j + 2];
      j += 2;
    }
    if (low <= c && c <= high) found = true;
  }
  return false;
}

std::string TrimTrailingSeparators(std::string text) {
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: the last "*" seen.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = p++;
        starT = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pc == '[') {
        bool matched = false;
        std::size_t next = 0;
        if (MatchClass(pattern, p, text[t], matched, next)) {
          if (matched) {
            p = next;
            ++t;
            continue;
          }
        } else if (text[t] == '[') {
          ++p;
          ++t;
          continue;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool GlobMatchPath(std::string_view pattern, const Path& path) {
  const std::string text = path.string();
  return GlobMatch(pattern, text) || GlobMatch(pattern, TrimTrailingSeparators(text));
}

}  // namespace vantel3
