/*
 * Builds a command tree on CLI11 and keeps a side table, keyed by App and Option pointers, that
 * the add* functions fill with actions, positional usage words and help labels. createRoot binds
 * the global options to file-level variables. run parses argv, turns CLI11's exceptions into
 * one-line usage errors that end the process with status 1, and prints help or the version when
 * asked. After a successful parse it copies the global values into GlobalOptions, sets logging and
 * the API token, and calls the action of the deepest parsed command. Every help path prints text
 * that helpText composes from the side table.
 */
#include "commands/cli.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "api/client.h"
#include "utils/errors.h"
#include "utils/logger.h"

namespace orvane::commands {

namespace {

// Per-command data for the help and error paths. registry()'s operator[] creates an entry on first
// use, so looking up an undeclared command yields an empty Meta.
struct Meta {
  // Called by run after the pre-action hook. When it is empty, run prints help on stderr and
  // returns 1.
  std::function<void()> action;
  // Set by addGroup and createRoot. It adds "[command]" to the usage line and a "help [command]"
  // row, and it turns surplus words into "unknown command" errors.
  bool group = false;
  // Usage words of positionals in declaration order: "<domain>", "[value]", "[prompt...]".
  std::vector<std::string> arguments;
  // (name, description) rows for the Arguments section, kept in the same order as arguments.
  std::vector<std::pair<std::string, std::string>> argumentHelp;
  // Option label ("-l, --limit <number>") per option, for help.
  std::map<const CLI::Option*, std::string> labels;
};

// A function-local static, so the map exists before the first registration call whatever the order
// of static initialisation. Entries are never removed.
std::map<const CLI::App*, Meta>& registry() {
  static std::map<const CLI::App*, Meta> r;
  return r;
}

// Storage that the root options write into during parsing. run copies it into GlobalOptions only
// after a successful parse.
GlobalOptions gGlobals;
// --json is kept apart from --format so that run can let --json override whatever --format holds.
bool gJsonFlag = false;
std::string gFormat = "table";

// Rewrites CLI11's comma-joined flags into help form: "-l,--limit" with "<number>" gives "-l,
// --limit <number>". Parts are not trimmed, so flags are written without spaces.
std::string label(const std::string& flags, const std::string& valueName) {
  std::string out;
  std::stringstream ss(flags);
  std::string part;
  while (std::getline(ss, part, ',')) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  if (!valueName.empty()) out += " " + valueName;
  return out;
}

// fallthrough lets a parent match an option its subcommand does not know, so the root's global
// options are accepted after any subcommand name.
void configure(CLI::App* app) {
  app->fallthrough();
  app->set_help_flag("-h,--help", "display help for command");
  app->formatter(std::make_shared<CLI::Formatter>());
}

// Walks up the parent chain and joins the names root first, e.g. "orvane dns list".
std::string commandPath(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::App* a = app; a; a = a->get_parent()) names.push_back(a->get_name());
  std::reverse(names.begin(), names.end());
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// Builds the left column of a Commands row: the name, aliases after "|", "[options]" when there is
// any option besides help, then the usage words, e.g. "get|show [options] <domain>".
std::string commandLabel(const CLI::App* sub) {
  std::string name = sub->get_name();
  for (const auto& alias : sub->get_aliases()) name += "|" + alias;
  auto& meta = registry()[sub];
  bool hasOptions = !sub->get_options([](const CLI::Option* o) {
                          return o->nonpositional() && o->get_name() != "--help" && o->get_name() != "-h";
                        }).empty();
  if (hasOptions) name += " [options]";
  for (const auto& a : meta.arguments) name += " " + a;
  return name;
}

// Example: "abc" at width 6 gives "abc   ". Text already at or past the width is returned
// unchanged.
std::string pad(const std::string& text, size_t width) {
  // Labels are ASCII; descriptions follow after two spaces.
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

// Follows the first parsed subcommand at each level. After a parse this is the command the user
// named, or the root when none was named.
const CLI::App* deepestSelected(const CLI::App* app) {
  for (;;) {
    auto subs = app->get_subcommands();
    if (subs.empty()) return app;
    app = subs.front();
  }
}

const CLI::App* rootOf(const CLI::App* app) {
  while (app->get_parent()) app = app->get_parent();
  return app;
}

// Rows for the Options section. Positionals are skipped because they appear under Arguments. Help
// is held back so it always comes last, and a nonempty default is appended in quotes, e.g.
// (default: "table").
std::vector<std::pair<std::string, std::string>> optionRows(const CLI::App* app) {
  std::vector<std::pair<std::string, std::string>> rows;
  auto& meta = registry()[app];
  const CLI::Option* help = nullptr;
  for (const CLI::Option* o : app->get_options()) {
    if (o->get_positional() && !o->nonpositional()) continue;
    if (o->get_name() == "--help" || o->get_lnames() == std::vector<std::string>{"help"}) {
      help = o;
      continue;
    }
    std::string text = o->get_description();
    if (!o->get_default_str().empty()) text += " (default: \"" + o->get_default_str() + "\")";
    auto it = meta.labels.find(o);
    rows.emplace_back(it != meta.labels.end() ? it->second : o->get_name(), text);
  }
  if (help) rows.emplace_back("-h, --help", "display help for command");
  return rows;
}

// Edit distance computed with two rolling rows of length b.size()+1. Each cell takes the cheapest
// of delete, insert or substitute. Swapping two neighbours counts as 2, so "dsn" against "dns"
// gives 2.
int levenshtein(const std::string& a, const std::string& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// The limit starts at 3, so only a name or alias within distance 2 is suggested, and on a tie the
// first one found stays. The filter accepts every subcommand, including hidden ones.
std::string suggestion(const CLI::App* app, const std::string& word) {
  std::string best;
  int bestDistance = 3;
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
    std::vector<std::string> names = {sub->get_name()};
    for (auto& a : sub->get_aliases()) names.push_back(a);
    for (auto& n : names) {
      int d = levenshtein(word, n);
      if (d < bestDistance) {
        bestDistance = d;
        best = n;
      }
    }
  }
  // Returns an empty string when nothing is close, so callers can always append the result to a
  // message.
  return best.empty() ? std::string() : "\n(Did you mean " + best + "?)";
}

// std::_Exit runs no exit handlers or static destructors, so stdout is flushed by hand before the
// process ends with status 1.
[[noreturn]] void usageError(const std::string& message) {
  utils::writeStderr("error: " + message + "\n");
  std::fflush(stdout);
  std::_Exit(1);
}

// Searches the command and then each parent, so an error about a global option raised inside a
// subcommand still shows its label, e.g. "--token <token>". Falls back to the bare name.
std::string optionDisplay(const CLI::App* app, const std::string& name) {
  for (const CLI::App* a = app; a; a = a->get_parent()) {
    auto& meta = registry()[a];
    for (const auto& [opt, text] : meta.labels)
      if (opt->check_name(name)) return text;
  }
  return name;
}

// Help of the command a "help a b" path names; an unknown word is a usage error.
void printHelpFor(const CLI::App& root, const std::vector<std::string>& path) {
  const CLI::App* target = &root;
  // Each word is looked up among the previous word's subcommands, so "help dns list" descends
  // root, dns, list. An empty path prints the root's help, and if several subcommands match a
  // word, the last one checked wins.
  for (const auto& word : path) {
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : target->get_subcommands([](const CLI::App*) { return true; }))
      if (sub->check_name(word)) next = sub;
    if (!next) usageError("unknown command '" + word + "'" + suggestion(target, word));
    target = next;
  }
  utils::writeStdout(helpText(target));
}

}  // namespace

GlobalOptions& globals() { return gGlobals; }

// Like addCommand, but marks the entry as a group. This changes its usage line and its
// surplus-word errors, and it never gets an action.
CLI::App* addGroup(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* app = parent.add_subcommand(name, description);
  configure(app);
  registry()[app].group = true;
  return app;
}

CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* app = parent.add_subcommand(name, description);
  configure(app);
  // operator[] creates the entry with no action, so until setAction is called run handles the
  // command like a group and prints its help on stderr.
  registry()[app];
  return app;
}

void setAction(CLI::App* command, std::function<void()> action) { registry()[command].action = std::move(action); }

// Positionals are filled in declaration order, so arguments and argumentHelp follow the same
// order. Example: a required "domain" shows as "<domain>".
CLI::Option* addArgument(CLI::App* command, const std::string& name, std::string& target,
                         const std::string& description, bool required) {
  auto* opt = command->add_option(name, target, description);
  if (required) opt->required();
  auto& meta = registry()[command];
  meta.arguments.push_back(required ? "<" + name + ">" : "[" + name + "]");
  meta.argumentHelp.emplace_back(name, description);
  return opt;
}

// Collects every remaining positional word. By default it is optional and shown as "[name...]".
CLI::Option* addArgument(CLI::App* command, const std::string& name, std::vector<std::string>& target,
                         const std::string& description, bool required) {
  auto* opt = command->add_option(name, target, description);
  if (required) opt->required();
  auto& meta = registry()[command];
  meta.arguments.push_back(required ? "<" + name + "...>" : "[" + name + "...]");
  meta.argumentHelp.emplace_back(name, description);
  return opt;
}

CLI::Option* addValueOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                            std::optional<std::string>& target, const std::string& description) {
  // Assigns only when the option appears, so target stays std::nullopt when it is absent. The
  // lambda holds target by reference, so target must outlive parsing.
  auto* opt = command->add_option_function<std::string>(
      flags, [&target](const std::string& v) { target = v; }, description);
  // An empty type name keeps CLI11's type marker out of its text; the stored label carries the
  // value name instead.
  opt->type_name("");
  registry()[command].labels[opt] = label(flags, valueName);
  return opt;
}

CLI::Option* addValueOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                            std::string& target, const std::string& description, const std::string& defaultValue) {
  // Preset before parsing, so target keeps the default when the option is not given.
  target = defaultValue;
  auto* opt = command->add_option(flags, target, description);
  opt->type_name("");
  // Only a nonempty default is set here, and that is what makes optionRows print "(default: ...)".
  if (!defaultValue.empty()) opt->default_str(defaultValue);
  registry()[command].labels[opt] = label(flags, valueName);
  return opt;
}

CLI::Option* addListOption(CLI::App* command, const std::string& flags, const std::string& valueName,
                           std::vector<std::string>& target, const std::string& description) {
  auto* opt = command->add_option(flags, target, description);
  // Each use takes one or more values, and TakeAll keeps every use: "-t a b -t c" yields
  // {"a","b","c"}.
  opt->expected(1, CLI::detail::expected_max_vector_size);
  opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  opt->type_name("");
  registry()[command].labels[opt] = label(flags, valueName);
  return opt;
}

CLI::Option* addFlag(CLI::App* command, const std::string& flags, bool& target, const std::string& description) {
  auto* opt = command->add_flag(flags, target, description);
  registry()[command].labels[opt] = label(flags, "");
  return opt;
}

// Emits Usage, the description, Arguments, Options, Global Options and Commands in that order, and
// skips any section with no rows.
std::string helpText(const CLI::App* app) {
  auto& meta = registry()[app];
  std::ostringstream out;
  std::string usage = commandPath(app) + " [options]";
  // Example for a group: "orvane dns [options] [command]".
  if (meta.group || !app->get_parent()) usage += " [command]";
  for (const auto& a : meta.arguments) usage += " " + a;
  out << "Usage: " << usage << "\n";
  if (!app->get_description().empty()) out << "\n" << app->get_description() << "\n";

  auto section = [&](const std::string& title, const std::vector<std::pair<std::string, std::string>>& rows,
                     size_t width) {
    if (rows.empty()) return;
    out << "\n" << title << ":\n";
    for (const auto& [left, right] : rows) {
      if (right.empty())
        out << "  " << left << "\n";
      else
        out << "  " << pad(left, width) << "  " << right << "\n";
    }
  };

  std::vector<std::pair<std::string, std::string>> commands;
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
    if (!sub->get_group().empty()) commands.emplace_back(commandLabel(sub), sub->get_description());
  if (!app->get_parent() || meta.group) commands.emplace_back("help [command]", "display help for command");
  auto options = optionRows(app);
  std::vector<std::pair<std::string, std::string>> globalRows;
  // Only subcommands list the root's options, as Global Options. Help and version are removed from
  // that list below.
  if (app->get_parent()) globalRows = optionRows(rootOf(app));
  globalRows.erase(std::remove_if(globalRows.begin(), globalRows.end(),
                                  [](const auto& r) { return r.first == "-h, --help" || r.first == "-V, --version"; }),
                   globalRows.end());

  // One width, the longest left entry across all four sections, keeps every description column
  // aligned. section adds two more spaces.
  size_t width = 0;
  for (const auto& [a, b] : meta.argumentHelp) width = std::max(width, a.size());
  for (const auto& r : options) width = std::max(width, r.first.size());
  for (const auto& r : commands) width = std::max(width, r.first.size());
  for (const auto& r : globalRows) width = std::max(width, r.first.size());

  section("Arguments", meta.argumentHelp, width);
  section("Options", options, width);
  section("Global Options", globalRows, width);
  section("Commands", commands, width);
  return out.str();
}

CLI::App& createRoot(const std::string& name, const std::string& description, const std::string& version) {
  // A function-local static, so the root lives for the whole process; the registry's pointer keys
  // and the global bindings depend on that.
  static CLI::App root(description, name);
  root.set_help_flag("-h,--help", "display help for command");
  auto* v = root.set_version_flag("-V,--version", version, "output the version number");
  auto& meta = registry()[&root];
  meta.group = true;
  // Version gets its label here because it is created through set_version_flag, not addFlag.
  meta.labels[v] = "-V, --version";
  addFlag(&root, "--json", gJsonFlag, "Output raw JSON");
  addValueOption(&root, "--format", "<format>", gFormat, "Output format (table, json, csv)", "table");
  addFlag(&root, "--quiet", gGlobals.quiet, "Suppress non-essential output");
  addFlag(&root, "--verbose", gGlobals.verbose, "Enable debug output");
  addValueOption(&root, "--token", "<token>", gGlobals.token, "Override API token for this command");
  addFlag(&root, "--confirm", gGlobals.confirm, "Skip confirmation prompts");
  return root;
}

int run(CLI::App& root, int argc, char** argv) {
  // "help [command]" resolves names itself so that it never runs an action.
  std::vector<std::string> helpPath;
  // Parsed as an ordinary subcommand when "help" is not argv[1], e.g. "orvane --json help dns".
  // Its positional collects the command path.
  auto* help = root.add_subcommand("help", "display help for command");
  help->add_option("command", helpPath);
  // An empty group hides it from the Commands rows; helpText adds its own help row instead.
  help->group("");

  // "help a b" is resolved here: CLI11 would take "a" as a command to run.
  if (argc >= 2 && std::string(argv[1]) == "help") {
    helpPath.assign(argv + 2, argv + argc);
    printHelpFor(root, helpPath);
    return 0;
  }

  // Each catch below either returns 0 or ends the process through usageError, so the code after
  // this block runs only after a successful parse.
  try {
    root.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Shows help for the deepest command parsed before the flag: "orvane dns -h" shows the help
    // for dns.
    utils::writeStdout(helpText(deepestSelected(&root)));
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    utils::writeStdout(helpText(deepestSelected(&root)));
    return 0;
  } catch (const CLI::CallForVersion& e) {
    // The exception's text carries the version string.
    utils::writeStdout(std::string(e.what()) + "\n");
    return 0;
  } catch (const CLI::ExtrasError&) {
    // Looks for surplus words on the deepest command first, then on the root.
    const CLI::App* at = deepestSelected(&root);
    std::vector<std::string> extras = at->remaining();
    if (extras.empty()) extras = root.remaining();
    const std::string first = extras.empty() ? std::string() : extras.front();
    // A leading dash always means an unrecognised option.
    if (!first.empty() && first[0] == '-') usageError("unknown option '" + first + "'");
    if (registry()[at].group) usageError("unknown command '" + first + "'" + suggestion(at, first));
    // Otherwise the command already has all its positionals. With one declared argument the
    // message reads "Expected 1 argument but got more: 'x'."
    usageError("too many arguments for '" + commandPath(at) + "'. Expected " +
               std::to_string(registry()[at].arguments.size()) + " argument" +
               (registry()[at].arguments.size() == 1 ? "" : "s") + " but got more: '" + first + "'.");
  } catch (const CLI::RequiredError& e) {
    std::string what = e.what();
    // CLI11 words it "<name> is required"; say it commander's way.
    if (auto pos = what.find(" is required"); pos != std::string::npos) {
      const std::string name = what.substr(0, pos);
      // A name starting with "-" is an option and is shown with its help label. Anything else is a
      // positional.
      if (name.rfind("-", 0) == 0)
        usageError("required option '" + optionDisplay(deepestSelected(&root), name) + "' not specified");
      usageError("missing required argument '" + name + "'");
    }
    // Messages without " is required" are passed on unchanged.
    usageError(what);
  } catch (const CLI::ArgumentMismatch& e) {
    std::string what = e.what();
    auto colon = what.find(':');
    // The option name is the text before the first colon of CLI11's message, or the whole message
    // when it has no colon.
    std::string name = colon == std::string::npos ? what : what.substr(0, colon);
    usageError("option '" + optionDisplay(deepestSelected(&root), name) + "' argument missing");
  } catch (const CLI::ParseError& e) {
    // Any other parse failure is reported with CLI11's own message.
    usageError(e.what());
  }

  // Reached when "help" came after other words, e.g. "orvane --json help dns".
  if (help->parsed()) {
    printHelpFor(root, helpPath);
    return 0;
  }

  const CLI::App* selected = deepestSelected(&root);
  auto it = registry().find(selected);
  // A group, or a command that was never given an action, prints its help on stderr and returns 1.
  if (it == registry().end() || !it->second.action) {
    utils::writeStderr(helpText(selected));
    return 1;
  }

  // Pre-action hook, in order: json, verbose, quiet, token.
  gGlobals.format = gFormat;
  gGlobals.json = gJsonFlag;
  // --json wins over --format: "--format csv --json" gives "json".
  if (gGlobals.json) gGlobals.format = "json";
  if (gGlobals.verbose) utils::setVerbose(true);
  if (gGlobals.quiet) utils::setQuiet(true);
  // Applied only when --token was given.
  if (gGlobals.token) api::client.setToken(gGlobals.token);

  // The error context is the full command path, e.g. "orvane dns list".
  utils::setErrorContext(commandPath(selected));
  try {
    it->second.action();
  } catch (...) {
    // Every exception from the action goes to handleError, and run returns 0 once handleError
    // returns.
    utils::handleError(std::current_exception());
  }
  return 0;
}

}  // namespace orvane::commands
