// RuleSetEngine::Builder: the phases of RuleSetEngine::Build, in the order
// Build runs them (build.cc):
//   TakeInput       the scale, the predictors' flags (build.cc)
//   AddModels       per model its rules: the per-rule form of each
//                   (AddRule, per_rule.cc) and its decomposition into
//                   one-predictor factors (decompose.cc); its guards
//                   and their tables (AddGuards, guards.cc)
//   SetThresholds   per predictor the sorted comparison values of all
//                   factors (locate.cc)
//   BuildTables     per model its own thresholds per predictor, the rules
//                   left per rule under the memory budget, the initial
//                   bits and the rows, made in one sweep over each
//                   predictor's locations: deduplicated rows, or for a
//                   large table a row per block and the flips between
//                   (tables.cc)
//   LocateCodes     per string predictor the location of each code
//                   (locate.cc)
// A Builder lives for one Build call and borrows the engine it fills.
#ifndef RULESET_ENGINE_BUILDER_H_
#define RULESET_ENGINE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/engine/decompose.h"
#include "model/export.h"
#include "model/rule_set_engine.h"

namespace KVZantor_931 {

class RULESET_HIDDEN RuleSetEngine::Builder {
 public:
  Builder(const Input& input, const Options& options, RuleSetEngine& engine)
      : m_input(input), m_options(options), m_engine(engine), m_exprs(engine.m_isString) {}

  void TakeInput();
  void AddModels();
  void SetThresholds();
  void BuildTables(std::size_t m);
  void LocateCodes();

 private:
  // (rule position, expression) of the factors that read one predictor.
  using Factors = std::vector<std::pair<std::size_t, int>>;

  void AddModel(std::size_t m);
  // The guards of model m and the rules nested in each (guards.cc).
  void AddGuards(std::size_t m);
  void DecideGuards(Model& model);
  void AddGuardTable(Model& model, std::size_t p, const Factors& guards, std::vector<double> own,
                     std::size_t firstWord, std::size_t span);
  void AddRule(std::size_t m, std::size_t k);
  void AppendFlat(const std::vector<RuleSetModel::ST_Condition>& conditions,
                  const std::vector<int>& indexes);
  std::vector<std::vector<double>> OwnThresholds(const Model& model,
                                                 const engine::Decomposed* rules,
                                                 std::vector<std::size_t>& values) const;
  std::vector<std::uint32_t> ApplyBudget(const Model& model, engine::Decomposed* rules,
                                         const std::vector<std::vector<double>>& own,
                                         const std::vector<std::size_t>& values) const;
  std::vector<Factors> SeedRules(Model& model, const engine::Decomposed* rules) const;
  // A location of the model's own thresholds where a factor's outcome
  // changes, and the outcome from there on.
  struct Change {
    std::uint32_t location;
    std::uint32_t rule;
    bool holds;
  };
  // What the factors of one predictor do along its own thresholds: the
  // rule of each factor that fails at location 0 (once per such factor),
  // and the changes after it, factor after factor in rule order.
  struct PredictorChanges {
    std::vector<std::uint32_t> failingAtStart;
    std::vector<Change> changes;
  };
  // The changes of every predictor, made in one pass over the rules in
  // their order, which is the order their expressions lie in memory; a
  // pass per predictor would jump through all of them each time.
  std::vector<PredictorChanges> FactorChanges(
      const Model& model, const engine::Decomposed* rules,
      const std::vector<std::vector<double>>& own) const;
  // `values` is room for the factor's comparison values.
  void AddFactorChanges(std::uint32_t rule, int expr, const std::vector<double>& own,
                        std::vector<double>& values, PredictorChanges& out) const;
  void AddTable(Model& model, std::size_t p, PredictorChanges& factorChanges,
                const std::vector<double>& own, std::uint32_t blockSize);

  const Input& m_input;
  const Options& m_options;
  RuleSetEngine& m_engine;
  engine::ExprBuilder m_exprs;
  std::vector<engine::Decomposed> m_decomposed;  // per rule, as m_engine.m_rules
};

}  // namespace KVZantor_931

#endif  // RULESET_ENGINE_BUILDER_H_
