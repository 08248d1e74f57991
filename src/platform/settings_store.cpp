/*
 * Reads and rewrites one key of the [General] section in INI text as QSettings writes it. Both
 * entry points split the text into lines, let FindKey find the key's line and where the section
 * ends, and convert values with Unescape or Escape. WriteIniSetting replaces the key's line,
 * inserts a new one into the section, or appends a new section, and copies every other line
 * unchanged.
 */
#include "platform/settings_store.h"

#include <cctype>
#include <vector>

namespace vantel3 {

namespace {

constexpr std::string_view kGeneral = "[General]";

// The back also drops '\r', so lines of a CRLF file compare equal to "[General]" and to keys.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// At most three bytes are needed, since a \x escape takes at most four hex digits; 0xE9 gives C3
// A9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A value as QSettings writes it: quotes around the parts that need them, backslash escapes
// (\\, \", \n, \t, \r, \xHHHH) anywhere.
std::string Unescape(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // Quotes are dropped wherever they stand; a quote that belongs to the value arrives through
    // the backslash branch below, and a backslash at the very end is kept as it is.
    if (c == '"') continue;
    if (c != '\\' || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const char e = raw[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 'x') {
      unsigned code = 0;
      std::size_t digits = 0;
      while (digits < 4 && i + 1 < raw.size() &&
             std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
        const char h = raw[++i];
        // OR-ing 0x20 lowercases 'A'–'F', so "\x00E9" and "\x00e9" both give 0xE9.
        code = code * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        ++digits;
      }
      AppendUtf8(out, code);
    } else {
      out += e;
    }
  }
  return out;
}

std::string Escape(const std::string& value) {
  // The whole value is always quoted, so commas, semicolons and '=' read back unchanged; bytes of
  // non-ASCII text pass through as they are.
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A final newline adds no empty last line; empty text gives no lines.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Where `key` stands in the [General] section: its line's index, or lines.size().
std::size_t FindKey(const std::vector<std::string_view>& lines, const std::string& key,
                    std::size_t& sectionEnd, bool& sectionSeen) {
  bool inGeneral = false;
  sectionSeen = false;
  sectionEnd = lines.size();
  std::size_t found = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (!line.empty() && line.front() == '[') {
      // sectionEnd is the index of the header that follows [General]; it stays lines.size() when
      // [General] runs to the end.
      if (inGeneral) sectionEnd = i;
      inGeneral = line == kGeneral;
      sectionSeen = sectionSeen || inGeneral;
      continue;
    }
    if (!inGeneral) continue;
    const std::size_t equals = line.find('=');
    // With the key given twice, the later line wins.
    if (equals != std::string_view::npos && Trim(line.substr(0, equals)) == key) found = i;
  }
  return found;
}

}  // namespace

std::string ReadIniSetting(std::string_view text, const std::string& key) {
  const std::vector<std::string_view> lines = Lines(text);
  std::size_t sectionEnd = 0;
  bool sectionSeen = false;
  const std::size_t at = FindKey(lines, key, sectionEnd, sectionSeen);
  // A missing key reads as empty, the same as an empty value.
  if (at == lines.size()) return {};
  const std::string_view line = Trim(lines[at]);
  return Unescape(Trim(line.substr(line.find('=') + 1)));
}

std::string WriteIniSetting(std::string_view text, const std::string& key,
                            const std::string& value) {
  std::vector<std::string_view> lines = Lines(text);
  std::size_t sectionEnd = 0;
  bool sectionSeen = false;
  const std::size_t at = FindKey(lines, key, sectionEnd, sectionSeen);
  const std::string entry = key + "=" + Escape(value);
  std::vector<std::string> out(lines.begin(), lines.end());
  if (at != lines.size()) {
    out[at] = entry;
  } else if (sectionSeen) {
    // After the section's last line that holds something.
    std::size_t insert = sectionEnd;
    while (insert > 0 && Trim(out[insert - 1]).empty()) --insert;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert), entry);
  } else {
    // A blank line separates the new section from content already there.
    if (!out.empty() && !Trim(out.back()).empty()) out.emplace_back();
    out.emplace_back(kGeneral);
    out.push_back(entry);
  }
  std::string joined;
  // Every line, the last included, ends with "\n"; a '\r' kept from a CRLF line stays before it.
  for (const std::string& line : out) joined.append(line).append("\n");
  return joined;
}

}  // namespace vantel3
