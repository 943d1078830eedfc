// ScoreModel / BaseModel: the model interface the host scores through, and
// the base that keeps a model's dictionaries, variable roles, missing-value
// policy and version information.
//
// Ownership: the one-argument dictionary setters hand the dictionary to the
// model, which deletes it with itself; the two-argument forms say whether
// the model takes it (true) or only borrows it (false). Setting a new
// dictionary deletes an owned previous one.
//
// Threads: no locks. A model is configured, then scored, by one thread at
// a time; GetScore writes the model's scratch state.
#ifndef KVHOST_SCORE_MODEL_H_
#define KVHOST_SCORE_MODEL_H_

#include <iosfwd>
#include <map>
#include <string>

#include "host/case_record.h"
#include "host/dictionary.h"
#include "host/export.h"
#include "host/score_result.h"
#include "host/status.h"

namespace KVZantor_931 {

class TransformationDictionary;

class KVHOST_API ScoreVersionInfo {
 public:
  ScoreVersionInfo(std::string application, std::string version)
      : m_application(std::move(application)), m_version(std::move(version)) {}
  const std::string& GetApplication() const { return m_application; }
  const std::string& GetVersion() const { return m_version; }

 private:
  std::string m_application;
  std::string m_version;
};

class KVHOST_API ScoreModel {
 public:
  enum VarRole { kNoRole = 0, kTargetRole = 1, kPredictorRole = 2, kSupplementaryRole = 3 };
  enum ModelType { kUnknownModel = 0, kRuleSetModel = 23, kDecisionListModel = 24 };
  enum MVPolicy { kMissingAsValue = 0, kMissingAsMissing = 1 };

  virtual ~ScoreModel();
  virtual void SetScoreDictionary(ScoreDictionary* dictionary) = 0;
  virtual void SetTransformationScoreDictionary(TransformationDictionary* dictionary) = 0;
  virtual void SetResultScoreDictionary(ScoreDictionary* dictionary) = 0;
  virtual bool SetVarRole(const std::string& name, VarRole role) = 0;
  virtual bool SetVarRole(const ScoreDictVar* var, VarRole role) = 0;
  virtual void SetMissingValuePolicy(MVPolicy policy) = 0;
  virtual void SetVersionInfo(ScoreVersionInfo* info) = 0;
  virtual void SetPredictionOnly(bool predictionOnly) = 0;
  virtual int GetVarRole(const std::string& name) const = 0;
  virtual int GetVarRole(const ScoreDictVar* var) const = 0;
  virtual const ScoreVersionInfo* GetVersionInfo() const = 0;
  // A new dictionary of copies of the variables with `role`, or null; the
  // caller owns it.
  virtual ScoreDictionary* GetVarsOfRole(VarRole role) const = 0;
  virtual const ScoreDictVar* GetTargetVar() const = 0;
  virtual const ScoreDictionary* GetDictionary() const = 0;
  virtual TransformationDictionary* GetTransformationDictionary() const = 0;
  virtual ScoreDictionary* GetResultDictionary() const = 0;
  // Scores one case. `caseRecord` is borrowed for the call. `result` may
  // be null; on return it points at a result the caller owns.
  virtual KVScore::KVStatus GetScore(const ScoreCaseRecord* caseRecord, ScoreResult*& result,
                                     bool flag) = 0;
  virtual MVPolicy GetMissingValuePolicy() = 0;
  virtual ModelType GetModelType() const = 0;
  virtual bool GetPredictionOnly() const = 0;
  virtual void Display(std::ostream& out) const = 0;
  virtual void SetScoreDictionary(ScoreDictionary* dictionary, bool takeOwnership) = 0;
  virtual void SetTransformationScoreDictionary(TransformationDictionary* dictionary,
                                                bool takeOwnership) = 0;
};

class KVHOST_API BaseModel : public ScoreModel {
 public:
  BaseModel() = default;
  ~BaseModel() override;
  BaseModel(const BaseModel&) = delete;
  BaseModel& operator=(const BaseModel&) = delete;

  void SetScoreDictionary(ScoreDictionary* dictionary) override;
  void SetTransformationScoreDictionary(TransformationDictionary* dictionary) override;
  void SetResultScoreDictionary(ScoreDictionary* dictionary) override;
  // Registers a role by field name (also for a name no dictionary holds).
  bool SetVarRole(const std::string& name, VarRole role) override;
  // Registers a role for a variable; false for null. The variable is
  // borrowed: its address and name are kept, it is never read later.
  bool SetVarRole(const ScoreDictVar* var, VarRole role) override;
  void SetMissingValuePolicy(MVPolicy policy) override { m_mvPolicy = policy; }
  // Takes ownership of `info`.
  void SetVersionInfo(ScoreVersionInfo* info) override;
  void SetPredictionOnly(bool predictionOnly) override { m_predictionOnly = predictionOnly; }
  // The role registered for the name (or for the variable, or for the
  // variable's name); 0 when none.
  int GetVarRole(const std::string& name) const override;
  int GetVarRole(const ScoreDictVar* var) const override;
  const ScoreVersionInfo* GetVersionInfo() const override { return m_versionInfo; }
  // The variable registered under role 1: looked up by name in the
  // dictionary, then in the transformation dictionary; null when none.
  // The dictionary keeps it.
  const ScoreDictVar* GetTargetVar() const override;
  const ScoreDictionary* GetDictionary() const override { return m_dictionary; }
  TransformationDictionary* GetTransformationDictionary() const override {
    return m_transformationDictionary;
  }
  ScoreDictionary* GetResultDictionary() const override { return m_resultDictionary; }
  MVPolicy GetMissingValuePolicy() override { return m_mvPolicy; }
  bool GetPredictionOnly() const override { return m_predictionOnly; }
  void SetScoreDictionary(ScoreDictionary* dictionary, bool takeOwnership) override;
  void SetTransformationScoreDictionary(TransformationDictionary* dictionary,
                                        bool takeOwnership) override;

 private:
  ScoreDictionary* m_dictionary = nullptr;
  bool m_ownsDictionary = false;
  TransformationDictionary* m_transformationDictionary = nullptr;
  bool m_ownsTransformationDictionary = false;
  ScoreDictionary* m_resultDictionary = nullptr;
  std::map<std::string, int> m_rolesByName;
  std::map<const ScoreDictVar*, int> m_rolesByVar;
  // Names of the variables registered by pointer, taken when registered so
  // that a look-up by name never reads a variable that may be gone.
  std::map<const ScoreDictVar*, std::string> m_varNames;
  std::string m_targetName;
  bool m_hasTargetName = false;
  MVPolicy m_mvPolicy = kMissingAsMissing;
  ScoreVersionInfo* m_versionInfo = nullptr;
  bool m_predictionOnly = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_SCORE_MODEL_H_
