#include "model_translation.h"

#include "compound_unwrap.h"
#include "exit_status.h"
#include "host/xml_document.h"
#include "messages.h"

namespace ruleset_cli {

using KVZantor_931::ScoreModel;
using KVZantor_931::XmlDocument;
using KVZantor_931::ZTException;

std::string DescribeZtException(const ZTException& e) {
  const std::string prefix = "error " + std::to_string(e.GetErrorCode());
  const std::string& text = e.GetMessage();
  // The message and the place quote the document; each is escaped, the
  // line break between them is the program's own.
  std::string description = EscapeControlBytes(
      text.compare(0, prefix.size(), prefix) == 0 ? text : prefix + ": " + text);
  if (!e.GetLocation().empty()) {
    description += "\n  where: " + EscapeControlBytes(e.GetLocation());
  }
  return description;
}

std::unique_ptr<ScoreModel> TranslateModel(const PluginLibrary& plugin,
                                           const std::string& modelPath,
                                           const KVZantor_931::XmlLimits& limits,
                                           bool unwrapCompounds) {
  try {
    std::unique_ptr<XmlDocument> document = XmlDocument::ParseFile(modelPath, limits);
    if (unwrapCompounds) UnwrapCompounds(document->GetDocument());
    std::unique_ptr<KVZantor_931::ScoreTranslator> translator = plugin.NewTranslator();
    std::unique_ptr<ScoreModel> model(
        translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
    if (!model) {
      Message(modelPath + ": the document holds no rule-set model that can be scored");
      throw ExitRequest{kExitModelRejected};
    }
    return model;
  } catch (const ZTException& e) {
    // The host's own form, without the program's name.
    WriteToStandardError(DescribeZtException(e) + "\n");
    // A file that cannot be read or memory that ran out says nothing
    // about the model.
    const long code = e.GetErrorCode();
    throw ExitRequest{code == KVZantor_931::kErrCannotRead || code == KVZantor_931::kErrOutOfMemory
                          ? kExitInput
                          : kExitModelRejected};
  } catch (const PluginError& e) {
    Message(e.what());
    throw ExitRequest{kExitInput};
  }
}

}  // namespace ruleset_cli
