/*
 * Runs the text updater from command-line arguments. Options are parsed and cross-checked, --help
 * and --version print and return, and then StartRun either ends the program or hands over a
 * session. With a session, answers come either from the scenario's scripted user on the virtual
 * clock or from lines read from `in`. They drive a TextStepUi that prints the screen as tagged
 * lines. The firmware-upgrade library is bound unless the session goes without it, and
 * RunUntilDone repeats the update, asking after each run whether to retry.
 */
#include "text/text_front_end.h"

#include <charconv>
#include <memory>
#include <optional>

#include "dfu/dfu_binding.h"
#include "platform/system_services.h"
#include "session/run_session.h"
#include "session/scripted_user.h"
#include "session/startup.h"
#include "text/text_step_ui.h"
#include "vantel3_version.h"

namespace vantel3 {

namespace {

constexpr const char* kUsage =
    "Usage: vantel3-updater-text [--package PATH]\n"
    "                             [--simulate SCENARIO [--virtual-clock | --speed N]\n"
    "                             [--keep DIR | --resume DIR]] [--no-verify]\n"
    "\n"
    "Updates a Vantel 3 device, with the screen as lines of text:\n"
    "  [view] main|restore|update|end, [text] ..., [progress] N, [next], [error] ..., [end] "
    "Retry|Exit\n"
    "Press Enter for Next and to close a message; at the end type \"retry\" to retry.\n"
    "\n"
    "  --package PATH       the update package: the vendor's folder (or its data folder),\n"
    "                       or the .zip as downloaded. Without it the updater takes ./data,\n"
    "                       the package used last, or the newest one in Downloads\n"
    "  --simulate SCENARIO  run against the simulated device described by SCENARIO (JSON)\n"
    "  --virtual-clock      run the simulation on a virtual clock (the scenario's user answers)\n"
    "  --speed N            run the simulation's real clock N times as fast\n"
    "  --keep DIR           build the simulation's workspace in DIR and leave it there\n"
    "  --resume DIR         take up the workspace an earlier (perhaps killed) run left in DIR,\n"
    "                       with the device restarted by the user\n"
    "  --no-verify          do not read the copies back from the device before handing them\n"
    "                       over (faster, but damage on the way goes unnoticed)\n"
    "  --help               show this text\n"
    "  --version            show the version\n";

constexpr const char* kProgram = "vantel3-updater-text";
constexpr const char* kVersion = "vantel3-updater-text " VANTEL3_VERSION;

// speedGiven records --speed on its own, since the speed value alone cannot show whether the
// option was used.
struct Options {
  StartOptions run;
  bool speedGiven = false;
  bool help = false;
  bool version = false;
};

// Returns 1, or 0 with a one-line `error`.
int ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Options are read in order, and a repeated option overwrites the earlier value. --help and
  // --version only set flags, so an invalid option elsewhere still fails.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves i past it. A missing value sets error, and the caller
    // stops parsing.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--package") {
      if (!value(options.run.packagePath)) return 0;
    } else if (arg == "--simulate") {
      if (!value(options.run.scenarioPath)) return 0;
    } else if (arg == "--keep") {
      if (!value(options.run.keepDir)) return 0;
    } else if (arg == "--resume") {
      if (!value(options.run.resumeDir)) return 0;
    } else if (arg == "--virtual-clock") {
      options.run.virtualClock = true;
    } else if (arg == "--no-verify") {
      options.run.verifyCopies = false;
    } else if (arg == "--speed") {
      std::string text;
      if (!value(text)) return 0;
      double speed = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), speed);
      // from_chars must consume the whole text and give a value in (0, 1e6]: "2" passes, while
      // "2x", "0", "-1" and "nan" fail.
      if (ec != std::errc() || end != text.data() + text.size() || !(speed > 0) || speed > 1e6) {
        error = "--speed needs a number above 0, not \"" + text + "\"";
        return 0;
      }
      options.run.speed = speed;
      options.speedGiven = true;
    } else {
      error = "unknown option \"" + arg + "\"";
      return 0;
    }
  }
  const StartOptions& run = options.run;
  // Checked after the loop so that the order of the options does not matter.
  if (run.scenarioPath.empty() &&
      (run.virtualClock || options.speedGiven || !run.keepDir.empty() || !run.resumeDir.empty())) {
    error = "--virtual-clock, --speed, --keep and --resume need --simulate";
    return 0;
  }
  if (!run.keepDir.empty() && !run.resumeDir.empty()) {
    error = "--keep and --resume cannot be used together";
    return 0;
  }
  if (run.virtualClock && options.speedGiven) {
    error = "--virtual-clock and --speed cannot be used together";
    return 0;
  }
  return 1;
}

}  // namespace

int RunTextFrontEnd(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                    std::ostream& err) {
  Options options;
  std::string error;
  // A parse error returns the usage status before any system service is made.
  if (ParseOptions(args, options, error) == 0) {
    err << "vantel3-updater-text: " << error << " (see --help)\n";
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    return kExitSuccess;
  }
  if (options.version) {
    out << kVersion << '\n';
    return kExitSuccess;
  }

  std::unique_ptr<SystemServices> system = MakeSystemServices();
  // lock is declared here so that it lasts until the function returns.
  UpdateLock lock;
  Start start = StartRun(options.run, {kProgram, kVersion}, args, *system, lock);
  if (!start.errorLine.empty()) err << start.errorLine << '\n';
  if (!start.outputLine.empty()) out << start.outputLine << '\n';
  // Without a session the program ends here; after a hand-over the sibling build has run the
  // update in this terminal.
  if (!start.session) {
    out.flush();
    return start.status;
  }
  if (!start.warningLine.empty()) err << start.warningLine << '\n';
  // Which package goes onto the device, before any step of the update.
  if (start.package) out << "[package] " << PackageLine(*start.package) << '\n';
  std::unique_ptr<RunSession> session = std::move(start.session);

  UpdateContext context;
  const SimulatedUser* user = session->scriptedUser();
  std::unique_ptr<ScriptedUser> scripted;
  std::unique_ptr<LineInput> input;
  TextAnswers answers;
  // With a scripted user, a shown Next button is handed to ScriptedUser, which sets
  // context.nextPressed when it decides to press.
  if (user != nullptr) {
    // On the virtual clock the scenario's user answers; message boxes close at once.
    scripted = std::make_unique<ScriptedUser>(*session->virtualClock(), *user);
    answers.onNextShown = [&] { scripted->NextShown([&context] { context.nextPressed = 1; }); };
    answers.onNextHidden = [&] { scripted->NextHidden(); };
  } else {
    input = std::make_unique<LineInput>(in);
    // Without a scripted user, lines read from the input answer Next, and this sets the same
    // context.nextPressed flag.
    answers = AnswersFromInput(*input, context.nextPressed);
  }
  TextStepUi ui(out, answers);

  std::string warning;
  // A nonzero GoWithoutLibrary skips binding and prints a note. A failed bind shows the failure
  // message through a logging UI and ends with kExitLibraryNotBound.
  if (session->GoWithoutLibrary() != 0) {
    out << "[note] " << kRunsWithoutLibraryNote << '\n';
  } else if (session->BindLibrary(context.dfuApi, warning) == 0) {
    LoggingStepUi loggedUi(ui, session->log());
    loggedUi.ShowFailureMessage(kDfuLoadFailedMessage);
    session->LogExit(kExitLibraryNotBound);
    return kExitLibraryNotBound;
  }
  if (!warning.empty()) err << "vantel3-updater-text: " << warning << '\n';

  const int exitStatus = RunUntilDone(
      *session, context, ui, [&ui] { return ui.endAction(); },
      [&](std::size_t run) {
        // The retry callback gets the run number. On input, only a line that is exactly "retry"
        // retries, and end of input means no retry.
        if (scripted) return scripted->WantsRetry(run);
        const auto line = input->ReadLine();
        return line && *line == "retry";
      });
  // The exit status is logged on the session before returning, as on the failed-bind path.
  session->LogExit(exitStatus);
  return exitStatus;
}

}  // namespace vantel3
