/*
 * Carries one scoring run from parsed options to an exit status. Score goes through the steps in
 * order: the plug-in is loaded, the model translated through it and prepared, the input header
 * matched to the model, and a plan built that all scorers share. ScoreBlocks then drives the
 * input's reader, the scorers and the output sink together. A helper that has to end the run
 * writes its message first and throws ExitRequest, which RunScoring turns into the returned
 * status. With the display option the run ends right after translation, before the scoring input
 * is opened.
 */
#include "cli/scoring_run.h"

#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/coverage_report.h"
#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/model_translation.h"
#include "cli/output_format.h"
#include "cli/output_sink.h"
#include "cli/pipeline/block_pipeline.h"
#include "cli/pipeline/block_scorer.h"
#include "cli/pipeline/scoring_plan.h"
#include "cli/plugin/plugin_loader.h"
#include "cli/port/port.h"
#include "cli/progress.h"
#include "cli/scoring_input.h"
#include "frontend/error_text.h"
#include "frontend/input_layout.h"
#include "host/scoring_log.h"
#include "host/xml_document.h"

namespace ruleset_cli {

using ruleset_port::IsSameFile;
using ruleset_port::StandardErrorShowsProgress;
using ruleset_port::kStandardOutput;
namespace {

using KVZantor_931::ScoreModel;
using KVZantor_931::ScoringLog;
using ruleset_frontend::EscapeControlBytes;
using ruleset_frontend::InputLayout;
using ruleset_frontend::LayoutError;
using ruleset_frontend::DescribeUnnamedPredictors;
using ruleset_frontend::UnnamedPredictors;

// Trace lines of the host's log go to standard error, or nowhere.
void SetUpTrace(bool trace) {
  if (!trace) {
    ScoringLog::GetInstance()->SetLevel(0);
    return;
  }
  // The sink is in place before the level is raised. The line break is added after the escaping,
  // so it is not escaped with the rest.
  ScoringLog::GetInstance()->SetSink(
      [](const std::string& line) { WriteToStandardError(EscapeControlBytes(line) + "\n"); });
  ScoringLog::GetInstance()->SetLevel(1);
}

// An empty path selects the default plug-in. A PluginError is turned into an ExitRequest here, so
// the run ends with kExitInput and not with the status RunScoring gives to other exceptions.
std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path) {
  try {
    return std::make_unique<PluginLibrary>(path.empty() ? PluginLibrary::DefaultPath() : path);
  } catch (const PluginError& e) {
    Message(e.what());
    throw ExitRequest{kExitInput};
  }
}

// The text is built completely in memory before the output is opened, so a Display that throws
// leaves the output untouched.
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
  // Unlike a LayoutError, this does not stop the run: the cases are still scored, and the warning
  // tells the user why results may look odd.
  if (!unnamed.empty()) {
    Message("warning: " + inputName + ": " + DescribeUnnamedPredictors(unnamed));
  }
  return layout;
}

// Writing the input while it is read would destroy it (a file) or feed the
// output back in (standard output appending to it).
void RefuseOutputOverInput(const ScoringInput& input, const std::string& outputPath) {
  // "-" stands for standard output, which has no path to compare, so its descriptor is compared
  // instead.
  const bool same = outputPath == "-" ? IsSameFile(input.GetFd(), kStandardOutput)
                                      : IsSameFile(input.GetFd(), outputPath);
  if (!same) return;
  Message("the output " + (outputPath == "-" ? std::string("(standard output)") : outputPath) +
          " is the input " + input.GetName() + "; choose another output");
  throw ExitRequest{kExitInput};
}

// The model prepared once for the batch entry.
const RuleSetBatchEntry& PrepareModel(const PluginLibrary& plugin, ScoreModel& model,
                                      const std::string& modelPath) {
  try {
    const RuleSetBatchEntry& entry = plugin.BatchEntry();
    // Prepare gets the model as non-const, before any scorer takes it by const reference. Score
    // also relies on its true answer when it casts the model to RuleSetModel.
    if (!entry.prepare(&model)) {
      Message(modelPath + ": the document holds no rule-set model that can be scored");
      throw ExitRequest{kExitModelRejected};
    }
    return entry;
  } catch (const PluginError& e) {
    Message(e.what());
    throw ExitRequest{kExitInput};
  }
}

// One scorer per thread, all on the one model.
std::vector<std::unique_ptr<BlockScorer>> MakeScorers(
    const ScoreModel& model, const RuleSetBatchEntry& entry, const ScoringPlan& plan,
    const InputLayout& layout, OutputFormat format, const Options& options,
    const std::string& inputName) {
  std::vector<std::unique_ptr<BlockScorer>> scorers;
  for (int i = 0; i < options.threads; ++i) {
    scorers.push_back(std::make_unique<BlockScorer>(model, entry, plan, layout, format,
                                                    options.invalidAsMissing, inputName));
  }
  return scorers;
}

// With --pmml-standard, one line on how many cases had an invalid result,
// naming the first.
void ReportInvalidCases(const std::vector<std::unique_ptr<BlockScorer>>& scorers,
                        const std::string& inputName) {
  std::size_t count = 0;
  const BlockScorer* first = nullptr;
  for (const std::unique_ptr<BlockScorer>& scorer : scorers) {
    // A scorer without invalid cases is skipped, so its first line never enters the comparison
    // below.
    if (scorer->GetInvalidCount() == 0) continue;
    count += scorer->GetInvalidCount();
    if (first == nullptr || scorer->GetFirstInvalidLine() < first->GetFirstInvalidLine()) {
      first = scorer.get();
    }
  }
  if (first == nullptr) return;
  Message("warning: " + std::to_string(count) + (count == 1 ? " case has" : " cases have") +
          " an invalid value and no result; the first: " + inputName + ":" +
          std::to_string(first->GetFirstInvalidLine()) + ", field \"" +
          EscapeControlBytes(first->GetFirstInvalidField()) + "\"");
}

// The steps of a run. The plug-in stays loaded until every model made
// through it is gone, and the model until the scorers that share it are.
ExitStatus Score(const Options& options) {
  SetUpTrace(options.trace);
  KVZantor_931::XercesRuntime xerces;  // one initialisation for the whole run
  // Locals are destroyed in reverse order, so declaring the plug-in before the model, and the
  // model before the scorers, is what keeps the lifetimes right.
  const std::unique_ptr<PluginLibrary> plugin = LoadPlugin(options.pluginPath);
  ruleset_frontend::ValueTreatments treatments;
  ruleset_frontend::StandardResult standard;
  ruleset_frontend::OutputFields outputFields;
  // The last argument is null when displaying, even if output fields were asked for, since that
  // path produces no result rows.
  const std::unique_ptr<ScoreModel> translated =
      TranslateModel(*plugin, options.modelPath, options.documentLimits, options.unwrapCompounds,
                     options.pmmlStandard, &treatments, &standard,
                     options.outputFields && !options.display ? &outputFields : nullptr);
  if (options.display) return WriteDisplay(*translated, options.outputPath);
  ScoreModel& model = *translated;
  const RuleSetBatchEntry& entry = PrepareModel(*plugin, model, options.modelPath);

  ScoringInput input(options.inputPath, options.csvLimits);
  // The header comes first because the layout, the plan and the coverage report are built from it.
  const std::vector<std::string> header = input.ReadHeader();
  const InputLayout layout = LayOut(model, header, input.GetName());
  // Any format other than "jsonl" is treated as CSV.
  const OutputFormat format =
      options.format == "jsonl" ? OutputFormat::kJsonLines : OutputFormat::kCsv;
  // The model is a rule-set model: prepare answered true.
  ScoringPlan plan =
      ScoringPlan::Build(static_cast<const KVZantor_931::RuleSetModel&>(model), layout);
  plan.treatments = std::move(treatments);
  plan.standard = standard;
  // The plan keeps a pointer to the local outputFields, which therefore has to outlive the plan's
  // use by the scorers.
  if (options.outputFields) plan.outputs = &outputFields;
  const std::vector<std::unique_ptr<BlockScorer>> scorers =
      MakeScorers(model, entry, plan, layout, format, options, input.GetName());
  std::unique_ptr<CoverageReport> report;
  if (!options.reportPath.empty()) {
    report = std::make_unique<CoverageReport>(
        static_cast<const KVZantor_931::RuleSetModel&>(model), header, options.reportTarget,
        input.GetName());
    report->Attach(scorers);
  }

  // Has to come before Open, so that a refused run never touches the output.
  RefuseOutputOverInput(input, options.outputPath);
  std::unique_ptr<OutputSink> sink = OutputSink::Open(options.outputPath);
  if (format == OutputFormat::kCsv) {
    std::string line;
    AppendCsvHeader(line, header, plan.outputs != nullptr ? &plan.outputs->GetNames() : nullptr);
    if (options.pmmlStandard) {
      // The header's final line break is replaced by a comma to add one more column: "id,age\n"
      // becomes "id,age,invalid\n".
      line.back() = ',';
      line += "invalid\n";
    }
    sink->Write(line);
  }
  Progress progress(!options.quiet && StandardErrorShowsProgress());
  const ExitStatus status = ScoreBlocks(input.GetReader(), scorers, *sink, progress);
  progress.Finish();
  // Closed before the warning and the coverage report, so a Close that throws skips both.
  sink->Close();
  if (options.pmmlStandard) ReportInvalidCases(scorers, input.GetName());
  // The report counts the rows written; a run that stopped early writes none.
  if (report != nullptr && status == kExitOk) {
    report->Write(options.reportPath, options.modelPath, input.GetName(), options.pmmlStandard);
  }
  return status;
}

}  // namespace

// ExitRequest carries its status and its message is already written, so nothing is printed for it.
// The bad_alloc handler must stand before the one for std::exception, its base class, or running
// out of memory would return kExitModelRejected instead of kExitInput.
int RunScoring(const Options& options) {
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

}  // namespace ruleset_cli
