// SimpleRule::Display: one rule record as readable text.
#include <cstdint>
#include <ostream>
#include <vector>

#include "model/simple_rule.h"

namespace KVZantor_931 {

void SimpleRule::Display(std::ostream& out) const {
  out << "Rule ID: " << m_ruleID << "\n";
  out << "Rule Label: " << m_ruleLabel << "\n";
  out << "Target variable name: " << m_targetVariableName << "\n";
  out << "Score: " << m_scoreValue << "\n";
  // The statistics print as stored, so 12.5 is not cut to 12 as in GetRecordCount, and -1 means
  // not given.
  out << "recoredCount: " << m_recordCount << "\n";
  out << "nbCorrect: " << m_nbCorrect << "\n";
  out << "confidence: " << m_ruleConfidence << "\n";
  out << "weight: " << m_ruleWeight << "\n";
  out << "target variable name: " << m_targetVariableName << "\n";
  // The enclosing splits come first, with the replaced one swapped for the record's replacement,
  // then the rule's own: two enclosing and one own give 3. Null entries count here but print
  // nothing below.
  const std::vector<const ScoreSplitVar*> splits = GetAllSplitVars();
  out << "There are " << static_cast<std::uint64_t>(splits.size()) << " split variables: \n";
  for (const ScoreSplitVar* split : splits) {
    if (split != nullptr) split->Display(out);
  }
  out << "Score Value distribution:\n";
  for (const auto& entry : m_valuePercents) {
    if (entry.first != nullptr) out << entry.first->GetString();
    out << ": " << entry.second << "\n";
  }
  out << "End of SimpleRule\n\n";
}

}  // namespace KVZantor_931
