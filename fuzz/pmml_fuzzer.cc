// Fuzz target: bytes taken as a PMML document go through the path a host
// takes: the hardened parser, a translator from GiveMyTranslator, Display,
// and GetScore on a few cases built from the document's own fields and
// values (declared categories, numbers at and next to the values the
// document mentions, texts no category has, and missing values). Two
// translations of one document must display and score alike, and a model
// must score the same cases the same way twice.
//
// A ZTException is a sound outcome for any input; anything else that
// leaves the plug-in (another exception, a crash, a sanitizer report, a
// leak) is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/TransService.hpp>

#include "host/case_record.h"
#include "host/score_value.h"
#include "host/translator.h"
#include "host/xml_document.h"
#include "host/zt_exception.h"
#include "model/rule_set_result.h"
#include "translation/give_my_translator.h"

namespace {

using namespace KVZantor_931;
namespace xc = XERCES_CPP_NAMESPACE;

// The number of cases scored per document.
constexpr int kCases = 6;
// Caps on what is gathered from one document, so huge inputs stay cheap.
constexpr std::size_t kMaxTexts = 64;
constexpr std::size_t kMaxNumbers = 64;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "pmml_fuzzer: %s\n", what);
  std::abort();
}

std::string Utf8(const XMLCh* text) {
  if (text == nullptr) return std::string();
  xc::TranscodeToStr utf8(text, "UTF-8");
  return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// Texts and numbers the document mentions: every `value` attribute and the
// white-space separated entries of every Array. The walk is iterative; the
// parser has already bounded the depth.
struct Mentioned {
  std::vector<std::string> texts;
  std::vector<double> numbers;

  void Add(const std::string& text) {
    if (texts.size() < kMaxTexts) texts.push_back(text);
    double number = 0.0;
    if (numbers.size() < kMaxNumbers && NumericValue::TryParse(text, number)) {
      numbers.push_back(number);
    }
  }
};

Mentioned CollectMentioned(const xc::DOMDocument* document) {
  Mentioned out;
  static const XMLCh kValue[] = {u'v', u'a', u'l', u'u', u'e', 0};
  static const XMLCh kArray[] = {u'A', u'r', u'r', u'a', u'y', 0};
  std::vector<const xc::DOMNode*> stack;
  if (document->getDocumentElement() != nullptr) stack.push_back(document->getDocumentElement());
  while (!stack.empty()) {
    const xc::DOMNode* node = stack.back();
    stack.pop_back();
    if (node->getNodeType() != xc::DOMNode::ELEMENT_NODE) continue;
    auto* element = static_cast<const xc::DOMElement*>(node);
    if (element->hasAttribute(kValue)) out.Add(Utf8(element->getAttribute(kValue)));
    if (xc::XMLString::equals(BaseTranslator::GetElementName(element), kArray)) {
      std::string entries;
      for (const xc::DOMNode* c = element->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        if (c->getNodeType() == xc::DOMNode::TEXT_NODE) entries += Utf8(c->getNodeValue());
      }
      std::size_t pos = 0;
      while (pos < entries.size() && out.texts.size() < kMaxTexts) {
        std::size_t start = entries.find_first_not_of(" \t\r\n\"", pos);
        if (start == std::string::npos) break;
        std::size_t end = entries.find_first_of(" \t\r\n\"", start);
        if (end == std::string::npos) end = entries.size();
        out.Add(entries.substr(start, end - start));
        pos = end;
      }
    }
    for (const xc::DOMNode* c = node->getLastChild(); c != nullptr; c = c->getPreviousSibling()) {
      stack.push_back(c);
    }
  }
  return out;
}

// A candidate value of one field: missing, a number or a text.
struct Candidate {
  enum Kind { kMissing, kNumber, kText } kind;
  double number;
  std::string text;
};

std::vector<Candidate> CandidatesFor(const ScoreDictVar& var, const Mentioned& mentioned) {
  std::vector<Candidate> out;
  out.push_back({Candidate::kMissing, 0.0, std::string()});
  for (const ScoreDictVar::ValueLabel& label : var.GetValueLabels()) {
    if (label.GetValue() == nullptr) continue;
    if (var.IsStringStorage()) {
      out.push_back({Candidate::kText, 0.0, label.GetValue()->GetString()});
    } else {
      out.push_back({Candidate::kNumber, label.GetValue()->GetDouble(), std::string()});
    }
  }
  if (var.IsStringStorage()) {
    for (const std::string& text : mentioned.texts) out.push_back({Candidate::kText, 0.0, text});
    out.push_back({Candidate::kText, 0.0, "\xff not a category"});
    out.push_back({Candidate::kText, 0.0, std::string()});
  } else {
    for (double v : mentioned.numbers) {
      out.push_back({Candidate::kNumber, v, std::string()});
      out.push_back({Candidate::kNumber, std::nextafter(v, -std::numeric_limits<double>::infinity()),
                     std::string()});
      out.push_back({Candidate::kNumber, std::nextafter(v, std::numeric_limits<double>::infinity()),
                     std::string()});
    }
    out.push_back({Candidate::kNumber, 0.0, std::string()});
    out.push_back({Candidate::kNumber, -0.0, std::string()});
    out.push_back({Candidate::kNumber, std::numeric_limits<double>::max(), std::string()});
    out.push_back({Candidate::kNumber, -std::numeric_limits<double>::max(), std::string()});
  }
  return out;
}

// What scoring one case gave, as text: status, prediction, confidence and
// the fired rules.
std::string Outcome(KVScore::KVStatus status, const ScoreResult* result) {
  std::string out = "status " + std::to_string(status.IsError() ? status.GetErrorCode() : 0);
  if (result == nullptr) return out + " no result";
  const ScoreValue* prediction = result->GetPrediction();
  out += " prediction " + (prediction != nullptr ? "[" + prediction->GetString() + "]" : "none");
  char confidence[40];
  std::snprintf(confidence, sizeof confidence, " confidence %.17g", result->GetConfidence());
  out += confidence;
  if (const auto* rules = dynamic_cast<const RuleSetResult*>(result)) {
    for (const std::string& id : rules->GetRuleIDFireList()) out += " rule [" + id + "]";
  }
  return out;
}

std::vector<std::string> ScoreCases(ScoreModel& model, const Mentioned& mentioned,
                                    std::uint32_t seed) {
  std::vector<std::string> outcomes;
  const ScoreDictionary* dictionary = model.GetDictionary();
  std::vector<std::string> names;
  std::vector<std::vector<Candidate>> candidates;
  if (dictionary != nullptr) {
    for (const ScoreDictVar* var : dictionary->GetVariables()) {
      names.push_back(var->GetName());
      candidates.push_back(CandidatesFor(*var, mentioned));
    }
  }
  ScoreCaseRecord record(names);
  ScoreResult* result = nullptr;
  for (int k = 0; k < kCases; ++k) {
    record.Clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::vector<Candidate>& choices = candidates[i];
      // Case 0 leaves every field missing; the others walk the candidates
      // in different orders per field.
      std::size_t pick = k == 0 ? 0 : (seed + k * (2 * i + 1) + i * 7) % choices.size();
      const Candidate& c = choices[pick];
      int position = static_cast<int>(i);
      if (c.kind == Candidate::kNumber) record.SetNumber(position, c.number);
      if (c.kind == Candidate::kText) record.SetText(position, c.text);
    }
    const KVScore::KVStatus status = model.GetScore(&record, result, false);
    outcomes.push_back(Outcome(status, result));
  }
  delete result;
  result = nullptr;
  // A null case record is answered with a status, never a crash.
  if (!model.GetScore(nullptr, result, false).IsError()) Fault("a null case record was scored");
  delete result;
  return outcomes;
}

std::string Displayed(const ScoreModel& model) {
  std::ostringstream out;
  model.Display(out);
  return out.str();
}

}  // namespace

// Keeps Xerces-C initialised across inputs, as a host does while it runs;
// otherwise every input would pay for its start-up and shut-down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static XercesRuntime keepInitialised;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<XmlDocument> document;
  try {
    document = XmlDocument::ParseText(text, "fuzz.pmml");
  } catch (const ZTException&) {
    return 0;
  }
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  std::unique_ptr<ScoreModel> model;
  try {
    model.reset(translator->ParseFromTree(document->GetDocument(), document->GetEncoding()));
  } catch (const ZTException&) {
    return 0;
  }
  if (model == nullptr) return 0;

  // The same translator translates the document again: a translation
  // keeps no state from the one before, so both models display and score
  // alike. Scoring the same cases twice on one model must agree as well.
  std::unique_ptr<ScoreModel> again;
  try {
    again.reset(translator->ParseFromTree(document->GetDocument(), document->GetEncoding()));
  } catch (const ZTException&) {
    Fault("a second translation of an accepted document failed");
  }
  if (again == nullptr) Fault("a second translation of an accepted document gave no model");
  if (Displayed(*model) != Displayed(*again)) Fault("two translations display differently");

  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < size; i += 97) seed = seed * 31 + data[i];
  const Mentioned mentioned = CollectMentioned(document->GetDocument());
  const std::vector<std::string> first = ScoreCases(*model, mentioned, seed);
  if (ScoreCases(*model, mentioned, seed) != first) Fault("scoring again gave other results");
  if (ScoreCases(*again, mentioned, seed) != first) Fault("two translations score differently");
  return 0;
}
