/*
 * Checks that ErrorName names an error the same way whether it comes from std::errc or from the
 * system category. It checks that ErrorFromName reads each name back and that DescribeError puts
 * the name and the system text together. It also covers an error with no entry in the table, the
 * empty error, and a name the table does not know.
 */
#include "platform/error_names.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantel3 {
namespace {

TEST(ErrorNamesTest, NamesAnErrorWhateverItsCategoryAndReadsTheNameBack) {
  struct Case {
    std::error_code error;
    const char* name;
  };
  const Case cases[] = {
      {std::make_error_code(std::errc::device_or_resource_busy), "device_or_resource_busy"},
      {std::make_error_code(std::errc::no_such_file_or_directory), "no_such_file_or_directory"},
      {std::make_error_code(std::errc::no_such_device), "no_such_device"},
#ifndef _WIN32
      // As the system's own calls give it (Windows' codes are turned into these by the
      // file system already).
      {std::error_code(EIO, std::system_category()), "io_error"},
      {std::error_code(ENOSPC, std::system_category()), "no_space_on_device"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorName(c.error), c.name);
    std::error_code back;
    ASSERT_TRUE(ErrorFromName(c.name, back));
    // ErrorFromName always gives a generic code, while the case may hold a system-category one. So
    // the two are compared through the original's default condition, not directly.
    EXPECT_TRUE(back == c.error.default_error_condition());
    EXPECT_EQ(DescribeError(c.error), std::string(c.name) + " (" + c.error.message() + ")");
  }
}

TEST(ErrorNamesTest, AnErrorWithoutANameShowsItsCategoryAndValue) {
  // bad_message has no entry in the table, so the category-and-value form is used.
  EXPECT_EQ(ErrorName(std::make_error_code(std::errc::bad_message)),
            "error generic:" + std::to_string(static_cast<int>(std::errc::bad_message)));
  EXPECT_EQ(ErrorName(std::error_code()), "");
  EXPECT_EQ(DescribeError(std::error_code()), "");
  std::error_code untouched;
  // The system's message text is not a name, and a failed lookup must leave the output code empty.
  EXPECT_FALSE(ErrorFromName("Input/output error", untouched));
  EXPECT_FALSE(untouched);
}

}  // namespace
}  // namespace vantel3
