#include "formats/quoted_value.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel3 {
namespace {

// What the simulated device and the replay keep as the file has it, where the updater's own
// decision trims (see ExtractVersionValue's cases).
TEST(FindQuotedValueTest, TheValueAsTheFileHasItWithoutEscapes) {
  const struct {
    std::string text;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"df":" usb "})", " usb "},  // untrimmed
      {R"({"df" :"usb"})", "usb"},     // anything between key and colon is skipped
      {R"({"df":"a\"b"})", "a\\"},     // no escapes: the value ends at the next quote
      // The first "df" in quotes counts, a value's too, as the updater reads the file.
      {R"({"bt":"df","x":"y","df":"uart"})", "y"},
      {R"({"xdf":"no"})", std::nullopt},
      {R"({"df":"open)", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> found = FindQuotedValue(c.text, "\"df\"");
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.value) << c.text;
  }
}

}  // namespace
}  // namespace vantel3
