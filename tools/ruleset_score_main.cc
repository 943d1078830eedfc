// ruleset-score: scores the cases of a CSV file with a PMML rule-set model.
//
// It plays the part of a scoring engine: loads the plug-in library, asks it
// for a translator through GiveMyTranslator, parses the document with the
// hardened XML parser, translates it and calls GetScore once per row. With
// --threads N it translates N copies of the model; rows are read in blocks,
// each block is scored by one worker with its own model, and blocks are
// written in input order, so the output does not depend on N.
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "block_pipeline.h"
#include "block_scorer.h"
#include "exit_status.h"
#include "platform.h"
#include "host/scoring_log.h"
#include "host/xml_document.h"
#include "input_layout.h"
#include "messages.h"
#include "model_translation.h"
#include "options.h"
#include "output_format.h"
#include "output_sink.h"
#include "platform.h"
#include "plugin_loader.h"
#include "progress.h"
#include "scoring_input.h"

namespace ruleset_cli {
namespace {

using KVZantor_931::ScoreModel;
using KVZantor_931::ScoringLog;

// Trace lines of the host's log go to standard error, or nowhere.
void SetUpTrace(bool trace) {
  if (!trace) {
    ScoringLog::GetInstance()->SetLevel(0);
    return;
  }
  ScoringLog::GetInstance()->SetSink(
      [](const std::string& line) { WriteToStandardError(EscapeControlBytes(line) + "\n"); });
  ScoringLog::GetInstance()->SetLevel(1);
}

std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path) {
  try {
    return std::make_unique<PluginLibrary>(path.empty() ? PluginLibrary::DefaultPath() : path);
  } catch (const PluginError& e) {
    Message(e.what());
    throw ExitRequest{kExitInput};
  }
}

ExitStatus WriteDisplay(const ScoreModel& model, const std::string& outputPath) {
  std::ostringstream text;
  model.Display(text);
  std::unique_ptr<OutputSink> sink = OutputSink::Open(outputPath);
  sink->Write(text.str());
  sink->Close();
  return kExitOk;
}

InputLayout LayOut(const ScoreModel& model, const std::vector<std::string>& header,
                   const std::string& inputName) {
  InputLayout layout;
  try {
    layout = InputLayout::Build(model.GetDictionary(), header);
  } catch (const LayoutError& e) {
    Message(inputName + ": " + e.what());
    throw ExitRequest{kExitInput};
  }
  // A header that names none of them (another separator, a stray space)
  // would have every case scored with all fields missing.
  const std::vector<std::string> unnamed = UnnamedPredictors(model, layout);
  if (!unnamed.empty()) {
    std::string names;
    for (const std::string& name : unnamed) {
      names += (names.empty() ? "\"" : ", \"") + EscapeControlBytes(name) + "\"";
    }
    Message("warning: " + inputName + ": no column of the header names a field the model " +
            "reads (" + names + "); every case is scored with them missing");
  }
  return layout;
}

// Writing the input while it is read would destroy it (a file) or feed the
// output back in (standard output appending to it).
void RefuseOutputOverInput(const ScoringInput& input, const std::string& outputPath) {
  const bool same = outputPath == "-" ? IsSameFile(input.GetFd(), kStandardOutput)
                                      : IsSameFile(input.GetFd(), outputPath);
  if (!same) return;
  Message("the output " + (outputPath == "-" ? std::string("(standard output)") : outputPath) +
          " is the input " + input.GetName() + "; choose another output");
  throw ExitRequest{kExitInput};
}

// One scorer per model; the models move into them.
std::vector<std::unique_ptr<BlockScorer>> MakeScorers(
    std::vector<std::unique_ptr<ScoreModel>>& models, const InputLayout& layout,
    OutputFormat format, const Options& options, const std::string& inputName) {
  std::vector<std::unique_ptr<BlockScorer>> scorers;
  for (std::unique_ptr<ScoreModel>& model : models) {
    scorers.push_back(std::make_unique<BlockScorer>(std::move(model), layout, format,
                                                    options.invalidAsMissing, inputName));
  }
  models.clear();
  return scorers;
}

// The steps of a run. The plug-in stays loaded until every model made
// through it is gone.
ExitStatus Score(const Options& options) {
  SetUpTrace(options.trace);
  KVZantor_931::XercesRuntime xerces;  // one initialisation for the whole run
  const std::unique_ptr<PluginLibrary> plugin = LoadPlugin(options.pluginPath);
  std::vector<std::unique_ptr<ScoreModel>> models =
      TranslateModels(*plugin, options.modelPath, options.display ? 1 : options.threads,
                      options.unwrapCompounds);
  if (options.display) return WriteDisplay(*models.front(), options.outputPath);

  ScoringInput input(options.inputPath);
  const std::vector<std::string> header = input.ReadHeader();
  const InputLayout layout = LayOut(*models.front(), header, input.GetName());
  const OutputFormat format =
      options.format == "jsonl" ? OutputFormat::kJsonLines : OutputFormat::kCsv;
  const std::vector<std::unique_ptr<BlockScorer>> scorers =
      MakeScorers(models, layout, format, options, input.GetName());

  RefuseOutputOverInput(input, options.outputPath);
  std::unique_ptr<OutputSink> sink = OutputSink::Open(options.outputPath);
  if (format == OutputFormat::kCsv) {
    std::string line;
    AppendCsvHeader(line, header);
    sink->Write(line);
  }
  Progress progress(!options.quiet && StandardErrorShowsProgress());
  const ExitStatus status = ScoreBlocks(input.GetReader(), scorers, *sink, progress);
  progress.Finish();
  sink->Close();
  return status;
}

int Run(int argc, char** argv) {
  PrepareStandardStreams();
  Options options;
  if (const std::optional<ExitStatus> status = ParseCommandLine(argc, argv, options)) {
    return *status;
  }
  try {
    return Score(options);
  } catch (const ExitRequest& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    Message("out of memory");
    return kExitInput;
  } catch (const std::exception& e) {
    Message(e.what());
    return kExitModelRejected;
  }
}

}  // namespace
}  // namespace ruleset_cli

int main(int argc, char** argv) { return ruleset_cli::Run(argc, argv); }
