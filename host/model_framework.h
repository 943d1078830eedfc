// The host's model framework as a plug-in sees it: values, variables,
// dictionaries, case records, results, the model bases, status and log.
#ifndef KVHOST_MODEL_FRAMEWORK_H_
#define KVHOST_MODEL_FRAMEWORK_H_

#include "host/case_record.h"
#include "host/dict_var.h"
#include "host/dictionary.h"
#include "host/export.h"
#include "host/score_model.h"
#include "host/score_result.h"
#include "host/score_value.h"
#include "host/scoring_log.h"
#include "host/status.h"

#endif  // KVHOST_MODEL_FRAMEWORK_H_
