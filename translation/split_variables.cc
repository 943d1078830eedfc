// Split variables of a rule's condition: the walk over a compound
// predicate, the dispatch by the field's measurement level, and the range
// split of a continuous field. The category splits of ordinal and nominal
// fields are built in categorical_splits.cc.
//
// A split is held by a unique_ptr while it is built and reaches the list
// only when it is complete, so an error leaves nothing behind; the list
// itself belongs to the caller.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

using XERCES_CPP_NAMESPACE::XMLString;

std::vector<DOMElement*> RuleSetTranslator::GetFieldPredicates(const DOMElement* parent,
                                                               const XMLCh* field) {
  std::vector<DOMElement*> members;
  for (DOMElement* child = GetFirstChildElt(parent); child != nullptr;
       child = GetNextSiblingElt(child)) {
    if (!IsEqual(GetElementName(child), PMMLModelTags::XML_ELE_PREDICATE)) continue;
    const XMLCh* memberField = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
    if (XMLString::compareString(memberField, field) == 0) members.push_back(child);
  }
  return members;
}

RuleSetTranslator::SplitMember RuleSetTranslator::ReadSplitMember(const DOMElement* member) {
  SplitMember m;
  m.op = GetAttributeForced(member, PMMLModelTags::XML_ATT_OPERATOR);
  m.value = GetAttribute(member, PMMLModelTags::XML_ATT_VALUE);  // absent for the missing tests
  m.isMissing = IsEqual(m.op, PMMLModelTags::XML_VAL_OPERATOR_ISMISSING);
  m.isNotMissing = IsEqual(m.op, PMMLModelTags::XML_VAL_OPERATOR_ISNOTMISSING);
  m.emptyValue = m.value != nullptr && *m.value == 0;
  if (m.value != nullptr && (m.isMissing || m.isNotMissing)) {
    ThrowZTException(260212, PMMLModelTags::XML_ATT_VALUE,
                     m.isMissing ? PMMLModelTags::XML_VAL_OPERATOR_ISMISSING
                                 : PMMLModelTags::XML_VAL_OPERATOR_ISNOTMISSING);
  }
  if (m.value == nullptr && !m.isMissing && !m.isNotMissing) {
    // A comparison without a value; the predicate parser refuses it
    // before the splits are built. Report it the same way.
    GetAttributeForced(member, PMMLModelTags::XML_ATT_VALUE);
  }
  return m;
}

bool RuleSetTranslator::IsAlternatives(const DOMElement* parent) {
  const XMLCh* booleanOperator = GetAttribute(parent, PMMLModelTags::XML_ATT_BOOLEANOPERATOR);
  return IsEqual(booleanOperator, PMMLModelTags::XML_VAL_OR) ||
         IsEqual(booleanOperator, PMMLModelTags::XML_VAL_XOR);
}

bool RuleSetTranslator::CollectCompoundSplitVars(DOMElement* compound,
                                                 std::vector<ScoreSplitVar*>& splits) {
  std::size_t count = 0;
  for (DOMElement* child = GetFirstChildElt(compound); child != nullptr;
       child = GetNextSiblingElt(child)) {
    ++count;
  }
  std::vector<DOMElement*> members;
  members.reserve(count);
  for (DOMElement* child = GetFirstChildElt(compound); child != nullptr;
       child = GetNextSiblingElt(child)) {
    members.push_back(child);
  }
  // At most a split per member; grown geometrically, as push_back would,
  // so that many small levels in one rule do not copy the list each.
  if (splits.capacity() < splits.size() + count) {
    splits.reserve(std::max(splits.size() + count, 2 * splits.capacity()));
  }
  int counted = 0;
  const bool ok = CollectMemberSplitVars(members, IsAlternatives(compound), splits, counted);
  if (counted < 2) {
    ThrowZTException(260176, PMMLModelTags::XML_ELE_PREDICATE, ToString(GetElementName(compound)));
  }
  return ok;
}

namespace {

// The members of one level grouped by the field they name, as written
// (views into the document, which outlives the walk). A level names few
// fields, so they are found by a linear search; past kLinear a hash index
// takes over, so that a level with many fields stays linear in its size.
class FieldGroups {
 public:
  struct Group {
    std::vector<DOMElement*> members;  // its SimplePredicate members
    bool done = false;                 // its split is built (or a set split took the field)
  };

  // For a level of `members` members.
  explicit FieldGroups(std::size_t members) { m_groups.reserve(std::min(members, kLinear)); }

  // The group of `field`, made empty when the field is new. The reference
  // holds until the next call.
  Group& operator[](std::u16string_view field) {
    if (m_index.empty()) {
      for (auto& entry : m_groups) {
        if (entry.first == field) return entry.second;
      }
      if (m_groups.size() == kLinear) {
        for (std::size_t i = 0; i < m_groups.size(); ++i) m_index.emplace(m_groups[i].first, i);
      }
    } else {
      const auto found = m_index.find(field);
      if (found != m_index.end()) return m_groups[found->second].second;
    }
    if (!m_index.empty()) m_index.emplace(field, m_groups.size());
    m_groups.emplace_back(field, Group());
    return m_groups.back().second;
  }

 private:
  static constexpr std::size_t kLinear = 16;
  std::vector<std::pair<std::u16string_view, Group>> m_groups;
  std::unordered_map<std::u16string_view, std::size_t> m_index;
};

}  // namespace

bool RuleSetTranslator::CollectMemberSplitVars(const std::vector<DOMElement*>& members,
                                               bool alternatives,
                                               std::vector<ScoreSplitVar*>& splits,
                                               int& counted) {
  // One pass gathers the SimplePredicate members of this level by field;
  // the split of a field is built from its group when the field is met
  // first.
  // The same pass counts the members: the count must cover every member
  // even when a member's split step stops the walk below (a set predicate
  // on a continuous field, say), or a valid compound would be reported as
  // having too few members.
  FieldGroups groups(members.size());
  std::vector<const XMLCh*> fields(members.size(), nullptr);  // of the SimplePredicate members
  counted = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    DOMElement* child = members[i];
    const XMLCh* tag = GetElementName(child);
    if (IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE)) {
      ++counted;
      fields[i] = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      groups[fields[i]].members.push_back(child);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE) ||
               IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE)) {
      ++counted;
    }
  }

  // A field has its split once a member on it was met: under UTF-8 two
  // texts give one field name exactly when they are equal, so the groups
  // tell; under another encoding, which may write two texts alike, the
  // names themselves do.
  const bool byText = GetTranscoder() != nullptr && GetTranscoder()->IsUtf8();
  std::unordered_set<std::string> seenNames;
  const auto seen = [&](const XMLCh* field, std::string* name) {
    if (byText) return groups[field].done;
    *name = Transcode(field);
    return seenNames.count(*name) != 0;
  };
  const auto see = [&](const XMLCh* field, std::string&& name) {
    if (byText) {
      groups[field].done = true;
    } else {
      seenNames.insert(std::move(name));
    }
  };
  bool ok = true;
  for (std::size_t i = 0; i < members.size() && ok; ++i) {
    DOMElement* child = members[i];
    std::string name;
    if (fields[i] != nullptr) {
      if (seen(fields[i], &name)) continue;  // its split covered this member
      ok = CollectSimpleSplitVarFrom(fields[i], alternatives, groups[fields[i]].members,
                                     m_splitBase + static_cast<int>(splits.size()), splits);
      see(fields[i], std::move(name));
      continue;
    }
    const XMLCh* tag = GetElementName(child);
    if (IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE)) {
      ok = CollectCompoundSplitVars(child, splits);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE)) {
      const XMLCh* field = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      if (seen(field, &name)) {
        ThrowZTException(260272, byText ? Transcode(field) : name,
                         PMMLModelTags::XML_ELE_RULESET_RULE);
      }
      ok = CollectSetSplitVar(field, child, m_splitBase + static_cast<int>(splits.size()), splits);
      see(field, std::move(name));
    }
  }
  return ok;
}

bool RuleSetTranslator::CollectSimpleSplitVar(const XMLCh* field, DOMElement* parent,
                                              int position,
                                              std::vector<ScoreSplitVar*>& splits) {
  return CollectSimpleSplitVarFrom(field, IsAlternatives(parent), GetFieldPredicates(parent, field),
                                   position, splits);
}

const ScoreDictVar* RuleSetTranslator::FindSplitFieldVar(const XMLCh* field) {
  if (field == nullptr) return nullptr;  // names no field (Transcode gives "")
  const std::u16string_view text(field);
  const auto known = m_splitFieldVars.find(text);
  if (known != m_splitFieldVars.end()) return known->second;
  const std::string name = Transcode(field);
  const ScoreDictVar* var = name.empty() ? nullptr : FindFieldVar(name);
  m_splitFieldVars.emplace(text, var);
  return var;
}

bool RuleSetTranslator::CollectSimpleSplitVarFrom(const XMLCh* field, bool alternatives,
                                                  const std::vector<DOMElement*>& members,
                                                  int position,
                                                  std::vector<ScoreSplitVar*>& splits) {
  const ScoreDictVar* var = FindSplitFieldVar(field);
  if (var == nullptr) return false;
  switch (var->GetMeasureLevel()) {
    case ScoreDictVar::kContinuous:
      BuildScaleSplit(splits, alternatives, members, var, position);
      return true;
    case ScoreDictVar::kOrdinal:
    case ScoreDictVar::kNominal:
      BuildDiscreteSplit(splits, members, var, position);
      return true;
  }
  return false;
}

bool RuleSetTranslator::CollectSetSplitVar(const XMLCh* field, DOMElement* setPredicate,
                                           int position, std::vector<ScoreSplitVar*>& splits) {
  const std::string name = Transcode(field);
  const ScoreDictVar* var = FindFieldVar(name);
  if (var == nullptr) return false;
  const ScoreDictVar::MeasureLevel level = var->GetMeasureLevel();
  if (level != ScoreDictVar::kNominal && level != ScoreDictVar::kOrdinal) return false;
  BuildSetSplit(splits, setPredicate, var, position);
  return true;
}

RuleSetTranslator::SplitFold RuleSetTranslator::BeginFold(const ScoreDictVar* var,
                                                          bool alternatives, int position) {
  SplitFold fold;
  fold.var = var;
  fold.position = position;
  fold.alternatives = alternatives;
  switch (var->GetMeasureLevel()) {
    case ScoreDictVar::kContinuous:
      fold.scale = true;
      fold.split = std::make_unique<ScaleSplit>(var);
      fold.lower = -NumericValue::GetInfinity();
      fold.upper = NumericValue::GetInfinity();
      break;
    case ScoreDictVar::kOrdinal:
    case ScoreDictVar::kNominal:
      fold.split = std::make_unique<DiscreteSplit>(var);
      fold.last = var->GetCategoryCount() - 1;
      break;
  }
  return fold;
}

RuleSetTranslator::SplitFold RuleSetTranslator::CopyFold(const SplitFold& fold) {
  SplitFold copy;
  copy.split.reset(fold.split != nullptr ? fold.split->Copy() : nullptr);
  copy.var = fold.var;
  copy.position = fold.position;
  copy.scale = fold.scale;
  copy.alternatives = fold.alternatives;
  copy.closed = fold.closed;
  copy.lower = fold.lower;
  copy.upper = fold.upper;
  copy.lowerIncluded = fold.lowerIncluded;
  copy.upperIncluded = fold.upperIncluded;
  copy.first = fold.first;
  copy.last = fold.last;
  copy.valid = fold.valid;
  copy.nominalCount = fold.nominalCount;
  return copy;
}

void RuleSetTranslator::FoldMember(SplitFold& fold, DOMElement* member) {
  if (fold.scale) {
    FoldScaleMember(fold, member);
  } else {
    FoldDiscreteMember(fold, member);
  }
}

std::unique_ptr<ScoreSplitVar> RuleSetTranslator::FinishFold(const SplitFold& fold) {
  return FinishFold(CopyFold(fold));
}

void RuleSetTranslator::FoldScaleMember(SplitFold& fold, DOMElement* member) {
  if (fold.closed) return;
  ScoreSplitVar& split = *fold.split;
  const double infinity = NumericValue::GetInfinity();
  const SplitMember m = ReadSplitMember(member);
  if (m.isMissing || m.emptyValue) {
    if (m.emptyValue && !IsEqual(m.op, PMMLModelTags::XML_VAL_OPERATOR_EQUAL)) {
      ThrowZTException(260171, PMMLModelTags::XML_ATT_OPERATOR,
                       PMMLModelTags::XML_VAL_OPERATOR_EQUAL);
    }
    split.SetMissvalMap(fold.position);
    return;
  }
  if (m.isNotMissing) {
    // Non-missing values: the range so far, open at both ends, and no
    // further member on the field is read.
    static_cast<ScaleSplit&>(split).PutSplit(
        Range(NumericValue(fold.lower), NumericValue(fold.upper), false, false), fold.position);
    split.SetMissvalMap(-2);
    fold.closed = true;
    return;
  }

  double memberLower = 0.0;
  double memberUpper = 0.0;
  bool included = false;
  GetOperatorRange(fold.var, m.value, m.op, memberLower, memberUpper, included);
  if (memberLower == memberUpper && !included && memberLower != infinity &&
      memberLower != -infinity) {
    return;  // notEqual leaves the range as it is
  }
  // A tie keeps the earlier member's flag.
  if (memberLower > fold.lower) {
    fold.lower = memberLower;
    fold.lowerIncluded = included;
  }
  if (memberUpper < fold.upper) {
    fold.upper = memberUpper;
    fold.upperIncluded = included;
  }
}

void RuleSetTranslator::BuildScaleSplit(std::vector<ScoreSplitVar*>& splits, bool alternatives,
                                        const std::vector<DOMElement*>& members,
                                        const ScoreDictVar* var, int position) {
  SplitFold fold = BeginFold(var, alternatives, position);
  for (DOMElement* member : members) FoldScaleMember(fold, member);
  splits.push_back(FinishFold(std::move(fold)).release());
}

void RuleSetTranslator::GetOperatorRange(const ScoreDictVar* var, const XMLCh* value,
                                         const XMLCh* op, double& lower, double& upper,
                                         bool& included) {
  if (value == nullptr) VerifyDouble(value);  // the host's error for a missing number
  const double x = VerifyFieldNumber(var, ToString(value));
  const double infinity = NumericValue::GetInfinity();
  // The interval each comparison admits: lower, upper, bounds included.
  struct OperatorInterval {
    const char* const* name;
    double lower;
    double upper;
    bool included;
  };
  const OperatorInterval intervals[] = {
      {&PMMLModelTags::XML_VAL_OPERATOR_GREATERTHAN, x, infinity, false},
      {&PMMLModelTags::XML_VAL_OPERATOR_GREATEROREQUAL, x, infinity, true},
      {&PMMLModelTags::XML_VAL_OPERATOR_LESSTHAN, -infinity, x, false},
      {&PMMLModelTags::XML_VAL_OPERATOR_LESSOREQUAL, -infinity, x, true},
      {&PMMLModelTags::XML_VAL_OPERATOR_EQUAL, x, x, true},
      {&PMMLModelTags::XML_VAL_OPERATOR_NOTEQUAL, x, x, false},
  };
  for (const OperatorInterval& interval : intervals) {
    if (IsEqual(op, *interval.name)) {
      lower = interval.lower;
      upper = interval.upper;
      included = interval.included;
      return;
    }
  }
  ThrowZTException(260153, ToString(op), PMMLModelTags::XML_ATT_OPERATOR,
                   PMMLModelTags::XML_ELE_PREDICATE);
}

}  // namespace KVZantor_931
