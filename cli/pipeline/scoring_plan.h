// ScoringPlan: what the block scorers of a run share, built once per run
// and only read after, so the workers share one: the BatchPlan of the
// model and the input layout, the value treatments, and the texts of the CSV output prepared
// from it.
#ifndef CLI_PIPELINE_SCORING_PLAN_H_
#define CLI_PIPELINE_SCORING_PLAN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "frontend/batch_plan.h"
#include "frontend/input_layout.h"
#include "frontend/standard_result.h"
#include "frontend/output_fields.h"
#include "frontend/value_treatment.h"
#include "model/rule_set_model.h"

namespace ruleset_cli {

struct ScoringPlan {
  ruleset_frontend::BatchPlan batch;
  // Each category as a CSV cell (quoted where needed), the longest of
  // them, and whether any rule identifier needs quotes (the joined
  // identifiers then take the general writer).
  std::vector<std::string> categoryCsvCells;
  std::size_t longestCategoryCsvCell = 0;
  bool ruleIdNeedsQuotes = false;
  // The value treatments of the mining schema, by layout field (the
  // dictionary's order); none when left empty.
  ruleset_frontend::ValueTreatments treatments;
  // What --pmml-standard changes in the results; off when left as is.
  ruleset_frontend::StandardResult standard;
  // The document's output fields when they are written (--output-fields),
  // else null; owned by the run.
  const ruleset_frontend::OutputFields* outputs = nullptr;

  // `model` must have been prepared for scoring and outlive the plan.
  static ScoringPlan Build(const KVZantor_931::RuleSetModel& model,
                           const ruleset_frontend::InputLayout& layout);
};

}  // namespace ruleset_cli

#endif  // CLI_PIPELINE_SCORING_PLAN_H_
