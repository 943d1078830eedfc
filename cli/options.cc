/*
 * Declares the command line to CLI11, parses it into the caller's Options and then checks what
 * single options cannot express. CLI11 writes straight into the bound fields, so an option that is
 * absent leaves the default set in Options. Checks on one value, such as the format or the thread
 * range, fail inside parse; checks on combinations follow it and write their own messages. An
 * empty result tells main to go on to scoring.
 */
#include "cli/options.h"

#include <cstring>

#include <CLI/CLI.hpp>

#include "cli/messages.h"

namespace ruleset_cli {

std::optional<ExitStatus> ParseCommandLine(int argc, char** argv, Options& options) {
  CLI::App app{"Scores the cases of a CSV file with a PMML rule-set model.", kProgramName};
  // On Windows CLI11 would take /name as an option by default, and refuse
  // every absolute path of a POSIX-style tool.
  app.allow_windows_style_options(false);
  app.add_option("MODEL", options.modelPath, "PMML file holding the rule-set model")
      ->required();
  app.add_option("INPUT", options.inputPath,
                 "CSV file with a header row; absent or - reads standard input");
  app.add_option("-o,--output", options.outputPath, "write to FILE instead of standard output")
      ->type_name("FILE");
  app.add_option("--format", options.format, "output format: csv (default) or jsonl")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  app.add_flag("--display", options.display,
               "write the model's diagnostic display and exit without scoring");
  app.add_flag("--trace", options.trace, "write the host log's trace lines to standard error");
  app.add_option("--threads", options.threads,
                 "score with N workers in parallel, sharing the one translated model (1 to 128)")
      ->type_name("N")
      ->check(CLI::Range(1, 128));
  // Range takes both ends: 1 and 128 pass, while 0 and 129 raise a ParseError and end with
  // kExitUsage.
  app.add_flag("--invalid-as-missing", options.invalidAsMissing,
               "score a numeric cell that is not a number as missing instead of stopping");
  // The handle is kept for count() after parsing, because an empty pluginPath alone does not tell
  // an option left out from one given an empty value.
  CLI::Option* pluginOption = app.add_option("--plugin", options.pluginPath,
                 "the plug-in library to load (default: " RULESET_PLUGIN_FILE_NAME
                 " beside the program)")
      ->type_name("PATH");
  app.add_flag("-q,--quiet", options.quiet, "no progress line on standard error");
  app.add_flag("--unwrap-compounds", options.unwrapCompounds,
               "replace compound predicates of fewer than two members besides True and False "
               "by what they mean before translation (see docs/pmml-support.md)");
  app.add_flag("--output-fields", options.outputFields,
               "append a column (a JSON key) for each OutputField the document declares "
               "(see docs/cli.md)");
  app.add_flag("--pmml-standard", options.pmmlStandard,
               "read the document as the PMML standard does where the plug-in's reading "
               "differs; includes --unwrap-compounds (see docs/pmml-support.md)");
  app.add_option("--report", options.reportPath,
                 "also write the rule coverage report, one self-contained HTML page, to FILE "
                 "when the run ends (see docs/cli.md)")
      ->type_name("FILE");
  CLI::Option* reportTargetOption =
      app.add_option("--report-target", options.reportTarget,
                     "the report compares the predictions with column NAME (default: the "
                     "column named after the model's target, when the input has one)")
          ->type_name("NAME");

  // The argument parser reads "--plugin=" as "--plugin" and would take
  // the next argument as the path; an empty path given either way would
  // mean the default library, which was not asked for.
  for (int i = 1; i < argc; ++i) {
    // After "--" the arguments are positional, so a later "--plugin=" is a file name and must not
    // be refused.
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--plugin=") == 0) {
      Message("--plugin: the path is empty");
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help or error text and returns 0 for --help. CLI11 has several nonzero codes
    // of its own, which all become kExitUsage here.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  // Catches the two-argument form, --plugin followed by an empty string, which the loop above does
  // not look for.
  if (pluginOption->count() > 0 && options.pluginPath.empty()) {
    Message("--plugin: the path is empty");
    return kExitUsage;
  }
  // Counting the option rather than testing reportTarget refuses it without --report even when the
  // name given is empty.
  if (reportTargetOption->count() > 0 && options.reportPath.empty()) {
    Message("--report-target: there is no --report to compare in");
    return kExitUsage;
  }
  if (!options.reportPath.empty() && options.display) {
    Message("--report: --display scores no rows to report on");
    return kExitUsage;
  }
  // With "-" the page would mix with standard output, and with the path of -o it would compete
  // with the results for one file. For example, "-o out.csv --report out.csv" is refused.
  if (!options.reportPath.empty() &&
      (options.reportPath == "-" || options.reportPath == options.outputPath)) {
    Message("--report: the report needs a file of its own, not the output");
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace ruleset_cli
