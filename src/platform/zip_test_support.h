// Test-only: writes small zips with libarchive, including the hostile ones a download could
// be (entries that climb out, links), for the tests of unpacking and of the package search.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel3 {

struct ZipTestEntry {
  std::string name;
  std::string content;
  // AE_IFREG, AE_IFDIR or AE_IFLNK (then `content` is the link's target).
  unsigned type = AE_IFREG;
};

inline void WriteTestZip(const std::string& path, const std::vector<ZipTestEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    ADD_FAILURE() << "cannot write " << path << ": " << archive_error_string(a);
    archive_write_free(a);
    return;
  }
  for (const ZipTestEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
    if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.content.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_size(entry,
                             static_cast<la_int64_t>(e.type == AE_IFREG ? e.content.size() : 0));
    }
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace vantel3
