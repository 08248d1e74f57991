// The one reader of `"key":"value"` members, the syntax of the device's second-generation
// version files: the updater's decision, the simulated device and the replay of a run log
// all read those files, or their text in a log, through it.
#pragma once

#include <optional>
#include <string_view>

namespace vantel3 {

// The value of `quotedKey` (the key with its quotes, "\"bt\"") in `text`: from the key's first
// occurrence, the first colon after it, the first quote after that colon, up to the next
// quote. Whatever stands between key, colon and quote (spaces, anything) is skipped, as the
// device's files are read; there are no escapes (a backslash is an ordinary byte, the value
// ends at the next quote). The value is returned as it stands, untrimmed, as a view into
// `text`. Nothing when the key, the colon or either quote is missing.
std::optional<std::string_view> FindQuotedValue(std::string_view text, std::string_view quotedKey);

}  // namespace vantel3
