#include "session/run_session.h"

#include <filesystem>
#include <system_error>

#include "dfu/dfu_binding.h"
#include "dfu/library_machine.h"
#include "dfu/sibling_build.h"
#include "platform/desk_user_home.h"
#include "platform/process.h"
#include "session/package_source.h"
#include "workflow/update_worker.h"

namespace vantel3 {

std::unique_ptr<RunSession> RunSession::Create(const SessionOptions& options,
                                               SystemServices& system, std::string& error,
                                               int& status) {
  std::unique_ptr<RunSession> session(new RunSession(system));
  session->unpackedPackage_ = options.unpackedPackage;
  if (options.virtualClock) {
    auto clock = std::make_unique<VirtualClock>();
    session->virtualClock_ = clock.get();
    session->clock_ = std::move(clock);
  } else {
    session->clock_ = std::make_unique<SteadyClock>(options.speed);
  }
  if (options.scenarioPath.empty()) {
    std::unique_ptr<LogFolder> folder = options.logFolder.empty()
                                            ? system.OpenLogFolder()
                                            : std::make_unique<PathLogFolder>(options.logFolder);
    session->packageDir_ = options.packageDir;
    session->StartLog(options, *folder, system.fs(), system.volumes(), system.programPath(),
                      options.packageDir.empty() ? system.packageDir() : options.packageDir);
    return session;
  }

  if (LoadScenarioFile(system.fs(), options.scenarioPath, session->scenario_, error) == 0) {
    status = kExitUsage;
    return nullptr;
  }
  session->keepWorkspace_ = !options.keepDir.empty() || !options.resumeDir.empty();
  SimWorkspaceOptions workspaceOptions;
  workspaceOptions.keepDir = options.keepDir;
  workspaceOptions.packageDir = options.packageDir;
  session->workspace_ =
      options.resumeDir.empty()
          ? SimWorkspace::Create(session->scenario_, *session->clock_, workspaceOptions, error)
          : SimWorkspace::Open(options.resumeDir, session->scenario_, *session->clock_, error);
  if (!session->workspace_) {
    error = "cannot make the simulation's workspace: " + error;
    status = kExitFailure;
    return nullptr;
  }
  SimWorkspace& ws = *session->workspace_;
  // Never the user's log folder: a simulation's log stays with its workspace.
  PathLogFolder folder(options.logFolder.empty() ? ws.root() + "/log/" : options.logFolder);
  session->StartLog(options, folder, ws.fs(), ws.volumes(), ws.programPath(), ws.packageDir());
  return session;
}

void RunSession::StartLog(const SessionOptions& options, LogFolder& folder, FileSystem& fs,
                          VolumeSource& volumes, ProgramPath& programPath,
                          const std::string& packageDir) {
  log_ = std::make_unique<RunLog>(folder, *clock_, wallClock_);
  // Paths under the user's home would put the user's name into every line support reads.
  log_->HideHomeFolder(options.homeFolder ? *options.homeFolder
                                          : DeskUserHome(ProcessDeskUserEnvironment()));
  log_->Event("program " + (options.program.empty() ? std::string("(unnamed)") : options.program));
  log_->Event("system " + system_.systemDescription());
  if (workspace_ == nullptr) {
    log_->Event("session: the real device, package folder " + packageDir);
  } else {
    std::string clock = virtualClock_ != nullptr
                            ? "virtual clock"
                            : "real clock at speed " + std::to_string(options.speed);
    log_->Event("session: simulated device, scenario " + options.scenarioPath + ", workspace " +
                workspace_->root() + ", " + clock);
    if (!options.packageDir.empty()) {
      log_->Event("package " + options.packageDir + " replaces the scenario's (its library stays)");
    }
  }
  loggedFs_ = std::make_unique<LoggingFileSystem>(fs, *log_, *clock_);
  writeWatch_ = std::make_unique<DeviceWriteWatch>(*loggedFs_);
  loggedVolumes_ = std::make_unique<LoggingVolumeSource>(volumes, *log_);
  services_ = std::make_unique<UpdateServices>(*clock_, *writeWatch_, *loggedVolumes_, programPath,
                                               packageDir, *log_);
  services_->verifyCopies = options.verifyCopies;
  if (!options.verifyCopies) log_->Event("copies are not read back (--no-verify)");
  RunLog& log = *log_;
  services_->onCopyChecked = [&log](const ReadBackRecord& record) {
    // A damaged or unreadable copy is what support looks for first.
    if (record.outcome == ReadBackOutcome::kSame || record.outcome == ReadBackOutcome::kNotRead) {
      log.Event(FormatReadBackEvent(record));
    } else {
      log.Notice(FormatReadBackEvent(record));
    }
  };
}

void RunSession::LogExit(int status) {
  log_->Notice("exit status " + std::to_string(status));
}

// The workspace (a temporary one removes itself) goes before the clock it runs on.
RunSession::~RunSession() {
  services_.reset();
  loggedVolumes_.reset();
  writeWatch_.reset();
  loggedFs_.reset();
  log_.reset();
  workspace_.reset();
}

const SimulatedUser* RunSession::scriptedUser() const {
  return workspace_ != nullptr && virtualClock_ != nullptr ? &scenario_.user : nullptr;
}

std::string RunSession::libraryPath() const {
  if (workspace_ != nullptr) return workspace_->libraryPath();
  if (packageDir_.empty()) return system_.packageFile(kDfuLibraryFileName);
  return PackageFilePath(packageDir_, kDfuLibraryFileName);
}

int RunSession::HandOverToSibling(const std::vector<std::string>& args, int& status) {
  // A simulation binds its own build's stand-in; only a Windows build has a sibling.
  if (workspace_ != nullptr || kOwnLibraryMachine == 0) return 0;
  const LibraryMachine found =
      ReadLibraryMachine(system_.fs(), PathFromUtf8(libraryPath()), kOwnLibraryMachine);
  if (found.fit != LibraryFit::kSibling) return 0;
  const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
  if (sibling.empty() || !system_.fs().Exists(PathFromUtf8(sibling))) return 0;
  std::string note = "library " + libraryPath();
  note.append(": ").append(found.reason).append("; the run goes to ").append(sibling);
  log_->Notice(note);
  std::string error;
  if (RunProgramAndWait(sibling, args, status, error) == 0) {
    std::string failed = "the " + MachineName(found.machine);
    failed.append(" build could not be started: ").append(error);
    log_->Notice(failed);
    return 0;
  }
  std::string ended = "the " + MachineName(found.machine);
  ended.append(" build ended with exit status ").append(std::to_string(status));
  if (!error.empty()) ended.append(" (").append(error).append(")");
  log_->Notice(ended);
  return 1;
}

int RunSession::GoWithoutLibrary() {
  if (!kDfuLibraryMayBeMissing) return 0;
  UsbDeviceSource* usb = workspace_ != nullptr ? &workspace_->usbDevices() : system_.usbDevices();
  // A library that is there but cannot be bound is still the failure it always was.
  if (usb == nullptr || system_.fs().Exists(PathFromUtf8(libraryPath()))) return 0;
  services_->usbWithoutLibrary = usb;
  log_->Notice("library " + libraryPath() + " missing: " + kRunsWithoutLibraryNote);
  return 1;
}

int RunSession::BindLibrary(DfuApi& api, std::string& warning) {
  if (workspace_ == nullptr && kOwnLibraryMachine != 0) {
    // A library this build cannot load is not tried: the log says what it is instead.
    const LibraryMachine found =
        ReadLibraryMachine(system_.fs(), PathFromUtf8(libraryPath()), kOwnLibraryMachine);
    if (found.fit == LibraryFit::kNeither || found.fit == LibraryFit::kSibling) {
      std::string why = found.reason;
      if (found.fit == LibraryFit::kSibling) {
        const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
        why.append("; no ").append(MachineName(found.machine)).append(" build at ");
        why.append(sibling.empty() ? std::string("a sibling folder") : sibling);
      }
      std::string note = "library " + libraryPath();
      note.append(" could not be bound: ");
      note.append(found.machine != 0 ? "machine " + MachineName(found.machine) : "no machine");
      note.append(", ").append(why);
      log_->Notice(note);
      api = DfuApi{};
      return 0;
    }
  }
  if (BindDfuLibrary(system_.loader(), libraryPath(), api) == 0) {
    log_->Notice("library " + libraryPath() + " could not be bound");
    return 0;
  }
  if (AttachDevice(api.module) == 0) {
    warning = "the package's library does not take the simulated device";
  }
  return 1;
}

int RunSession::AttachDevice(void* module) {
  log_->Event("library " + libraryPath() + " bound");
  if (workspace_ == nullptr) return 1;
  const int attached = workspace_->AttachToLibrary(system_.loader(), module);
  if (attached == 0) log_->Notice("the bound library does not take the simulated device");
  return attached;
}

int RunSession::RunOnce(UpdateContext& context, StepUi& ui) {
  const std::string run = "run " + std::to_string(++runs_);
  log_->Notice(run + " started");
  LogPackageEntries(services_->fs, services_->packageDir, *log_);
  LoggingStepUi loggedUi(ui, *log_);
  writeWatch_->Watch(&context.deviceRoot);
  int result = 0;
  if (workspace_ != nullptr) {
    // A simulated device needs no lock: nothing real is halfway through an update.
    result = UpdateWorker(context, *services_, loggedUi);
  } else {
    SleepInhibitGuard awake(system_.sleepLock());
    result = UpdateWorker(context, *services_, loggedUi);
  }
  log_->Notice(run + (result == 0 ? " ended: success end" : " ended: failure end"));
  return result;
}

void RunSession::PrepareRetry() {
  log_->Notice("Retry");
  if (workspace_ != nullptr) workspace_->device().PowerCycle();
}

void RunSession::NoteExit() {
  log_->Notice("Exit");
}

void RunSession::AbandonNow() {
  log_->Notice("the window was closed during a run: the process ends now");
  std::error_code ignored;
  // A zip's unpack folder is the process's own and goes with it.
  if (unpackedPackage_) std::filesystem::remove_all(PathFromUtf8(unpackedPackage_->path()), ignored);
  if (workspace_ == nullptr || keepWorkspace_) return;
  // The log lives in the workspace; its open file would keep the folder on Windows.
  log_->Close();
  std::filesystem::remove_all(PathFromUtf8(workspace_->root()), ignored);
}

int RunUntilDone(RunSession& session, UpdateContext& context, StepUi& ui,
                 const std::function<EndAction()>& endAction,
                 const std::function<bool(std::size_t run)>& wantsRetry) {
  for (std::size_t run = 0;; ++run) {
    const int result = session.RunOnce(context, ui);
    const bool retry = endAction() == EndAction::kRetry && wantsRetry(run);
    if (!retry) {
      session.NoteExit();
      return result == 0 ? kExitSuccess : kExitFailure;
    }
    session.PrepareRetry();
  }
}

}  // namespace vantel3
