// RuleSetModel: one or more PMML rule-set models read from one document,
// compiled into flat condition records and scored case by case.
//
// Lifecycle: the translator sizes the object (SetNumberOfModels), sets up
// the target (SetUp), hands over rule-set attributes, selection methods,
// compiled rules (AddPredicateToRule, then AddSimpleRule) and the cost
// table; the host then calls GetScore once per case. The first case whose
// record is ready fixes the case layout; the configuration is final from
// then on.
//
// Ownership: the model owns its SimpleRule records and compiled rule sets.
// Variables, category values and encoders belong to the host's
// dictionaries; results returned by GetScore belong to the caller.
//
// Threads: no locks. Scoring writes scratch fields, the current result
// pointer and (at the first case) the case positions of the dictionary's
// variables, so one object serves one GetScore call at a time. Once
// PrepareScoring has run, the batch entry (model/rule_set_batch.h) only
// reads the model, and any number of threads may use it together.
#ifndef RULESET_RULE_SET_MODEL_H_
#define RULESET_RULE_SET_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/model_framework.h"
#include "host/predicates.h"
#include "model/derived_predictors.h"
#include "model/export.h"
#include "model/rule_set_result.h"
#include "model/simple_rule.h"

namespace KVZantor_931 {

class RuleSetEngine;
class RuleSetEngineScratch;

class RULESET_API RuleSetModel : public BaseModel {
 public:
  enum RuleSetMethod : int { firstHit = 0, weightedSum = 1, weightedMax = 2 };

  // One simple, set or constant condition.
  struct ST_Condition {
    char isTrue = 0;
    char isFalse = 0;
    char isSet = 0;
    char isSimple = 0;
    double value = 0.0;
    std::vector<double> values;
    int simpleOperator = 0;
    int setOperator = 0;
  };

  // One compound predicate.
  struct ST_COMP_Condition {
    std::vector<ST_Condition> conditions;
    std::vector<ST_COMP_Condition> compConditions;
    int boolOperator = 0;
    std::vector<int> predictorIndexes;
    int constResult = 0;  // 0 evaluate, 1 always true, 2 always false
  };

  // One compiled rule.
  struct ST_Rule {
    std::string ruleID;
    int category = 0;
    double confidence = 0.0;
    double weight = 0.0;
    std::vector<int> predictorIndexes;
    std::vector<ST_Condition> conditions;
    std::vector<ST_COMP_Condition> compConditions;
    int boolOperator = 1;  // always and
    int constResult = 0;   // 0 evaluate, 1 always fires, 2 never fires
    // The innermost compound rule around the rule (an index into
    // ST_RuleSet::guards), or -1: the rule fires only when that guard and
    // every guard around it hold as well.
    int guard = -1;
  };

  // The predicate of one compound rule, compiled once for all the rules
  // nested in it: an and record of that predicate alone. `parent` is the
  // guard of the enclosing compound rule (-1 for none; always a lower
  // index). Rules arrive in document order, so the rules nested in one
  // guard, at any depth, are consecutive.
  struct ST_Guard {
    ST_COMP_Condition condition;
    int parent = -1;
  };

  // The compiled rules of one model.
  struct ST_RuleSet {
    std::vector<ST_Rule> rules;
    std::vector<ST_Guard> guards;
  };

  RuleSetModel();
  ~RuleSetModel() override;
  RuleSetModel(const RuleSetModel&) = delete;
  RuleSetModel& operator=(const RuleSetModel&) = delete;

  // --- model state ---
  // Sizes every per-model list; ignored for n <= 0 or when already sized.
  void SetNumberOfModels(int n);
  int GetNumbOfModels() const { return m_numberOfModels; }
  ScoreModel::ModelType GetModelType() const override { return m_modelType; }
  void SetModelType(ScoreModel::ModelType type);
  // The model keeps no prediction-only flag: scoring always fills the
  // prediction, the confidence and the fired rules.
  void SetPredictionOnly(bool) override {}
  bool GetPredictionOnly() const override { return false; }

  // --- condition compilation ---
  // Fixes the target variable and its categories; false when the model has
  // no target variable.
  bool SetUp();
  // Makes `score` a target category after the declared ones when it names
  // none of the categories yet (a score the target does not declare, or any
  // score of a target without declared values or of a model without a
  // target), so that a rule predicts its own score. Called after SetUp and
  // before any rule or default score arrives; an empty score is passed
  // over. Writes a trace line for each category it appends and returns
  // whether it appended one.
  bool AppendCategory(const std::string& score);
  // Number of categories the target declares; the appended ones follow.
  int GetNumOfDeclaredCategories() const { return m_numOfDeclaredCategories; }
  // Compiles `predicate` as the condition of `rule` into model `model`'s
  // rule set. Returns false for a negative model, a null rule or predicate
  // (the predicate then stays the caller's); otherwise consumes and deletes
  // `predicate` and returns whether the rule was compiled. Never takes
  // `rule`.
  //
  // A rule nested in compound rules names the innermost one's guard
  // (AddGuard); its own predicate is the and of its own predicate
  // elements, and the guards are not repeated in it.
  bool AddPredicateToRule(int model, SimpleRule* rule, ScorePredicate* predicate,
                          int guard = -1);
  // Compiles `predicate`, a compound rule's predicate, as a guard of model
  // `model`'s rule set inside guard `parent` (-1: outermost) and answers
  // its index, or -1 when it cannot be compiled. Consumes `predicate` as
  // AddPredicateToRule does.
  int AddGuard(int model, ScorePredicate* predicate, int parent);

  // --- scoring ---
  KVScore::KVStatus GetScore(const ScoreCaseRecord* caseRecord, ScoreResult*& result,
                             bool flag) override;
  // Builds the evaluation engine from the compiled rules. GetScore calls it
  // at its first case (and again when predictors were registered since);
  // call it once after translation before scoring through the batch entry
  // (model/rule_set_batch.h) or sharing the model between threads.
  void PrepareScoring();
  // The setters of the target, the selection, the defaults, the costs and
  // the model type drop the engine; scoring builds it again (and the batch
  // entry refuses the model until PrepareScoring runs again).
  // How the engine evaluates: with per-predictor row tables (the default)
  // or every rule on its own. `tableBudget` bounds the rows of one model
  // and predictor in bytes, `modelBudget` those of all predictors of one
  // model; the rules of a predictor beyond them are evaluated one by one.
  // Takes effect at the next PrepareScoring.
  void SetEvaluationOptions(bool useTables, std::size_t tableBudget, std::size_t modelBudget);
  // Tables whose rows per location would exceed `denseBudget` bytes keep a
  // row every `checkpointEvery` locations (a power of two) and the bits
  // that change between. Takes effect at the next PrepareScoring.
  void SetSparseTables(std::size_t denseBudget, std::size_t checkpointEvery);
  // The engine of the last PrepareScoring, or null; the model owns it.
  const RuleSetEngine* GetScoringEngine() const { return m_engine.get(); }
  // Ties the derived fields the rules read (the transformation
  // dictionary's, host/derived_fields.h) to the predictors, once after the
  // rules are read: the data fields their expressions read become
  // predictors too, which the front ends fill like the others, and each
  // case's derived predictors are computed from them before the rules
  // (model/derived_predictors.h). Throws ZTException for a needed field
  // whose expression is refused or that is part of a cycle.
  void SetUpDerivedFields();
  // The plan of SetUpDerivedFields, or null when the rules read no derived
  // field.
  const DerivedPredictors* GetDerivedPredictors() const { return m_derived.get(); }

  // --- configuration and inspection ---
  void SetTargetVarNameForModel(int model, const std::string& name);
  const std::string GetTargetNameFromModel(int model);
  void SetPredictorNameForModel(int model, const std::vector<std::string>& names);
  const std::vector<std::string> GetPredictorNameFromModel(int model);
  bool IsPredictorInModel(const std::string& name, int model);

  void SetDefaultScore(const std::string& score, int model);
  const std::vector<std::string>& GetDefaultScore() const { return m_defaultScores; }
  void SetDefaultConfidence(double confidence, int model);
  const std::vector<double>& GetDefaultConfidence() const { return m_defaultConfidences; }
  void SetRecordCount(double count, int model);
  const std::vector<double>& GetRecordCount() const { return m_recordCounts; }
  void SetnbCorrect(double count, int model);
  const std::vector<double>& GetnbCorrect() const { return m_nbCorrects; }

  void SetAllRuleSelectionMethods(const std::vector<RuleSetMethod>& methods, int model);
  const std::vector<std::vector<RuleSetMethod>>& GetAllRuleSelectionMethods() const {
    return m_allRuleSelectionMethods;
  }
  void SetRuleSelectionMethodToUse(const std::vector<RuleSetMethod>& methods);
  const std::vector<RuleSetMethod>& GetRuleSelectionMethodUsed() const {
    return m_ruleSelectionMethodUsed;
  }
  int GetRuleSelectionMethodUsedInModel(int model) const;

  // Takes ownership of `rule` for a valid model; otherwise stores nothing
  // and the rule stays the caller's.
  void AddSimpleRule(SimpleRule* rule, int model);
  const std::vector<std::vector<SimpleRule*>>& GetSimpleRules() const { return m_simpleRules; }
  // The first rule with identifier `id`, or null; the model keeps it.
  const SimpleRule* GetSimpleRule(const std::string& id) const;

  // A new dictionary of copies of the variables with `role`, or null; the
  // caller owns it.
  ScoreDictionary* GetVarsOfRole(ScoreModel::VarRole role) const override;
  void SetMisclassificationCost(const std::map<std::string, std::map<std::string, double>>& costs);

  // --- inspection of compiled state (read-only) ---
  const std::vector<ST_RuleSet*>& GetCompiledRuleSets() const { return m_ruleSets; }
  const std::vector<const ScoreDictVar*>& GetPredictorVars() const { return m_predictorVars; }
  const std::vector<ScoreValue*>& GetCategoryValues() const { return m_categoryValues; }
  const std::vector<int>& GetDefaultScoreIndexes() const { return m_defaultScoreIndexes; }
  const std::vector<std::vector<double>>& GetCostMatrix() const { return m_costMatrix; }
  int GetNumOfCategories() const { return m_numOfCategories; }

  // Writes a readable dump of the models and their rules.
  void Display(std::ostream& out) const override;

 private:
  // compilation
  bool FillSimPredToRule(SimplePredicate* predicate, ST_RuleSet* ruleSet, ST_Rule& rule);
  bool FillSetPredToRule(SetPredicate* predicate, ST_RuleSet* ruleSet, ST_Rule& rule);
  bool FillComPredToComp(CompoundPredicate* predicate, ST_RuleSet* ruleSet,
                         ST_COMP_Condition& target);
  bool FillSimPredToComp(SimplePredicate* predicate, ST_RuleSet* ruleSet,
                         ST_COMP_Condition& target);
  bool FillSetPredToComp(SetPredicate* predicate, ST_RuleSet* ruleSet, ST_COMP_Condition& target);
  bool FillTruePredToComp(TruePredicate* predicate, ST_RuleSet* ruleSet,
                          ST_COMP_Condition& target);
  bool FillFalsePredToComp(FalsePredicate* predicate, ST_RuleSet* ruleSet,
                           ST_COMP_Condition& target);
  bool IsNewPredVar(const ScoreDictVar* var);
  int GetRulePredVar(bool isNew, const ScoreDictVar* var);

  // scoring
  void SetUpDictVarIndex(const ScoreCaseRecord* caseRecord);
  void ProcessScoreCase(const ScoreCaseRecord* caseRecord, bool& flag);

  // selection and result filling
  KVScore::KVStatus ScoreAllRuleSetModels(const ScoreCaseRecord* caseRecord, ScoreResult*& result);
  void FillRuleSetScoreResult(int position, double value, double total, ScoreResult*& result);
  void SetUpScoreResult(ScoreResult*& result);

  // True when `position` indexes a list of `size` entries.
  static bool IsInList(int position, std::size_t size) {
    return position >= 0 && static_cast<std::size_t>(position) < size;
  }
  bool IsValidModel(int model) const {
    return model >= 0 && model < static_cast<int>(m_simpleRules.size());
  }

  // --- compilation helpers (private) ---
  // Model `model`'s compiled rule set, made on first use.
  ST_RuleSet* CompiledRuleSet(int model);
  // Common first half of the simple and set fills: finds the predicate's
  // variable, registers it on first sight and answers its predictor index;
  // false when the predicate names no variable.
  bool RegisterPredictor(const ScorePredicate* predicate, int& index);
  // Category position of a rule or default score text; false when the text
  // names no declared category.
  bool FindCategoryPosition(const std::string& score, int& position) const;
  // Placeholder predictor index of a constant condition; never read.
  static constexpr int kNoPredictorIndex = -1;

  const ScoreDictVar* m_targetVar = nullptr;
  // Names per model, as the translator hands them over: read only through
  // Get...FromModel and IsPredictorInModel; scoring reads the compiled
  // predictor indexes.
  std::vector<std::vector<std::string>> m_predictorNames;
  std::vector<std::string> m_targetNames;
  // The rule records as read (owned): GetSimpleRules, GetSimpleRule and
  // Display read them; scoring reads the compiled m_ruleSets.
  std::vector<std::vector<SimpleRule*>> m_simpleRules;
  ScoreModel::ModelType m_modelType = ScoreModel::kRuleSetModel;
  int m_numberOfModels = 0;
  // Default score texts: GetDefaultScore and Display read them; scoring
  // reads m_defaultScoreIndexes.
  std::vector<std::string> m_defaultScores;
  // Statistics per model, shown by their getters and Display only.
  std::vector<double> m_recordCounts;
  std::vector<double> m_nbCorrects;
  std::vector<double> m_defaultConfidences;
  std::vector<RuleSetMethod> m_ruleSelectionMethodUsed;
  // Every method a model lists, kept for GetAllRuleSelectionMethods;
  // scoring reads the one in use, m_ruleSelectionMethodUsed.
  std::vector<std::vector<RuleSetMethod>> m_allRuleSelectionMethods;
  // The costs by category text, as handed over; SetMisclassificationCost
  // reads them into m_costMatrix, which is what scoring reads.
  std::map<std::string, std::map<std::string, double>> m_misclassificationCosts;
  std::vector<std::vector<double>> m_costMatrix;
  int m_numOfCategories = 0;
  int m_numOfDeclaredCategories = 0;
  // Categories appended by AppendCategory (owned), and the positions of
  // those found by text rather than by encoder code or number.
  std::vector<std::unique_ptr<ScoreValue>> m_appendedCategories;
  std::unordered_map<std::string, int> m_appendedPositions;
  bool m_isStringTarget = false;
  ValueEncoder* m_targetEncoder = nullptr;
  std::vector<int> m_defaultScoreIndexes;
  std::vector<ScoreValue*> m_categoryValues;
  std::map<double, int> m_categoryIndexes;
  // Sized per category by SizeScoringScratch but no longer read: the
  // engine's scratch (RuleSetEngineScratch) holds the per-case sums.
  std::vector<double> m_categoryWeights;
  std::vector<double> m_categoryTotals;
  // Rules per model, counted by PrepareScoring; nothing reads it since the
  // engine counts its own (RuleSetEngine::GetRuleCount).
  std::vector<int> m_numOfRules;
  std::vector<ST_RuleSet*> m_ruleSets;
  std::vector<bool> m_isStringPredictor;
  std::vector<const ScoreDictVar*> m_predictorVars;
  // Predictor index of every variable in m_predictorVars, so that
  // registration stays linear in the number of conditions.
  std::unordered_map<const ScoreDictVar*, int> m_predictorIndexByVar;
  bool m_isDictVarIndexSet = false;
  // Set by PrepareScoring and not read: m_predictorVars.size() is the count.
  int m_numOfPredictors = 0;
  std::vector<double> m_predictorValues;
  RuleSetResult* m_scoreResult = nullptr;

  // --- scoring layout (private) ---
  // What the per-case loop needs of one predictor, taken once at the
  // alignment so that a case costs one value fetch per predictor.
  struct ST_PredictorSlot {
    const ScoreDictVar* var = nullptr;
    const ValueEncoder* encoder = nullptr;  // string predictors only
    int position = -1;                      // field position in the case record
    bool isString = false;
  };
  // Sizes the scratch lists and the predictor slots from the compiled state;
  // `aligned` also takes the case positions of the predictor variables.
  void SizeScoringScratch(bool aligned);
  std::vector<ST_PredictorSlot> m_predictorSlots;
  double m_sysmisValue = NumericValue::GetSysmisValue();  // cached for the scoring loop
  bool m_isScratchSized = false;
  // The evaluation engine and this object's scratch for it.
  std::unique_ptr<RuleSetEngine> m_engine;
  std::unique_ptr<RuleSetEngineScratch> m_engineScratch;
  std::unique_ptr<DerivedPredictors> m_derived;
  std::unique_ptr<DerivedScratch> m_derivedScratch;
  std::vector<std::uint32_t> m_firedRules;
  bool m_useTables = true;
  std::size_t m_tableBudget = std::size_t{16} << 20;
  std::size_t m_modelBudget = std::size_t{256} << 20;
  std::size_t m_denseBudget = std::size_t{4} << 20;
  std::size_t m_checkpointEvery = 64;
};

}  // namespace KVZantor_931

#endif  // RULESET_RULE_SET_MODEL_H_
