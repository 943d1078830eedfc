// SimpleRule: construction, deep copy and the owned split variables and
// distribution values.
#include "model/simple_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVZantor_931 {

SimpleRule::SimpleRule(std::string id) : m_ruleID(std::move(id)), m_ruleLabel(m_ruleID) {}

SimpleRule::SimpleRule(const SimpleRule& other)
    : m_ruleID(other.m_ruleID),
      m_scoreValue(other.m_scoreValue),
      m_recordCount(other.m_recordCount),
      m_nbCorrect(other.m_nbCorrect),
      m_ruleConfidence(other.m_ruleConfidence),
      m_ruleWeight(other.m_ruleWeight),
      m_enclosingSplits(other.m_enclosingSplits),
      m_replacedSplit(other.m_replacedSplit),
      m_targetVariableName(other.m_targetVariableName),
      m_ruleLabel(other.m_ruleLabel),
      m_disabled(other.m_disabled),
      m_searchDirection(other.m_searchDirection) {
  CopyOwnedFrom(other);
}

SimpleRule& SimpleRule::operator=(const SimpleRule& other) {
  if (&other == this) return *this;
  m_ruleID = other.m_ruleID;
  m_scoreValue = other.m_scoreValue;
  m_recordCount = other.m_recordCount;
  m_nbCorrect = other.m_nbCorrect;
  m_ruleConfidence = other.m_ruleConfidence;
  m_ruleWeight = other.m_ruleWeight;
  m_targetVariableName = other.m_targetVariableName;
  m_ruleLabel = other.m_ruleLabel;
  m_disabled = other.m_disabled;
  m_searchDirection = other.m_searchDirection;
  DeleteOwned();
  m_enclosingSplits = other.m_enclosingSplits;
  m_replacedSplit = other.m_replacedSplit;
  CopyOwnedFrom(other);
  return *this;
}

SimpleRule::~SimpleRule() { DeleteOwned(); }

// Fills the (empty) owned lists with new copies of `other`'s objects; a
// null split entry stays null.
void SimpleRule::CopyOwnedFrom(const SimpleRule& other) {
  m_splitVars.reserve(other.m_splitVars.size());
  for (const ScoreSplitVar* split : other.m_splitVars) {
    m_splitVars.push_back(split != nullptr ? split->Copy() : nullptr);
  }
  m_replacement = other.m_replacement != nullptr ? other.m_replacement->Copy() : nullptr;
  m_valuePercents.reserve(other.m_valuePercents.size());
  for (const auto& entry : other.m_valuePercents) {
    m_valuePercents.emplace_back(entry.first != nullptr ? entry.first->Clone() : nullptr,
                                 entry.second);
  }
}

void SimpleRule::DeleteOwned() {
  for (ScoreSplitVar*& split : m_splitVars) {
    delete split;
    split = nullptr;
  }
  m_splitVars.clear();
  delete m_replacement;
  m_replacement = nullptr;
  for (auto& entry : m_valuePercents) {
    delete entry.first;
    entry.first = nullptr;
  }
  m_valuePercents.clear();
}

namespace {

// Truncated toward zero. A count beyond the range of int reads as the
// nearest end of the range and NaN as -1, the reading of a count never
// set: converting such a double to int is undefined.
int CountAsInt(double count) {
  if (std::isnan(count)) return -1;
  if (count >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (count <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(count);
}

}  // namespace

int SimpleRule::GetRecordCount() const { return CountAsInt(m_recordCount); }

int SimpleRule::GetnbCorrect() const { return CountAsInt(m_nbCorrect); }

// The record owns whatever the new list holds. Objects held before that are
// not in the new list are deleted, so a second call does not leak them;
// objects present in both lists are kept. Passing the record's own list
// changes nothing.
void SimpleRule::SetSplitVar(std::vector<ScoreSplitVar*>& splitVars) {
  if (&splitVars == &m_splitVars) return;
  for (ScoreSplitVar* held : m_splitVars) {
    if (held != nullptr &&
        std::find(splitVars.begin(), splitVars.end(), held) == splitVars.end()) {
      delete held;
    }
  }
  m_splitVars = splitVars;
}

void SimpleRule::SetEnclosingSplits(std::shared_ptr<const SharedSplits> enclosing, int replaced,
                                    ScoreSplitVar* replacement) {
  delete m_replacement;
  m_enclosingSplits = std::move(enclosing);
  m_replacedSplit = replaced;
  m_replacement = replacement;
}

std::vector<const ScoreSplitVar*> SimpleRule::GetAllSplitVars() const {
  std::vector<const ScoreSplitVar*> all;
  if (m_enclosingSplits != nullptr) {
    all.reserve(m_enclosingSplits->size() + m_splitVars.size());
    for (const std::shared_ptr<const ScoreSplitVar>& split : *m_enclosingSplits) {
      all.push_back(split.get());
    }
    if (m_replacedSplit >= 0 && static_cast<std::size_t>(m_replacedSplit) < all.size()) {
      all[static_cast<std::size_t>(m_replacedSplit)] = m_replacement;
    }
  }
  all.insert(all.end(), m_splitVars.begin(), m_splitVars.end());
  return all;
}

bool SimpleRule::AddValuePercent(ScoreValue* value, double percent) {
  if (value == nullptr) return false;
  m_valuePercents.emplace_back(value, percent);
  return true;
}

double SimpleRule::GetPercent(const ScoreValue* value) const {
  if (value == nullptr) return -1.0;
  for (const auto& entry : m_valuePercents) {
    if (entry.first != nullptr && *entry.first == *value) return entry.second;
  }
  return -1.0;
}

}  // namespace KVZantor_931
