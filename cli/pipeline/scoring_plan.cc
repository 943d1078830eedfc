/*
 * Builds the batch plan first, then derives from its category texts and rule identifiers the CSV
 * cells and the quoting flag.
 */
#include "cli/pipeline/scoring_plan.h"

#include <algorithm>
#include <utility>

#include "csv/cell_text.h"

namespace ruleset_cli {

using ruleset_csv::AppendCsvCell;
using ruleset_csv::CsvCellNeedsQuotes;

ScoringPlan ScoringPlan::Build(const KVZantor_931::RuleSetModel& model,
                               const ruleset_frontend::InputLayout& layout) {
  ScoringPlan plan;
  plan.batch = ruleset_frontend::BatchPlan::Build(model, layout);
  for (const std::string& text : plan.batch.categoryTexts) {
    std::string cell;
    AppendCsvCell(cell, text);
    // The size includes any quotes added, and is taken before the move below gives the cell's text
    // away.
    plan.longestCategoryCsvCell = std::max(plan.longestCategoryCsvCell, cell.size());
    plan.categoryCsvCells.push_back(std::move(cell));
  }
  for (const std::string* id : plan.batch.ruleIds) {
    if (CsvCellNeedsQuotes(*id)) plan.ruleIdNeedsQuotes = true;
  }
  return plan;
}

}  // namespace ruleset_cli
