// Batch scoring: a block of cases per call, through the engine of a
// prepared RuleSetModel, into outputs that the caller owns.
//
//   RuleSetModel* model = ...;             // translated
//   model->PrepareScoring();               // once, before any thread scores
//   RuleSetBatch batch;                    // one per thread
//   ScoreColumns(*model, columns, model->GetPredictorVars().size(), n, batch);
//   batch.GetPositions()[i]                // case i's category position
//
// Cases are given as one double per case and predictor, in predictor
// index order (RuleSetModel::GetPredictorVars), on the model's value
// scale: a numeric predictor's number (the system-missing value when
// missing; numbers the variable declares missing are recognised here too),
// a string predictor's encoder code (-1 missing, -2 unknown). Or as case
// records, read as GetScore reads them. A predictor that is a derived field
// (RuleSetModel::GetDerivedPredictors) is computed by the model from the
// data-field predictors its expression reads, whatever value is given for
// it.
//
// Results are what GetScore gives for the same cases: per case the
// category position of the prediction (an index into
// RuleSetModel::GetCategoryValues; -1 or any position outside that list
// means no prediction), the confidence (-1.0 for a decision-list model,
// type 24, whose results carry none) and the fired rules as indexes into
// the rules of all models (model by model, each in rule order; see
// GetBatchRuleId), in the order GetScore lists their identifiers.
//
// Ownership: the functions borrow the model, the inputs and the batch for
// the call only. The outputs stay valid until the next call with the same
// batch or its destruction.
//
// Threads: after PrepareScoring the functions only read the model; any
// number of threads may score with one model at the same time, each with
// its own RuleSetBatch, as long as no thread calls GetScore, PrepareScoring
// or a setter of that model meanwhile.
#ifndef RULESET_RULE_SET_BATCH_H_
#define RULESET_RULE_SET_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/case_record.h"
#include "model/export.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

// Working space and outputs of one thread's batch calls.
class RULESET_API RuleSetBatch {
 public:
  RuleSetBatch();
  ~RuleSetBatch();
  RuleSetBatch(const RuleSetBatch&) = delete;
  RuleSetBatch& operator=(const RuleSetBatch&) = delete;

  // Cases of the last call.
  std::size_t GetCaseCount() const;
  // One entry per case.
  const int* GetPositions() const;
  const double* GetConfidences() const;
  // Case i's fired rules are GetFiredRules()[GetFiredOffsets()[i] ..
  // GetFiredOffsets()[i + 1]); GetFiredOffsets() has GetCaseCount() + 1
  // entries.
  const std::uint32_t* GetFiredOffsets() const;
  const std::uint32_t* GetFiredRules() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
  friend RULESET_API bool ScoreColumns(const RuleSetModel&, const double* const*, std::size_t,
                                       std::size_t, RuleSetBatch&);
  friend RULESET_API bool ScoreRows(const RuleSetModel&, const double*, std::size_t, std::size_t,
                                    std::size_t, RuleSetBatch&);
  friend RULESET_API bool ScoreRecords(const RuleSetModel&, const ScoreCaseRecord* const*,
                                       std::size_t, RuleSetBatch&);
};

// Scores `caseCount` cases given as `columnCount` columns (columns[p][i] is
// case i's value of predictor p). False, with no cases in `batch`, when the
// model is not prepared or `columnCount` is not its number of predictors.
RULESET_API bool ScoreColumns(const RuleSetModel& model, const double* const* columns,
                              std::size_t columnCount, std::size_t caseCount, RuleSetBatch& batch);

// The same with cases given as rows: case i's value of predictor p is
// values[i * rowStride + p]; `columnCount` as above, at most `rowStride`.
RULESET_API bool ScoreRows(const RuleSetModel& model, const double* values,
                           std::size_t columnCount, std::size_t rowStride, std::size_t caseCount,
                           RuleSetBatch& batch);

// The same with cases given as case records of one layout (the field
// positions are looked up in the first record that answers ready; until
// one does, cases score with every predictor missing). A null record
// scores as a case without values.
RULESET_API bool ScoreRecords(const RuleSetModel& model, const ScoreCaseRecord* const* records,
                              std::size_t caseCount, RuleSetBatch& batch);

// Number of rules of all models, and the identifier of rule `index`; the
// model keeps the text.
RULESET_API std::size_t GetBatchRuleCount(const RuleSetModel& model);
RULESET_API const std::string& GetBatchRuleId(const RuleSetModel& model, std::size_t index);

}  // namespace KVZantor_931

#endif  // RULESET_RULE_SET_BATCH_H_
