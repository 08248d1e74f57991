// A build without a zip reader: every archive is refused with the way round it.
#include "platform/zip_archive.h"

namespace vantel3 {

const bool kCanReadZip = false;

namespace {
std::string ExtractFirst(const std::string& archive) {
  return archive + ": this build cannot read a .zip; extract it first (Extract All...) and " +
         "give the folder it makes";
}
}  // namespace

int UnpackZip(const std::string& archive, const std::string&, const ZipLimits&,
              std::string& error) {
  error = ExtractFirst(archive);
  return 0;
}

int ReadZipEntry(const std::string& archive, const std::string&, std::size_t, std::size_t,
                 std::string&, std::string&, std::string& error) {
  error = ExtractFirst(archive);
  return 0;
}

}  // namespace vantel3
