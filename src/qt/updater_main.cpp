#include "qt/updater_main.h"

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dfu/dfu_binding.h"
#include "platform/desk_user_home.h"
#include "platform/system_services.h"
#include "platform/update_lock.h"
#include "qt/app_session.h"
#include "qt/front_request_listener.h"
#include "qt/message_box.h"
#include "qt/package_questions_qt.h"
#include "qt/step_views.h"
#include "qt/vantel3_updater_app.h"
#include "session/startup.h"
#include "session/window_options.h"
#include "ui/ui_texts.h"

namespace vantel3::qt {

namespace {

// The window over the session: the real device with the package the owner named, found or
// chose, or the scenario's simulated device through the same library binding.
int RunWindow(const WindowOptions& options, const std::vector<std::string>& args) {
  std::unique_ptr<SystemServices> system = MakeSystemServices();
  StartOptions startOptions = AppStartOptions(options);
  std::vector<std::string> runArgs = args;
  if (!options.simulate) {
    // The owner knows which package goes onto the device before any step of the update.
    QtPackageQuestions questions;
    PackagePlaces places = PackagePlacesOf(*system);
    startOptions.package = ChoosePackage(places, startOptions.packagePath, questions,
                                         DeskUserHome(ProcessDeskUserEnvironment()));
    if (!startOptions.package) {
      std::fprintf(stderr, "%s: %s\n", kAppName, kNoPackageChosenLine);
      ShowFailureBox(nullptr, QString::fromUtf8(kNoPackageChosenLine));
      return kExitFailure;
    }
    // A sibling build that takes the run over uses the same package without asking again.
    if (options.packagePath.empty())
      runArgs.insert(runArgs.end(), {"--package", startOptions.package->source});
  }
  // One update of a real device at a time: a second start brings the first one forward.
  UpdateLock lock;
  Start start = StartRun(startOptions, AppProgram(), runArgs, *system, lock);
  if (!start.errorLine.empty()) std::fprintf(stderr, "%s\n", start.errorLine.c_str());
  if (!start.outputLine.empty()) std::printf("%s\n", start.outputLine.c_str());
  if (!start.session) return start.status;
  if (!start.warningLine.empty()) std::fprintf(stderr, "%s\n", start.warningLine.c_str());
  auto session = std::make_unique<AppSession>(std::move(start.session));
  CVantel3UpdaterApp app(session->Environment(), session->Worker());
  session->Attach(app);
  std::unique_ptr<FrontRequestListener> frontRequests;
  if (!options.simulate) {
    frontRequests = std::make_unique<FrontRequestListener>(lock.ListenForFrontRequests(), [&app] {
      // A box the user must answer comes forward with its window; a window that never
      // showed (the library could not be bound) stays hidden.
      QWidget* front = QApplication::activeModalWidget();
      if (front == nullptr) {
        front = app.dialog();
        if (front == nullptr || !front->isVisible()) return;
      }
      if (front->isMinimized()) front->showNormal();
      front->raise();
      front->activateWindow();
      // Where the desktop keeps the focus from a window that asks for it, the window at
      // least asks for the user's attention.
      QApplication::alert(front, 0);
    });
  }
  const int exitStatus = app.InitInstance();
  if (exitStatus == -1) {
    session->session().log().Notice("library " + session->session().libraryPath() +
                                    " could not be bound; message box: " + kDfuLoadFailedMessage);
  }
  session->session().LogExit(exitStatus);
  return exitStatus;
}

// Milliseconds since this process started (its start time in /proc/self/stat, which the
// kernel keeps on the boot-time clock in clock ticks); -1 when /proc cannot be read.
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // After the command name: field 3 (state) onwards; the start time is field 22.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  if (!(fields >> startTicks)) return -1;
  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double nowMs =
      static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs -
         static_cast<double>(startTicks) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// With VANTEL3_REPORT_FIRST_VIEW=1, for start-up measurements: when a step view first paints,
// one line on stderr with the milliseconds since the process started; the program runs on.
class FirstViewReporter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Paint &&
        qobject_cast<CStepView*>(watched) != nullptr) {
      reported_ = true;
      std::fprintf(stderr, "vantel3-updater: first view shown %.1f ms after process start\n",
                   MsSinceProcessStart());
      std::fflush(stderr);
    }
    return false;
  }

 private:
  bool reported_ = false;
};

}  // namespace

int UpdaterMain(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const WindowOptions options = ParseWindowOptions(args);
  switch (options.command) {
    case AppCommand::kHelp:
      std::fputs(AppUsageText().c_str(), stdout);
      return kExitSuccess;
    case AppCommand::kVersion:
      std::printf("%s\n", kAppVersionText);
      return kExitSuccess;
    case AppCommand::kError:
      std::fprintf(stderr, "%s\n", options.error.c_str());
      return kExitUsage;
    case AppCommand::kRun:
      break;
  }

  PrepareToolkit();
  QApplication qapp(argc, argv);
  NameApplication();
  FirstViewReporter firstViewReporter;
  const char* report = std::getenv("VANTEL3_REPORT_FIRST_VIEW");
  if (report != nullptr && std::strcmp(report, "1") == 0)
    qapp.installEventFilter(&firstViewReporter);

  return RunWindow(options, args);
}

}  // namespace vantel3::qt
