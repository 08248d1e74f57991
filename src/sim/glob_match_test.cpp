/*
 * Checks GlobMatch and GlobMatchPath against tables of pattern, text and expected result.
 * GlobMatch works like fnmatch with "*" crossing "/", "\" taken literally and an unclosed "["
 * matched as itself. GlobMatchPath also accepts a path with trailing separators removed, once the
 * path as given has been tried.
 */
#include "sim/glob_match.h"

#include <gtest/gtest.h>

namespace vantel3 {
namespace {

TEST(GlobMatchTest, MatchesLikeFnmatchWithoutPathnameOrEscapes) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // In "[]]" the first "]" is a member of the set. "*a*b*c" must match the last "c" after a later
  // "b", so the final row fails only because it lacks a closing "c".
  const Case cases[] = {
      {"*/Music_temp", "/mnt/sd0/Music_temp", true},
      {"*/Music_temp", "/mnt/sd0/Music_temp/x", false},
      {"*/Music_temp*", "/mnt/sd0/Music_temp/x", true},  // "*" crosses "/"
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.b?n", "RU3R.bin", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[ab", "[ab", true},                      // unclosed class is a literal "["
      {"E:\\Music*", "E:\\Music_temp\\", true},  // "\" is not an escape
      {"*a*b*c", "xxaxxbxxbxc", true},
      {"*a*b*c", "xxaxxbxxbx", false},
  };
  for (const Case& c : cases) {
    // The streamed pattern and text name the failing row.
    EXPECT_EQ(GlobMatch(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(GlobMatchPathTest, TrailingSeparatorsDoNotStopAMatch) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // The root "/" is never trimmed to "", so the empty pattern cannot match it.
  const Case cases[] = {
      {"*/Music", "/m/Music", true},
      {"*/Music", "/m/Music/", true},
      {"*/Music", "/m/Music//", true},
      {"*\\Music", "E:\\Music\\", true},
      {"*/Music/", "/m/Music/", true},  // the path as given is tried first
      {"*/Music", "/m/Music/x", false},
      {"/", "/", true},  // the root keeps its one separator
      {"", "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatchPath(c.pattern, Path(c.path)), c.matches) << c.pattern << " vs " << c.path;
  }
}

}  // namespace
}  // namespace vantel3
