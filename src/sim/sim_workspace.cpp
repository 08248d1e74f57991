/*
 * Lays out and tears down a simulation workspace. The constructor stacks the updater's file system
 * in layers (real files, the simulated device's view of them, the call-numbering kill switch, then
 * the fault injector that the updater calls) and loads the scenario's fault rules into the top
 * layer. Create picks the root folder, builds the package and program folders and starts the
 * device, then optionally swaps in a real package; Open takes up an existing folder and restarts
 * the device instead. The destructor unplugs the device from the library, destroys it and removes
 * the folder unless it is kept.
 */
#include "sim/sim_workspace.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "dfu/dfu_binding.h"
#include "formats/package_version_file.h"
#include "fsops/tree_ops.h"
#include "platform/process.h"
#include "platform/system_services.h"

namespace vantel3 {

namespace {

// The scenario's name for the package's library, whatever the file is called on this system.
constexpr const char* kLibraryEntryName = "libhiddfu.so";
// Only names the program path; Build writes no file under this name, only the marker beside it.
constexpr const char* kProgramFileName = "vantel3-updater";

// Matches the scenario's omit set by exact name, so folders, file names and kLibraryEntryName are
// each checked as written there.
bool Omitted(const Scenario& scenario, const char* name) {
  return scenario.package.omit.count(name) != 0;
}

// Image bytes: a header line naming the version, then filler so copies move real data.
std::string Image(const char* header, const std::string& version, char fill) {
  // For version "4.0.0" the result is the header, "4.0.0", a newline and 4096 fill characters.
  return header + version + "\n" + std::string(4096, fill);
}

// Small files in nested folders of each content folder.
struct PackageFile {
  const char* folder;
  const char* path;
  const char* content;
};
// WritePackage picks these out by folder; a slash in a path makes WritePackage create the nested
// folders first.
constexpr PackageFile kContentFiles[] = {
    {"locale", "en/messages.txt", "update=Update\n"},
    {"locale", "ko/messages.txt", "update=업데이트\n"},
    {"locale", "index.txt", "en ko\n"},
    {"brl", "tables/en-us-g2.ctb", "include en-us-g1.ctb\n"},
    {"brl", "tables/en-us-g1.ctb", "sign ! 235\n"},
    {"brl", "ko.tbl", "ko 1\n"},
    {"Daisy", "book1/ncc.html", "<html><title>Book 1</title></html>\n"},
    {"Daisy", "book1/audio/01.mp3", "ID3 chapter one"},
    {"Music", "samples/track01.mp3", "ID3 track one"},
};

// A file fault that names no operation is added once for each operation listed here.
constexpr FsOp kRuledOps[] = {
    FsOp::kStatus,     FsOp::kListDirectory, FsOp::kCreateDirectory, FsOp::kRemoveDirectory,
    FsOp::kRemoveFile, FsOp::kRename,        FsOp::kCopyFile,        FsOp::kReadFile,
    FsOp::kWriteFile,  FsOp::kFlushFile,     FsOp::kSyncFileSystem,  FsOp::kOpenForReading,
};

}  // namespace

// Members are built in declaration order, so each layer exists before the one wrapping it; the
// device is given the member copy scenario_, not the caller's scenario, so it stays valid however
// long the caller's object lives.
SimWorkspace::SimWorkspace(const Scenario& scenario, Clock& clock, std::string root, bool keep)
    : scenario_(scenario),
      root_(std::move(root)),
      keep_(keep),
      nativeFs_(MakeNativeFileSystem()),
      device_(std::make_unique<SimulatedDevice>(scenario_, clock, *nativeFs_, root_)),
      simFs_(*nativeFs_, *device_),
      killFs_(simFs_, SimKillSwitchFromEnvironment()),
      faultFs_(killFs_),
      volumes_(*device_),
      usb_(*device_),
      programPath_(root_ + "/program/" + kProgramFileName) {
  device_->UseExfatDevices(SimExfatDevicesFromEnvironment());
  // A call refused by a rule never reaches the device's file system; the device still sees
  // the time move.
  faultFs_.SetHook([device = device_.get()](FsOp, const Path&) { device->Tick(); });
  for (const FileFault& fault : scenario_.faults.fileFaults) {
    // A fault without a times count stays active for every call.
    const int count =
        fault.times ? static_cast<int>(*fault.times) : FaultInjectingFileSystem::kAlways;
    if (!fault.op) {
      // Each operation gets its own rule with the same path pattern, error and count.
      for (FsOp op : kRuledOps) faultFs_.AddFault(op, fault.pathPattern, fault.error, count);
    } else {
      faultFs_.AddFault(*fault.op, fault.pathPattern, fault.error, count);
    }
  }
  for (const CopyCorruption& corruption : scenario_.faults.corruptCopies) {
    const int count =
        corruption.times ? static_cast<int>(*corruption.times) : FaultInjectingFileSystem::kAlways;
    // Copy corruptions follow the same count rule as file faults.
    faultFs_.AddCorruption(corruption.pathPattern, corruption.offset, count);
  }
}

SimWorkspace::~SimWorkspace() {
  // Unplugs the device from the library before the device is destroyed, so the library holds no
  // pointer to its endpoint afterwards.
  if (attach_ != nullptr) attach_(nullptr);
  // The device goes first: it unmounts drives that live on their own file systems.
  device_.reset();
  if (!keep_) {
    std::error_code ec;
    // The error_code overload makes a failed removal silent instead of throwing from the
    // destructor.
    std::filesystem::remove_all(PathFromUtf8(root_), ec);
  }
}

// With keepDir set, the folder is made absolute and normalized, created when missing and refused
// unless empty; otherwise a new temp folder is made. On any later failure the returned null drops
// the workspace, and its destructor removes a temp root, while a kept folder stays with whatever
// was written.
std::unique_ptr<SimWorkspace> SimWorkspace::Create(const Scenario& scenario, Clock& clock,
                                                   const SimWorkspaceOptions& options,
                                                   std::string& error) {
  std::string root;
  const bool keep = !options.keepDir.empty();
  if (keep) {
    std::error_code ec;
    const Path dir =
        std::filesystem::absolute(PathFromUtf8(options.keepDir), ec).lexically_normal();
    // One error_code covers both steps; creation is skipped when making the path absolute already
    // failed.
    if (!ec) std::filesystem::create_directories(dir, ec);
    if (ec) {
      error = options.keepDir + ": " + ec.message();
      return nullptr;
    }
    std::vector<DirEntry> entries;
    // No workspace exists yet, so a separate native file system lists the folder.
    if (std::error_code lec = MakeNativeFileSystem()->ListDirectory(dir, entries);
        lec || !entries.empty()) {
      error = options.keepDir + (lec ? ": " + lec.message() : ": not empty");
      return nullptr;
    }
    root = dir.string();
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  } else if (MakeTempFolder("vantel3-sim-", root, error) == 0) {
    return nullptr;
  }

  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<SimWorkspace> workspace(new SimWorkspace(scenario, clock, root, keep));
  // FindSimLibrary can return an empty path; WritePackage reports that unless the scenario omits
  // the library.
  const std::string library = options.libraryPath.empty() ? FindSimLibrary() : options.libraryPath;
  if (!workspace->Build(library, error)) return nullptr;
  // The package is replaced only after Build, which has already started the device on the
  // generated package.
  if (!options.packageDir.empty() && !workspace->ReplacePackage(options.packageDir, clock, error)) {
    return nullptr;
  }
  return workspace;
}

std::unique_ptr<SimWorkspace> SimWorkspace::Create(const Scenario& scenario, Clock& clock,
                                                   const std::string& keepDir, std::string& error) {
  SimWorkspaceOptions options;
  options.keepDir = keepDir;
  return Create(scenario, clock, options, error);
}

// Requires the four folders a built workspace has, constructs the workspace with keep set so
// nothing is ever removed, and restarts the device on the drives as they are.
std::unique_ptr<SimWorkspace> SimWorkspace::Open(const std::string& dir, const Scenario& scenario,
                                                 Clock& clock, std::string& error) {
  std::error_code ec;
  const Path absolute = std::filesystem::absolute(PathFromUtf8(dir), ec).lexically_normal();
  if (ec) {
    error = dir + ": " + ec.message();
    return nullptr;
  }
  std::string root = absolute.string();
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  std::unique_ptr<FileSystem> fs = MakeNativeFileSystem();
  for (const char* folder : {"/data", "/program", "/media", "/device"}) {
    EntryType type = EntryType::kOther;
    if (fs->Status(root + folder, type) || type != EntryType::kDirectory) {
      // folder + 1 skips the leading slash, so "/data" is reported as "data".
      error = dir + ": not a simulation workspace (no folder " + (folder + 1) + ")";
      return nullptr;
    }
  }
  std::unique_ptr<SimWorkspace> workspace(new SimWorkspace(scenario, clock, root, true));
  if (!workspace->device_->Restart(error)) return nullptr;
  return workspace;
}

// Returns 1 on success or 0 with error set; the folders come first, then the package and the
// marker, and the device's Start result is Build's result.
int SimWorkspace::Build(const std::string& libraryPath, std::string& error) {
  auto fail = [&](const std::string& path, std::error_code ec) {
    error = path + ": " + ec.message();
    return 0;
  };
  for (const char* folder : {"/data", "/program"}) {
    if (std::error_code ec = nativeFs_->CreateDirectory(root_ + folder)) {
      return fail(root_ + folder, ec);
    }
  }
  if (!WritePackage(libraryPath, error)) return 0;
  if (scenario_.program.faBinPresent) {
    // The marker is written only when the scenario says fa.bin is present.
    if (std::error_code ec = nativeFs_->WriteFile(programMarkerPath(), std::string(1, '\x01'))) {
      return fail(programMarkerPath(), ec);
    }
  }
  return device_->Start(error);
}

// Writes each package entry the scenario does not omit, stopping at the first failure with error
// naming the path.
int SimWorkspace::WritePackage(const std::string& libraryPath, std::string& error) {
  const PackageScenario& p = scenario_.package;
  const std::string data = packageDir();
  auto write = [&](const std::string& path, std::string_view bytes) {
    if (std::error_code ec = nativeFs_->WriteFile(path, bytes)) {
      error = path + ": " + ec.message();
      return false;
    }
    return true;
  };
  auto makeDirs = [&](const std::string& base, const std::string& relative) {
    // Creates every prefix of relative that ends before a slash: for "Daisy/book1/audio/01.mp3"
    // that is Daisy, Daisy/book1 and Daisy/book1/audio; a folder that already exists is accepted.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      const std::string dir = base + "/" + relative.substr(0, slash);
      if (std::error_code ec = nativeFs_->CreateDirectory(dir);
          ec && ec != std::errc::file_exists) {
        error = dir + ": " + ec.message();
        return false;
      }
    }
    return true;
  };

  if (!Omitted(scenario_, "version.bin")) {
    std::string bytes;
    // EncodePackageVersionFile returns 0 when the versions cannot be encoded.
    if (EncodePackageVersionFile(p.targetVersion, p.btVersion, bytes) == 0) {
      error = "the package versions cannot be written to version.bin";
      return 0;
    }
    if (!write(data + "/version.bin", bytes)) return 0;
  }
  if (!Omitted(scenario_, "RU3R.bin") &&
      !write(data + "/RU3R.bin", Image(kSimFirmwareHeader, p.targetVersion, 'F'))) {
    return 0;
  }
  if (!Omitted(scenario_, "VO3Sboot.bin") &&
      !write(data + "/VO3Sboot.bin", Image(kSimBootLoaderHeader, p.targetVersion, 'B'))) {
    return 0;
  }
  if (!Omitted(scenario_, "firmware.dfu") &&
      !write(data + "/firmware.dfu",
             Image(kSimBluetoothHeader, p.firmwareDfuBtVersion.value_or(p.btVersion), 'D'))) {
    return 0;
  }
  for (const char* folder : {"locale", "brl", "Daisy", "Music"}) {
    if (Omitted(scenario_, folder)) continue;
    // The trailing slash makes the content folder itself, even if no file in kContentFiles belongs
    // to it.
    if (!makeDirs(data, std::string(folder) + "/")) return 0;
    for (const PackageFile& file : kContentFiles) {
      if (std::string_view(file.folder) != folder) continue;
      const std::string relative = std::string(folder) + "/" + file.path;
      if (!makeDirs(data, relative) || !write(data + "/" + relative, file.content)) return 0;
    }
  }
  // The omit check uses the scenario's name, while the copy lands under the platform's file name
  // from libraryPath().
  if (!Omitted(scenario_, kLibraryEntryName)) {
    if (libraryPath.empty()) {
      error = std::string("the stand-in library ") + kDfuLibraryFileName +
              " was not found (build the target hiddfu, or set VANTEL3_SIM_LIBRARY)";
      return 0;
    }
    if (std::error_code ec = nativeFs_->CopyFile(libraryPath, this->libraryPath())) {
      error = libraryPath + ": " + ec.message();
      return 0;
    }
  }
  return 1;
}

// Returns 1 or 0 with error set. The library file is skipped on both passes, so the copy written
// by Build survives and a library in the given folder is never copied in.
int SimWorkspace::ReplacePackage(const std::string& folder, Clock& clock, std::string& error) {
  FileSystem& fs = *nativeFs_;
  const std::string data = packageDir();
  std::vector<DirEntry> entries;
  if (std::error_code ec = fs.ListDirectory(data, entries)) {
    error = data + ": " + ec.message();
    return 0;
  }
  for (const DirEntry& entry : entries) {
    if (entry.name == kDfuLibraryFileName) continue;
    const std::string path = data + "/" + entry.name;
    const bool removed =
        entry.type == EntryType::kDirectory ? DeleteTree(fs, path) != 0 : !fs.RemoveFile(path);
    if (!removed) {
      error = path + ": cannot be removed";
      return 0;
    }
  }
  if (std::error_code ec = fs.ListDirectory(PathFromUtf8(folder), entries)) {
    error = folder + ": " + ec.message();
    return 0;
  }
  for (const DirEntry& entry : entries) {
    // The package's own library is for the real device; the simulation needs its stand-in.
    if (entry.name == kDfuLibraryFileName) continue;
    const std::string from = PathToUtf8(PathFromUtf8(folder) / PathFromUtf8(entry.name));
    const std::string to = data + "/" + entry.name;
    bool copied = true;
    // Entries that are neither folders nor files are skipped and count as copied.
    if (entry.type == EntryType::kDirectory) {
      copied = CopyTree(fs, clock, from, to) != 0;
    } else if (entry.type == EntryType::kFile) {
      copied = !fs.CopyFile(PathFromUtf8(from), to);
    }
    if (!copied) {
      error = from + ": cannot be copied into the workspace's package";
      return 0;
    }
  }
  return 1;
}

std::string SimWorkspace::libraryPath() const {
  return packageDir() + "/" + kDfuLibraryFileName;
}

// Returns 0 for a null module or a module without the attach export. A different attach function
// already in use is first called with null to unplug the device; attaching through the same
// function again plugs the device in again without unplugging it.
int SimWorkspace::AttachToLibrary(LibraryLoader& loader, void* module) {
  if (module == nullptr) return 0;
  auto attach =
      reinterpret_cast<Vantel3SimAttachFn>(loader.Symbol(module, VANTEL3_SIM_ATTACH_EXPORT));
  if (attach == nullptr) return 0;
  if (attach_ != nullptr && attach_ != attach) attach_(nullptr);
  attach_ = attach;
  attach_(&device_->DfuEndpoint());
  return 1;
}

}  // namespace vantel3
