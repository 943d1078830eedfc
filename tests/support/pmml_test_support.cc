/*
 * Takes PMML text all the way to scored cases. Translate parses the text and turns the tree into a
 * model; a CaseScorer built on a model then fills one record per case and copies the answer into a
 * Scored. The scorer keeps only a reference, so the model must outlive it.
 */
#include "tests/support/pmml_test_support.h"

#include <gtest/gtest.h>

#include <regex>

#include "model/rule_set_result.h"
#include "translation/give_my_translator.h"

namespace testing_support {

std::unique_ptr<XmlDocument> ParsePmml(const std::string& text) {
  return XmlDocument::ParseText(text, "test.pmml");
}

std::string PmmlDocument(const std::string& dataFields, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<PMML version=\"4.2\" xmlns=\"http://www.dmg.org/PMML-4_2\">\n"
         "<Header/>\n<DataDictionary>\n" +
         dataFields + "</DataDictionary>\n" + body + "</PMML>\n";
}

std::string PrefixedCopy(const std::string& text) {
  static const std::regex kTag("<(/?)([A-Za-z])");
  static const std::regex kDefaultNamespace("xmlns=\"");
  // The XML declaration is left alone because a question mark, not a letter, follows its bracket.
  // Together with the next step, an element PMML with xmlns="u" becomes p:PMML with xmlns:p="u".
  const std::string prefixed = std::regex_replace(text, kTag, "<$1p:$2");
  return std::regex_replace(prefixed, kDefaultNamespace, "xmlns:p=\"");
}

std::unique_ptr<RuleSetModel> Translate(const std::string& text) {
  std::unique_ptr<XmlDocument> doc = ParsePmml(text);
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  ScoreModel* model = translator->ParseFromTree(doc->GetDocument(), std::string("UTF-8"));
  // The cast is not checked at run time, so it relies on the translator building a RuleSetModel;
  // null stays null.
  return std::unique_ptr<RuleSetModel>(static_cast<RuleSetModel*>(model));
}

ZTException TranslateError(const std::string& text) {
  try {
    std::unique_ptr<RuleSetModel> model = Translate(text);
    ADD_FAILURE() << "expected a ZTException, got " << (model ? "a model" : "no model");
  } catch (const ZTException& e) {
    return e;
  }
  return ZTException(gErrorFormater);
}

// Names and storage kinds are read once, and their shared index is also the position in the
// record. Variables added to the dictionary later are not seen.
CaseScorer::CaseScorer(RuleSetModel& model) : m_model(model) {
  const ScoreDictionary* dict = model.GetDictionary();
  if (dict != nullptr) {
    for (const ScoreDictVar* var : dict->GetVariables()) {
      m_names.push_back(var->GetName());
      m_isString.push_back(var->IsStringStorage());
    }
  }
  m_record.SetLayout(m_names);
}

CaseScorer::~CaseScorer() { delete m_result; }

Scored CaseScorer::Score(const std::map<std::string, std::string>& fields) {
  m_record.Clear();
  for (size_t i = 0; i < m_names.size(); ++i) {
    auto it = fields.find(m_names[i]);
    // Clear has already emptied the record, so a skipped field keeps no value from the case
    // before.
    if (it == fields.end()) continue;
    int pos = static_cast<int>(i);
    if (m_isString[i]) {
      m_record.SetText(pos, it->second);
    } else {
      double v = 0.0;
      if (NumericValue::TryParse(it->second, v)) {
        m_record.SetNumber(pos, v);
      } else {
        ADD_FAILURE() << "not a number in test case: " << it->first << "=" << it->second;
      }
    }
  }
  Scored out;
  KVScore::KVStatus status = m_model.GetScore(&m_record, m_result, false);
  if (status.IsError()) out.status = status.GetErrorCode();
  if (m_result != nullptr) {
    if (m_result->GetPrediction() != nullptr) out.prediction = m_result->GetPrediction()->GetString();
    out.confidence = m_result->GetConfidence();
    // For a result of another type the cast gives null and ruleIds stays empty.
    if (auto* rs = dynamic_cast<RuleSetResult*>(m_result)) out.ruleIds = rs->GetRuleIDFire();
  }
  return out;
}

}  // namespace testing_support
