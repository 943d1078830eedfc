// ScoringModelBuilder: builds a RuleSetModel in code, through the model's
// own operations (dictionary, target role, model count, SetUp, selection
// methods, AddPredicateToRule and AddSimpleRule), and scores cases against
// it with one reused case record. Used by the scoring and selection tests.
#ifndef TESTS_SUPPORT_SCORING_MODEL_BUILDER_H_
#define TESTS_SUPPORT_SCORING_MODEL_BUILDER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/rule_set_model.h"

namespace testing_support {

using namespace KVZantor_931;

// One cell of a case: no value, a number or a text.
struct Cell {
  enum Kind { kNone, kNumber, kText } kind = kNone;
  double number = 0.0;
  std::string text;

  static Cell None() { return Cell(); }
  static Cell Number(double value) { return Cell{kNumber, value, {}}; }
  static Cell Text(std::string value) { return Cell{kText, 0.0, std::move(value)}; }
};

class ScoringModelBuilder {
 public:
  // A string target "class" with the given categories (none: a target
  // without declared values) and `models` models.
  explicit ScoringModelBuilder(const std::vector<std::string>& categories, int models = 1);
  ~ScoringModelBuilder();

  // Predictor fields; call before Finish. Declared missing values are
  // numbers for a numeric field, texts for a string field.
  const ScoreDictVar* AddNumeric(const std::string& name, const std::vector<double>& missing = {});
  const ScoreDictVar* AddString(const std::string& name, const std::vector<std::string>& values,
                                const std::vector<std::string>& missing = {});

  // Hands the dictionary to the model, registers the target, sizes the
  // model and sets it up. Returns SetUp's answer.
  bool Finish();

  // After Finish.
  void SetMethod(int model, RuleSetModel::RuleSetMethod method);
  void SetDefault(int model, const std::string& score, double confidence);
  // Compiles `predicate` as rule `id` of `model` and hands the record over.
  bool AddRule(int model, const std::string& id, const std::string& score, double weight,
               double confidence, ScorePredicate* predicate);

  // The encoder's code of `text` for string field `name`.
  double Code(const std::string& name, const std::string& text) const;
  const ScoreDictVar* Var(const std::string& name) const;
  const ScoreDictVar* Target() const { return m_target; }

  RuleSetModel& Model() { return *m_model; }
  // Fills the case record (one cell per field in the order given; fields
  // not named have no value) and returns it.
  ScoreCaseRecord& Case(const std::vector<std::pair<std::string, Cell>>& cells);
  // Fills the case record and scores it with the builder's reused result.
  KVScore::KVStatus Score(const std::vector<std::pair<std::string, Cell>>& cells);

  ScoreResult*& Result() { return m_result; }
  RuleSetResult* RuleResult() const { return dynamic_cast<RuleSetResult*>(m_result); }
  // GetString of the current prediction, none when it is null.
  std::optional<std::string> Prediction() const;

 private:
  std::unique_ptr<RuleSetModel> m_model;
  BaseDictionary* m_dictionary;  // owned until Finish hands it to the model
  bool m_dictionaryHanded = false;
  ScoreDictVar* m_target = nullptr;
  int m_models;
  std::vector<std::string> m_fieldNames;
  ScoreCaseRecord m_record;
  ScoreResult* m_result = nullptr;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCORING_MODEL_BUILDER_H_
