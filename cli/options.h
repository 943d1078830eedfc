// The command line of ruleset-score.
#ifndef CLI_OPTIONS_H_
#define CLI_OPTIONS_H_

#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "csv/csv_reader.h"
#include "host/xml_shape_scan.h"

namespace ruleset_cli {

struct Options {
  std::string modelPath;
  std::string inputPath = "-";
  std::string outputPath = "-";
  std::string format = "csv";
  std::string pluginPath;  // empty: the default beside the program
  bool display = false;
  bool trace = false;
  bool invalidAsMissing = false;
  bool quiet = false;
  bool unwrapCompounds = false;
  bool pmmlStandard = false;  // includes unwrapCompounds
  bool outputFields = false;  // the document's OutputFields after the result columns
  int threads = 1;
  // The rule coverage report: written to reportPath (empty: none) when the
  // run ends, comparing with the column reportTarget (empty: the column
  // named after the model's target, when there is one).
  std::string reportPath;
  std::string reportTarget;
  // Bounds on the document and the CSV input; the command line keeps the
  // defaults, the fuzz target of the whole program makes them small.
  KVZantor_931::XmlLimits documentLimits;
  ruleset_csv::CsvLimits csvLimits;
};

// Reads the command line into `options`. Returns the status to end with
// when the program has nothing more to do: kExitOk after --help, kExitUsage
// after a wrong command line (the message written); nothing otherwise.
std::optional<ExitStatus> ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace ruleset_cli

#endif  // CLI_OPTIONS_H_
