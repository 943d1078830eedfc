// RuleSetTranslator: reads every RuleSetModel element of a PMML document
// into one RuleSetModel. The readers (document walk, mining schema, rule-set
// attributes, cost extension, rules, split variables) are private steps of
// one ParseFromTree call and share the fields below as that call's working
// state; a translator serves one call at a time.
#ifndef RULESET_RULE_SET_TRANSLATOR_H_
#define RULESET_RULE_SET_TRANSLATOR_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/translation_framework.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {

using CostTable = std::map<std::string, std::map<std::string, double>>;

class ElementIndex;

class RuleSetTranslator : public PMMLTranslator {
 public:
  RuleSetTranslator();
  ~RuleSetTranslator() override;

  // Reads the document into a new RuleSetModel the caller owns; null for a
  // null document or one without usable content; raises ZTException for
  // rejected content (the half-built model is destroyed first).
  ScoreModel* ParseFromTree(DOMDocument* document, const std::string& encoding) override;
  using PMMLTranslator::ParseFromTree;

 private:
  // The tag searches of the reading steps: every element with `tag` in the
  // document or below `element`, in document order, answered from the
  // call's element index when it holds the tag, else by
  // BaseTranslator::GetElementsByTagName.
  DOMNodeList* FindElements(const DOMDocument* document, const char* tag);
  DOMNodeList* FindElements(const DOMElement* element, const char* tag);
  // The same searches for the elements of the document's PMML tree:
  // elements of other namespaces, elements below one, and elements inside
  // an Extension (a RuleSetModel copied into an extension, say) are left
  // out. The lists live until the end of the call.
  DOMNodeList* FindModelElements(const DOMDocument* document, const char* tag);
  DOMNodeList* FindModelElements(const DOMElement* element, const char* tag);
  DOMNodeList* KeepPmmlTree(DOMNodeList* found, const DOMNode* below);
  // True for a text that is present and not empty (absent and empty
  // optional attributes are treated alike).
  static bool HasText(const XMLCh* text) { return text != nullptr && *text != 0; }
  // Drops every pointer into the document (index, cached rule) at the end
  // of a call, so that none outlives it.
  void ForgetDocument();

  // document walk
  bool ParseDataDictionary(DOMDocument* document, RuleSetModel* model);
  bool ParseTransformationDictionary(DOMDocument* document, RuleSetModel* model);
  // The variable of field `name`: a data field, else a derived field; null
  // when neither dictionary declares it.
  const ScoreDictVar* FindFieldVar(const std::string& name) const;
  // FindFieldVar of the field the text `field` names, null also for a text
  // that names none (empty once transcoded); remembered by the text for
  // the rest of the call, as a rule set names few fields many times.
  const ScoreDictVar* FindSplitFieldVar(const XMLCh* field);
  bool ParseRuleSetModels(DOMDocument* document, RuleSetModel* model);
  // The place told with error 260115 when a MiningSchema of `schemas`
  // belongs to a model of another kind, which is not read: its element,
  // line and what that means; empty when every one is a RuleSetModel's.
  std::string DescribeOtherModel(DOMNodeList* schemas);
  bool ParseRuleSetToModel(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel);
  // Before any rule set is read: every default score and rule score, in
  // document order, that names no target category becomes one
  // (RuleSetModel::AppendCategory), so that a rule predicts its own score
  // also when the target declares no values or the schema names no target.
  void AppendUndeclaredCategories(DOMNodeList* ruleSets, RuleSetModel* model);
  bool ParseMisclassificationCostExtension(DOMDocument* document, RuleSetModel* model);

  // mining schema
  bool ParseMiningSchema(DOMNodeList* ruleSetModels, RuleSetModel* model);

  // rule-set attributes and selection methods
  bool ParseRuleSetAttributes(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel);
  bool ParseRuleSelectionMethods(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel);

  // misclassification costs
  DOMNodeList* FindMisclassificationCosts(DOMElement* root);
  void ParseMisclassificationCosts(DOMNodeList* costs, CostTable& table);
  std::string ParseCostValue(const XMLCh* text, const XMLCh* costType);

  // rules
  //
  // A CompoundRule's predicate guards the rules nested in it: each nested
  // SimpleRule becomes one rule whose condition is the and of the
  // predicates of its enclosing compound rules (outermost first) and its
  // own. `enclosing` holds those compound rules on the way down. A
  // compound rule's predicate is parsed and compiled once, as a guard, by
  // the first rule nested in it; the later rules name that guard.
  struct GuardSplits;
  struct EnclosingRule {
    DOMElement* predicate = nullptr;  // the compound rule's one predicate element
    int guard = -1;                   // its guard in the model's rule set, once compiled
    // The split walk over the predicates down to this one, once taken.
    std::shared_ptr<const GuardSplits> splits;
  };
  bool ParseRules(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel);
  bool ParseRuleList(DOMElement* parent, std::vector<EnclosingRule>& enclosing, int model,
                     RuleSetModel* ruleSetModel);
  bool ParseCompoundRule(DOMElement* compoundRule, std::vector<EnclosingRule>& enclosing,
                         int model, RuleSetModel* ruleSetModel);
  bool ParseSimpleRule(DOMElement* simpleRule, std::vector<EnclosingRule>& enclosing, int model,
                       RuleSetModel* ruleSetModel);
  // The children of a rule outside any compound rule: each predicate is
  // handed to the model on its own. `at` follows the element being read.
  bool ParseRuleChildren(DOMElement* simpleRule, int model, RuleSetModel* ruleSetModel,
                         SimpleRule* rule, std::vector<ScoreSplitVar*>& splits,
                         const DOMElement*& at);
  // The children of a rule inside compound rules: one condition, the and
  // of the enclosing predicates (the guards, compiled here by the first
  // rule that reaches them) and the rule's own.
  bool ParseNestedRuleChildren(DOMElement* simpleRule, std::vector<EnclosingRule>& enclosing,
                               int model, RuleSetModel* ruleSetModel, SimpleRule* rule,
                               std::vector<ScoreSplitVar*>& splits, const DOMElement*& at);
  // A new predicate for a predicate element of any of the five kinds; null
  // for another element.
  std::unique_ptr<ScorePredicate> ParsePredicateElement(const DOMElement* element);
  static bool IsPredicateElement(const DOMElement* element);
  // "rule \"id\" in rule set N, line L" for an error's second line.
  static std::string DescribePlace(const DOMElement* rule, int model, const DOMElement* at);
  bool ParseSimpleRuleAttributes(DOMElement* simpleRule, SimpleRule*& rule);
  bool ParseScoreDistribution(SimpleRule* rule, DOMElement* scoreDistribution);
  bool ParseRuleExtension(SimpleRule* rule, DOMElement* extension);

  // split variables of nested rules (nested_splits.cc): the walk over the
  // enclosing predicates, extended by one compound rule's predicate, and a
  // nested rule's splits, that walk and its own `predicate` (null for
  // none): the shared part goes to the rule, its own splits to `splits`.
  struct SplitStep;
  SplitStep TakeSplitStep(const GuardSplits& walk, DOMElement* member);
  std::shared_ptr<const GuardSplits> ExtendGuardSplits(const GuardSplits* outer,
                                                       DOMElement* predicate);
  void SetNestedRuleSplits(const std::shared_ptr<const GuardSplits>& walk, DOMElement* predicate,
                           SimpleRule* rule, std::vector<ScoreSplitVar*>& splits);

  // split variables
  bool CollectCompoundSplitVars(DOMElement* compound, std::vector<ScoreSplitVar*>& splits);
  // The walk over the members of one level of an and, or or xor
  // (`alternatives` for or and xor); `counted` gets the number of members
  // of the three predicate kinds.
  bool CollectMemberSplitVars(const std::vector<DOMElement*>& members, bool alternatives,
                              std::vector<ScoreSplitVar*>& splits, int& counted);
  // True when the booleanOperator of `parent` is or or xor.
  static bool IsAlternatives(const DOMElement* parent);
  bool CollectSimpleSplitVar(const XMLCh* field, DOMElement* parent, int position,
                             std::vector<ScoreSplitVar*>& splits);
  bool CollectSetSplitVar(const XMLCh* field, DOMElement* setPredicate, int position,
                          std::vector<ScoreSplitVar*>& splits);
  // `var` reads the value: a boolean field also takes true and false.
  void GetOperatorRange(const ScoreDictVar* var, const XMLCh* value, const XMLCh* op,
                        double& lower, double& upper, bool& included);
  // The number of `text` on the numeric field `var` (true and false for a
  // boolean field); raises the host's number error for any other text.
  static double VerifyFieldNumber(const ScoreDictVar* var, const std::string& text);
  int GetOrdinalIndexRange(DOMElement* predicate, const ScoreDictVar* var, int& first, int& last);
  void PutNominalValue(const ScoreDictVar* var, DiscreteSplit* split, const XMLCh* value,
                       int position);
  void BuildSetSplit(std::vector<ScoreSplitVar*>& splits, DOMElement* setPredicate,
                     const ScoreDictVar* var, int position);
  // The split builders proper, over the SimplePredicate members of one
  // parent that test the field (document order). The compound walk gathers
  // the members of every field in one pass so that a level with many
  // fields is not rescanned once per field.
  static std::vector<DOMElement*> GetFieldPredicates(const DOMElement* parent, const XMLCh* field);
  // One SimplePredicate member as both split builders read it. The texts
  // belong to the member's document.
  struct SplitMember {
    const XMLCh* op = nullptr;
    const XMLCh* value = nullptr;  // null when the member has no value
    bool isMissing = false;
    bool isNotMissing = false;
    bool emptyValue = false;  // a value that is the empty text
  };
  // Reads `member`, refusing a value beside isMissing or isNotMissing and
  // a comparison without a value.
  static SplitMember ReadSplitMember(const DOMElement* member);
  bool CollectSimpleSplitVarFrom(const XMLCh* field, bool alternatives,
                                 const std::vector<DOMElement*>& members, int position,
                                 std::vector<ScoreSplitVar*>& splits);
  // A field's split while its SimplePredicate members are read one by one.
  // The split builders fold the members of one parent; a nested rule
  // continues the fold of its enclosing compound rules' predicates with its
  // own instead of reading theirs again.
  struct SplitFold {
    std::unique_ptr<ScoreSplitVar> split;  // ScaleSplit or DiscreteSplit
    const ScoreDictVar* var = nullptr;
    int position = 0;
    bool scale = false;  // a continuous field's range
    bool alternatives = false;
    bool closed = false;  // isNotMissing ended the range: no later member is read
    double lower = 0.0;
    double upper = 0.0;
    bool lowerIncluded = false;
    bool upperIncluded = false;
    int first = 0;  // the ordinal run
    int last = 0;
    bool valid = true;
    int nominalCount = 0;
  };
  // A fold of no members yet; null `split` when the field takes no split
  // (neither continuous, ordinal nor nominal).
  static SplitFold BeginFold(const ScoreDictVar* var, bool alternatives, int position);
  static SplitFold CopyFold(const SplitFold& fold);
  void FoldMember(SplitFold& fold, DOMElement* member);
  void FoldScaleMember(SplitFold& fold, DOMElement* member);
  void FoldDiscreteMember(SplitFold& fold, DOMElement* member);
  // The split of the members folded so far; raises 260157 when their
  // bounds leave nothing. The first form consumes the fold.
  std::unique_ptr<ScoreSplitVar> FinishFold(SplitFold&& fold);
  std::unique_ptr<ScoreSplitVar> FinishFold(const SplitFold& fold);
  // Range split of a continuous field and category split of an ordinal or
  // nominal field, each built from the field's members of one parent.
  void BuildScaleSplit(std::vector<ScoreSplitVar*>& splits, bool alternatives,
                       const std::vector<DOMElement*>& members, const ScoreDictVar* var,
                       int position);
  void BuildDiscreteSplit(std::vector<ScoreSplitVar*>& splits,
                          const std::vector<DOMElement*>& members, const ScoreDictVar* var,
                          int position);

  // Divisor of score-distribution fractions for a rule without a record
  // count: the sum of the recordCount attributes of the rule's
  // ScoreDistribution children, computed once per rule element.
  double GetDistributionSum(const DOMElement* simpleRule);

  std::string m_targetName;
  ScoreDictionary* m_dataDictionary = nullptr;
  // The derived fields' variables (the model's transformation dictionary),
  // read after the data dictionary's; null when the document has none.
  const ScoreDictionary* m_derivedDictionary = nullptr;
  ScoreDictVar* m_targetVariable = nullptr;
  const DOMElement* m_distributionParent = nullptr;  // rule whose sum is cached
  double m_distributionSum = 0.0;
  // Added to the place of every split that a split walk makes: the splits
  // before the walk's own, when it continues the enclosing walk.
  int m_splitBase = 0;
  // One walk over the document answers the tag searches of one call; it
  // lives only while the call reads the document.
  std::unique_ptr<ElementIndex> m_elementIndex;
  std::vector<std::unique_ptr<DOMNodeList>> m_keptLists;  // of KeepPmmlTree
  // FindSplitFieldVar's answers, by views of the document's texts.
  std::unordered_map<std::u16string_view, const ScoreDictVar*> m_splitFieldVars;
};

}  // namespace KVZantor_931

#endif  // RULESET_RULE_SET_TRANSLATOR_H_
