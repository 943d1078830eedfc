/*
 * Keeps a model's dictionaries, version info and variable roles. The setters replace what they
 * held and free the old object if the model owned it, and the destructor frees what is still
 * owned. Roles can be set by name or by variable and are stored apart, while the target is kept as
 * a name and looked up when asked for.
 */
#include "host/score_model.h"

#include "host/transformation_dictionary.h"

namespace KVZantor_931 {

ScoreModel::~ScoreModel() = default;

BaseModel::~BaseModel() {
  // Only these two dictionaries can be borrowed; the result dictionary and the version info are
  // deleted in every case.
  if (m_ownsDictionary) delete m_dictionary;
  if (m_ownsTransformationDictionary) delete m_transformationDictionary;
  delete m_resultDictionary;
  delete m_versionInfo;
}

void BaseModel::SetScoreDictionary(ScoreDictionary* dictionary) {
  SetScoreDictionary(dictionary, true);
}

void BaseModel::SetScoreDictionary(ScoreDictionary* dictionary, bool takeOwnership) {
  // Passing the dictionary already held does not delete it but only sets its ownership anew.
  if (m_ownsDictionary && m_dictionary != dictionary) delete m_dictionary;
  m_dictionary = dictionary;
  m_ownsDictionary = takeOwnership && dictionary != nullptr;
}

void BaseModel::SetTransformationScoreDictionary(TransformationDictionary* dictionary) {
  SetTransformationScoreDictionary(dictionary, true);
}

void BaseModel::SetTransformationScoreDictionary(TransformationDictionary* dictionary,
                                                 bool takeOwnership) {
  if (m_ownsTransformationDictionary && m_transformationDictionary != dictionary) {
    delete m_transformationDictionary;
  }
  m_transformationDictionary = dictionary;
  m_ownsTransformationDictionary = takeOwnership && dictionary != nullptr;
}

void BaseModel::SetResultScoreDictionary(ScoreDictionary* dictionary) {
  if (m_resultDictionary != dictionary) delete m_resultDictionary;
  m_resultDictionary = dictionary;
}

void BaseModel::SetVersionInfo(ScoreVersionInfo* info) {
  if (m_versionInfo != info) delete m_versionInfo;
  m_versionInfo = info;
}

bool BaseModel::SetVarRole(const std::string& name, VarRole role) {
  m_rolesByName[name] = role;
  if (role == kTargetRole) {
    m_targetName = name;
    m_hasTargetName = true;
  } else if (m_hasTargetName && m_targetName == name) {
    // The former target now has another role.
    m_targetName.clear();
    m_hasTargetName = false;
  }
  return true;
}

bool BaseModel::SetVarRole(const ScoreDictVar* var, VarRole role) {
  if (var == nullptr) return false;
  m_rolesByVar[var] = role;
  // The name is copied so that a lookup by name can compare without touching the variable.
  m_varNames[var] = var->GetName();
  if (role == kTargetRole) {
    m_targetName = var->GetName();
    m_hasTargetName = true;
  } else if (m_hasTargetName && m_targetName == var->GetName() &&
             m_rolesByName.find(var->GetName()) == m_rolesByName.end()) {
    // Reached only when no role was set under this name; if one was, the target name stays.
    m_targetName.clear();
    m_hasTargetName = false;
  }
  return true;
}

// Here a role set by name comes before one set by variable. The overload below asks in the
// opposite order, so if "x" is the target by name and active by variable, this returns target and
// the other returns active.
int BaseModel::GetVarRole(const std::string& name) const {
  auto byName = m_rolesByName.find(name);
  if (byName != m_rolesByName.end()) return byName->second;
  for (const auto& entry : m_varNames) {
    if (entry.second == name) return m_rolesByVar.at(entry.first);
  }
  return kNoRole;
}

int BaseModel::GetVarRole(const ScoreDictVar* var) const {
  if (var == nullptr) return kNoRole;
  auto byVar = m_rolesByVar.find(var);
  if (byVar != m_rolesByVar.end()) return byVar->second;
  auto byName = m_rolesByName.find(var->GetName());
  if (byName != m_rolesByName.end()) return byName->second;
  return kNoRole;
}

// The name is resolved on each call, first among the dictionary's fields and then among the
// derived ones, so the answer follows a replaced dictionary. A name found in neither gives null.
const ScoreDictVar* BaseModel::GetTargetVar() const {
  if (!m_hasTargetName) return nullptr;
  if (const ScoreDictionary* dictionary = GetDictionary()) {
    if (const ScoreDictVar* var = dictionary->GetVariable(m_targetName)) return var;
  }
  if (const TransformationDictionary* derived = GetTransformationDictionary()) {
    if (const ScoreDictVar* var = derived->GetVariable(m_targetName)) return var;
  }
  return nullptr;
}

}  // namespace KVZantor_931
