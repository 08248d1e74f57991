#include "platform/desk_user_home.h"

#include <gtest/gtest.h>

#include <map>

namespace vantel3 {
namespace {

#ifdef _WIN32
constexpr const char* kHome = "USERPROFILE";
#else
constexpr const char* kHome = "HOME";
#endif

TEST(DeskUserHomeTest, TheDeskUsersHomeUnderSudoAndOtherwise) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool root;
    const char* expected;
  };
  const Case cases[] = {
      {"$HOME", {{kHome, "/home/anna"}}, false, "/home/anna"},
      {"trailing separators go", {{kHome, "/home/anna//"}}, false, "/home/anna"},
      {"a relative $HOME gives way to the database", {{kHome, "anna"}}, false, "/db/self"},
      {"no $HOME: the database", {}, false, "/db/self"},
      {"sudo: the invoking user's", {{kHome, "/root"}, {"SUDO_USER", "anna"}}, true, "/db/anna"},
      {"sudo by root itself", {{kHome, "/root"}, {"SUDO_USER", "root"}}, true, "/root"},
      {"SUDO_USER without root rights",
       {{kHome, "/home/bo"}, {"SUDO_USER", "anna"}},
       false,
       "/home/bo"},
      {"sudo for a user without a home", {{kHome, "/root"}, {"SUDO_USER", "ghost"}}, true, ""},
      {"a root folder hides nothing", {{kHome, "/"}}, false, ""},
#ifdef _WIN32
      {"a Windows profile", {{"USERPROFILE", "C:\\Users\\anna\\"}}, false, "C:\\Users\\anna"},
      {"a drive is no home", {{"USERPROFILE", "C:\\"}}, false, ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeskUserEnvironment environment;
    environment.getEnv = [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    environment.homeOf = [](const std::string& user) -> std::string {
      if (user.empty()) return "/db/self";
      return user == "anna" ? "/db/anna" : "";
    };
    environment.runsAsRoot = [&] { return c.root; };
    EXPECT_EQ(DeskUserHome(environment), c.expected);
  }
}

}  // namespace
}  // namespace vantel3
