// Condition compilation: target categories, predictor indexes, constant
// rules and members, compound records, and the failures of
// AddPredicateToRule. Models are built in code on small dictionaries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/rule_set_model.h"
#include "tests/support/model_fixture.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace KVZantor_931;
using testing_support::CompileRule;
using testing_support::ModelOver;
using testing_support::NewTargetVar;
using Model = RuleSetModel;

// Dictionary: target "class" (numeric or string, with `categories`),
// numeric predictors x and y, string predictor s with the values lo, hi.
std::unique_ptr<RuleSetModel> MakeModel(bool stringTarget, const std::vector<std::string>& categories,
                                        int models = 1) {
  auto* dict = new BaseDictionary();
  dict->AddVariable("class", NewTargetVar(stringTarget, categories));
  dict->AddVariable("x", new ScoreDictVar("x", ScoreDictVar::kNumericStorage,
                                          ScoreDictVar::kContinuous));
  dict->AddVariable("y", new ScoreDictVar("y", ScoreDictVar::kNumericStorage,
                                          ScoreDictVar::kContinuous));
  // The field is given lo and hi as valid values here, before the model is built. Tests ask the
  // variable's encoder for the code of "hi" instead of assuming a number, so adding a value or
  // changing the order here does not break them.
  auto* s = new ScoreDictVar("s", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  s->AddValue(new StringValue("lo"), ScoreDictVar::kValid);
  s->AddValue(new StringValue("hi"), ScoreDictVar::kValid);
  dict->AddVariable("s", s);
  return ModelOver(dict, models);
}

// The pointer is the model dictionary's own variable, not a copy. That is why the tests can
// compare it by address with the entries of GetPredictorVars.
const ScoreDictVar* Var(const RuleSetModel& model, const std::string& name) {
  return model.GetDictionary()->GetVariable(name);
}

// The comparison value is a double even for a string field, so a condition on s must be given the
// encoder's code of the text, not the text.
SimplePredicate* Simple(const RuleSetModel& model, const std::string& name,
                        SimplePredicate::SimplePredOperator op, double value) {
  return new SimplePredicate(Var(model, name), op, value);
}

// Compiles `predicate` as rule `id`; a compiled rule is handed to the model.
bool Compile(RuleSetModel& model, int m, const std::string& id, ScorePredicate* predicate,
             const std::string& score = "1", double weight = 1.0, double confidence = 0.5) {
  // The argument order differs from this wrapper's: CompileRule takes the predicate last, while
  // here it follows the id so that score, weight and confidence can be left out. The default score
  // "1" is one of the categories in the numeric models below.
  return CompileRule(model, m, id, score, weight, confidence, predicate);
}

// Call this after a successful Compile for model m. The at() throws when there is no entry for m,
// but an entry can be null if a higher model was compiled first, and back() on an empty rule list
// is undefined. Fetch the reference again after compiling another rule, since a growing container
// may move its elements.
const Model::ST_Rule& LastRule(const RuleSetModel& model, int m) {
  return model.GetCompiledRuleSets().at(static_cast<size_t>(m))->rules.back();
}

// Sets a flag when destroyed.
template <typename Base>
class Tracked : public Base {
 public:
  // The flag comes first and the remaining arguments go unchanged to the constructor of Base.
  // Tracked<SimplePredicate>(&deleted, nullptr, op, 1.0) therefore builds SimplePredicate(nullptr,
  // op, 1.0) and adds the flag.
  template <typename... Args>
  explicit Tracked(bool* deleted, Args&&... args)
      : Base(std::forward<Args>(args)...), m_deleted(deleted) {}
  // The override compiles because Base has a virtual destructor, so a delete through a
  // ScorePredicate pointer still reaches this line and sets the flag. The flag must outlive the
  // object.
  ~Tracked() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

// Derives from ScorePredicate directly, with a flag of its own, because it has to answer a type
// code that the concrete predicate classes do not use. It drives the compiler into its failure
// path for unknown kinds.
class UnknownPredicate : public ScorePredicate {
 public:
  explicit UnknownPredicate(bool* deleted) : m_deleted(deleted) {}
  ~UnknownPredicate() override { *m_deleted = true; }
  PredicateType GetPredType() const override { return static_cast<PredicateType>(9); }

 private:
  bool* m_deleted;
};

TEST(SetUpTest, TargetCategories) {
  auto numeric = MakeModel(false, {"1", "2", "3"});
  EXPECT_EQ(numeric->GetNumOfCategories(), 3);
  ASSERT_EQ(numeric->GetCategoryValues().size(), 3u);
  // Index 2 holds 3.0, so the categories keep the order in which the target's values were
  // declared. Rule categories and default score positions are indexes into this list.
  EXPECT_EQ(numeric->GetCategoryValues()[2]->GetDouble(), 3.0);
  // The categories are the target's own values, not copies.
  EXPECT_EQ(numeric->GetCategoryValues()[0],
            Var(*numeric, "class")->GetValueLabels()[0].GetValue());
  // A repeated SetUp rebuilds the categories rather than adding them again.
  ASSERT_TRUE(numeric->SetUp());
  // Appending on the second SetUp would give 6 entries here instead of 3.
  EXPECT_EQ(numeric->GetCategoryValues().size(), 3u);
  EXPECT_EQ(numeric->GetNumOfCategories(), 3);

  // A target without declared values is accepted by the set-up and simply has no categories.
  auto none = MakeModel(true, {});
  EXPECT_EQ(none->GetNumOfCategories(), 0);
  EXPECT_TRUE(none->GetCategoryValues().empty());

  // Built by hand because MakeModel puts "class" into every dictionary. With x as the sole field
  // there is no target, so SetUp answers false and the category count stays 0.
  RuleSetModel noTarget;
  auto* dict = new BaseDictionary();
  dict->AddVariable("x", new ScoreDictVar("x", ScoreDictVar::kNumericStorage,
                                          ScoreDictVar::kContinuous));
  noTarget.SetScoreDictionary(dict);
  noTarget.SetNumberOfModels(1);
  EXPECT_FALSE(noTarget.SetUp());
  EXPECT_EQ(noTarget.GetNumOfCategories(), 0);
}

TEST(CompileTest, RuleCategoryFromScore) {
  // The field `category` is the expected index into the model's categories, counted from 0.
  struct Case {
    bool stringTarget;
    std::string score;
    int category;
  };
  // Numeric scores match by value: "2" and "2.0" both give index 1, the position of 2 in {1, 2,
  // 3}. A score that matches nothing gives 0, which is also the index of the first category, so a
  // 0 in the compiled rule does not prove that its score was found.
  const Case cases[] = {
      {false, "2", 1},   {false, "3", 2},  {false, "2.0", 1}, {false, "4", 0},
      {false, "abc", 0}, {false, "", 0},   {true, "b", 1},    {true, "c", 2},
      {true, "zz", 0},   {true, "NA", 0},  {true, "d", 0},    {true, "", 0},
  };
  // A new model for each case keeps the values added to a string target below from reaching the
  // next case, and makes LastRule the rule of this case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    auto model = c.stringTarget ? MakeModel(true, {"a", "b", "c"}) : MakeModel(false, {"1", "2", "3"});
    if (c.stringTarget) {
      // A declared missing text (code -1) and a text the encoder learnt
      // beyond the categories (code 3) are no categories either.
      auto* target = const_cast<ScoreDictVar*>(Var(*model, "class"));
      // The model has already been set up, so this value joins the target's dictionary entry
      // without becoming a category. The const_cast is needed because Var hands out a const
      // pointer.
      target->AddValue(new StringValue("NA"), ScoreDictVar::kMissing);
      // The categories a, b and c hold the codes 0 to 2, so the next text learnt gets 3. As an
      // index that is one past the last category, and the score "d" must fall back to 0 instead of
      // using it.
      ASSERT_EQ(target->GetValueEncoder()->EncodeOrAdd("d"), 3);
    }
    // Weight 2.5 and confidence 0.75 differ from each other and from the defaults of Compile, so
    // swapped or dropped arguments would show in the checks below.
    ASSERT_TRUE(Compile(*model, 0, "r", new TruePredicate(), c.score, 2.5, 0.75));
    const Model::ST_Rule& rule = LastRule(*model, 0);
    EXPECT_EQ(rule.category, c.category);
    EXPECT_EQ(rule.ruleID, "r");
    EXPECT_EQ(rule.weight, 2.5);
    EXPECT_EQ(rule.confidence, 0.75);
    EXPECT_EQ(rule.boolOperator, 1);
  }
}

TEST(CompileTest, PredictorIndexesSharedAcrossRulesAndModels) {
  auto model = MakeModel(false, {"1", "2"}, 2);
  // Conditions store their values as doubles, so the code is kept as one and can be compared
  // directly with the compiled values.
  const double hi = Var(*model, "s")->GetValueEncoder()->Encode("hi");

  ASSERT_TRUE(Compile(*model, 0, "t", new TruePredicate()));
  EXPECT_TRUE(model->GetPredictorVars().empty());  // constants read no field

  // A variable gets its index when a condition first names it, and the numbering is shared by both
  // models. Here x becomes 0 at r1 and is reused by r2 and r4, y becomes 1 at r3, and s becomes 2
  // at r5, although r4 and r5 belong to model 1.
  ASSERT_TRUE(Compile(*model, 0, "r1", Simple(*model, "x", SimplePredicate::kGreaterThan, 1.0)));
  ASSERT_TRUE(Compile(*model, 0, "r2", Simple(*model, "x", SimplePredicate::kLessThan, 3.0)));
  ASSERT_TRUE(Compile(*model, 0, "r3", Simple(*model, "y", SimplePredicate::kEqual, 2.0)));
  ASSERT_TRUE(Compile(*model, 1, "r4", Simple(*model, "x", SimplePredicate::kIsMissing, 0.0)));
  // The value 7.0 does not come from the encoder of s. It is there to show that set values are
  // carried over as given, without being checked against the declared ones.
  ASSERT_TRUE(Compile(*model, 1, "r5",
                      new SetPredicate(Var(*model, "s"), SetPredicate::kIsNotIn, {hi, 7.0})));
  ASSERT_TRUE(Compile(*model, 1, "r6",
                      new CompoundPredicate(ScorePredicate::kOr,
                                            {Simple(*model, "s", SimplePredicate::kEqual, hi),
                                             Simple(*model, "y", SimplePredicate::kEqual, 1.0)})));

  // This is the order of first use, which decides the indexes. It happens to agree with the order
  // of the dictionary in this test.
  const std::vector<const ScoreDictVar*> expectedVars{Var(*model, "x"), Var(*model, "y"),
                                                      Var(*model, "s")};
  EXPECT_EQ(model->GetPredictorVars(), expectedVars);
  // The role is checked for s as well, which is named by rules of model 1 alone, so registration
  // does not depend on the model number.
  for (const ScoreDictVar* var : expectedVars) {
    EXPECT_EQ(model->GetVarRole(var), ScoreModel::kPredictorRole) << var->GetName();
  }

  const auto& sets = model->GetCompiledRuleSets();
  ASSERT_EQ(sets.size(), 2u);
  // Entry i of predictorIndexes belongs to entry i of conditions, hence the equal sizes checked in
  // the loop. Rule 0 of model 0 is the constant rule and has neither. Rule 2 of model 1, the
  // compound r6, is left out here because it keeps its indexes in its compound record.
  const struct {
    int model;
    size_t rule;
    std::vector<int> indexes;
  } expected[] = {{0, 0, {}}, {0, 1, {0}}, {0, 2, {0}}, {0, 3, {1}}, {1, 0, {0}}, {1, 1, {2}}};
  for (const auto& e : expected) {
    const Model::ST_Rule& rule = sets[static_cast<size_t>(e.model)]->rules.at(e.rule);
    SCOPED_TRACE(rule.ruleID);
    EXPECT_EQ(rule.predictorIndexes, e.indexes);
    EXPECT_EQ(rule.conditions.size(), e.indexes.size());
  }

  // Position 1 is r1, since the constant rule t took position 0. Exactly one of the four kind
  // flags may be set on a condition.
  const Model::ST_Condition& simple = sets[0]->rules[1].conditions.at(0);
  EXPECT_TRUE(simple.isSimple && !simple.isSet && !simple.isTrue && !simple.isFalse);
  EXPECT_EQ(simple.simpleOperator, SimplePredicate::kGreaterThan);
  EXPECT_EQ(simple.value, 1.0);
  EXPECT_TRUE(simple.values.empty());

  const Model::ST_Condition& set = sets[1]->rules[1].conditions.at(0);
  EXPECT_TRUE(set.isSet && !set.isSimple && !set.isTrue && !set.isFalse);
  EXPECT_EQ(set.setOperator, SetPredicate::kIsNotIn);
  EXPECT_EQ(set.values, (std::vector<double>{hi, 7.0}));
  // A set condition does not use the single value, which then holds the system-missing number
  // instead of 0, a number that could be mistaken for a real operand.
  EXPECT_EQ(set.value, NumericValue::GetSysmisValue());

  const Model::ST_Rule& compound = sets[1]->rules.at(2);
  ASSERT_EQ(compound.compConditions.size(), 1u);
  EXPECT_TRUE(compound.conditions.empty());
  EXPECT_EQ(compound.compConditions[0].boolOperator, ScorePredicate::kOr);
  // The indexes follow the members, s before y, giving {2, 1}. Sorting them would pair the
  // conditions with the wrong fields.
  EXPECT_EQ(compound.compConditions[0].predictorIndexes, (std::vector<int>{2, 1}));
}

TEST(CompileTest, ConstantRules) {
  auto model = MakeModel(false, {"1"});
  ASSERT_TRUE(Compile(*model, 0, "t", new TruePredicate()));
  // The constant outcome is coded 1 for true and 2 for false. The compounds further down use 0 for
  // a result that still depends on evaluation.
  EXPECT_EQ(LastRule(*model, 0).constResult, 1);
  ASSERT_TRUE(Compile(*model, 0, "f", new FalsePredicate()));
  EXPECT_EQ(LastRule(*model, 0).constResult, 2);
  // A constant rule carries its answer in constResult alone, so there is no condition to evaluate
  // and no predictor to read.
  EXPECT_TRUE(LastRule(*model, 0).conditions.empty());
  EXPECT_TRUE(model->GetPredictorVars().empty());
}

// Members: T true, F false, S the simple condition x > 5.
ScorePredicate* Members(const RuleSetModel& model, int op, const std::string& members) {
  // Members are created in the order of the letters, so "TS" gives a true predicate followed by x
  // > 5. A letter other than these three is skipped without notice and would make the compound
  // shorter than its text.
  std::vector<ScorePredicate*> list;
  for (char c : members) {
    if (c == 'T') list.push_back(new TruePredicate());
    if (c == 'F') list.push_back(new FalsePredicate());
    if (c == 'S') list.push_back(Simple(model, "x", SimplePredicate::kGreaterThan, 5.0));
  }
  // The operator is a plain int so that the table can pass 9, a code outside the enumeration.
  return new CompoundPredicate(op, list);
}

// Writes one letter per compiled condition, in order, so that a whole compound can be compared as
// text. E stands for a set condition and ? for one with no kind flag; neither occurs in the
// expected strings, so either would fail the comparison.
std::string Kinds(const Model::ST_COMP_Condition& compound) {
  std::string kinds;
  for (const Model::ST_Condition& c : compound.conditions) {
    kinds += c.isTrue ? 'T' : c.isFalse ? 'F' : c.isSimple ? 'S' : c.isSet ? 'E' : '?';
  }
  return kinds;
}

// A compound of constant members and x > 5, compiled and then scored with
// x = 10 (S true) and x = 1 (S false).
struct CompoundCase {
  int op;
  std::string members;
  // 0 means undecided at compile time, 1 constant true and 2 constant false.
  int constResult;
  std::string kinds;  // compiled conditions
  bool firesHigh;
  bool firesLow;
};

// A constant that decides its compound is recorded in constResult and dropped from the conditions:
// or of T and S gives 1 with "S" left, and of F and S gives 2 with "S" left. A constant that does
// not decide stays as a condition. For xor "TST" with x = 10, true xor true is false and false xor
// true is true, so it fires; with x = 1 the steps are true, then false, and it does not.
const CompoundCase kCompoundCases[] = {
    {ScorePredicate::kOr, "TS", 1, "S", true, true},
    {ScorePredicate::kOr, "SF", 0, "SF", true, false},
    {ScorePredicate::kOr, "FF", 0, "FF", false, false},
    {ScorePredicate::kAnd, "FS", 2, "S", false, false},
    {ScorePredicate::kAnd, "TT", 0, "TT", true, true},
    {ScorePredicate::kAnd, "ST", 0, "ST", true, false},
    {ScorePredicate::kAnd, "T", 0, "T", true, true},
    {ScorePredicate::kXor, "TST", 0, "TST", true, false},
    {ScorePredicate::kXor, "FT", 0, "FT", true, true},
    // Under surrogate and unknown operators a constant keeps its own value;
    // the evaluator then lets the last member decide.
    {ScorePredicate::kSurrogate, "TS", 0, "TS", true, false},
    {9, "SF", 0, "SF", false, false},
};

TEST(CompileTest, CompoundsWithConstantMembers) {
  // Each case needs a new model: x must be the first variable registered to have index 0, and the
  // predictor count at the end must come from this compound alone.
  for (const CompoundCase& c : kCompoundCases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + c.members);
    auto model = MakeModel(false, {"1"});
    ASSERT_TRUE(Compile(*model, 0, "r", Members(*model, c.op, c.members)));
    const Model::ST_Rule& rule = LastRule(*model, 0);
    // The rule itself stays undecided even when its compound is constant. The outcome is recorded
    // one level down, in the compound record.
    EXPECT_EQ(rule.constResult, 0);
    ASSERT_EQ(rule.compConditions.size(), 1u);
    const Model::ST_COMP_Condition& compound = rule.compConditions[0];
    EXPECT_EQ(compound.boolOperator, c.op);
    EXPECT_EQ(compound.constResult, c.constResult);
    EXPECT_EQ(Kinds(compound), c.kinds);
    // Constant conditions take up an index entry too, which keeps the two lists aligned. What that
    // entry holds for a constant is not checked; the loop looks at simple conditions, which must
    // point to x at 0.
    ASSERT_EQ(compound.predictorIndexes.size(), compound.conditions.size());
    for (size_t i = 0; i < compound.conditions.size(); ++i) {
      if (compound.conditions[i].isSimple) {
        EXPECT_EQ(compound.predictorIndexes[i], 0);
      }
    }
    // Members after a deciding constant are still compiled and registered.
    const bool readsX = c.members.find('S') != std::string::npos;
    // Or of T and S expects 1 here although T alone decides it, while "FF" names no field and
    // expects 0.
    EXPECT_EQ(model->GetPredictorVars().size(), readsX ? 1u : 0u);
  }
}

TEST(CompileTest, CompoundsWithConstantMembersScore) {
  auto model = MakeModel(false, {"1"});
  model->SetAllRuleSelectionMethods({Model::weightedMax}, 0);  // lists every fired rule
  std::vector<std::string> high;
  std::vector<std::string> low;
  int k = 0;
  // All compounds go into one model, with ids c0 to c10 in table order. Fired rules are listed in
  // rule order, so `high` and `low` can be filled in the same pass and compared without sorting.
  for (const CompoundCase& c : kCompoundCases) {
    const std::string id = "c" + std::to_string(k++);
    ASSERT_TRUE(Compile(*model, 0, id, Members(*model, c.op, c.members)));
    if (c.firesHigh) high.push_back(id);
    if (c.firesLow) low.push_back(id);
  }
  // A nested compound: or(and(S, T), F).
  ASSERT_TRUE(Compile(*model, 0, "nested",
                      new CompoundPredicate(ScorePredicate::kOr,
                                            {Members(*model, ScorePredicate::kAnd, "ST"),
                                             new FalsePredicate()})));
  // With x = 10 the inner and is true, so the rule fires. With x = 1 both members of the or are
  // false, which is why the id is missing from `low`.
  high.push_back("nested");

  testing_support::CaseScorer scorer(*model);
  EXPECT_EQ(scorer.Score({{"x", "10"}}).ruleIds, high);
  EXPECT_EQ(scorer.Score({{"x", "1"}}).ruleIds, low);
}

TEST(CompileTest, RefusedArgumentsLeaveThePredicateToTheCaller) {
  auto model = MakeModel(false, {"1"});
  bool deleted = false;
  auto* predicate = new Tracked<TruePredicate>(&deleted);
  SimpleRule rule("r");
  // A negative model number, a null rule and a null predicate are each turned down before anything
  // is taken over. The same predicate can therefore be passed twice and is still alive afterwards.
  EXPECT_FALSE(model->AddPredicateToRule(-1, &rule, predicate));
  EXPECT_FALSE(model->AddPredicateToRule(0, nullptr, predicate));
  EXPECT_FALSE(model->AddPredicateToRule(0, &rule, nullptr));
  EXPECT_FALSE(deleted);
  // A refused call does not even create the entry for its model, unlike the compile failures in
  // the next test.
  EXPECT_TRUE(model->GetCompiledRuleSets().empty());
  // Nobody took the predicate over, so the test has to free it.
  delete predicate;
}

TEST(CompileTest, FailuresDeleteThePredicateAndAppendNoRule) {
  auto model = MakeModel(false, {"1"});

  bool deleted = false;
  EXPECT_FALSE(Compile(*model, 0, "unknown", new UnknownPredicate(&deleted)));
  EXPECT_TRUE(deleted);
  // The rule set of model 0 is created before the predicate is compiled and remains after the
  // failure, present but empty. Code that walks the rule sets must expect that.
  ASSERT_EQ(model->GetCompiledRuleSets().size(), 1u);
  ASSERT_NE(model->GetCompiledRuleSets()[0], nullptr);
  EXPECT_TRUE(model->GetCompiledRuleSets()[0]->rules.empty());

  // The flag is still true from the previous failure and has to be cleared, or the next check
  // would pass without any deletion.
  deleted = false;
  EXPECT_FALSE(Compile(*model, 0, "novar", new Tracked<SimplePredicate>(
                                               &deleted, nullptr, SimplePredicate::kEqual, 1.0)));
  EXPECT_TRUE(deleted);
  deleted = false;
  EXPECT_FALSE(Compile(*model, 0, "novar-set",
                       new Tracked<SetPredicate>(&deleted, nullptr, SetPredicate::kIsIn,
                                                 std::vector<double>{1.0})));
  EXPECT_TRUE(deleted);

  // A failing member stops the compound: x before it stays registered, y
  // after it is never reached.
  EXPECT_FALSE(Compile(*model, 0, "member",
                       new CompoundPredicate(
                           ScorePredicate::kAnd,
                           {Simple(*model, "x", SimplePredicate::kEqual, 1.0),
                            new SimplePredicate(nullptr, SimplePredicate::kEqual, 1.0),
                            Simple(*model, "y", SimplePredicate::kEqual, 1.0)})));
  // Members are compiled from left to right and registration is not undone on failure, so x is
  // left in the list although no rule uses it.
  EXPECT_EQ(model->GetPredictorVars(), (std::vector<const ScoreDictVar*>{Var(*model, "x")}));
  // Four compiles have failed by now and none has left a partial rule behind.
  EXPECT_TRUE(model->GetCompiledRuleSets()[0]->rules.empty());
}

TEST(CompileTest, RuleSetsByModelNumber) {
  auto model = MakeModel(false, {"1"}, 2);
  SimpleRule rule("r");
  // Filling model 1 first leaves model 0 with a null entry, since the list is indexed by model
  // number. The rule record lives on the stack: compiling copies what it needs and does not take
  // the record over.
  ASSERT_TRUE(model->AddPredicateToRule(1, &rule, new TruePredicate()));
  // One record compiled twice gives two rules with the same identifier.
  ASSERT_TRUE(model->AddPredicateToRule(1, &rule, Simple(*model, "x", SimplePredicate::kEqual, 1)));
  const auto& sets = model->GetCompiledRuleSets();
  ASSERT_EQ(sets.size(), 2u);
  // A null entry means that nothing was compiled for that model, so a loop over the sets has to
  // test for it.
  EXPECT_EQ(sets[0], nullptr);
  ASSERT_NE(sets[1], nullptr);
  ASSERT_EQ(sets[1]->rules.size(), 2u);
  EXPECT_EQ(sets[1]->rules[0].ruleID, "r");
  EXPECT_EQ(sets[1]->rules[1].ruleID, "r");
}

}  // namespace
