// The per-user settings the updater keeps between runs (the package used last), behind one
// interface: each system keeps them where its own programs do (Linux: an INI file in the
// user's config folder, which Qt's QSettings reads as well; Windows: the user's registry),
// and tests use a stand-in in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vantel3 {

// The package the last run used: the folder or .zip as it was given or found.
inline constexpr const char* kLastPackageSetting = "lastPackage";

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The value kept under `key`; empty when none is (or the store cannot be read).
  virtual std::string Read(const std::string& key) = 0;
  // Keeps `value` under `key`: 1, or 0 when it cannot be kept; the run goes on without.
  virtual int Write(const std::string& key, const std::string& value) = 0;
};

// Keeps its values in memory only: for tests, and where a system keeps none.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::string Read(const std::string& key) override {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }
  int Write(const std::string& key, const std::string& value) override {
    values_[key] = value;
    return 1;
  }

 private:
  std::map<std::string, std::string> values_;
};

// The value of `key` in the [General] section of an INI file's text as QSettings writes it
// (a quoted value, backslash escapes); empty when the key is not there.
std::string ReadIniSetting(std::string_view text, const std::string& key);
// `text` with `key` set to `value` in its [General] section (added when missing), escaped so
// that ReadIniSetting and QSettings read it back unchanged; other lines stay as they are.
std::string WriteIniSetting(std::string_view text, const std::string& key,
                            const std::string& value);

}  // namespace vantel3
