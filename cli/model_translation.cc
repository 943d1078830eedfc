/*
 * Takes a PMML file to a scoring model: parse, optional rewrite of the tree, translation, then the
 * extra readings the caller asked for. All the later steps work on the same document object, so
 * they see the tree as rewritten. Host and plug-in exceptions are turned into a message and an
 * ExitRequest here.
 */
#include "cli/model_translation.h"

#include <utility>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "frontend/compound_unwrap.h"
#include "frontend/error_text.h"
#include "frontend/pmml_standard.h"
#include "host/xml_document.h"
#include "host/zt_exception.h"

namespace ruleset_cli {

using KVZantor_931::ScoreModel;
using KVZantor_931::XmlDocument;
using KVZantor_931::ZTException;
using ruleset_frontend::DescribeZtException;

std::unique_ptr<ScoreModel> TranslateModel(const PluginLibrary& plugin,
                                           const std::string& modelPath,
                                           const KVZantor_931::XmlLimits& limits,
                                           bool unwrapCompounds, bool pmmlStandard,
                                           ruleset_frontend::ValueTreatments* treatments,
                                           ruleset_frontend::StandardResult* standard,
                                           ruleset_frontend::OutputFields* outputFields) {
  try {
    std::unique_ptr<XmlDocument> document = XmlDocument::ParseFile(modelPath, limits);
    // The rewrite has to come before ParseFromTree, which would otherwise see the original
    // predicates. The standard's rewrite is tested first because it includes the unwrapping.
    if (pmmlStandard) {
      ruleset_frontend::ApplyPmmlStandard(document->GetDocument());
    } else if (unwrapCompounds) {
      ruleset_frontend::UnwrapCompounds(document->GetDocument());
    }
    std::unique_ptr<KVZantor_931::ScoreTranslator> translator = plugin.NewTranslator();
    std::unique_ptr<ScoreModel> model(
        translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
    // The ExitRequest thrown here matches neither catch clause below, so it leaves the function
    // with its status unchanged.
    if (!model) {
      Message(modelPath + ": the document holds no rule-set model that can be scored");
      throw ExitRequest{kExitModelRejected};
    }
    // Read even when the caller passes no place for the result, since this step also refuses a
    // treatment that does not fit its field.
    ruleset_frontend::ValueTreatments read =
        ruleset_frontend::ValueTreatments::Read(document->GetDocument(), model->GetDictionary());
    if (treatments != nullptr) *treatments = std::move(read);
    if (standard != nullptr) {
      *standard = ruleset_frontend::StandardResult::Read(document->GetDocument(), pmmlStandard);
    }
    if (outputFields != nullptr) {
      // The plug-in's translator makes rule-set models only.
      const ScoreModel::ModelType type = model->GetModelType();
      // The static_cast below is unchecked, so only these two model types may reach it.
      if (type == ScoreModel::kRuleSetModel || type == ScoreModel::kDecisionListModel) {
        *outputFields = ruleset_frontend::OutputFields::Read(
            document->GetDocument(), static_cast<const KVZantor_931::RuleSetModel&>(*model));
      }
      if (!outputFields->GetProblem().empty()) {
        Message(modelPath + ": " + outputFields->GetProblem() + " (--output-fields)");
        throw ExitRequest{kExitModelRejected};
      }
    }
    return model;
  } catch (const ZTException& e) {
    // The host's own form, without the program's name.
    WriteToStandardError(DescribeZtException(e) + "\n");
    // A file that cannot be read or memory that ran out says nothing
    // about the model.
    const long code = e.GetErrorCode();
    // Gives status 3 for these two codes and 1 for every other one.
    throw ExitRequest{code == KVZantor_931::kErrCannotRead || code == KVZantor_931::kErrOutOfMemory
                          ? kExitInput
                          : kExitModelRejected};
  } catch (const PluginError& e) {
    // A failing plug-in likewise says nothing about the model, hence status 3.
    Message(e.what());
    throw ExitRequest{kExitInput};
  }
}

}  // namespace ruleset_cli
