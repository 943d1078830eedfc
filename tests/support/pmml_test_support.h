// Helpers shared by the tests: parse PMML text, translate it with a
// translator from GiveMyTranslator, and score cases given as field texts.
#ifndef TESTS_SUPPORT_PMML_TEST_SUPPORT_H_
#define TESTS_SUPPORT_PMML_TEST_SUPPORT_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/translation_framework.h"
#include "model/rule_set_model.h"

namespace testing_support {

using namespace KVZantor_931;

// Parses PMML text with the hardened parser; throws ZTException.
std::unique_ptr<XmlDocument> ParsePmml(const std::string& text);

// A PMML document: header, the given DataDictionary fields (DataField
// elements as text) and the given body (models) inside <PMML>.
std::string PmmlDocument(const std::string& dataFields, const std::string& body);

// `text` with every element written with the prefix p: bound to the
// namespace that the document's default namespace declaration names.
std::string PrefixedCopy(const std::string& text);

// Translates `text` with a new translator from GiveMyTranslator. Returns
// null when the document gives no model; ZTException passes through.
std::unique_ptr<RuleSetModel> Translate(const std::string& text);

// Translates `text` and returns the ZTException it raises; fails the
// current test (and returns a default exception) when none is raised.
ZTException TranslateError(const std::string& text);

// What one scored case gave.
struct Scored {
  std::optional<std::string> prediction;  // GetString of the prediction
  double confidence = -1.0;
  std::vector<std::string> ruleIds;
  long status = 0;  // error code, 0 when none
};

// Scores cases against a model: each case maps field names to cell texts;
// a field absent from the map has no value. Numeric fields are parsed with
// NumericValue::TryParse. One result object is reused across calls.
class CaseScorer {
 public:
  explicit CaseScorer(RuleSetModel& model);
  ~CaseScorer();
  Scored Score(const std::map<std::string, std::string>& fields);
  ScoreResult* GetResult() const { return m_result; }

 private:
  RuleSetModel& m_model;
  std::vector<std::string> m_names;
  std::vector<bool> m_isString;
  ScoreCaseRecord m_record;
  ScoreResult* m_result = nullptr;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PMML_TEST_SUPPORT_H_
