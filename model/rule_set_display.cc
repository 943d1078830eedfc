// RuleSetModel::Display: a readable dump of the models and their rules.
#include <cstdint>
#include <ostream>

#include "model/rule_set_model.h"

namespace KVZantor_931 {

// Writes each model's settings and then its rules as text, walking m_simpleRules, whose length
// decides how many models are shown.
void RuleSetModel::Display(std::ostream& out) const {
  out << "Start RuleSetModel Display\n";
  out << "There are total " << static_cast<std::uint64_t>(m_simpleRules.size()) << " models\n";
  out << "Model information is: \n";
  for (std::size_t m = 0; m < m_simpleRules.size(); ++m) {
    // Models are numbered from 1 here, while the rest of the class counts them from 0.
    out << "******   model " << static_cast<int>(m) + 1 << " ****** \n";
    out << "Rule Selection method used in scoring :";
    // The setting lists can be shorter than m_simpleRules, so each one is checked against its own
    // length, and a missing setting loses its line. For a missing method the label stays without
    // an end of line.
    if (m < m_ruleSelectionMethodUsed.size()) {
      switch (m_ruleSelectionMethodUsed[m]) {
        case firstHit:
          out << "firstHit\n";
          break;
        case weightedSum:
          out << "weightedSum\n";
          break;
        case weightedMax:
          out << "weightedMax\n";
          break;
        default:
          break;  // an unknown method leaves the label without an end of line
      }
    }
    if (m < m_defaultScores.size()) out << "Default Score: " << m_defaultScores[m] << "\n";
    if (m < m_defaultConfidences.size()) {
      out << "Default confidence: " << m_defaultConfidences[m] << "\n";
    }
    if (m < m_recordCounts.size()) out << "Total number of Records: " << m_recordCounts[m] << "\n";
    if (m < m_nbCorrects.size()) out << "nbCorrect: " << m_nbCorrects[m] << "\n";
    for (const SimpleRule* rule : m_simpleRules[m]) {
      if (rule != nullptr) rule->Display(out);
    }
  }
}

}  // namespace KVZantor_931
