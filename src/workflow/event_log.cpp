/*
 * Formats copy and read-back records as log lines. The texts are the same as those of
 * logev::Copied, logev::CopySourceMissing and logev::ReadBack, so the Parse of those kinds reads
 * these lines back.
 */
#include "workflow/event_log.h"

#include "platform/error_names.h"

namespace vantel3 {

std::string FormatCopyEvent(const CopyRecord& record) {
  std::string text = "copy " + record.from + " -> " + record.to + ": ";
  if (!record.error.empty()) return text + "FAILED: " + record.error;
  // A negative byte count is written as "? bytes". A failure replaces both the count and the time.
  text += record.bytes < 0 ? std::string("? bytes") : std::to_string(record.bytes) + " bytes";
  return text + " in " + std::to_string(record.elapsedMs) + " ms";
}

std::string FormatSourceMissingEvent(const std::string& from, const std::string& to) {
  return "copy " + from + " -> " + to + ": not started: source missing: " +
         ErrorName(std::make_error_code(std::errc::no_such_file_or_directory));
}

std::string FormatReadBackEvent(const ReadBackRecord& record) {
  std::string text = "read back " + record.copy + ": ";
  if (record.outcome == ReadBackOutcome::kNotRead) return text + "not read (--no-verify)";
  text += ReadBackOutcomeName(record.outcome);
  // For a difference, the count is the number of equal bytes before it, not the file's size.
  if (record.outcome == ReadBackOutcome::kDiffers) {
    return text + " from the package after " + std::to_string(record.bytes) + " equal bytes";
  }
  return text + " (" + std::to_string(record.bytes) + " bytes)";
}

}  // namespace vantel3
