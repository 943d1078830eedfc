// RuleSetEngine::Build: the phases in order (see builder.h), and the
// engine-wide set-up they start from.
#include "model/engine/builder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace KVZantor_931 {

// Fills a new engine phase by phase through a Builder that lives only for this call. TakeInput
// must come first, because the later phases read the predictor flags it sets when they turn
// conditions into expressions. AddModels then appends the rules of all models in one sequence,
// with a decomposition for each. The atomic counter gives engines distinct serials, starting at 1,
// even when builds run concurrently.
std::unique_ptr<RuleSetEngine> RuleSetEngine::Build(const Input& input, const Options& options) {
  static std::atomic<std::uint64_t> serials{0};
  std::unique_ptr<RuleSetEngine> engine(new RuleSetEngine());
  engine->m_serial = ++serials;
  Builder builder(input, options, *engine);
  builder.TakeInput();
  builder.AddModels();
  builder.SetThresholds();
  for (std::size_t m = 0; m < engine->m_models.size(); ++m) builder.BuildTables(m);
  builder.LocateCodes();
  return engine;
}

void RuleSetEngine::Builder::TakeInput() {
  RuleSetEngine& e = m_engine;
  e.m_sysmis = NumericValue::GetSysmisValue();
  e.m_categories = m_input.categories;
  e.m_decisionList = m_input.decisionList;
  e.m_costMatrix = m_input.costMatrix;
  const std::size_t predictorCount = m_input.predictors.size();
  e.m_predictors.resize(predictorCount);
  // Resized in place: m_exprs already holds a reference to this vector and takes a predictor index
  // beyond its size as invalid.
  e.m_isString.resize(predictorCount);
  for (std::size_t p = 0; p < predictorCount; ++p) {
    e.m_predictors[p].isString = m_input.predictors[p].isString;
    e.m_predictors[p].missingNumbers = m_input.predictors[p].missingNumbers;
    e.m_isString[p] = m_input.predictors[p].isString ? 1 : 0;
  }
}

void RuleSetEngine::Builder::AddModels() {
  m_engine.m_models.resize(m_input.ruleSets.size());
  for (std::size_t m = 0; m < m_engine.m_models.size(); ++m) AddModel(m);
}

void RuleSetEngine::Builder::AddModel(std::size_t m) {
  RuleSetEngine& e = m_engine;
  Model& model = e.m_models[m];
  model.ruleSet = m_input.ruleSets[m];
  // The per-model lists may be shorter than ruleSets; models past their end get firstHit, position
  // 0 and confidence 0.0.
  model.method = m < m_input.methods.size() ? m_input.methods[m] : RuleSetModel::firstHit;
  model.defaultPosition = m < m_input.defaultPositions.size() ? m_input.defaultPositions[m] : 0;
  model.defaultConfidence =
      m < m_input.defaultConfidences.size() ? m_input.defaultConfidences[m] : 0.0;
  model.firstRule = static_cast<std::uint32_t>(e.m_rules.size());
  if (model.ruleSet == nullptr) return;
  model.ruleCount = model.ruleSet->rules.size();
  // Rounds up to whole 64-bit words: 64 rules take one word, 65 take two.
  model.words = (model.ruleCount + 63) / 64;
  e.m_maxWords = std::max(e.m_maxWords, model.words);
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    AddRule(m, k);
    engine::Decomposed d;
    if (m_options.useTables) {
      d = engine::Decompose(m_exprs, model.ruleSet->rules[k]);
    } else {
      // Without tables the rule still gets an entry, so m_decomposed keeps its one-per-rule
      // indexing.
      d.perRule = true;
    }
    m_decomposed.push_back(std::move(d));
  }
  AddGuards(m);
}

}  // namespace KVZantor_931
