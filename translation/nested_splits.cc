// Split variables of the rules nested in compound rules. A nested rule's
// splits are those of one walk over the enclosing compound rules'
// predicates (outermost first) and the rule's own, as for an and of them
// (CollectMemberSplitVars). The walk over the enclosing predicates is the
// same for every rule nested in them, so it is kept per compound rule
// (GuardSplits) and extended one predicate at a time: each compound rule
// adds its predicate to the state of the one around it, and each nested
// rule adds its own predicate without copying that state.
//
// The walk gives each field the split of all its SimplePredicate members,
// at the place where the field first appears, so a later member on the
// field continues that field's fold (SplitFold). An error the walk would
// raise is kept with the place of the split step that raises it, and the
// rule raises the earliest that stands after its own predicate is added:
// the walk raises it there, and nothing after it counts. A split step that
// answers false stops the walk: later predicates add no new split, though
// their members still join the folds of fields met before the stop.
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

struct RuleSetTranslator::GuardSplits {
  // One field the walk has met, by name.
  struct Field {
    std::basic_string<XMLCh> text;  // as written: the walk groups members by it
    int order = 0;                  // the split step that met it
    int position = -1;              // its split among `splits`; -1 for none
    std::shared_ptr<const SplitFold> fold;  // SimplePredicate members: the fold so far
  };
  // Errors by the order of the split step that raises them; `sticky` when
  // a member raised it (no later member can undo it), else the fold's
  // finish raised it and a later member may close or narrow the fold.
  struct Error {
    std::exception_ptr error;
    bool sticky = false;
  };
  std::shared_ptr<const SimpleRule::SharedSplits> splits =
      std::make_shared<const SimpleRule::SharedSplits>();
  std::unordered_map<std::string, Field> fields;
  std::map<int, Error> errors;
  int steps = 0;                                   // split steps so far
  int stop = std::numeric_limits<int>::max();      // the step that answered false
};

// What adding one predicate to a walk does, worked out without changing
// the walk: the walk of a compound rule takes it on a copy (ExtendGuardSplits),
// a nested rule keeps it as its own part (SetNestedRuleSplits).
struct RuleSetTranslator::SplitStep {
  // A SimplePredicate on a field met before: that field's fold continued,
  // and its new split (null when the fold or its finish raised).
  const GuardSplits::Field* folded = nullptr;
  std::shared_ptr<SplitFold> fold;
  std::unique_ptr<ScoreSplitVar> finished;
  // A new split step: its splits, the field it met and whether it stops
  // the walk.
  bool added = false;
  bool stops = false;
  std::vector<std::unique_ptr<ScoreSplitVar>> appended;
  bool hasField = false;
  std::string name;
  GuardSplits::Field field;
  // The error of the step (of the continued fold or the new step).
  std::exception_ptr error;
  bool sticky = false;
};

RuleSetTranslator::SplitStep RuleSetTranslator::TakeSplitStep(const GuardSplits& walk,
                                                              DOMElement* member) {
  SplitStep step;
  const int count = static_cast<int>(walk.splits->size());
  const bool stopped = walk.stop != std::numeric_limits<int>::max();
  try {
    const XMLCh* tag = GetElementName(member);
    const bool simple = IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE);
    const bool set = IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE);
    const bool compound = IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE);
    if (simple) {
      const XMLCh* field = GetAttributeForced(member, PMMLModelTags::XML_ATT_FIELD);
      std::string name = Transcode(field);
      const auto found = walk.fields.find(name);
      if (found != walk.fields.end()) {
        // Its split covers this member when it is the same field text with
        // a fold that no member has broken; else the walk passes it over.
        const GuardSplits::Field& f = found->second;
        const auto error = walk.errors.find(f.order);
        const bool broken = error != walk.errors.end() && error->second.sticky;
        if (f.fold == nullptr || f.text != field || broken) return step;
        step.folded = &f;
        step.name = std::move(name);
        step.fold = std::make_shared<SplitFold>(CopyFold(*f.fold));
        step.sticky = true;
        FoldMember(*step.fold, member);
        step.sticky = false;
        step.finished = FinishFold(*step.fold);
        return step;
      }
      if (stopped) return step;
      step.added = true;
      step.hasField = true;
      step.name = std::move(name);
      step.field.text = field;
      step.field.order = walk.steps;
      const ScoreDictVar* var = step.name.empty() || m_dataDictionary == nullptr
                                    ? nullptr
                                    : m_dataDictionary->GetVariable(step.name);
      SplitFold begun;
      if (var != nullptr) begun = BeginFold(var, false, count);
      if (begun.split == nullptr) {
        step.stops = true;  // no split for the field: the walk stops
        return step;
      }
      step.field.position = count;
      step.fold = std::make_shared<SplitFold>(std::move(begun));
      step.field.fold = step.fold;
      step.sticky = true;
      FoldMember(*step.fold, member);
      step.sticky = false;
      step.appended.push_back(FinishFold(*step.fold));
      return step;
    }
    if ((!set && !compound) || stopped) return step;
    step.added = true;
    step.sticky = true;
    std::vector<ScoreSplitVar*> made;
    struct Owned {
      std::vector<ScoreSplitVar*>& list;
      std::vector<std::unique_ptr<ScoreSplitVar>>& into;
      ~Owned() {
        for (ScoreSplitVar* s : list) into.emplace_back(s);
      }
    };
    if (set) {
      const XMLCh* field = GetAttributeForced(member, PMMLModelTags::XML_ATT_FIELD);
      std::string name = Transcode(field);
      if (walk.fields.count(name) != 0) {
        ThrowZTException(260272, name, PMMLModelTags::XML_ELE_RULESET_RULE);
      }
      step.hasField = true;
      step.name = std::move(name);
      step.field.text = field;
      step.field.order = walk.steps;
      Owned owned{made, step.appended};
      step.stops = !CollectSetSplitVar(field, member, count, made);
      return step;
    }
    Owned owned{made, step.appended};
    struct Base {
      int& base;
      int kept;
      ~Base() { base = kept; }
    } base{m_splitBase, m_splitBase};
    m_splitBase = count;
    step.stops = !CollectCompoundSplitVars(member, made);
  } catch (...) {
    step.error = std::current_exception();
  }
  return step;
}

std::shared_ptr<const RuleSetTranslator::GuardSplits> RuleSetTranslator::ExtendGuardSplits(
    const GuardSplits* outer, DOMElement* predicate) {
  auto next = std::make_shared<GuardSplits>();
  if (outer != nullptr) *next = *outer;
  SplitStep step = TakeSplitStep(*next, predicate);
  if (step.folded != nullptr) {
    const GuardSplits::Field& f = *step.folded;
    const int order = f.order;
    const int position = f.position;
    next->fields[step.name].fold = step.fold;
    next->errors.erase(order);
    if (step.error) {
      next->errors[order] = GuardSplits::Error{step.error, step.sticky};
    } else {
      auto splits = std::make_shared<SimpleRule::SharedSplits>(*next->splits);
      (*splits)[static_cast<std::size_t>(position)] = std::move(step.finished);
      next->splits = std::move(splits);
    }
    return next;
  }
  if (!step.added) {
    if (step.error) next->errors[-1] = GuardSplits::Error{step.error, true};
    return next;
  }
  const int order = next->steps++;
  if (step.hasField) next->fields.emplace(step.name, step.field);
  if (!step.appended.empty() || step.field.position >= 0) {
    auto splits = std::make_shared<SimpleRule::SharedSplits>(*next->splits);
    if (step.appended.empty()) {
      splits->push_back(nullptr);  // the field's split, once its fold finishes
    }
    for (std::unique_ptr<ScoreSplitVar>& made : step.appended) splits->emplace_back(std::move(made));
    next->splits = std::move(splits);
  }
  if (step.stops) next->stop = order;
  if (step.error) next->errors[order] = GuardSplits::Error{step.error, step.sticky};
  return next;
}

void RuleSetTranslator::SetNestedRuleSplits(const std::shared_ptr<const GuardSplits>& walk,
                                            DOMElement* predicate, SimpleRule* rule,
                                            std::vector<ScoreSplitVar*>& splits) {
  SplitStep step;
  if (predicate != nullptr) step = TakeSplitStep(*walk, predicate);
  // The earliest error that stands: the walk's, with the continued fold's
  // in place of its field's, and the new step's after them.
  std::map<int, GuardSplits::Error> errors;
  const std::map<int, GuardSplits::Error>* standing = &walk->errors;
  if (step.folded != nullptr) {
    errors = walk->errors;
    errors.erase(step.folded->order);
    if (step.error) errors[step.folded->order] = GuardSplits::Error{step.error, step.sticky};
    standing = &errors;
  } else if (step.error) {
    errors = walk->errors;
    errors[step.added ? walk->steps : -1] = GuardSplits::Error{step.error, step.sticky};
    standing = &errors;
  }
  if (!standing->empty()) std::rethrow_exception(standing->begin()->second.error);

  for (std::unique_ptr<ScoreSplitVar>& made : step.appended) splits.push_back(made.release());
  if (step.folded != nullptr) {
    rule->SetEnclosingSplits(walk->splits, step.folded->position, step.finished.release());
  } else {
    rule->SetEnclosingSplits(walk->splits, -1, nullptr);
  }
}

}  // namespace KVZantor_931
