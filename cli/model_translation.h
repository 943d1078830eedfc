// The translation step of a run: the PMML file parsed with the hardened
// XML parser and translated once by the plug-in's translator.
#ifndef CLI_MODEL_TRANSLATION_H_
#define CLI_MODEL_TRANSLATION_H_

#include <memory>
#include <string>

#include "cli/plugin/plugin_loader.h"
#include "frontend/output_fields.h"
#include "frontend/standard_result.h"
#include "frontend/value_treatment.h"
#include "host/model_framework.h"
#include "host/xml_shape_scan.h"

namespace ruleset_cli {

// The translation of the document at `modelPath`, after the rewrite of
// UnwrapCompounds (frontend/compound_unwrap.h) when `unwrapCompounds` is
// set, or of ApplyPmmlStandard (frontend/pmml_standard.h, which includes
// it) when `pmmlStandard` is set; the caller owns it and deletes it before `plugin`. A document that
// cannot be read or is refused ends the run (ExitRequest) after its
// message (frontend/error_text.h words a translation error): kExitInput
// when the file cannot be read, kExitModelRejected otherwise. The value
// treatments of the document's mining schema are read after the
// translation (a treatment that does not fit its field refuses the
// document as well) and put into `treatments` when it is not null; what
// --pmml-standard changes in the results (frontend/standard_result.h),
// into `standard` when it is not null. When `outputFields` is not null
// the document's output fields are read into it, and a field that cannot
// be given refuses the document (kExitModelRejected, the field named).
std::unique_ptr<KVZantor_931::ScoreModel> TranslateModel(
    const PluginLibrary& plugin, const std::string& modelPath,
    const KVZantor_931::XmlLimits& limits = KVZantor_931::XmlLimits(),
    bool unwrapCompounds = false, bool pmmlStandard = false,
    ruleset_frontend::ValueTreatments* treatments = nullptr,
    ruleset_frontend::StandardResult* standard = nullptr,
    ruleset_frontend::OutputFields* outputFields = nullptr);

}  // namespace ruleset_cli

#endif  // CLI_MODEL_TRANSLATION_H_
