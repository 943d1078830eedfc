// RuleSetEngine: the evaluation layout of a RuleSetModel's compiled rules,
// and the scoring of one case against it.
//
// Build decomposes each compiled rule into factors that each read one
// predictor (its conditions, its nested and records flattened, and any
// record whose leaves all read the same predictor). Per predictor the
// distinct comparison values of all factors are sorted; every open
// interval between them, every value itself and NaN is a location, and
// per model and location a row holds one bit per rule: set when each of
// the rule's factors on that predictor holds there. A model whose own
// thresholds are a small part of the predictor's keeps rows for its own
// locations only, so that many models on one predictor cost what their
// rules do. The rows are computed once, in one sweep over the locations:
// each factor is evaluated with the condition table on a real value of
// each piece its own comparison values cut (so every quirk of the value
// scale, missing values, NaN, infinities, -0, comes out as the per-rule
// evaluation gives it), and each row is the one before it with the bits of
// the rules whose factors change there flipped. A table whose rows per
// location would pass a size (all thresholds distinct: rows grow as rules
// x rules) keeps a row per block of locations and those flips. A case
// locates each predictor's value, ANDs the located rows, adds the rules that stay per
// rule (records whose leaves read two or more predictors, and the rules
// of a predictor whose rows would exceed the memory budget), and selects
// over the set bits in rule order, so totals add in the same order as a
// rule-by-rule loop. The predicate of a compound rule is a guard of the
// rules nested in it (model/engine/guards.cc): it stays out of their
// factors, and a guard that fails clears the bits of its rules. Guards
// that read one predictor are decided like factors: per location of their
// own thresholds a row of rule bits, clear for the rules under a guard
// that fails there; a case evaluates the others once.
//
// The functions live in model/engine/, one file per concept: decompose,
// locate, tables, per_rule and score, with build.cc running the phases
// that model/engine/builder.h lists.
//
// Lifetime: the engine borrows the model's compiled rule sets (for the
// records walked per rule); the model must outlive it and keep its
// compiled rules unchanged. The rule identifiers it copies, side by side,
// so that a case's fired rules are read from one compact list.
//
// Threads: immutable once built; any number of threads may score with one
// engine at the same time, each with its own Scratch.
#ifndef RULESET_RULE_SET_ENGINE_H_
#define RULESET_RULE_SET_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/condition_outcome.h"
#include "model/export.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

// Per-thread working space of RuleSetEngine::ScoreCase; the engine sizes it
// on first use.
class RULESET_API RuleSetEngineScratch {
 public:
  RuleSetEngineScratch() = default;

 private:
  friend class RuleSetEngine;
  std::uint64_t sizedFor = 0;  // the serial of the engine it is sized for; 0: none
  std::vector<std::uint32_t> locations;
  std::vector<std::uint64_t> bits;
  std::vector<const std::uint64_t*> rows;
  std::vector<double> weights;
  std::vector<double> totals;
  std::vector<std::uint64_t> mask;  // rules whose guards all hold
  std::vector<char> guardHolds;     // per guard of the model being scored
  std::vector<std::uint64_t> patched;  // rows of sparse tables made for this case
  std::vector<std::uint32_t> ownAt;    // per sparse table, its located own location
  std::vector<std::uint32_t> flipAt;   // per sparse table, the next flip the first hit reads
};

class RULESET_API RuleSetEngine {
 public:
  struct Options {
    // False: every rule is evaluated per rule (the evaluation before the
    // tables, kept as the reference).
    bool useTables = true;
    // Largest row table, in bytes, of one model and predictor, and of all
    // the tables of one model together (taken in predictor order).
    std::size_t tableBudget = std::size_t{16} << 20;
    std::size_t modelBudget = std::size_t{256} << 20;
    // Largest table, in bytes, stored with a full row per location; a
    // larger one keeps a full row at least every `checkpointEvery`
    // locations (doubled while those rows exceed half the table budget)
    // and after as many flips as a row has words (at least
    // `checkpointEvery`), and the bits that change between.
    std::size_t denseBudget = std::size_t{4} << 20;
    std::size_t checkpointEvery = 64;
  };

  struct PredictorInput {
    bool isString = false;
    std::vector<double> missingNumbers;  // numbers the variable declares missing
    int codeCount = 0;                   // string: codes its encoder hands out
  };

  // What the engine takes from the model, per model where it is a list.
  struct Input {
    std::vector<const RuleSetModel::ST_RuleSet*> ruleSets;  // null: no compiled rule set
    std::vector<PredictorInput> predictors;
    std::vector<int> methods;
    std::vector<int> defaultPositions;
    std::vector<double> defaultConfidences;
    std::vector<std::vector<double>> costMatrix;
    int categories = 0;
    bool decisionList = false;
  };

  using Scratch = RuleSetEngineScratch;

  static std::unique_ptr<RuleSetEngine> Build(const Input& input, const Options& options);

  RuleSetEngine(const RuleSetEngine&) = delete;
  RuleSetEngine& operator=(const RuleSetEngine&) = delete;

  // Scores one case given as one value per predictor on the model's value
  // scale (missing numbers already the system-missing value). Position and
  // value are the combined prediction before the confidence step; total is
  // the sum of the models' values. Appends the global indexes of the fired
  // rules, in model and rule order, to `fired`.
  void ScoreCase(const double* values, Scratch& scratch, int& position, double& value,
                 double& total, std::vector<std::uint32_t>& fired) const;

  // A raw number of a numeric predictor on the value scale: the
  // system-missing value when the variable declares it missing.
  double NormalizeNumber(std::size_t predictor, double x) const {
    const Predictor& p = m_predictors[predictor];
    if (p.missingNumbers.empty()) return x;
    for (const double missing : p.missingNumbers) {
      if (missing == x) return m_sysmis;
    }
    return x;
  }
  // Whether NormalizeNumber can change a number: some numeric predictor
  // declares missing numbers.
  bool NormalizesNumbers() const {
    for (const Predictor& p : m_predictors) {
      if (!p.isString && !p.missingNumbers.empty()) return true;
    }
    return false;
  }

  std::size_t GetPredictorCount() const { return m_predictors.size(); }
  bool IsStringPredictor(std::size_t predictor) const { return m_predictors[predictor].isString; }
  int GetCategoryCount() const { return m_categories; }
  bool IsDecisionList() const { return m_decisionList; }
  // Rules of all models; global index = model's first index + rule position.
  std::size_t GetRuleCount() const { return m_rules.size(); }
  const std::string& GetRuleId(std::uint32_t rule) const;
  // Bytes of row tables (the rules' and the guards', with the guards' own
  // thresholds), and the rules that stay per rule.
  std::size_t GetTableBytes() const;
  std::size_t GetPerRuleCount() const;
  CaseValues ValuesOf(const double* values) const {
    return CaseValues{values, m_isString.data(), m_predictors.size(), m_sysmis};
  }

 private:
  struct Predictor {
    bool isString = false;
    std::vector<double> missingNumbers;
    // Sorted distinct comparison values, padded with NaN to a multiple of
    // 16 and at least one beyond the last; leaders[j] = thresholds[16j+15].
    std::vector<double> thresholds;
    std::vector<double> leaders;
    std::size_t count = 0;
    bool located = false;
    std::vector<std::uint32_t> codeLocations;  // string: location of code c at c + 2
  };
  struct FlatCondition {
    double value = 0.0;
    int predictor = 0;
    int code = kCondNoOutcome;
    int setBegin = 0;
    int setEnd = 0;
  };
  struct Rule {
    int form = 0;
    int boolOperator = 1;
    int begin = 0;
    int end = 0;
    int category = 0;
    int model = 0;
    int position = 0;  // in the model's compiled rules
    double weight = 0.0;
    double confidence = 0.0;
  };
  // The rows of one model and predictor. A model's rows change only at its
  // own thresholds, a subset of the predictor's: when they are much fewer
  // (one of many models), the table holds a row per location of its own
  // thresholds, and `bounds` maps the predictor's location to it; else
  // `rowOf` is indexed by the predictor's location directly.
  struct Table {
    int predictor = 0;
    std::vector<std::uint32_t> rowOf;  // location -> first word of its row
    // Empty, or per own threshold j its location 2R+1 among the
    // predictor's (R its rank there), then the NaN location 2n+1.
    std::vector<std::uint32_t> bounds;
  };
  // A compound rule's guard: its record, the guard around it (-1: none,
  // else a lower index) and the positions [begin, end) of the rules nested
  // in it at any depth. The rules' own factors and records leave the
  // guards out. A guard on one predictor is decided by a guard table (a
  // row of rule bits per location, clear under the guards that fail
  // there); any other is evaluated once per case, and the rules under one
  // that does not hold have their bits cleared.
  struct Guard {
    const RuleSetModel::ST_COMP_Condition* record = nullptr;
    int parent = -1;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  // The guards on one predictor, located among their own thresholds
  // (`located`: thresholds, leaders, count); rowOf maps the location to
  // the first word of its row of rule bits, clear for the rules under the
  // guards that fail there. The rows hold the rule words [firstWord,
  // firstWord + words) that the guards' rules fall in.
  struct GuardTable {
    int predictor = 0;
    std::uint32_t firstWord = 0;
    std::uint32_t words = 0;
    Predictor located;
    std::vector<std::uint32_t> rowOf;
  };
  // A rule bit that changes at a location of a sparse table.
  struct Flip {
    std::uint32_t rule = 0;
    std::uint32_t location = 0;  // own location
  };
  // The rows of one model and predictor when a row per location would be
  // too large: locations (the model's own) fall into blocks of consecutive
  // locations, at most a set number of locations and of flips each; each
  // block keeps its first row in full and the bits that change at its
  // other locations, ordered by rule. A location's row is the block's row
  // with the flips of the block's locations up to it applied.
  struct SparseTable {
    int predictor = 0;
    // Predictor location -> own location; empty when `bounds` maps it.
    std::vector<std::uint32_t> ownOf;
    std::vector<std::uint32_t> bounds;      // as Table::bounds
    std::vector<std::uint32_t> blockOf;     // per own location: its block
    std::vector<std::uint32_t> blockFirst;  // per block: its first location
    std::vector<std::uint32_t> blockRows;   // per block: first word of its row
    std::vector<std::uint32_t> blockFlips;  // per block and one more: first flip
    std::vector<Flip> flips;
  };
  struct Model {
    const RuleSetModel::ST_RuleSet* ruleSet = nullptr;
    int method = 0;
    int defaultPosition = 0;
    double defaultConfidence = 0.0;
    std::uint32_t firstRule = 0;
    std::size_t ruleCount = 0;
    std::size_t words = 0;
    std::vector<std::uint64_t> initial;
    std::vector<Table> tables;     // indexed by the predictor's location
    std::vector<Table> ownTables;  // with bounds; their rows follow the tables'
    std::vector<SparseTable> sparseTables;  // their rows follow the own tables'
    std::vector<std::uint64_t> rowWords;
    std::vector<std::uint32_t> perRule;  // positions, ascending
    std::vector<Guard> guards;           // in the rule set's order
    // The guards decided by tables, their rows, and the guards evaluated
    // per case (ascending).
    std::vector<GuardTable> guardTables;
    std::vector<std::uint64_t> guardRowWords;
    std::vector<std::uint32_t> recordGuards;
  };

  // The phases of Build (model/engine/builder.h).
  class Builder;

  RuleSetEngine() = default;
  // model/engine/locate.h
  inline std::uint32_t Locate(const Predictor& predictor, double x) const;
  static inline std::uint32_t OwnLocation(const std::vector<std::uint32_t>& bounds,
                                          std::uint32_t location);
  // model/engine/per_rule.cc
  bool IsRuleFired(const Rule& rule, const double* values) const;
  // model/engine/guards.cc: the model's rules whose guards all hold, as
  // bits in scratch.mask.
  void MaskGuards(const Model& model, const double* values, Scratch& scratch) const;
  // model/engine/score.cc; the steps are inline there.
  void ScoreModel(int model, const double* values, Scratch& scratch, int& position, double& value,
                  std::vector<std::uint32_t>& fired) const;
  inline void PointRows(const Model& model, Scratch& scratch) const;
  // kSparse: the model has sparse tables, whose flips are applied word by
  // word.
  template <bool kSparse>
  inline void SelectFirstHit(const Model& model, const double* values, Scratch& scratch,
                             int& position, double& value,
                             std::vector<std::uint32_t>& fired) const;
  inline void PatchRows(const Model& model, Scratch& scratch) const;
  inline void AndRows(const Model& model, const double* values, Scratch& scratch) const;
  template <std::size_t kWords>
  inline void AndPlainRows(const Model& model, const double* values, Scratch& scratch) const;
  inline void AddPerRuleBits(const Model& model, const double* values, Scratch& scratch) const;
  inline void AppendFired(const Model& model, const std::uint64_t* bits,
                          std::vector<std::uint32_t>& fired) const;
  inline void SelectWeightedSum(const std::uint32_t* hits, std::size_t hitCount,
                                Scratch& scratch, int& position, double& value) const;
  inline void SelectWeightedMax(const std::uint32_t* hits, std::size_t hitCount, int& position,
                                double& value) const;
  void Prepare(Scratch& scratch) const;

  std::vector<Predictor> m_predictors;
  std::vector<char> m_isString;
  std::vector<std::size_t> m_locatedPredictors;
  std::vector<Model> m_models;
  std::vector<Rule> m_rules;
  std::vector<std::string> m_ruleIds;  // per rule, as m_rules
  std::vector<double> m_ruleWeights;   // per rule, for the selection
  std::vector<int> m_ruleCategories;
  std::vector<FlatCondition> m_conditions;
  std::vector<double> m_setValues;
  std::vector<std::vector<double>> m_costMatrix;
  int m_categories = 0;
  bool m_decisionList = false;
  double m_sysmis = 0.0;
  std::size_t m_maxWords = 0;
  std::size_t m_maxTables = 0;
  std::size_t m_maxGuards = 0;
  std::size_t m_maxSparse = 0;
  // Different for every engine built (from 1), so that a scratch sized for
  // one is never taken as sized for another at the same address.
  std::uint64_t m_serial = 0;
};

}  // namespace KVZantor_931

#endif  // RULESET_RULE_SET_ENGINE_H_
