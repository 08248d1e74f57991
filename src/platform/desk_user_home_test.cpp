/*
 * Runs DeskUserHome through a table of cases against a fake environment, on each platform with the
 * variable that platform reads. Each case sets the environment variables, what the elevated-owner
 * query returns and the home expected, so the sudo, relative, missing and root-folder paths are
 * each checked.
 */
#include "platform/desk_user_home.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vantel3 {
namespace {

#ifdef _WIN32
// Windows reads the profile variable where other systems read HOME, so the same cases run on both.
constexpr const char* kHome = "USERPROFILE";
#else
constexpr const char* kHome = "HOME";
#endif

TEST(DeskUserHomeTest, TheDeskUsersHomeUnderSudoAndOtherwise) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    // The home of the user a root run works for (sudo, pkexec); nullopt: not such a run.
    std::optional<std::string> elevatedHome;
    const char* expected;
  };
  // The fake database gives "/db/self" only for the running user, so an expected "/db/self" shows
  // that the environment variable was passed over for the database.
  const Case cases[] = {
      {"$HOME", {{kHome, "/home/anna"}}, std::nullopt, "/home/anna"},
      {"trailing separators go", {{kHome, "/home/anna//"}}, std::nullopt, "/home/anna"},
      {"a relative $HOME gives way to the database", {{kHome, "anna"}}, std::nullopt, "/db/self"},
      {"no $HOME: the database", {}, std::nullopt, "/db/self"},
      {"sudo: the invoking user's, not root's $HOME", {{kHome, "/root"}}, "/db/anna", "/db/anna"},
      {"sudo -E: the invoking user's from the database, not the kept $HOME",
       {{kHome, "/home/elsewhere"}},
       "/db/anna",
       "/db/anna"},
      {"sudo for a user without a home", {{kHome, "/root"}}, "", ""},
      {"a root folder hides nothing", {{kHome, "/"}}, std::nullopt, ""},
#ifdef _WIN32
      {"a Windows profile",
       {{"USERPROFILE", "C:\\Users\\anna\\"}},
       std::nullopt,
       "C:\\Users\\anna"},
      {"a drive is no home", {{"USERPROFILE", "C:\\"}}, std::nullopt, ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeskUserEnvironment environment;
    // A name missing from the case's map reads as "", which is how the "no $HOME" case has no
    // variable at all.
    environment.getEnv = [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    // Any named user has no home here, so only the lookup of the running user ("") can produce a
    // home.
    environment.homeOf = [](const std::string& user) -> std::string {
      return user.empty() ? "/db/self" : "";
    };
    // nullopt stands for an ordinary run; a string, even "", stands for a root run working for
    // another user.
    environment.elevatedOwnerHome = [&] { return c.elevatedHome; };
    EXPECT_EQ(DeskUserHome(environment), c.expected);
  }
}

}  // namespace
}  // namespace vantel3
