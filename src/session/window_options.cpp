/*
 * Turns the window front end's command line into WindowOptions and then into the StartOptions and
 * StartingProgram that StartRun takes. ParseWindowOptions reads the arguments in one pass, then
 * checks which options may go together. A help or version request, or any error, ends parsing at
 * once and comes back as the command. AppStartOptions copies the simulation settings only when
 * --simulate was given.
 */
#include "session/window_options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vantel3 {

namespace {

// Toolkit options that take a value.
constexpr std::array<std::string_view, 12> kToolkitValueOptions = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",  "-qmljsdebugger",
    "-style",       "-stylesheet",         "-session",       "-display", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",
};

// Every parse error comes back this way: the command is kError and the message is the whole line
// to show.
WindowOptions Fail(std::string message) {
  WindowOptions options;
  options.command = AppCommand::kError;
  options.error = std::move(message);
  return options;
}

// The whole text must be one number. "2.5" gives 2.5, while "2x" fails because the parse stops
// before the end. "0", negative values, "inf" and "nan" are refused, and on any failure `speed`
// keeps its earlier value.
bool ParseSpeed(const std::string& text, double& speed) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0) {
    return false;
  }
  speed = value;
  return true;
}

}  // namespace

std::string AppUsageText() {
  return "Usage: vantel3-updater [--package PATH]\n"
         "                       [--simulate SCENARIO [--speed N] [--virtual-clock] [--keep DIR]]\n"
         "                       [--no-verify]\n"
         "       vantel3-updater --help | --version\n"
         "\n"
         "Updates a Vantel 3 device from the vendor's update package. Without --package the\n"
         "updater takes ./data, else asks about the package used last or the newest one in\n"
         "Downloads, else lets you choose the package folder.\n"
         "\n"
         "  --package PATH       the update package: the vendor's folder (or its data folder),\n"
         "                       or the .zip as downloaded\n"
         "  --simulate SCENARIO  run against the simulated device of the scenario file\n"
         "                       SCENARIO (JSON; examples in scenarios/) instead of a real one\n"
         "  --speed N            with --simulate: let time run N times as fast\n"
         "  --virtual-clock      with --simulate: waits pass at once, the scenario clicks\n"
         "  --keep DIR           with --simulate: keep the simulation's files in DIR\n"
         "  --no-verify          do not read the copies back from the device before handing\n"
         "                       them over (faster, but damage on the way goes unnoticed)\n"
         "  --help               show this text\n"
         "  --version            show the program's version\n";
}

WindowOptions ParseWindowOptions(const std::vector<std::string>& args) {
  WindowOptions options;
  bool speedGiven = false;
  bool keepGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasInlineValue = false;
    // A "--name=value" argument is split, so "--speed=3" becomes "--speed" with the inline value
    // "3".
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      for (std::string_view option : kToolkitValueOptions) {
        if (arg == option) {
          ++i;
          break;
        }
      }
      continue;
    } else {
      return Fail("vantel3-updater: unexpected argument '" + arg + "' (try --help)");
    }

    // The inline value comes first, otherwise the next argument is taken and `i` moves past it.
    // "--package=" yields an empty value, which the callers reject.
    auto takeValue = [&](std::string& out) {
      if (hasInlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto noValue = [&] { return !hasInlineValue; };

    // Help and version return at once and ignore later arguments. An earlier bad argument has
    // already failed.
    if (arg == "--help" && noValue()) {
      options.command = AppCommand::kHelp;
      return options;
    } else if (arg == "--version" && noValue()) {
      options.command = AppCommand::kVersion;
      return options;
    } else if (arg == "--package") {
      if (!takeValue(options.packagePath) || options.packagePath.empty()) {
        return Fail("vantel3-updater: --package needs a folder or a .zip");
      }
    } else if (arg == "--simulate") {
      if (!takeValue(options.scenario) || options.scenario.empty()) {
        return Fail("vantel3-updater: --simulate needs a scenario");
      }
      options.simulate = true;
    } else if (arg == "--speed") {
      std::string text;
      if (!takeValue(text) || !ParseSpeed(text, options.speed)) {
        return Fail("vantel3-updater: --speed needs a positive number");
      }
      speedGiven = true;
    } else if (arg == "--virtual-clock" && noValue()) {
      options.virtualClock = true;
    } else if (arg == "--no-verify" && noValue()) {
      options.verifyCopies = false;
    } else if (arg == "--keep") {
      if (!takeValue(options.keepDir) || options.keepDir.empty()) {
        return Fail("vantel3-updater: --keep needs a folder");
      }
      keepGiven = true;
    } else {
      // The argument is quoted as typed, so "--help=x" is reported with its "=x".
      return Fail("vantel3-updater: unknown option '" + args[i] + "' (try --help)");
    }
  }
  // These checks run after the loop, so order does not matter: "--keep d --simulate s" is
  // accepted.
  if (!options.simulate && (speedGiven || keepGiven || options.virtualClock)) {
    return Fail("vantel3-updater: --speed, --virtual-clock and --keep need --simulate");
  }
  if (speedGiven && options.virtualClock) {
    return Fail("vantel3-updater: --speed and --virtual-clock cannot be combined");
  }
  return options;
}

// Parsing already rejects simulation settings without --simulate, so outside a simulation they
// keep their defaults. The scenario path stays empty, which selects the real device. resumeDir and
// logFolder are never set here.
StartOptions AppStartOptions(const WindowOptions& options) {
  StartOptions start;
  if (options.simulate) {
    start.scenarioPath = options.scenario;
    start.virtualClock = options.virtualClock;
    start.speed = options.speed;
    start.keepDir = options.keepDir;
  }
  start.verifyCopies = options.verifyCopies;
  start.packagePath = options.packagePath;
  return start;
}

StartingProgram AppProgram() {
  return {kAppName, kAppVersionText};
}

}  // namespace vantel3
