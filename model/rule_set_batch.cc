// Batch scoring through the engine of a prepared model.
#include "model/rule_set_batch.h"

#include <algorithm>
#include <vector>

#include "model/case_value.h"
#include "model/category_choice.h"
#include "model/rule_set_engine.h"

namespace KVZantor_931 {

// Scores blocks of cases through a prepared model's engine and keeps the results in this state,
// which the batch reuses from call to call. Each scoring function clears the outputs, brings a
// case's predictor values into `values` or points at the caller's row, has derived predictors
// computed, and passes the case to ScoreOne. ScoreOne appends one position, one confidence and one
// offset per case, so entry i belongs to case i. The remaining members are working space whose
// contents mean nothing between calls.
struct RuleSetBatch::Impl {
  RuleSetEngineScratch scratch;
  std::vector<double> values;
  std::vector<int> positions;
  std::vector<double> confidences;
  // The leading 0 gives a batch that has scored nothing its one offset, in line with zero cases.
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> fired;
  std::vector<int> fieldPositions;
  DerivedScratch derived;
};

RuleSetBatch::RuleSetBatch() : m_impl(new Impl()) {}
RuleSetBatch::~RuleSetBatch() = default;

std::size_t RuleSetBatch::GetCaseCount() const { return m_impl->positions.size(); }
const int* RuleSetBatch::GetPositions() const { return m_impl->positions.data(); }
const double* RuleSetBatch::GetConfidences() const { return m_impl->confidences.data(); }
const std::uint32_t* RuleSetBatch::GetFiredOffsets() const { return m_impl->offsets.data(); }
const std::uint32_t* RuleSetBatch::GetFiredRules() const { return m_impl->fired.data(); }

namespace {

// Drops the previous results and reserves room for `caseCount` cases; the reservation adds no
// entries, so GetCaseCount() is 0 until ScoreOne appends.
void Reset(RuleSetBatch::Impl& impl, std::size_t caseCount) {
  impl.positions.clear();
  impl.confidences.clear();
  impl.offsets.assign(1, 0);
  impl.fired.clear();
  impl.positions.reserve(caseCount);
  impl.confidences.reserve(caseCount);
  impl.offsets.reserve(caseCount + 1);
}

// Scores the case whose predictor values are `values`.
void ScoreOne(const RuleSetModel& model, const RuleSetEngine& engine, const double* values,
              RuleSetBatch::Impl& impl) {
  int position = -1;
  double value = 0.0;
  double total = 0.0;
  engine.ScoreCase(values, impl.scratch, position, value, total, impl.fired);
  impl.positions.push_back(position);
  impl.confidences.push_back(engine.IsDecisionList()
                                 ? -1.0
                                 : ResultConfidence(value, total, model.GetNumbOfModels()));
  // The fired rules of all cases lie in one list, so its size now is both this case's end and the
  // next one's start. If three cases fire 2, 0 and 3 rules, the offsets are 0, 2, 2, 5. The total
  // has to fit in 32 bits.
  impl.offsets.push_back(static_cast<std::uint32_t>(impl.fired.size()));
}

// Scores cases whose value of predictor p is at(i, p).
template <class At>
bool ScoreValues(const RuleSetModel& model, std::size_t columnCount, std::size_t caseCount,
                 RuleSetBatch::Impl& impl, At at) {
  // Cleared before the checks, so that a refused call doesn't leave an earlier call's cases in the
  // batch.
  Reset(impl, 0);
  const RuleSetEngine* engine = model.GetScoringEngine();
  if (engine == nullptr || columnCount != engine->GetPredictorCount()) return false;
  Reset(impl, caseCount);
  impl.values.resize(columnCount);
  const DerivedPredictors* derived = model.GetDerivedPredictors();
  for (std::size_t i = 0; i < caseCount; ++i) {
    for (std::size_t p = 0; p < columnCount; ++p) {
      const double x = at(i, p);
      // String codes pass unchanged; only numbers are normalized. The result goes into the copy,
      // so the caller's input stays as it was.
      impl.values[p] = engine->IsStringPredictor(p) ? x : engine->NormalizeNumber(p, x);
    }
    // Runs once the whole case is filled in, because the expressions read other predictors'
    // values.
    if (derived != nullptr) derived->Apply(impl.values.data(), impl.derived);
    ScoreOne(model, *engine, impl.values.data(), impl);
  }
  return true;
}

}  // namespace

bool ScoreColumns(const RuleSetModel& model, const double* const* columns,
                  std::size_t columnCount, std::size_t caseCount, RuleSetBatch& batch) {
  return ScoreValues(model, columnCount, caseCount, *batch.m_impl,
                     [columns](std::size_t i, std::size_t p) { return columns[p][i]; });
}

bool ScoreRows(const RuleSetModel& model, const double* values, std::size_t columnCount,
               std::size_t rowStride, std::size_t caseCount, RuleSetBatch& batch) {
  // Rows wider than the stride would overlap: with 3 columns and a stride of 2, case 0's last
  // value would be case 1's first.
  if (columnCount > rowStride) {
    Reset(*batch.m_impl, 0);
    return false;
  }
  // Rows that the engine reads as they are (no number to make missing, no
  // derived predictor to add) are scored where they lie.
  const RuleSetEngine* engine = model.GetScoringEngine();
  if (engine != nullptr && columnCount == engine->GetPredictorCount() &&
      model.GetDerivedPredictors() == nullptr && !engine->NormalizesNumbers()) {
    RuleSetBatch::Impl& impl = *batch.m_impl;
    Reset(impl, caseCount);
    for (std::size_t i = 0; i < caseCount; ++i) {
      // With a stride of 5, case 2 starts at values + 10; entries of a row past `columnCount` are
      // padding.
      ScoreOne(model, *engine, values + i * rowStride, impl);
    }
    return true;
  }
  // With derived predictors but no number to make missing, a row is
  // copied whole and the derived predictors computed into the copy.
  if (engine != nullptr && columnCount == engine->GetPredictorCount() &&
      !engine->NormalizesNumbers()) {
    // Not null here: the branch above has already returned for the same conditions without derived
    // predictors. Keep the two in this order.
    const DerivedPredictors& derived = *model.GetDerivedPredictors();
    RuleSetBatch::Impl& impl = *batch.m_impl;
    Reset(impl, caseCount);
    impl.values.resize(columnCount);
    for (std::size_t i = 0; i < caseCount; ++i) {
      std::copy(values + i * rowStride, values + i * rowStride + columnCount, impl.values.begin());
      derived.Apply(impl.values.data(), impl.derived);
      ScoreOne(model, *engine, impl.values.data(), impl);
    }
    return true;
  }
  // Reached when numbers need normalizing, but also without an engine or with a wrong column
  // count; ScoreValues then clears the batch and returns false.
  return ScoreValues(model, columnCount, caseCount, *batch.m_impl,
                     [values, rowStride](std::size_t i, std::size_t p) {
                       return values[i * rowStride + p];
                     });
}

bool ScoreRecords(const RuleSetModel& model, const ScoreCaseRecord* const* records,
                  std::size_t caseCount, RuleSetBatch& batch) {
  RuleSetBatch::Impl& impl = *batch.m_impl;
  Reset(impl, 0);
  const RuleSetEngine* engine = model.GetScoringEngine();
  if (engine == nullptr) return false;
  Reset(impl, caseCount);
  const std::vector<const ScoreDictVar*>& vars = model.GetPredictorVars();
  const std::size_t count = engine->GetPredictorCount();
  const double sysmis = NumericValue::GetSysmisValue();
  impl.values.resize(count);
  // Field positions hold for one call's records only; the next call may bring another layout or
  // model.
  impl.fieldPositions.clear();
  const DerivedPredictors* derived = model.GetDerivedPredictors();
  for (std::size_t i = 0; i < caseCount; ++i) {
    const ScoreCaseRecord* record = records[i];
    if (impl.fieldPositions.empty() && record != nullptr && record->IsReady()) {
      for (std::size_t p = 0; p < count; ++p) {
        const ScoreDictVar* var = p < vars.size() ? vars[p] : nullptr;
        // A predictor without a variable still gets an entry, -1, so that index p stays the
        // predictor index.
        impl.fieldPositions.push_back(var != nullptr ? record->GetFieldIndex(var->GetName()) : -1);
      }
    }
    // For the records null, ready, null, cases 0 and 2 score with all values missing and case 1 is
    // read.
    const bool aligned = record != nullptr && !impl.fieldPositions.empty();
    for (std::size_t p = 0; p < count; ++p) {
      const bool isString = engine->IsStringPredictor(p);
      if (!aligned) {
        impl.values[p] = isString ? kMissingStringCode : sysmis;
        continue;
      }
      const ScoreDictVar* var = p < vars.size() ? vars[p] : nullptr;
      const ValueEncoder* encoder = (isString && var != nullptr) ? var->GetValueEncoder() : nullptr;
      impl.values[p] =
          ReadCaseValue(*record, impl.fieldPositions[p], var, encoder, isString, sysmis);
    }
    if (derived != nullptr) derived->Apply(impl.values.data(), impl.derived);
    // Cases without values are scored too, which keeps result i matched to records[i].
    ScoreOne(model, *engine, impl.values.data(), impl);
  }
  return true;
}

std::size_t GetBatchRuleCount(const RuleSetModel& model) {
  const RuleSetEngine* engine = model.GetScoringEngine();
  return engine != nullptr ? engine->GetRuleCount() : 0;
}

// Needs a prepared model, since the engine is used without a check, and an index below
// GetBatchRuleCount, which is 0 when there is no engine.
const std::string& GetBatchRuleId(const RuleSetModel& model, std::size_t index) {
  return model.GetScoringEngine()->GetRuleId(static_cast<std::uint32_t>(index));
}

}  // namespace KVZantor_931
