// The owner's settings file (POSIX), read and written through descriptors of folders opened
// without following links, so that a run through sudo never writes where a link of the
// user's points.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/run_owner.h"
#include "platform/user_folders.h"

namespace vantel3 {

namespace {

// Write puts the new text under kSettingsFileNew and renames it over this name, so readers see
// either the whole old file or the whole new one.
constexpr const char* kSettingsFile = "vantel3-updater.conf";
constexpr const char* kSettingsFileNew = "vantel3-updater.conf.new";
// ReadText checks this limit before each 4096-byte read, so the text can end up to 4095 bytes past
// 64 KiB.
constexpr std::size_t kMaxSettingsBytes = std::size_t{64} * 1024;

class OwnerSettingsStore final : public SettingsStore {
 public:
  OwnerSettingsStore(RunOwner owner, std::string base, std::vector<std::string> names)
      : owner_(std::move(owner)), base_(std::move(base)), names_(std::move(names)) {}

  std::string Read(const std::string& key) override {
    HeldFolder folder = Open(false);
    return folder.valid() ? ReadIniSetting(ReadText(folder.fd()), key) : std::string();
  }

  // The current text is read first, so WriteIniSetting can keep other keys. Returns 1 only after
  // the new text is fully written, synced and renamed into place, and 0 on any failure.
  int Write(const std::string& key, const std::string& value) override {
    HeldFolder folder = Open(true);
    if (!folder.valid()) return 0;
    const std::string text = WriteIniSetting(ReadText(folder.fd()), key, value);
    const int fd = CreateOwnerFile(folder.fd(), kSettingsFileNew, owner_, true);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
      // A zero or failed write ends the loop, and the short count makes `complete` false.
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    // A failed write or rename removes the partial .new file, so it is not left beside the
    // settings.
    if (!complete || ::renameat(folder.fd(), kSettingsFileNew, folder.fd(), kSettingsFile) != 0) {
      ::unlinkat(folder.fd(), kSettingsFileNew, 0);
      return 0;
    }
    return 1;
  }

 private:
  // With an empty base, or a base that cannot be opened as a folder, the result is invalid, so
  // Read gives "" and Write gives 0. Otherwise OpenOwnerFolders walks names_ below the base,
  // creating folders when `create` is set.
  HeldFolder Open(bool create) {
    if (base_.empty()) return {};
    const int base = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return {};
    HeldFolder held(base);
    std::string why;
    return OpenOwnerFolders(base, names_, owner_, create, why);
  }

  static std::string ReadText(int folder) {
    std::string text;
    // With O_NOFOLLOW, a link at the settings name fails to open and is read as empty text.
    const int fd = ::openat(folder, kSettingsFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n = 0;
    while (text.size() < kMaxSettingsBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
  }

  RunOwner owner_;
  std::string base_;
  std::vector<std::string> names_;
};

}  // namespace

// Example: an elevated run uses "<owner home>/.config/vantel3-updater". An own run with
// XDG_CONFIG_HOME "/x" uses "/x/vantel3-updater". A relative or empty XDG_CONFIG_HOME falls back
// to "<home>/.config/vantel3-updater".
std::unique_ptr<SettingsStore> MakeOwnerSettingsStore(const RunOwner& owner,
                                                      const std::string& xdgConfigHome,
                                                      const std::string& home) {
  const std::vector<std::string> inHome = {".config", "vantel3-updater"};
  // A run for another user cannot trust the environment it was given: the home comes from
  // the user database. The owner's own run honours $XDG_CONFIG_HOME as QSettings does.
  if (owner.elevated) return std::make_unique<OwnerSettingsStore>(owner, owner.home, inHome);
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
    return std::make_unique<OwnerSettingsStore>(owner, xdgConfigHome,
                                                std::vector<std::string>{"vantel3-updater"});
  }
  return std::make_unique<OwnerSettingsStore>(owner, home, inHome);
}

}  // namespace vantel3
