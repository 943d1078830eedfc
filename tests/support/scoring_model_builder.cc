/*
 * Keeps a dictionary, a list of field names and a model in step while a test declares its fields,
 * then joins the three in Finish. Until then the builder owns the dictionary; afterwards the model
 * does, and lookups go through the model. Scoring refills one record, laid out by the field names,
 * and passes it to the model with one result pointer, so a new case overwrites the previous one
 * and Prediction reads the latest result.
 */
#include "tests/support/scoring_model_builder.h"

#include "tests/support/model_fixture.h"

namespace testing_support {

ScoringModelBuilder::ScoringModelBuilder(const std::vector<std::string>& categories, int models)
    : m_model(std::make_unique<RuleSetModel>()), m_dictionary(new BaseDictionary()),
      m_models(models) {
  m_target = new ScoreDictVar("class", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  for (const std::string& category : categories) {
    m_target->AddValue(new StringValue(category), ScoreDictVar::kValid, category);
  }
  m_dictionary->AddVariable("class", m_target);
  // The target comes first in the record layout, ahead of the predictors added later; a case that
  // leaves it out has no value there.
  m_fieldNames.push_back("class");
}

ScoringModelBuilder::~ScoringModelBuilder() {
  // The result is the builder's to delete, and it goes before m_model, whose destructor runs after
  // this body.
  delete m_result;
  if (!m_dictionaryHanded) delete m_dictionary;
}

const ScoreDictVar* ScoringModelBuilder::AddNumeric(const std::string& name,
                                                    const std::vector<double>& missing) {
  auto* var = new ScoreDictVar(name, ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);
  // Only missing values are declared: a continuous field has no list of valid ones.
  for (double value : missing) var->AddValue(new NumericValue(value), ScoreDictVar::kMissing);
  m_dictionary->AddVariable(name, var);
  m_fieldNames.push_back(name);
  return var;
}

const ScoreDictVar* ScoringModelBuilder::AddString(const std::string& name,
                                                   const std::vector<std::string>& values,
                                                   const std::vector<std::string>& missing) {
  auto* var = new ScoreDictVar(name, ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  for (const std::string& value : values) {
    var->AddValue(new StringValue(value), ScoreDictVar::kValid, value);
  }
  for (const std::string& value : missing) {
    var->AddValue(new StringValue(value), ScoreDictVar::kMissing, value);
  }
  m_dictionary->AddVariable(name, var);
  m_fieldNames.push_back(name);
  return var;
}

bool ScoringModelBuilder::Finish() {
  m_model->SetScoreDictionary(m_dictionary);
  // Set before SetUp runs, so that the destructor leaves the dictionary to the model even when
  // SetUp returns false.
  m_dictionaryHanded = true;
  m_model->SetVarRole("class", ScoreModel::kTargetRole);
  m_model->SetNumberOfModels(m_models);
  // Copies the names gathered so far into the layout; a field added after this point would have no
  // place in the record.
  m_record.SetLayout(m_fieldNames);
  return m_model->SetUp();
}

void ScoringModelBuilder::SetMethod(int model, RuleSetModel::RuleSetMethod method) {
  m_model->SetAllRuleSelectionMethods({method}, model);
}

void ScoringModelBuilder::SetDefault(int model, const std::string& score, double confidence) {
  m_model->SetDefaultScore(score, model);
  m_model->SetDefaultConfidence(confidence, model);
}

bool ScoringModelBuilder::AddRule(int model, const std::string& id, const std::string& score,
                                  double weight, double confidence, ScorePredicate* predicate) {
  return CompileRule(*m_model, model, id, score, weight, confidence, predicate);
}

const ScoreDictVar* ScoringModelBuilder::Var(const std::string& name) const {
  const ScoreDictionary* dictionary =
      m_dictionaryHanded ? m_model->GetDictionary() : m_dictionary;
  return dictionary->GetVariable(name);
}

double ScoringModelBuilder::Code(const std::string& name, const std::string& text) const {
  // The name must be a declared field, because the variable found is dereferenced unchecked.
  return static_cast<double>(Var(name)->GetValueEncoder()->Encode(text));
}

ScoreCaseRecord& ScoringModelBuilder::Case(
    const std::vector<std::pair<std::string, Cell>>& cells) {
  // Without this, a field left out of the cells, or given as kNone, would keep its value from the
  // previous case.
  m_record.Clear();
  for (const auto& [name, cell] : cells) {
    const int position = m_record.GetFieldIndex(name);
    if (cell.kind == Cell::kNumber) m_record.SetNumber(position, cell.number);
    if (cell.kind == Cell::kText) m_record.SetText(position, cell.text);
  }
  return m_record;
}

KVScore::KVStatus ScoringModelBuilder::Score(
    const std::vector<std::pair<std::string, Cell>>& cells) {
  return m_model->GetScore(&Case(cells), m_result, false);
}

std::optional<std::string> ScoringModelBuilder::Prediction() const {
  // Covers both a builder that has no result yet and a result whose prediction is null.
  if (m_result == nullptr || m_result->GetPrediction() == nullptr) return std::nullopt;
  return m_result->GetPrediction()->GetString();
}

}  // namespace testing_support
