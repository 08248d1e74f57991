/*
 * Scans forward for the key, a colon, an opening quote and a closing quote, and returns a view
 * between the quotes, or nothing on any miss.
 */
#include "formats/quoted_value.h"

namespace vantel3 {

std::optional<std::string_view> FindQuotedValue(std::string_view text, std::string_view quotedKey) {
  const std::size_t at = text.find(quotedKey);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t colon = text.find(':', at);
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('"', colon);
  if (open == std::string_view::npos) return std::nullopt;
  // Searching from open + 1 keeps the opening quote out of the match.
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

}  // namespace vantel3
