// The batch entry as a table of plain functions, for hosts that load the
// plug-in at run time (dlsym/GetProcAddress) and for bindings from other
// languages: the undecorated GiveMyBatchEntry answers the table. The
// functions are those of rule_set_batch.h, with the same ownership and
// thread-safety; `model` is a model made by the plug-in's translator.
#ifndef RULESET_BATCH_ENTRY_H_
#define RULESET_BATCH_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "host/model_framework.h"
#include "model/export.h"

namespace KVZantor_931 {
class RuleSetBatch;
}

extern "C" {

struct RuleSetBatchEntry {
  // RuleSetModel::PrepareScoring; false when `model` is no rule-set model.
  bool (*prepare)(KVZantor_931::ScoreModel* model);
  // A new batch, which the caller deletes with deleteBatch.
  KVZantor_931::RuleSetBatch* (*newBatch)();
  void (*deleteBatch)(KVZantor_931::RuleSetBatch* batch);
  // ScoreRows and ScoreColumns; false also when `model` is no rule-set model.
  bool (*scoreRows)(const KVZantor_931::ScoreModel* model, const double* values,
                    std::size_t columnCount, std::size_t rowStride, std::size_t caseCount,
                    KVZantor_931::RuleSetBatch* batch);
  bool (*scoreColumns)(const KVZantor_931::ScoreModel* model, const double* const* columns,
                       std::size_t columnCount, std::size_t caseCount,
                       KVZantor_931::RuleSetBatch* batch);
  // The outputs of the batch's last call (RuleSetBatch's accessors).
  std::size_t (*caseCount)(const KVZantor_931::RuleSetBatch* batch);
  const int* (*positions)(const KVZantor_931::RuleSetBatch* batch);
  const double* (*confidences)(const KVZantor_931::RuleSetBatch* batch);
  const std::uint32_t* (*firedOffsets)(const KVZantor_931::RuleSetBatch* batch);
  const std::uint32_t* (*firedRules)(const KVZantor_931::RuleSetBatch* batch);
};

RULESET_API const RuleSetBatchEntry* GiveMyBatchEntry();

}  // extern "C"

// The signature a host resolves.
using GiveMyBatchEntryFunction = const RuleSetBatchEntry* (*)();

#endif  // RULESET_BATCH_ENTRY_H_
