/*
 * Runs one command line of the tool. RunTool answers --help, -h and --version itself, finds the
 * command by its name in kCommands, and checks the remaining arguments against that command's
 * option lists with ParseCommandArgs. It then hands the parsed arguments to the command's
 * function. The same table builds the help text, so a command added to it shows up in both the
 * help and the dispatch. Wrong arguments end in one line on err and kExitUsage; ToolFailure writes
 * the "error:" form and gives kExitFailure.
 */
#include "tool_main.h"

#include <algorithm>
#include <ostream>

#include "tool_commands.h"

namespace vantel3 {

namespace {

// One command of the tool: its name, what follows the name on its command line, what it does
// (one line of the help per "\n"-separated line), the options that take a value and those that
// take none (flags), and the function that runs it.
struct ToolCommand {
  const char* name;
  const char* synopsis;
  const char* help;
  // Each of these takes the next argument as its value; flags are stored with an empty value
  // instead.
  std::vector<std::string> valueOptions;
  std::vector<std::string> flags;
  ToolCommandFunction run;
};

// Every command, in the order the help lists them.
const ToolCommand kCommands[] = {
    {"write-version",
     "--target V --bt B FILE",
     "Write a package version file (version.bin) holding the two versions.",
     {"--target", "--bt"},
     {},
     WriteVersionCommand},
    {"read-version",
     "FILE",
     "Print TARGET_VERSION:<value> and BT_VERSION:<value> as the updater reads them\n"
     "(the defaults when the file is missing or invalid).",
     {},
     {},
     ReadVersionCommand},
    {"check-package",
     "DIR",
     "Check a package folder as the updater does; one line per problem.",
     {},
     {},
     CheckPackageCommand},
    {"inspect-device",
     "ROOT [--bt-version V]",
     "Show what the updater makes of a device drive mounted at ROOT.",
     {"--bt-version"},
     {},
     InspectDeviceCommand},
    {"log",
     "[--list | --run N | --path]",
     "Print the log of the updater's last run; --list: the kept runs, newest first,\n"
     "numbered for --run; --run N: the log of run N of that list; --path: the folder.",
     {"--run"},
     {"--list", "--path"},
     LogCommand},
    {"replay",
     "(LOG | --run N) [--out SCENARIO]",
     "Write the simulator scenario that plays the run in LOG (or in kept run N of\n"
     "log --list) again; to SCENARIO, else to the output. One note per thing the\n"
     "simulator cannot play as the log shows it.",
     {"--run", "--out"},
     {},
     ReplayCommand},
    {"list-drives",
     "[--root DIR]",
     "List the mounted volumes and name the one the updater takes as the device drive\n"
     "(with --root, from a captured tree DIR/proc, DIR/sys, DIR/run/udev/data).",
     {"--root"},
     {},
     ListDrivesCommand},
};

// Lists each command as "  name synopsis", then each "\n"-separated line of its help, indented by
// six spaces, and appends the general options and the exit status meanings.
std::string HelpText() {
  std::string text = "Usage: vantel3-tool COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const ToolCommand& command : kCommands) {
    text.append("  ").append(command.name).append(" ").append(command.synopsis).append("\n");
    const std::string help = command.help;
    // The `<=` also prints the part after the last newline, or the whole help when it has none.
    // For "a\nb": find gives 1, so "a" is printed and start becomes 2; the next find gives npos,
    // min turns it into 3, "b" is printed and start becomes 4, which ends the loop.
    for (std::size_t start = 0; start <= help.size();) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      text += "      " + help.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return text +
         "\n"
         "  --help     show this text\n"
         "  --version  show the tool's version\n"
         "\n"
         "Exit status: 0 success, 1 failure or problems found, 2 wrong arguments.\n";
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Parses the arguments after the command (args[0]); returns an empty string, or what is
// wrong with them. Flags count wherever they stand, even where an option expects its value.
std::string ParseCommandArgs(const std::vector<std::string>& args, const ToolCommand& command,
                             ToolArgs& parsed) {
  // The first pass pulls out the flags wherever they stand. For "log --run --list", --list is
  // taken as a flag, which leaves --run with no value, so the second pass reports that it needs
  // one.
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (Contains(command.flags, args[i])) {
      parsed.options[args[i]] = "";
    } else {
      rest.push_back(args[i]);
    }
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    // A lone "-" counts as a positional argument. Any longer word that starts with '-' must be a
    // value option of this command, so another command's options are refused here. The next word
    // becomes its value even when it also starts with '-'.
    if (arg.size() > 1 && arg[0] == '-') {
      if (!Contains(command.valueOptions, arg)) {
        return "unknown option '" + arg + "' for " + args[0];
      }
      if (i + 1 >= rest.size()) return "option " + arg + " needs a value";
      parsed.options[arg] = rest[++i];
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return {};
}

}  // namespace

// Returns kExitUsage so that callers can write `return ToolUsageError(...)`.
int ToolUsageError(std::ostream& err, const std::string& what) {
  err << kToolErrorPrefix << what << "; see vantel3-tool --help\n";
  return kExitUsage;
}

int ToolFailure(std::ostream& err, const std::string& what) {
  err << kToolErrorPrefix << "error: " << what << "\n";
  return kExitFailure;
}

int RunTool(const std::vector<std::string>& args, ToolServices& services, std::ostream& out,
            std::ostream& err) {
  // Only the first argument is checked for --help and --version; after a command name, "--help" is
  // parsed like any other option and is refused as unknown.
  if (args.empty()) return ToolUsageError(err, "no command given");
  const std::string& name = args[0];
  if (name == "--help" || name == "-h") {
    out << HelpText();
    return kExitSuccess;
  }
  if (name == "--version") {
    out << kToolVersionText << "\n";
    return kExitSuccess;
  }
  // kCommands is an array, so find_if yields a pointer into it, and the end pointer means no
  // command has that name.
  const ToolCommand* command =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const ToolCommand& known) { return name == known.name; });
  if (command == std::end(kCommands)) return ToolUsageError(err, "unknown command '" + name + "'");
  ToolArgs parsed;
  const std::string wrong = ParseCommandArgs(args, *command, parsed);
  if (!wrong.empty()) return ToolUsageError(err, wrong);
  // The command's function decides the exit status from here; the parser has not checked how many
  // positional arguments were given.
  return command->run(parsed, services, out, err);
}

}  // namespace vantel3
