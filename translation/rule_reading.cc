// The rules of one RuleSet: every SimpleRule becomes a SimpleRule record
// whose predicate the model compiles, described by split variables, with
// its score distribution and extension properties.
//
// Ownership while a rule is read: the record, its split variables and a
// parsed predicate belong to the reader until they are handed over (the
// predicate to AddPredicateToRule, the splits to SetSplitVar, the record to
// AddSimpleRule); an error or a refused predicate releases what is still
// held.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

namespace {

// Deletes the split variables of a rule that was not completed.
class SplitListGuard {
 public:
  explicit SplitListGuard(std::vector<ScoreSplitVar*>& splits) : m_splits(splits) {}
  ~SplitListGuard() {
    for (ScoreSplitVar* split : m_splits) delete split;
  }
  SplitListGuard(const SplitListGuard&) = delete;
  SplitListGuard& operator=(const SplitListGuard&) = delete;

 private:
  std::vector<ScoreSplitVar*>& m_splits;
};

// Deletes a rule record that has not reached an owner.
class RuleGuard {
 public:
  explicit RuleGuard(SimpleRule*& rule) : m_rule(rule) {}
  ~RuleGuard() { delete m_rule; }
  SimpleRule* Release() {
    SimpleRule* rule = m_rule;
    m_rule = nullptr;
    return rule;
  }
  RuleGuard(const RuleGuard&) = delete;
  RuleGuard& operator=(const RuleGuard&) = delete;

 private:
  SimpleRule*& m_rule;
};

}  // namespace

bool RuleSetTranslator::ParseRules(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel) {
  std::vector<EnclosingRule> enclosing;
  return ParseRuleList(ruleSet, enclosing, model, ruleSetModel);
}

bool RuleSetTranslator::ParseRuleList(DOMElement* parent, std::vector<EnclosingRule>& enclosing,
                                      int model, RuleSetModel* ruleSetModel) {
  bool ok = true;
  for (DOMElement* child = GetFirstChildElt(parent); child != nullptr && ok;
       child = GetNextSiblingElt(child)) {
    const XMLCh* tag = GetElementName(child);
    if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_SIMPLE)) {
      ok = ParseSimpleRule(child, enclosing, model, ruleSetModel);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_COMP)) {
      ok = ParseCompoundRule(child, enclosing, model, ruleSetModel);
    }
  }
  return ok;
}

bool RuleSetTranslator::ParseCompoundRule(DOMElement* compoundRule,
                                          std::vector<EnclosingRule>& enclosing, int model,
                                          RuleSetModel* ruleSetModel) {
  DOMElement* predicate = nullptr;
  try {
    // Bounded like predicate nesting, so that no DOM exhausts the stack.
    if (static_cast<int>(enclosing.size()) >= XmlDocument::kMaxElementDepth) {
      ThrowZTException(kErrDocumentTooDeep, std::to_string(XmlDocument::kMaxElementDepth));
    }
    for (DOMElement* child = GetFirstChildElt(compoundRule); child != nullptr;
         child = GetNextSiblingElt(child)) {
      if (!IsPredicateElement(child)) continue;
      if (predicate != nullptr) {
        ThrowZTException(260272, PMMLModelTags::XML_ELE_PREDICATE,
                         ToString(GetElementName(compoundRule)));
      }
      predicate = child;
    }
    if (predicate == nullptr) {
      ThrowZTException(kErrMissingElement, PMMLModelTags::XML_ELE_PREDICATE,
                       ToString(GetElementName(compoundRule)));
    }
  } catch (ZTException& e) {
    if (e.GetLocation().empty()) e.SetLocation(DescribePlace(compoundRule, model, compoundRule));
    throw;
  }
  EnclosingRule entry;
  entry.predicate = predicate;
  enclosing.push_back(entry);
  const bool ok = ParseRuleList(compoundRule, enclosing, model, ruleSetModel);
  enclosing.pop_back();
  return ok;
}

bool RuleSetTranslator::ParseSimpleRule(DOMElement* simpleRule,
                                        std::vector<EnclosingRule>& enclosing, int model,
                                        RuleSetModel* ruleSetModel) {
  const DOMElement* at = simpleRule;  // the element being read, for an error's place
  try {
    SimpleRule* rule = nullptr;
    RuleGuard ruleGuard(rule);
    ParseSimpleRuleAttributes(simpleRule, rule);

    std::vector<ScoreSplitVar*> splits;
    SplitListGuard splitGuard(splits);
    const bool ok = enclosing.empty()
                        ? ParseRuleChildren(simpleRule, model, ruleSetModel, rule, splits, at)
                        : ParseNestedRuleChildren(simpleRule, enclosing, model, ruleSetModel,
                                                  rule, splits, at);
    if (!ok) return false;  // the guards release the rule and its splits

    rule->SetSplitVar(splits);
    splits.clear();
    rule->SetTargetVariableName(m_targetName);
    const bool kept = model >= 0 && model < ruleSetModel->GetNumbOfModels();
    ruleSetModel->AddSimpleRule(rule, model);
    // A rule of a RuleSet beyond the model elements is refused by the
    // model; the guard then deletes it.
    if (kept) ruleGuard.Release();
    return true;
  } catch (ZTException& e) {
    if (e.GetLocation().empty()) e.SetLocation(DescribePlace(simpleRule, model, at));
    throw;
  }
}

bool RuleSetTranslator::ParseRuleChildren(DOMElement* simpleRule, int model,
                                          RuleSetModel* ruleSetModel, SimpleRule* rule,
                                          std::vector<ScoreSplitVar*>& splits,
                                          const DOMElement*& at) {
  bool seen = false;
  bool ok = true;
  for (DOMElement* child = GetFirstChildElt(simpleRule); child != nullptr && ok;
       child = GetNextSiblingElt(child)) {
    at = child;
    const XMLCh* tag = GetElementName(child);
    std::unique_ptr<ScorePredicate> predicate = ParsePredicateElement(child);
    const bool compound = IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE);
    const bool simple = IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE);
    const bool set = IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE);
    if (compound || simple || set) {
      // A rule holds one predicate: a second is refused once it has parsed.
      if (seen) {
        ThrowZTException(260272, PMMLModelTags::XML_ELE_PREDICATE,
                         ToString(GetElementName(simpleRule)));
      }
      seen = true;
    }
    if (compound) {
      ok = CollectCompoundSplitVars(child, splits);
    } else if (simple) {
      const XMLCh* field = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      ok = CollectSimpleSplitVar(field, simpleRule, static_cast<int>(splits.size()), splits);
    } else if (set) {
      const XMLCh* field = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      ok = CollectSetSplitVar(field, child, static_cast<int>(splits.size()), splits);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_SCOREDISTRIBUTION)) {
      ParseScoreDistribution(rule, child);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_EXTENSION)) {
      ParseRuleExtension(rule, child);
    }
    // The model's answer for a parsed predicate replaces the split step's.
    // AddPredicateToRule consumes the predicate whenever model and rule are
    // valid; otherwise it stays ours and is deleted here.
    if (predicate != nullptr) {
      const bool consumed = model >= 0;
      ok = ruleSetModel->AddPredicateToRule(model, rule, predicate.get());
      if (consumed) predicate.release();
    }
  }
  return ok;
}

bool RuleSetTranslator::ParseNestedRuleChildren(DOMElement* simpleRule,
                                                std::vector<EnclosingRule>& enclosing,
                                                int model, RuleSetModel* ruleSetModel,
                                                SimpleRule* rule,
                                                std::vector<ScoreSplitVar*>& splits,
                                                const DOMElement*& at) {
  std::vector<DOMElement*> own;
  bool seen = false;
  for (DOMElement* child = GetFirstChildElt(simpleRule); child != nullptr;
       child = GetNextSiblingElt(child)) {
    at = child;
    const XMLCh* tag = GetElementName(child);
    if (IsPredicateElement(child)) {
      const bool constant =
          IsEqual(tag, PMMLModelTags::XML_ELE_TRUE) || IsEqual(tag, PMMLModelTags::XML_ELE_FALSE);
      if (!constant && seen) {
        ThrowZTException(260272, PMMLModelTags::XML_ELE_PREDICATE,
                         ToString(GetElementName(simpleRule)));
      }
      seen = seen || !constant;
      own.push_back(child);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_SCOREDISTRIBUTION)) {
      ParseScoreDistribution(rule, child);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_EXTENSION)) {
      ParseRuleExtension(rule, child);
    }
  }

  // The guards compiled so far are the outer ones: a rule compiles every
  // guard around it. The others are parsed here, outermost first, then the
  // rule's own predicates.
  std::size_t first = enclosing.size();
  while (first > 0 && enclosing[first - 1].guard < 0) --first;
  std::vector<std::unique_ptr<ScorePredicate>> guards;
  for (std::size_t i = first; i < enclosing.size(); ++i) {
    at = enclosing[i].predicate;
    guards.push_back(ParsePredicateElement(enclosing[i].predicate));
  }
  std::vector<ScorePredicate*> parsed;
  struct OwnedList {
    std::vector<ScorePredicate*>& list;
    ~OwnedList() {
      for (ScorePredicate* p : list) delete p;
    }
  } owned{parsed};
  for (DOMElement* member : own) {
    at = member;
    parsed.push_back(ParsePredicateElement(member).release());
  }
  // Split variables as for one and compound of the enclosing predicates
  // and the rule's own; the members are not a compound of the document,
  // so their number is not checked. The walk over the enclosing predicates
  // is taken once per compound rule.
  at = simpleRule;
  for (std::size_t i = 0; i < enclosing.size(); ++i) {
    if (enclosing[i].splits != nullptr) continue;
    enclosing[i].splits =
        ExtendGuardSplits(i > 0 ? enclosing[i - 1].splits.get() : nullptr, enclosing[i].predicate);
  }
  DOMElement* ownPredicate = nullptr;
  for (DOMElement* member : own) {
    const XMLCh* tag = GetElementName(member);
    if (!IsEqual(tag, PMMLModelTags::XML_ELE_TRUE) && !IsEqual(tag, PMMLModelTags::XML_ELE_FALSE)) {
      ownPredicate = member;
    }
  }
  SetNestedRuleSplits(enclosing.back().splits, ownPredicate, rule, splits);

  if (model < 0) return false;
  int guard = first > 0 ? enclosing[first - 1].guard : -1;
  for (std::size_t i = first; i < enclosing.size(); ++i) {
    guard = ruleSetModel->AddGuard(model, guards[i - first].release(), guard);
    if (guard < 0) return false;
    enclosing[i].guard = guard;
  }
  // The rule's own condition: its one predicate, the and of several (a
  // constant beside it), or true when it has none.
  std::unique_ptr<ScorePredicate> condition;
  if (parsed.empty()) {
    condition = std::make_unique<TruePredicate>();
  } else if (parsed.size() == 1) {
    condition.reset(parsed.front());
  } else {
    condition = std::make_unique<CompoundPredicate>(ScorePredicate::kAnd, parsed);
  }
  parsed.clear();  // owned by the condition now
  return ruleSetModel->AddPredicateToRule(model, rule, condition.release(), guard);
}

bool RuleSetTranslator::IsPredicateElement(const DOMElement* element) {
  const XMLCh* tag = GetElementName(element);
  return IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE) ||
         IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE) ||
         IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE) ||
         IsEqual(tag, PMMLModelTags::XML_ELE_TRUE) || IsEqual(tag, PMMLModelTags::XML_ELE_FALSE);
}

std::unique_ptr<ScorePredicate> RuleSetTranslator::ParsePredicateElement(
    const DOMElement* element) {
  const XMLCh* tag = GetElementName(element);
  if (IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE)) {
    return std::unique_ptr<ScorePredicate>(
        ParseCompoundPredicate(element, m_dataDictionary, m_derivedDictionary, false));
  }
  if (IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE)) {
    return std::unique_ptr<ScorePredicate>(
        ParsePredicate(element, m_dataDictionary, m_derivedDictionary, false));
  }
  if (IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE)) {
    return std::unique_ptr<ScorePredicate>(ParseSetPredicate(element, m_dataDictionary, m_derivedDictionary));
  }
  if (IsEqual(tag, PMMLModelTags::XML_ELE_TRUE)) return std::make_unique<TruePredicate>();
  if (IsEqual(tag, PMMLModelTags::XML_ELE_FALSE)) return std::make_unique<FalsePredicate>();
  return nullptr;
}

std::string RuleSetTranslator::DescribePlace(const DOMElement* rule, int model,
                                             const DOMElement* at) {
  std::string place = ToString(GetElementName(rule));
  const XMLCh* id = GetAttribute(rule, PMMLModelTags::XML_ATT_SIMPLERULE_ID);
  if (HasText(id)) place += " \"" + ToString(id) + "\"";
  place += " in " + std::string(PMMLModelTags::XML_ELE_RULESET) + " " + std::to_string(model + 1);
  const long line = ElementLines::GetLine(at);
  if (line > 0) {
    place += ", line " + std::to_string(line);
    if (at != rule) place += " (" + ToString(GetElementName(at)) + ")";
  }
  return place;
}

bool RuleSetTranslator::ParseSimpleRuleAttributes(DOMElement* simpleRule, SimpleRule*& rule) {
  const XMLCh* id = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_ID);
  rule = new SimpleRule(HasText(id) ? Transcode(id) : std::string());

  const XMLCh* score = GetAttributeForced(simpleRule, PMMLModelTags::XML_ATT_SCORE);
  if (HasText(score)) rule->SetScoreValue(Transcode(score));

  const XMLCh* text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_RULESET_RECOUNT);
  if (HasText(text)) rule->SetRecordCount(VerifyDouble(text));
  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_RULESET_NBCORRECT);
  if (HasText(text)) rule->SetnbCorrect(VerifyDouble(text));

  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_CONF);
  rule->SetRuleConfidence(HasText(text) ? VerifyDouble(text) : 0.0);
  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_WEIGHT);
  rule->SetRuleWeight(HasText(text) ? VerifyDouble(text) : 0.0);
  return true;
}

double RuleSetTranslator::GetDistributionSum(const DOMElement* simpleRule) {
  if (simpleRule == m_distributionParent) return m_distributionSum;
  double sum = 0.0;
  for (const DOMElement* child = GetFirstChildElt(simpleRule); child != nullptr;
       child = GetNextSiblingElt(child)) {
    if (IsEqual(GetElementName(child), PMMLModelTags::XML_ELE_SCOREDISTRIBUTION)) {
      sum += VerifyDouble(GetAttributeForced(child, PMMLModelTags::XML_ATT_RECORDCOUNT));
    }
  }
  m_distributionParent = simpleRule;
  m_distributionSum = sum;
  return sum;
}

bool RuleSetTranslator::ParseScoreDistribution(SimpleRule* rule, DOMElement* scoreDistribution) {
  if (rule == nullptr || scoreDistribution == nullptr) return false;
  const double count =
      VerifyDouble(GetAttributeForced(scoreDistribution, PMMLModelTags::XML_ATT_RECORDCOUNT));
  const std::string text =
      Transcode(GetAttributeForced(scoreDistribution, PMMLModelTags::XML_ATT_VALUE));

  // A rule with a record count divides by it (truncated; 0 counts as 1).
  // Without one the fractions are the shares among the rule's own
  // distribution entries.
  double divisor = 1.0;
  if (rule->GetRecordCountValue() >= 0.0) {
    // Truncated as a double: a count of any size keeps its value.
    const double recordCount = std::trunc(rule->GetRecordCountValue());
    divisor = recordCount == 0.0 ? 1.0 : recordCount;
  } else {
    const DOMNode* parent = scoreDistribution->getParentNode();
    const double sum = parent != nullptr && parent->getNodeType() == DOMNode::ELEMENT_NODE
                           ? GetDistributionSum(static_cast<const DOMElement*>(parent))
                           : count;
    divisor = sum == 0.0 ? 1.0 : sum;
  }

  ScoreValue* value = nullptr;
  if (m_targetVariable != nullptr &&
      m_targetVariable->GetStorageKind() == ScoreDictVar::kNumericStorage) {
    value = new NumericValue(VerifyFieldNumber(m_targetVariable, text));
  } else {
    value = new StringValue(text);
  }
  rule->AddValuePercent(value, count / divisor);
  return true;
}

bool RuleSetTranslator::ParseRuleExtension(SimpleRule* rule, DOMElement* extension) {
  if (rule == nullptr || extension == nullptr) return false;
  const XMLCh* name = GetAttribute(extension, PMMLModelTags::XML_ATT_EXT_NAME);
  const XMLCh* value = GetAttribute(extension, PMMLModelTags::XML_ATT_EXT_VALUE);
  if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_LABEL)) {
    if (HasText(value)) rule->SetRuleLabel(Transcode(value));
  } else if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DISABLED)) {
    if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_TRUE)) rule->SetDisabled(true);
  } else if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DIRECTION)) {
    if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_DOWN)) {
      rule->SetSearchDirection(SimpleRule::kDown);
    } else if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_UP)) {
      rule->SetSearchDirection(SimpleRule::kUp);
    }
  }
  return true;
}

}  // namespace KVZantor_931
