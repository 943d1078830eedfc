/*
 * Keeps variables in adding order together with a name map to the same pointers; only the list is
 * used to delete them, so both must change together.
 */
#include "host/dictionary.h"

namespace KVZantor_931 {

ScoreDictionary::~ScoreDictionary() = default;

BaseDictionary::~BaseDictionary() {
  for (ScoreDictVar* var : m_vars) delete var;
}

ScoreDictVar* BaseDictionary::GetVariable(const std::string& name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : it->second;
}

bool BaseDictionary::AddVariable(const std::string& name, ScoreDictVar* var) {
  if (var == nullptr) return false;
  auto inserted = m_byName.emplace(name, var);
  if (!inserted.second) {
    // The caller must not use `var` after a refusal.
    delete var;
    return false;
  }
  m_vars.push_back(var);
  return true;
}

}  // namespace KVZantor_931
