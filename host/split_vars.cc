/*
 * Writes split descriptions as single lines of text and duplicates them. Copy and Display are
 * virtual, so a caller holding a ScoreSplitVar pointer gets the concrete class's content. Copies
 * share the borrowed variable pointer, while the category values are cloned because each
 * DiscreteSplit deletes its own.
 */
#include "host/split_vars.h"

#include <cmath>
#include <ostream>

namespace KVZantor_931 {

namespace {

const char* VarName(const ScoreDictVar* var) {
  return var != nullptr ? var->GetName().c_str() : "(no field)";
}

// A bound as text: "-inf"/"+inf" for the infinities, else the number as
// NumericValue writes it.
std::string BoundText(double value) {
  // Format would write positive infinity as "inf", without the sign.
  if (std::isinf(value)) return value < 0 ? "-inf" : "+inf";
  return NumericValue::Format(value);
}

}  // namespace

ScoreSplitVar::~ScoreSplitVar() = default;

ScoreSplitVar* ScoreSplitVar::Copy() const { return new ScoreSplitVar(*this); }

void ScoreSplitVar::Display(std::ostream& out) const {
  out << "ScoreSplitVar " << VarName(m_var) << ": missing-map " << m_missvalMap << "\n";
}

// The default copy is enough here, since each Range holds its bounds by value.
ScoreSplitVar* ScaleSplit::Copy() const { return new ScaleSplit(*this); }

void ScaleSplit::Display(std::ostream& out) const {
  out << "ScaleSplit " << VarName(GetSplitVar()) << ":";
  bool first = true;
  for (const auto& entry : m_ranges) {
    const Range& range = entry.first;
    out << (first ? " " : ", ") << (range.IsLowIncluded() ? '[' : '(')
        << BoundText(range.GetLow().GetDouble()) << ", " << BoundText(range.GetHigh().GetDouble())
        << (range.IsHighIncluded() ? ']' : ')') << '@' << entry.second;
    first = false;
  }
  if (first) out << " (no range)";
  out << "; missing-map " << GetMissvalMap() << "\n";
}

// A memberwise copy would leave two splits deleting the same values, so each one is cloned; null
// entries stay null.
DiscreteSplit::DiscreteSplit(const DiscreteSplit& other)
    : ScoreSplitVar(other),
      m_startIndex(other.m_startIndex),
      m_endIndex(other.m_endIndex),
      m_hasIndexRange(other.m_hasIndexRange) {
  m_values.reserve(other.m_values.size());
  for (const auto& entry : other.m_values) {
    m_values.emplace_back(entry.first != nullptr ? entry.first->Clone() : nullptr, entry.second);
  }
}

DiscreteSplit::~DiscreteSplit() {
  for (auto& entry : m_values) delete entry.first;
}

ScoreSplitVar* DiscreteSplit::Copy() const { return new DiscreteSplit(*this); }

void DiscreteSplit::PutSplit(ScoreValue* value, int position) {
  // The pointer is stored as given and deleted with the split, so the same value must not be put
  // in twice.
  m_values.emplace_back(value, position);
}

void DiscreteSplit::Display(std::ostream& out) const {
  out << "DiscreteSplit " << VarName(GetSplitVar()) << ": {";
  bool first = true;
  for (const auto& entry : m_values) {
    if (!first) out << ", ";
    out << (entry.first != nullptr ? entry.first->GetString() : std::string("(null)")) << '@'
        << entry.second;
    first = false;
  }
  out << "}";
  if (m_hasIndexRange) out << "; index " << m_startIndex << ".." << m_endIndex;
  out << "; missing-map " << GetMissvalMap() << "\n";
}

}  // namespace KVZantor_931
