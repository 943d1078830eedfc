// The batch entry's function table.
#include "model/batch_entry.h"

#include "model/rule_set_batch.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {
namespace {

// Null both for a model of another kind and for a null model, so callers need a single test.
const RuleSetModel* AsRuleSet(const ScoreModel* model) {
  return dynamic_cast<const RuleSetModel*>(model);
}

bool Prepare(ScoreModel* model) {
  auto* ruleSet = dynamic_cast<RuleSetModel*>(model);
  if (ruleSet == nullptr) return false;
  ruleSet->PrepareScoring();
  return true;
}

// Creation and deletion are paired here so that a batch is freed by the same module, and thus the
// same allocator, that made it. Deleting null does nothing.
RuleSetBatch* NewBatch() { return new RuleSetBatch(); }
void DeleteBatch(RuleSetBatch* batch) { delete batch; }

bool Rows(const ScoreModel* model, const double* values, std::size_t columnCount,
          std::size_t rowStride, std::size_t caseCount, RuleSetBatch* batch) {
  const RuleSetModel* ruleSet = AsRuleSet(model);
  // The tests run left to right, so neither pointer is dereferenced while null. The caller gets
  // the same false for a wrong model, a null batch and a refusal by ScoreRows.
  return ruleSet != nullptr && batch != nullptr &&
         ScoreRows(*ruleSet, values, columnCount, rowStride, caseCount, *batch);
}

bool Columns(const ScoreModel* model, const double* const* columns, std::size_t columnCount,
             std::size_t caseCount, RuleSetBatch* batch) {
  const RuleSetModel* ruleSet = AsRuleSet(model);
  return ruleSet != nullptr && batch != nullptr &&
         ScoreColumns(*ruleSet, columns, columnCount, caseCount, *batch);
}

// This accessor and the four below dereference the batch untested, so the caller must pass a live
// one.
std::size_t CaseCount(const RuleSetBatch* batch) { return batch->GetCaseCount(); }
const int* Positions(const RuleSetBatch* batch) { return batch->GetPositions(); }
const double* Confidences(const RuleSetBatch* batch) { return batch->GetConfidences(); }
const std::uint32_t* FiredOffsets(const RuleSetBatch* batch) { return batch->GetFiredOffsets(); }
const std::uint32_t* FiredRules(const RuleSetBatch* batch) { return batch->GetFiredRules(); }

// The initialisers are matched to the members of RuleSetBatchEntry by position. FiredOffsets and
// FiredRules have the same signature, so swapping them would still compile; change the struct and
// this list together.
const RuleSetBatchEntry kEntry = {Prepare,   NewBatch,  DeleteBatch, Rows,         Columns,
                                  CaseCount, Positions, Confidences, FiredOffsets, FiredRules};

}  // namespace
}  // namespace KVZantor_931

extern "C" RULESET_API const RuleSetBatchEntry* GiveMyBatchEntry() {
  // The table is a static constant: the caller must not free it, and it is valid only while the
  // plug-in stays loaded.
  return &KVZantor_931::kEntry;
}
