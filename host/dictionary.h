// ScoreDictionary / BaseDictionary: an owned, ordered list of variables with
// look-up by name. A dictionary deletes its variables. Read-only use is
// thread-safe; adding is not.
#ifndef KVHOST_DICTIONARY_H_
#define KVHOST_DICTIONARY_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "host/dict_var.h"
#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API ScoreDictionary {
 public:
  virtual ~ScoreDictionary();
  // The variable named `name`, or null. The dictionary keeps ownership.
  virtual ScoreDictVar* GetVariable(const std::string& name) const = 0;
  virtual int GetCount() const = 0;
  // All variables in the order added.
  virtual const std::vector<ScoreDictVar*>& GetVariables() const = 0;
  // Adds `var` under `name` and takes ownership. A name already present is
  // refused (false) and `var` is deleted.
  virtual bool AddVariable(const std::string& name, ScoreDictVar* var) = 0;
};

class KVHOST_API BaseDictionary : public ScoreDictionary {
 public:
  BaseDictionary() = default;
  ~BaseDictionary() override;
  BaseDictionary(const BaseDictionary&) = delete;
  BaseDictionary& operator=(const BaseDictionary&) = delete;

  ScoreDictVar* GetVariable(const std::string& name) const override;
  int GetCount() const override { return static_cast<int>(m_vars.size()); }
  const std::vector<ScoreDictVar*>& GetVariables() const override { return m_vars; }
  bool AddVariable(const std::string& name, ScoreDictVar* var) override;

 private:
  std::vector<ScoreDictVar*> m_vars;
  std::unordered_map<std::string, ScoreDictVar*> m_byName;
};

}  // namespace KVZantor_931

#endif  // KVHOST_DICTIONARY_H_
