// ScoreResult / ScoreClsResult: the interfaces through which any holder
// reads a model's result for one case. They hold no data.
#ifndef KVHOST_SCORE_RESULT_H_
#define KVHOST_SCORE_RESULT_H_

#include <utility>
#include <vector>

#include "host/dict_var.h"
#include "host/export.h"
#include "host/score_value.h"

namespace KVZantor_931 {

class KVHOST_API ScoreResult {
 public:
  enum ResultType {
    kRegressionResult = 1,
    kClassificationResult = 2,
    kRuleSetResult = 15,
  };

  virtual ~ScoreResult();
  // The predicted value; not owned by the result.
  virtual void SetPrediction(ScoreValue* value) = 0;
  virtual const ScoreValue* GetPrediction() const = 0;
  virtual const ScoreDictVar* GetTarget() const = 0;
  virtual void SetConfidence(double confidence) = 0;
  virtual double GetConfidence() const = 0;
  virtual ResultType GetScoreResultType() const = 0;
};

class KVHOST_API ScoreClsResult : public ScoreResult {
 public:
  ~ScoreClsResult() override;
  virtual bool AddValuePercent(ScoreValue* value, double percent) = 0;
  virtual double GetPercent(const ScoreValue* value) const = 0;
  virtual const std::vector<std::pair<ScoreValue*, double>>& GetAllValuePercent() const = 0;
};

}  // namespace KVZantor_931

#endif  // KVHOST_SCORE_RESULT_H_
