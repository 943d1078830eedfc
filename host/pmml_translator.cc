/*
 * Supplies the base behaviour of a PMML translator: both forms of ParseFromTree ignore their
 * arguments and return null, so a caller must be ready for no model.
 */
#include "host/translator.h"

namespace KVZantor_931 {

PMMLTranslator::PMMLTranslator(const std::string& name) : m_name(name) {}
PMMLTranslator::~PMMLTranslator() = default;

ScoreModel* PMMLTranslator::ParseFromTree(DOMElement*, DOMElement*, DOMElement*,
                                          const std::string&) {
  return nullptr;
}

ScoreModel* PMMLTranslator::ParseFromTree(DOMDocument*, const std::string&) { return nullptr; }

// Returns the variable's label texts that are not in `texts`, in label order: labels a, b, c with
// texts {b} give a, c. A null variable gives an empty list.
std::vector<std::string> PMMLTranslator::Remove(const ScoreDictVar* var,
                                                const std::vector<std::string>& texts) {
  std::vector<std::string> others;
  if (var == nullptr) return others;
  for (const ScoreDictVar::ValueLabel& label : var->GetValueLabels()) {
    if (label.GetValue() == nullptr) continue;
    std::string text = label.GetValue()->GetString();
    bool listed = false;
    for (const std::string& t : texts) {
      if (t == text) {
        listed = true;
        break;
      }
    }
    if (!listed) others.push_back(std::move(text));
  }
  return others;
}

}  // namespace KVZantor_931
