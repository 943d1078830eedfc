#include "frontend/pmml_standard.h"

#include <set>
#include <string>

#include "frontend/compound_unwrap.h"
#include "frontend/element_walk.h"
#include "frontend/field_conjunctions.h"
#include "frontend/three_valued.h"
#include "host/pmml_tags.h"
#include "host/translator.h"

namespace ruleset_frontend {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Sets the unqualified attribute `name` of `rule` to `value` when the rule
// does not write it; returns whether it did.
bool SetWhenAbsent(xc::DOMElement* rule, const char* name, const std::string& value) {
  const std::u16string attribute = Ascii(name);
  if (rule->hasAttribute(attribute.c_str())) return false;
  rule->setAttribute(attribute.c_str(), Ascii(value).c_str());
  return true;
}

bool IsNamed(const xc::DOMElement* element, const char* name) {
  return BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

bool AttributeIs(const xc::DOMElement* element, const char* name, const char* value) {
  return BaseTranslator::IsEqual(BaseTranslator::GetAttribute(element, name), value);
}

// The targets of the document's classification rule-set models declared
// continuous in the data dictionary are made categorical; returns how many.
int ClassifyContinuousTargets(xc::DOMElement* root) {
  std::set<std::string> targets;
  for (xc::DOMElement* model = BaseTranslator::GetFirstChildElt(root); model != nullptr;
       model = BaseTranslator::GetNextSiblingElt(model)) {
    if (!IsNamed(model, "RuleSetModel") || !AttributeIs(model, "functionName", "classification")) {
      continue;
    }
    for (xc::DOMElement* schema = BaseTranslator::GetFirstChildElt(model); schema != nullptr;
         schema = BaseTranslator::GetNextSiblingElt(schema)) {
      if (!IsNamed(schema, "MiningSchema")) continue;
      for (xc::DOMElement* field = BaseTranslator::GetFirstChildElt(schema); field != nullptr;
           field = BaseTranslator::GetNextSiblingElt(field)) {
        if (IsNamed(field, "MiningField") && (AttributeIs(field, "usageType", "predicted") ||
                                              AttributeIs(field, "usageType", "target"))) {
          targets.insert(BaseTranslator::ToString(BaseTranslator::GetAttribute(field, "name")));
        }
      }
    }
  }
  int changed = 0;
  for (xc::DOMElement* dictionary = BaseTranslator::GetFirstChildElt(root); dictionary != nullptr;
       dictionary = BaseTranslator::GetNextSiblingElt(dictionary)) {
    if (!IsNamed(dictionary, "DataDictionary")) continue;
    for (xc::DOMElement* field = BaseTranslator::GetFirstChildElt(dictionary); field != nullptr;
         field = BaseTranslator::GetNextSiblingElt(field)) {
      if (IsNamed(field, "DataField") && AttributeIs(field, "optype", "continuous") &&
          targets.count(BaseTranslator::ToString(BaseTranslator::GetAttribute(field, "name")))) {
        field->setAttribute(Ascii("optype").c_str(), Ascii("categorical").c_str());
        ++changed;
      }
    }
  }
  return changed;
}

// Whether the data type orders values as numbers.
bool IsNumericType(const xc::DOMElement* field) {
  for (const char* type : {"integer", "float", "double"}) {
    if (AttributeIs(field, "dataType", type)) return true;
  }
  return false;
}

bool HasValueChild(const xc::DOMElement* field) {
  for (const xc::DOMElement* child = BaseTranslator::GetFirstChildElt(field); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (IsNamed(child, "Value")) return true;
  }
  return false;
}

// An ordinal DataField of a numeric type that lists no Values is ordered by
// its numbers: it is read as continuous, so that comparisons with any number
// are accepted. A string one is left as written (its order would be the
// text's, which the plug-in does not compare). Returns how many changed.
int OrderOrdinalsByType(xc::DOMElement* root) {
  int changed = 0;
  for (xc::DOMElement* dictionary = BaseTranslator::GetFirstChildElt(root); dictionary != nullptr;
       dictionary = BaseTranslator::GetNextSiblingElt(dictionary)) {
    if (!IsNamed(dictionary, "DataDictionary")) continue;
    for (xc::DOMElement* field = BaseTranslator::GetFirstChildElt(dictionary); field != nullptr;
         field = BaseTranslator::GetNextSiblingElt(field)) {
      if (IsNamed(field, "DataField") && AttributeIs(field, "optype", "ordinal") &&
          IsNumericType(field) && !HasValueChild(field)) {
        field->setAttribute(Ascii("optype").c_str(), Ascii("continuous").c_str());
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace

int ApplyPmmlStandard(xc::DOMDocument* document) {
  if (document == nullptr || document->getDocumentElement() == nullptr) return 0;
  int changed = UnwrapCompounds(document);
  // An `and` a fold leaves with one member is read as it.
  const int folded = FoldFieldConjunctions(document);
  if (folded > 0) changed += folded + UnwrapCompounds(document);
  changed += RewriteThreeValued(document);
  changed += ClassifyContinuousTargets(document->getDocumentElement());
  changed += OrderOrdinalsByType(document->getDocumentElement());
  // Document order.
  int position = 0;
  xc::DOMElement* const root = document->getDocumentElement();
  xc::DOMElement* element = root;
  while (element != nullptr) {
    if (BaseTranslator::IsEqual(BaseTranslator::GetElementName(element),
                                Tags::XML_ELE_RULESET_RULE_SIMPLE)) {
      ++position;
      bool touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_WEIGHT, "1");
      touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_CONF, "1") || touched;
      touched = SetWhenAbsent(element, Tags::XML_ATT_SIMPLERULE_ID, std::to_string(position)) ||
                touched;
      if (touched) ++changed;
    }
    element = NextInDocumentOrder(element, root);
  }
  return changed;
}

}  // namespace ruleset_frontend
