/*
 * Sets up one run of the updater against either the real device or a simulated workspace described
 * by a scenario file, then drives its update runs. Create picks the clock and the workspace and
 * hands StartLog the file system, volumes, program path and package folder, which it wraps in
 * logging layers and bundles into the UpdateServices every run uses. The library is then dealt
 * with through HandOverToSibling, GoWithoutLibrary or BindLibrary with AttachDevice, all reading
 * libraryPath. RunUntilDone repeats RunOnce, calling PrepareRetry or NoteExit after each run;
 * AbandonNow removes temporary folders. Every method but Create uses log_, so it needs a session
 * that Create returned.
 */
#include "session/run_session.h"

#include <filesystem>
#include <system_error>

#include "dfu/dfu_binding.h"
#include "dfu/library_machine.h"
#include "dfu/sibling_build.h"
#include "platform/desk_user_home.h"
#include "platform/process.h"
#include "session/package_source.h"
#include "workflow/log_events.h"
#include "workflow/update_worker.h"

namespace vantel3 {

std::unique_ptr<RunSession> RunSession::Create(const SessionOptions& options,
                                               SystemServices& system, std::string& error,
                                               int& status) {
  // unpackedPackage_ shares ownership of a zip's unpack folder, so the folder outlives nothing the
  // session reads and AbandonNow can remove it.
  std::unique_ptr<RunSession> session(new RunSession(system));
  session->unpackedPackage_ = options.unpackedPackage;
  // virtualClock_ is a non-owning view of the same clock that clock_ owns; scriptedUser and
  // StartLog test it to tell a virtual clock from a real one.
  if (options.virtualClock) {
    auto clock = std::make_unique<VirtualClock>();
    session->virtualClock_ = clock.get();
    session->clock_ = std::move(clock);
  } else {
    session->clock_ = std::make_unique<SteadyClock>(options.speed);
  }
  // With no scenario the session talks to the real device: the log goes to options.logFolder or
  // else the system's log folder, and an empty packageDir means the system's own package folder.
  if (options.scenarioPath.empty()) {
    std::unique_ptr<LogFolder> folder = options.logFolder.empty()
                                            ? system.OpenLogFolder()
                                            : std::make_unique<PathLogFolder>(options.logFolder);
    session->packageDir_ = options.packageDir;
    session->StartLog(options, *folder, system.fs(), system.volumes(), system.programPath(),
                      options.packageDir.empty() ? system.packageDir() : options.packageDir);
    return session;
  }

  // A scenario that cannot be loaded is a usage error; the loader fills `error`.
  if (LoadScenarioFile(system.fs(), options.scenarioPath, session->scenario_, error) == 0) {
    status = kExitUsage;
    return nullptr;
  }
  // Naming a keep or resume folder marks the workspace as the owner's, so AbandonNow leaves it on
  // disk.
  session->keepWorkspace_ = !options.keepDir.empty() || !options.resumeDir.empty();
  SimWorkspaceOptions workspaceOptions;
  workspaceOptions.keepDir = options.keepDir;
  workspaceOptions.packageDir = options.packageDir;
  // A resume folder reopens an existing workspace; keepDir and packageDir only reach a newly
  // created one.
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
  // The log runs on clock_, which Create sets before calling StartLog.
  log_ = std::make_unique<RunLog>(folder, *clock_, wallClock_);
  // Paths under the user's home would put the user's name into every line support reads.
  log_->HideHomeFolder(options.homeFolder ? *options.homeFolder
                                          : DeskUserHome(ProcessDeskUserEnvironment()));
  log_->Event(logev::ProgramStarted{options.program}.Format());
  log_->Event(logev::SystemDescribed{system_.systemDescription()}.Format());
  if (workspace_ == nullptr) {
    log_->Event(logev::RealDeviceSession{packageDir}.Format());
  } else {
    std::string clock = virtualClock_ != nullptr
                            ? "virtual clock"
                            : "real clock at speed " + std::to_string(options.speed);
    log_->Event(logev::SimulatedSession{options.scenarioPath, workspace_->root(), clock}.Format());
    if (!options.packageDir.empty()) {
      log_->Event("package " + options.packageDir + " replaces the scenario's (its library stays)");
    }
  }
  // The wrappers stack: loggedFs_ wraps `fs`, writeWatch_ wraps loggedFs_, and services_ keeps
  // references to all of them, to the clock and to the log.
  loggedFs_ = std::make_unique<LoggingFileSystem>(fs, *log_, *clock_);
  writeWatch_ = std::make_unique<DeviceWriteWatch>(*loggedFs_);
  loggedVolumes_ = std::make_unique<LoggingVolumeSource>(volumes, *log_);
  services_ = std::make_unique<UpdateServices>(*clock_, *writeWatch_, *loggedVolumes_, programPath,
                                               packageDir, *log_);
  services_->verifyCopies = options.verifyCopies;
  if (!options.verifyCopies) log_->Event(logev::CopiesNotVerified{}.Format());
  RunLog& log = *log_;
  // The callback holds the log by reference; it stays valid because the destructor resets
  // services_ before log_.
  services_->onCopyChecked = [&log](const ReadBackRecord& record) {
    // A damaged or unreadable copy is what support looks for first.
    if (record.outcome == ReadBackOutcome::kSame || record.outcome == ReadBackOutcome::kNotRead) {
      log.Event(logev::ReadBack::Of(record).Format());
    } else {
      log.Notice(logev::ReadBack::Of(record).Format());
    }
  };
}

void RunSession::LogExit(int status) {
  log_->Notice(logev::ExitStatus{status}.Format());
}

// The workspace (a temporary one removes itself) goes before the clock it runs on.
RunSession::~RunSession() {
  // Each object goes before those it refers to: services_ first, then the wrappers, then the log
  // they write to; workspace_ is reset here so it goes while clock_, destroyed later with the
  // other members, still exists.
  services_.reset();
  loggedVolumes_.reset();
  writeWatch_.reset();
  loggedFs_.reset();
  log_.reset();
  workspace_.reset();
}

const SimulatedUser* RunSession::scriptedUser() const {
  // A simulation on a real clock has no scripted user: the owner answers.
  return workspace_ != nullptr && virtualClock_ != nullptr ? &scenario_.user : nullptr;
}

std::string RunSession::libraryPath() const {
  // The library comes from the workspace in a simulation, else from the system's package folder
  // when no folder was named, else from the named folder.
  if (workspace_ != nullptr) return workspace_->libraryPath();
  if (packageDir_.empty()) return system_.packageFile(kDfuLibraryFileName);
  return PackageFilePath(packageDir_, kDfuLibraryFileName);
}

int RunSession::HandOverToSibling(const std::vector<std::string>& args, int& status) {
  // A simulation binds its own build's stand-in; only a Windows build has a sibling.
  if (workspace_ != nullptr || kOwnLibraryMachine == 0) return 0;
  const LibraryMachine found =
      ReadLibraryMachine(system_.fs(), PathFromUtf8(libraryPath()), kOwnLibraryMachine);
  // Only a library fit for the sibling's machine is handed over; one fit for neither is left for
  // BindLibrary to report.
  if (found.fit != LibraryFit::kSibling) return 0;
  const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
  if (sibling.empty() || !system_.fs().Exists(PathFromUtf8(sibling))) return 0;
  log_->Notice(logev::LibraryHandedOver{libraryPath(), found.reason, sibling}.Format());
  std::string error;
  // A sibling that cannot be started is logged and this process carries on with 0.
  if (RunProgramAndWait(sibling, args, status, error) == 0) {
    log_->Notice(logev::SiblingNotStarted{MachineName(found.machine), error}.Format());
    return 0;
  }
  log_->Notice(logev::SiblingEnded{MachineName(found.machine), status, error}.Format());
  return 1;
}

int RunSession::GoWithoutLibrary() {
  // 1 lets the run go on with USB devices and no library, only when the library file is absent and
  // a USB source exists.
  if (!kDfuLibraryMayBeMissing) return 0;
  UsbDeviceSource* usb = workspace_ != nullptr ? &workspace_->usbDevices() : system_.usbDevices();
  // A library that is there but cannot be bound is still the failure it always was.
  if (usb == nullptr || system_.fs().Exists(PathFromUtf8(libraryPath()))) return 0;
  services_->usbWithoutLibrary = usb;
  log_->Notice(logev::LibraryMissing{libraryPath()}.Format());
  return 1;
}

int RunSession::BindLibrary(DfuApi& api, std::string& warning) {
  if (workspace_ == nullptr && kOwnLibraryMachine != 0) {
    // A library this build cannot load is not tried: the log says what it is instead.
    const LibraryMachine found =
        ReadLibraryMachine(system_.fs(), PathFromUtf8(libraryPath()), kOwnLibraryMachine);
    // For example a sibling fit logs "machine <name>, <reason>; no <name> build at <path>", naming
    // the sibling's path when it is known.
    if (found.fit == LibraryFit::kNeither || found.fit == LibraryFit::kSibling) {
      std::string why = found.reason;
      if (found.fit == LibraryFit::kSibling) {
        const std::string sibling = SiblingProgramPath(RunningProgramPath(), kOwnLibraryMachine);
        why.append("; no ").append(MachineName(found.machine)).append(" build at ");
        why.append(sibling.empty() ? std::string("a sibling folder") : sibling);
      }
      std::string reason =
          found.machine != 0 ? "machine " + MachineName(found.machine) : "no machine";
      reason.append(", ").append(why);
      log_->Notice(logev::LibraryNotBound{libraryPath(), reason}.Format());
      // The caller gets an empty DfuApi, so no function of a refused library is left in it.
      api = DfuApi{};
      return 0;
    }
  }
  // Simulations, builds with no own machine and libraries that fit reach the loader.
  if (BindDfuLibrary(system_.loader(), libraryPath(), api) == 0) {
    log_->Notice(logev::LibraryNotBound{libraryPath(), ""}.Format());
    return 0;
  }
  // A library that refuses the simulated device still counts as bound; only `warning` tells the
  // caller.
  if (AttachDevice(api.module) == 0) {
    warning = "the package's library does not take the simulated device";
  }
  return 1;
}

int RunSession::AttachDevice(void* module) {
  log_->Event(logev::LibraryBound{libraryPath()}.Format());
  // A real device needs no attaching.
  if (workspace_ == nullptr) return 1;
  const int attached = workspace_->AttachToLibrary(system_.loader(), module);
  if (attached == 0) log_->Notice(logev::LibraryRefusesDevice{}.Format());
  return attached;
}

int RunSession::RunOnce(UpdateContext& context, StepUi& ui) {
  // runs_ counts from 1 and keeps counting across retries.
  const int run = ++runs_;
  log_->Notice(logev::RunStarted{run}.Format());
  LogPackageEntries(services_->fs, services_->packageDir, *log_);
  LoggingStepUi loggedUi(ui, *log_);
  // The context's device root is watched so writes to it during this run are tracked.
  writeWatch_->Watch(&context.deviceRoot);
  int result = 0;
  if (workspace_ != nullptr) {
    // A simulated device needs no lock: nothing real is halfway through an update.
    result = UpdateWorker(context, *services_, loggedUi);
  } else {
    // The guard holds the sleep lock for the whole update and lets it go on leaving this block.
    SleepInhibitGuard awake(system_.sleepLock());
    result = UpdateWorker(context, *services_, loggedUi);
  }
  // UpdateWorker's 0 is logged as success.
  log_->Notice(logev::RunEnded{run, result == 0}.Format());
  return result;
}

void RunSession::PrepareRetry() {
  log_->Notice(logev::EndAnswered{true}.Format());
  // A simulated device is power-cycled so the next run starts from a fresh connection.
  if (workspace_ != nullptr) workspace_->device().PowerCycle();
}

void RunSession::NoteExit() {
  log_->Notice(logev::EndAnswered{false}.Format());
}

void RunSession::AbandonNow() {
  log_->Notice(logev::AbandonedDuringRun{}.Format());
  std::error_code ignored;
  // A zip's unpack folder is the process's own and goes with it.
  if (unpackedPackage_)
    std::filesystem::remove_all(PathFromUtf8(unpackedPackage_->path()), ignored);
  // Real sessions and kept workspaces stop here.
  if (workspace_ == nullptr || keepWorkspace_) return;
  // The log lives in the workspace; its open file would keep the folder on Windows.
  log_->Close();
  std::filesystem::remove_all(PathFromUtf8(workspace_->root()), ignored);
}

int RunUntilDone(RunSession& session, UpdateContext& context, StepUi& ui,
                 const std::function<EndAction()>& endAction,
                 const std::function<bool(std::size_t run)>& wantsRetry) {
  // `run` counts from 0; wantsRetry is asked only when endAction chose a retry, and endAction is
  // asked after every run.
  for (std::size_t run = 0;; ++run) {
    const int result = session.RunOnce(context, ui);
    const bool retry = endAction() == EndAction::kRetry && wantsRetry(run);
    if (!retry) {
      session.NoteExit();
      // Only the last run's result decides the exit status.
      return result == 0 ? kExitSuccess : kExitFailure;
    }
    session.PrepareRetry();
  }
}

}  // namespace vantel3
