#include "frontend/field_conjunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "frontend/element_walk.h"
#include "host/element_lines.h"
#include "host/pmml_tags.h"
#include "host/translator.h"

namespace ruleset_frontend {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using KVZantor_931::BaseTranslator;
using Tags = KVZantor_931::PMMLModelTags;

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool IsNamed(const xc::DOMElement* element, const char* name) {
  return BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

bool AttributeIs(const xc::DOMElement* element, const char* name, const char* value) {
  return BaseTranslator::IsEqual(BaseTranslator::GetAttribute(element, name), value);
}

std::u16string Text(const XMLCh* text) { return text != nullptr ? std::u16string(text) : u""; }

// A number written in plain ASCII, all of the text read; false otherwise.
bool ReadNumber(const std::u16string& text, double& number) {
  std::string ascii;
  for (char16_t c : text) {
    if (c == 0 || c > 0x7f) return false;
    ascii.push_back(static_cast<char>(c));
  }
  if (ascii.empty()) return false;
  char* end = nullptr;
  number = std::strtod(ascii.c_str(), &end);
  return end == ascii.c_str() + ascii.size() && std::isfinite(number);
}

// How a DataField's values compare.
struct Field {
  enum Kind { kContinuous, kCategorical, kOrdinal } kind = kCategorical;
  bool numeric = false;                 // values compare as numbers
  std::vector<std::u16string> order;  // an ordinal field's valid categories
};

std::map<std::u16string, Field> DataFields(xc::DOMElement* root) {
  std::map<std::u16string, Field> fields;
  for (xc::DOMElement* dictionary = BaseTranslator::GetFirstChildElt(root); dictionary != nullptr;
       dictionary = BaseTranslator::GetNextSiblingElt(dictionary)) {
    if (!IsNamed(dictionary, Tags::XML_ELE_DATADICTIONARY)) continue;
    for (xc::DOMElement* element = BaseTranslator::GetFirstChildElt(dictionary);
         element != nullptr; element = BaseTranslator::GetNextSiblingElt(element)) {
      const XMLCh* name = BaseTranslator::GetAttribute(element, Tags::XML_ATT_NAME);
      if (!IsNamed(element, Tags::XML_ELE_DATAFIELD) || name == nullptr) continue;
      Field field;
      for (const char* type : {"integer", "float", "double"}) {
        field.numeric = field.numeric || AttributeIs(element, Tags::XML_ATT_DATATYPE, type);
      }
      if (AttributeIs(element, Tags::XML_ATT_OPTYPE, "continuous")) field.kind = Field::kContinuous;
      if (AttributeIs(element, Tags::XML_ATT_OPTYPE, "ordinal")) {
        field.kind = Field::kOrdinal;
        for (xc::DOMElement* value = BaseTranslator::GetFirstChildElt(element); value != nullptr;
             value = BaseTranslator::GetNextSiblingElt(value)) {
          const XMLCh* property = BaseTranslator::GetAttribute(value, Tags::XML_ATT_PROPERTY);
          if (IsNamed(value, Tags::XML_ELE_VALUE) &&
              (property == nullptr || BaseTranslator::IsEqual(property, "valid"))) {
            field.order.push_back(Text(BaseTranslator::GetAttribute(value, Tags::XML_ATT_VALUE)));
          }
        }
        // A numeric one without categories is ordered by its numbers (as
        // ApplyPmmlStandard reads it).
        if (field.order.empty() && field.numeric) field.kind = Field::kContinuous;
      }
      fields[Text(name)] = field;
    }
  }
  return fields;
}

// Whether two values of `field` are the same value; false when one cannot
// be read.
bool SameValue(const Field& field, const std::u16string& a, const std::u16string& b,
               bool& readable) {
  if (!field.numeric) return a == b;
  double x = 0;
  double y = 0;
  readable = readable && ReadNumber(a, x) && ReadNumber(b, y);
  return readable && x == y;
}

// The values a field's comparisons under one `and` still allow.
struct Allowed {
  // Continuous: the interval (lower, upper), each end included or not.
  double lower = -HUGE_VAL, upper = HUGE_VAL;
  bool lowerIncluded = true, upperIncluded = true;
  // Ordinal: the category indexes [first, last].
  long first = 0, last = -1;
  bool ordered = false;
  // Categorical: the value an `equal` names.
  std::u16string equal;
  bool hasEqual = false;
  bool none = false;  // no value is left
};

// Narrows `allowed` by `predicate`, a SimplePredicate of `field`; false
// when its value cannot be read as the field reads it (the plug-in then
// judges the document).
bool Narrow(const Field& field, const xc::DOMElement* predicate, Allowed& allowed) {
  const XMLCh* op = BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_OPERATOR);
  const std::u16string value = Text(BaseTranslator::GetAttribute(predicate, Tags::XML_ATT_VALUE));
  const bool equal = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_EQUAL);
  const bool less = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_LESSTHAN);
  const bool lessOrEqual = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_LESSOREQUAL);
  const bool greater = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_GREATERTHAN);
  const bool greaterOrEqual = BaseTranslator::IsEqual(op, Tags::XML_VAL_OPERATOR_GREATEROREQUAL);
  if (!equal && !less && !lessOrEqual && !greater && !greaterOrEqual) return true;  // no narrowing
  switch (field.kind) {
    case Field::kContinuous: {
      double number = 0;
      if (!ReadNumber(value, number)) return false;
      if (equal || greater || greaterOrEqual) {
        const bool included = !greater;
        if (number > allowed.lower || (number == allowed.lower && !included)) {
          allowed.lower = number;
          allowed.lowerIncluded = included;
        }
      }
      if (equal || less || lessOrEqual) {
        const bool included = !less;
        if (number < allowed.upper || (number == allowed.upper && !included)) {
          allowed.upper = number;
          allowed.upperIncluded = included;
        }
      }
      allowed.none = allowed.lower > allowed.upper ||
                     (allowed.lower == allowed.upper &&
                      !(allowed.lowerIncluded && allowed.upperIncluded));
      return true;
    }
    case Field::kOrdinal: {
      long index = -1;
      bool readable = true;
      for (std::size_t i = 0; i < field.order.size() && index < 0; ++i) {
        if (SameValue(field, field.order[i], value, readable)) index = static_cast<long>(i);
      }
      if (index < 0) return false;  // not a category
      const long count = static_cast<long>(field.order.size());
      long first = equal ? index : greater ? index + 1 : greaterOrEqual ? index : 0;
      long last = equal ? index : less ? index - 1 : lessOrEqual ? index : count - 1;
      if (allowed.ordered) {
        first = std::max(first, allowed.first);
        last = std::min(last, allowed.last);
      }
      allowed.ordered = true;
      allowed.first = first;
      allowed.last = last;
      allowed.none = allowed.none || first > last;
      return true;
    }
    case Field::kCategorical:
      break;
  }
  if (!equal) return true;
  if (allowed.hasEqual) {
    bool readable = true;
    const bool same = SameValue(field, allowed.equal, value, readable);
    if (!readable) return false;
    allowed.none = allowed.none || !same;
    return true;
  }
  allowed.hasEqual = true;
  allowed.equal = value;
  return true;
}

// The entries of an Array's text: white-space separated, double-quoted
// ones may hold spaces and \"; false for an unterminated quote or a
// backslash elsewhere (left for the plug-in to judge).
bool ArrayEntries(const std::u16string& text, std::vector<std::u16string>& entries) {
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && space(text[i])) ++i;
    if (i == text.size()) return true;
    std::u16string entry;
    if (text[i] == u'"') {
      for (++i;; ++i) {
        if (i == text.size()) return false;
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'"') {
          entry.push_back(u'"');
          ++i;
        } else if (text[i] == u'\\') {
          return false;
        } else if (text[i] == u'"') {
          ++i;
          break;
        } else {
          entry.push_back(text[i]);
        }
      }
    } else {
      for (; i < text.size() && !space(text[i]); ++i) {
        if (text[i] == u'"' || text[i] == u'\\') return false;
        entry.push_back(text[i]);
      }
    }
    entries.push_back(entry);
  }
}

std::u16string ArrayText(const std::vector<std::u16string>& entries) {
  std::u16string text;
  for (const std::u16string& entry : entries) {
    if (!text.empty()) text.push_back(u' ');
    text.push_back(u'"');
    for (char16_t c : entry) {
      if (c == u'"') text.push_back(u'\\');
      text.push_back(c);
    }
    text.push_back(u'"');
  }
  return text;
}

xc::DOMElement* ArrayOf(xc::DOMElement* set) {
  for (xc::DOMElement* child = BaseTranslator::GetFirstChildElt(set); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (IsNamed(child, Tags::XML_ELE_ARRAY)) return child;
  }
  return nullptr;
}

// The set predicates of one field under an `and` or an `or`, read as one:
// isIn (or isNotIn) of `entries`.
struct SetFold {
  std::vector<xc::DOMElement*> sets;
  bool isIn = false;
  std::vector<std::u16string> entries;
};

// Whether two entries are one value: as numbers when `numbers`.
bool SameEntry(bool numbers, const std::u16string& a, const std::u16string& b, bool& readable) {
  if (!numbers) return a == b;
  double x = 0;
  double y = 0;
  readable = readable && ReadNumber(a, x) && ReadNumber(b, y);
  return readable && x == y;
}

bool Holds(bool numbers, const std::vector<std::u16string>& list, const std::u16string& entry,
           bool& readable) {
  for (const std::u16string& other : list) {
    if (SameEntry(numbers, other, entry, readable)) return true;
  }
  return false;
}

// The entries of `lists` that every list (`all`) or some list holds, each
// once, in the order first met; entries `less` holds left out.
std::vector<std::u16string> Gather(bool numbers, const std::vector<std::vector<std::u16string>>& lists,
                                   bool all, const std::vector<std::u16string>& less,
                                   bool& readable) {
  std::vector<std::u16string> gathered;
  for (const std::vector<std::u16string>& list : lists) {
    for (const std::u16string& entry : list) {
      if (Holds(numbers, gathered, entry, readable) || Holds(numbers, less, entry, readable)) {
        continue;
      }
      bool everywhere = true;
      for (const std::vector<std::u16string>& other : lists) {
        everywhere = everywhere && (!all || Holds(numbers, other, entry, readable));
      }
      if (everywhere) gathered.push_back(entry);
    }
  }
  return gathered;
}

// Reads `fold.sets` (at least two) as the members of an `and`
// (`conjunction`) or an `or`; false when they cannot be read as one.
//   and: isIn of what every isIn lists and no isNotIn does; with no isIn,
//        isNotIn of what some isNotIn lists;
//   or:  isNotIn of what every isNotIn lists and no isIn does; with no
//        isNotIn, isIn of what some isIn lists.
bool ReadSets(SetFold& fold, bool numericField, bool conjunction) {
  std::u16string type;
  std::vector<std::vector<std::u16string>> ins;
  std::vector<std::vector<std::u16string>> notIns;
  for (xc::DOMElement* set : fold.sets) {
    const xc::DOMElement* array = ArrayOf(set);
    if (array == nullptr) return false;
    const std::u16string arrayType = Text(BaseTranslator::GetAttribute(array, Tags::XML_ATT_TYPE));
    if (set == fold.sets.front()) type = arrayType;
    if (arrayType != type || (type != u"string" && type != u"int" && type != u"real")) {
      return false;
    }
    const bool isIn = AttributeIs(set, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_ISIN);
    if (!isIn && !AttributeIs(set, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_ISNOTIN)) {
      return false;
    }
    std::vector<std::u16string> entries;
    if (!ArrayEntries(Text(array->getTextContent()), entries)) return false;
    (isIn ? ins : notIns).push_back(entries);
  }
  const bool numbers = numericField || type != u"string";
  bool readable = true;
  const std::vector<std::vector<std::u16string>>& leading = conjunction ? ins : notIns;
  const std::vector<std::vector<std::u16string>>& other = conjunction ? notIns : ins;
  if (!leading.empty()) {
    fold.isIn = conjunction;
    const std::vector<std::u16string> less = Gather(numbers, other, false, {}, readable);
    fold.entries = Gather(numbers, leading, true, less, readable);
  } else {
    fold.isIn = !conjunction;
    fold.entries = Gather(numbers, other, false, {}, readable);
  }
  return readable;
}

// Writes the fold into its first set predicate and removes the others;
// isNotIn of nothing, every present value, is isNotMissing.
void WriteSets(const SetFold& fold) {
  xc::DOMElement* first = fold.sets.front();
  for (std::size_t i = 1; i < fold.sets.size(); ++i) {
    fold.sets[i]->getParentNode()->removeChild(fold.sets[i])->release();
  }
  if (!fold.isIn && fold.entries.empty()) {
    std::u16string name;
    if (const XMLCh* prefix = first->getPrefix()) name = std::u16string(prefix) + u":";
    name += Ascii(Tags::XML_ELE_PREDICATE);
    xc::DOMElement* test =
        first->getOwnerDocument()->createElementNS(first->getNamespaceURI(), name.c_str());
    test->setAttribute(Ascii(Tags::XML_ATT_FIELD).c_str(),
                       BaseTranslator::GetAttribute(first, Tags::XML_ATT_FIELD));
    test->setAttribute(Ascii(Tags::XML_ATT_OPERATOR).c_str(),
                       Ascii(Tags::XML_VAL_OPERATOR_ISNOTMISSING).c_str());
    const long line = KVZantor_931::ElementLines::GetLine(first);
    first->getParentNode()->replaceChild(test, first)->release();
    KVZantor_931::ElementLines::SetLine(test, line);
    return;
  }
  first->setAttribute(Ascii(Tags::XML_ATT_BOOLEANOPERATOR).c_str(),
                      Ascii(fold.isIn ? Tags::XML_VAL_ISIN : Tags::XML_VAL_ISNOTIN).c_str());
  xc::DOMElement* array = ArrayOf(first);
  array->setTextContent(ArrayText(fold.entries).c_str());
  array->setAttribute(Ascii(Tags::XML_ATT_N).c_str(),
                      Ascii(std::to_string(fold.entries.size()).c_str()).c_str());
}

// Replaces `predicate`, the top predicate of `rule`, by False, which stands
// where it stood for errors.
void ReplaceByFalse(xc::DOMElement* rule, xc::DOMElement* predicate) {
  std::u16string name;
  if (const XMLCh* prefix = predicate->getPrefix()) name = std::u16string(prefix) + u":";
  name += Ascii(Tags::XML_ELE_FALSE);
  xc::DOMElement* constant =
      predicate->getOwnerDocument()->createElementNS(predicate->getNamespaceURI(), name.c_str());
  const long line = KVZantor_931::ElementLines::GetLine(predicate);
  rule->replaceChild(constant, predicate)->release();
  KVZantor_931::ElementLines::SetLine(constant, line);
}

// Rewrites the top predicate of `rule`; returns whether it did.
bool FoldRule(xc::DOMElement* rule, const std::map<std::u16string, Field>& fields) {
  xc::DOMElement* predicate = BaseTranslator::GetFirstChildElt(rule);
  while (predicate != nullptr && !IsPredicate(predicate)) {
    predicate = BaseTranslator::GetNextSiblingElt(predicate);
  }
  if (predicate == nullptr) return false;
  std::vector<xc::DOMElement*> members;
  const bool compound = IsNamed(predicate, Tags::XML_ELE_COMPOUNDPREDICATE);
  const bool isAnd =
      compound && AttributeIs(predicate, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_AND);
  const bool isOr =
      compound && AttributeIs(predicate, Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_VAL_OR);
  if (isAnd || isOr) {
    for (xc::DOMElement* child = BaseTranslator::GetFirstChildElt(predicate); child != nullptr;
         child = BaseTranslator::GetNextSiblingElt(child)) {
      if (IsPredicate(child)) members.push_back(child);
    }
  } else if (IsNamed(predicate, Tags::XML_ELE_PREDICATE)) {
    members.push_back(predicate);
  } else {
    return false;
  }
  std::map<std::u16string, Allowed> allowed;
  std::map<std::u16string, SetFold> sets;
  std::vector<std::u16string> setOrder;
  bool never = false;
  for (xc::DOMElement* member : members) {
    // Under `or` only set predicates are read; the others stay as written.
    const bool simple = IsNamed(member, Tags::XML_ELE_PREDICATE);
    const bool isSet = IsNamed(member, Tags::XML_ELE_SETPREDICATE);
    if (isOr && !isSet) continue;
    if (!simple && !isSet) return false;
    const std::u16string name = Text(BaseTranslator::GetAttribute(member, Tags::XML_ATT_FIELD));
    const auto field = fields.find(name);
    if (field == fields.end()) {
      if (isOr) continue;
      return false;
    }
    if (simple) {
      if (!Narrow(field->second, member, allowed[name])) return false;
      never = never || allowed[name].none;
    } else {
      SetFold& fold = sets[name];
      if (fold.sets.empty()) setOrder.push_back(name);
      fold.sets.push_back(member);
    }
  }
  // A single comparison is rewritten only when it leaves nothing.
  if (!isAnd && !isOr && !never) return false;
  std::vector<SetFold*> merged;
  for (const std::u16string& name : setOrder) {
    SetFold& fold = sets[name];
    // The plug-in reads the set predicates of a continuous field as written.
    if (fold.sets.size() < 2 || fields.at(name).kind == Field::kContinuous) continue;
    if (!ReadSets(fold, fields.at(name).numeric, isAnd)) continue;
    if (isAnd && fold.isIn && fold.entries.empty()) never = true;
    merged.push_back(&fold);
  }
  if (never) {
    ReplaceByFalse(rule, predicate);
    return true;
  }
  for (SetFold* fold : merged) WriteSets(*fold);
  return !merged.empty();
}

}  // namespace

int FoldFieldConjunctions(xc::DOMDocument* document) {
  if (document == nullptr || document->getDocumentElement() == nullptr) return 0;
  xc::DOMElement* const root = document->getDocumentElement();
  const std::map<std::u16string, Field> fields = DataFields(root);
  return RewriteEachRule(root, [&fields](xc::DOMElement* rule) { return FoldRule(rule, fields); });
}

}  // namespace ruleset_frontend
