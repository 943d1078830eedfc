// Case scoring: predictor values (present, absent, declared missing,
// unknown texts), condition evaluation, compounds, rule selection methods,
// defaults, the null case record, cases before the alignment, models
// without compiled rules, and the allocation-free scoring loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "tests/support/scoring_model_builder.h"

// Every global operator new of the test program goes through this counter;
// it counts only while g_counting is set.
namespace {
// Atomic because operator new can be called from any thread of the test program.
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// Must not allocate through new itself, as that would call this function again. The counter is
// touched only while counting is on.
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  // A request for 0 bytes is raised to 1, since malloc(0) may return null and would then be
  // reported as a failed allocation.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Passing the array form on to the single form counts an array once and keeps both on malloc.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Kept out of line: inlined into a caller, the free would pair visibly with
// an operator new there and draw a mismatch warning.
#if defined(__GNUC__)
#define TEST_NOINLINE __attribute__((noinline))
#else
#define TEST_NOINLINE
#endif
// As every block from the operators above comes from malloc, these four forms must release it with
// free. Replacing new without them would mix two allocators.
TEST_NOINLINE void operator delete(void* p) noexcept { std::free(p); }
TEST_NOINLINE void operator delete[](void* p) noexcept { std::free(p); }
TEST_NOINLINE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
TEST_NOINLINE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace testing_support;
using Cells = std::vector<std::pair<std::string, Cell>>;
using Op = SimplePredicate::SimplePredOperator;
using MakePredicate = std::function<ScorePredicate*(const ScoringModelBuilder&)>;
using Condition = RuleSetModel::ST_Condition;
using Patch = std::function<void(Condition&)>;

const double kSysmis = NumericValue::GetSysmisValue();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fields: x numeric (99 declared missing), y numeric, s string (a, b; "NA"
// declared missing). One firstHit rule "r" scoring "yes" under the
// predicate; the default is "no".
//
// Operator codes outside the host's enumerations cannot be put into a host
// predicate; `patch` rewrites the compiled conditions instead.
void PatchConditions(RuleSetModel::ST_COMP_Condition& compound, const Patch& patch);
// Rules and compound records both have `conditions` and `compConditions`, so one template serves
// both. It calls PatchConditions for nested compounds, which calls it back, and so reaches
// conditions at every depth. The declaration above makes that circle possible.
template <class Record>
void PatchRecord(Record& record, const Patch& patch) {
  for (Condition& condition : record.conditions) patch(condition);
  for (RuleSetModel::ST_COMP_Condition& nested : record.compConditions) {
    PatchConditions(nested, patch);
  }
}
void PatchConditions(RuleSetModel::ST_COMP_Condition& compound, const Patch& patch) {
  PatchRecord(compound, patch);
}

struct OneRuleModel {
  ScoringModelBuilder b{{"no", "yes"}};
  // A constructor cannot return a failure, so the outcome of compiling is kept here and checked in
  // each call of Fires.
  bool compiled = false;

  // `nested` wraps the predicate in two single-member and compounds, so
  // that the rule is evaluated by the walk over nested records rather than
  // the flat layout; the outcome must not differ.
  explicit OneRuleModel(const MakePredicate& make, const Patch& patch = {}, bool nested = false) {
    // Fields are declared before Finish, while the default and the rule come after it. The
    // predicate is also made after Finish, because its maker asks the builder for variables and
    // codes.
    b.AddNumeric("x", {99.0});
    b.AddNumeric("y");
    b.AddString("s", {"a", "b"}, {"NA"});
    EXPECT_TRUE(b.Finish());
    b.SetDefault(0, "no", 0.0);
    ScorePredicate* predicate = make(b);
    // The wrapping does not change the outcome, since an and with a single member has the value of
    // that member.
    if (nested) {
      predicate = new CompoundPredicate(
          ScorePredicate::kAnd, {new CompoundPredicate(ScorePredicate::kAnd, {predicate})});
    }
    compiled = b.AddRule(0, "r", "yes", 1.0, 1.0, predicate);
    // An empty patch would throw when called, so the compiled conditions are left alone without
    // one.
    if (!patch) return;
    // The model is patched after compiling, so compile-time checks see a valid predicate and the
    // evaluator alone meets the odd code.
    for (RuleSetModel::ST_RuleSet* ruleSet : b.Model().GetCompiledRuleSets()) {
      for (RuleSetModel::ST_Rule& rule : ruleSet->rules) PatchRecord(rule, patch);
    }
  }

  // Scores `cells` and answers whether "r" fired (checking that the
  // prediction agrees).
  bool Fires(const Cells& cells) {
    EXPECT_TRUE(compiled);
    EXPECT_FALSE(b.Score(cells).IsError());
    // The list must be exactly {"r"}. Comparing it with the prediction catches a rule that is
    // listed as fired without giving its score, or the reverse.
    const bool fired = b.RuleResult()->GetRuleIDFire() == std::vector<std::string>{"r"};
    EXPECT_EQ(b.Prediction(), fired ? "yes" : "no");
    return fired;
  }
};

// The arguments are captured by value because the predicate is made later, inside the constructor
// of OneRuleModel, when the temporaries passed here may be gone. The operator is an int so that
// tables can mix known and unknown codes.
MakePredicate Simple(const std::string& field, int op, double value) {
  return [=](const ScoringModelBuilder& b) {
    return new SimplePredicate(b.Var(field), static_cast<Op>(op), value);
  };
}

// ---------------------------------------------------------------- numeric

struct NumericRow {
  const char* label;
  int op;
  double value;
  bool whenPresent;  // x = 5
  bool whenMissing;  // x absent, and x = 99 (declared missing)
};

TEST(CaseScoringTest, NumericConditionsOnPresentAndMissingValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // A missing x takes part in comparisons as the system-missing number. It differs from 5, so
  // notEqual 5 holds, and it is above minus infinity, so greaterThan holds too. A declared missing
  // 99 is replaced in the same way, which is why equal 99 fails even for x = 99. Against NaN every
  // comparison is false except notEqual.
  const NumericRow rows[] = {
      {"equal hit", Op::kEqual, 5.0, true, false},
      {"equal declared missing number", Op::kEqual, 99.0, false, false},
      {"notEqual", Op::kNotEqual, 5.0, false, true},
      {"notEqual other", Op::kNotEqual, 4.0, true, true},
      {"lessThan", Op::kLessThan, 6.0, true, false},
      {"lessThan bound", Op::kLessThan, 5.0, false, false},
      {"lessOrEqual bound", Op::kLessOrEqual, 5.0, true, false},
      {"lessOrEqual below", Op::kLessOrEqual, 4.0, false, false},
      {"greaterThan", Op::kGreaterThan, 4.0, true, false},
      {"greaterThan bound", Op::kGreaterThan, 5.0, false, false},
      {"greaterThan compares sysmis as a number", Op::kGreaterThan, -inf, true, true},
      {"greaterOrEqual bound", Op::kGreaterOrEqual, 5.0, true, false},
      {"greaterOrEqual sysmis as a number", Op::kGreaterOrEqual, kSysmis, true, true},
      {"isMissing", Op::kIsMissing, 0.0, false, true},
      {"isNotMissing", Op::kIsNotMissing, 0.0, true, false},
      {"notEqual NaN value", Op::kNotEqual, kNaN, true, true},
      {"equal NaN value", Op::kEqual, kNaN, false, false},
      // An operator code outside the table gives the condition no outcome;
      // alone in a rule, the rule does not fire.
      {"unknown operator 9", 9, 5.0, false, false},
      {"unknown operator -1", -1, 5.0, false, false},
  };
  for (const NumericRow& row : rows) {
    // Both runs share their expected values, so the flat and the nested evaluation are held to the
    // same table.
    for (bool nested : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (nested ? " (nested)" : ""));
      // An unknown code is compiled as kEqual and patched afterwards. With the row's value 5, an
      // unpatched kEqual would fire for x = 5, so the expected false also proves that the patch
      // took effect.
      const bool known = row.op >= Op::kEqual && row.op <= Op::kIsNotMissing;
      const int code = row.op;
      OneRuleModel m(Simple("x", known ? row.op : Op::kEqual, row.value),
                     known ? Patch() : [code](Condition& c) { c.simpleOperator = code; }, nested);
      // The three cases run on one model in turn, so a value left over from the present x would
      // show in the absent case that follows.
      EXPECT_EQ(m.Fires({{"x", Cell::Number(5.0)}}), row.whenPresent);
      EXPECT_EQ(m.Fires({}), row.whenMissing) << "absent";
      EXPECT_EQ(m.Fires({{"x", Cell::Number(99.0)}}), row.whenMissing) << "declared missing";
    }
  }
}

// A NaN in the case is not taken for a missing value: isMissing is false. What remains is the
// ordinary rule that NaN differs from everything and has no order.
TEST(CaseScoringTest, NaNCaseValueFailsOrderedComparisons) {
  struct Row {
    int op;
    bool fires;
  } rows[] = {{Op::kNotEqual, true}, {Op::kEqual, false}, {Op::kLessThan, false},
              {Op::kGreaterOrEqual, false}, {Op::kIsMissing, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    OneRuleModel m(Simple("x", row.op, 1.0));
    EXPECT_EQ(m.Fires({{"x", Cell::Number(kNaN)}}), row.fires);
  }
}

// ----------------------------------------------------------------- string

TEST(CaseScoringTest, StringConditionsOnPresentUnknownAndMissingTexts) {
  // Cells: absent, declared missing "NA", unknown "zzz", declared "b".
  const Cells cells[] = {{}, {{"s", Cell::Text("NA")}}, {{"s", Cell::Text("zzz")}},
                         {{"s", Cell::Text("b")}}};
  // The four flags follow the order of the cells above.
  struct Row {
    const char* label;
    MakePredicate make;
    bool fires[4];
    Patch patch;
  };
  // Makes a maker: the operator is fixed now, while the codes of a and b are read when the
  // predicate is built, from the encoder of that particular model.
  auto set = [](SetPredicate::SimpleSetPredOperator op) {
    return [op](const ScoringModelBuilder& b) -> ScorePredicate* {
      return new SetPredicate(b.Var("s"), op, {b.Code("s", "a"), b.Code("s", "b")});
    };
  };
  auto equalB = [](const ScoringModelBuilder& b) -> ScorePredicate* {
    return new SimplePredicate(b.Var("s"), Op::kEqual, b.Code("s", "b"));
  };
  // The unknown text zzz is neither missing nor a member of the set, so isNotMissing and isNotIn
  // hold for it and isIn does not. The two missing cells satisfy isNotIn as well, so excluding
  // values does not exclude missing ones.
  const Row rows[] = {
      {"isMissing", Simple("s", Op::kIsMissing, 0.0), {true, true, false, false}, {}},
      {"isNotMissing", Simple("s", Op::kIsNotMissing, 0.0), {false, false, true, true}, {}},
      {"isIn a b", set(SetPredicate::kIsIn), {false, false, false, true}, {}},
      {"isNotIn a b", set(SetPredicate::kIsNotIn), {true, true, true, false}, {}},
      {"equal b", equalB, {false, false, false, true}, {}},
      // isIn compiled, then given code 5: no outcome, so never fires
      {"unknown set operator", set(SetPredicate::kIsIn), {false, false, false, false},
       [](Condition& c) { c.setOperator = 5; }},
  };
  for (const Row& row : rows) {
    for (bool nested : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (nested ? " (nested)" : ""));
      OneRuleModel m(row.make, row.patch, nested);
      // The cells are scored one after another on the same model, so the missing texts, the
      // unknown one and the declared one must not affect each other.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Fires(cells[i]), row.fires[i]) << "cell " << i;
    }
  }
}

// -------------------------------------------------------------- compounds

// Member letters: T (x > 0, true), F (x < 0, false), U (operator code 9 on
// x, no outcome of its own; compiled as equal to kUnknownMarker, then
// patched), 1 and 0 (constant true and false predicates),
// p (nested or of F and T: true), n (nested and of F and F: false).
const double kUnknownMarker = 12345.0;

// Each call creates new predicates, so a letter used twice gives two separate objects. The letters
// T and F have the stated outcomes as long as x is positive; the tests below use 5. The default
// branch takes n and any letter without a case of its own.
ScorePredicate* Member(const ScoringModelBuilder& b, char letter) {
  const ScoreDictVar* x = b.Var("x");
  switch (letter) {
    case 'T':
      return new SimplePredicate(x, Op::kGreaterThan, 0.0);
    case 'F':
      return new SimplePredicate(x, Op::kLessThan, 0.0);
    case 'U':
      return new SimplePredicate(x, Op::kEqual, kUnknownMarker);
    case '1':
      return new TruePredicate();
    case '0':
      return new FalsePredicate();
    case 'p':
      return new CompoundPredicate(ScorePredicate::kOr, {Member(b, 'F'), Member(b, 'T')});
    default:
      return new CompoundPredicate(ScorePredicate::kAnd, {Member(b, 'F'), Member(b, 'F')});
  }
}

TEST(CaseScoringTest, CompoundOperatorsAndMemberOrder) {
  struct Row {
    int op;
    const char* members;
    bool fires;
  };
  // For xor "TU" the T makes the running outcome true, U repeats it, and true xor true is false.
  // For and "TU" the repeated true keeps the result true. Under operator 7 the compound members
  // come first: "Fp" evaluates p as true, then F as false, and answers false, while "Tn" ends with
  // T and answers true.
  const Row rows[] = {
      {ScorePredicate::kOr, "FT", true},   {ScorePredicate::kOr, "FF", false},
      {ScorePredicate::kOr, "TF", true},   {ScorePredicate::kOr, "F1", true},
      {ScorePredicate::kOr, "nF", false},  {ScorePredicate::kOr, "Fp", true},
      {ScorePredicate::kAnd, "TT", true},  {ScorePredicate::kAnd, "TF", false},
      // and stops at its first false member: the later true one is not taken
      {ScorePredicate::kAnd, "FT", false}, {ScorePredicate::kAnd, "T0", false},
      {ScorePredicate::kAnd, "pT", true},
      // a member without an outcome repeats the running outcome
      {ScorePredicate::kAnd, "UT", false}, {ScorePredicate::kAnd, "TU", true},
      {ScorePredicate::kXor, "TTT", true}, {ScorePredicate::kXor, "TT", false},
      {ScorePredicate::kXor, "TF", true},  {ScorePredicate::kXor, "TU", false},
      {ScorePredicate::kXor, "FU", false}, {ScorePredicate::kXor, "1F", true},
      {ScorePredicate::kXor, "1T", false},
      // any other operator answers the last member evaluated; compound
      // members are evaluated before conditions
      {7, "TF", false},                    {7, "FT", true},
      {7, "Tn", true},                     {7, "Fp", false},
  };
  // The marker value identifies the conditions made for U. Testing isSimple first matters because
  // the value field has no such meaning in other kinds of condition.
  const Patch markUnknown = [](Condition& c) {
    if (c.isSimple && c.value == kUnknownMarker) c.simpleOperator = 9;
  };
  for (const Row& row : rows) {
    for (bool nested : {false, true}) {
      SCOPED_TRACE(std::to_string(row.op) + " " + row.members + (nested ? " (nested)" : ""));
      const MakePredicate make = [&row](const ScoringModelBuilder& b) {
        std::vector<ScorePredicate*> members;
        // The predicates are built anew whenever the maker runs, so the flat and the nested model
        // do not share any.
        for (const char* c = row.members; *c != '\0'; ++c) members.push_back(Member(b, *c));
        return new CompoundPredicate(row.op, members);
      };
      OneRuleModel m(make, markUnknown, nested);
      EXPECT_EQ(m.Fires({{"x", Cell::Number(5.0)}}), row.fires);
    }
  }
}

TEST(CaseScoringTest, ConstantRules) {
  // An empty case is enough for the true rule, and a present x does not wake the false one:
  // constant rules ignore the data.
  OneRuleModel always([](const ScoringModelBuilder&) { return new TruePredicate(); });
  EXPECT_TRUE(always.Fires({}));
  OneRuleModel never([](const ScoringModelBuilder&) { return new FalsePredicate(); });
  EXPECT_FALSE(never.Fires({{"x", Cell::Number(5.0)}}));
}

// ------------------------------------------------------ selection methods

struct RuleRow {
  const char* id;
  const char* score;
  double weight;
  double confidence;
  // Chooses between a constant true and a constant false predicate, so the table controls which
  // rules fire without any field.
  bool fires;
};

struct MethodRow {
  const char* label;
  RuleSetModel::RuleSetMethod method;
  std::vector<RuleRow> rules;
  const char* category;
  double value;
  std::vector<std::string> ids;
};

TEST(CaseScoringTest, SelectionMethodsOfOneModel) {
  using M = RuleSetModel;
  // In the first weightedSum row c1 collects 1.0 + 0.5 = 1.5 against 1.0 for c2, and the
  // confidence is 1.5 divided by the 3 fired rules. With zero weights no sum rises above the
  // start, which leaves the first category, c0, with confidence 0. Under weightedMax the
  // confidence is that of the winning rule: R2 with 0.7 comes before the equal R3 and gives 0.2.
  const MethodRow rows[] = {
      {"firstHit lists only the first fired rule", M::firstHit,
       {{"A", "c1", 0.3, 0.9, true}, {"B", "c2", 1.0, 0.5, true}}, "c1", 0.9, {"A"}},
      {"firstHit skips rules that do not fire", M::firstHit,
       {{"A", "c1", 1.0, 0.9, false}, {"B", "c2", 1.0, 0.5, true}, {"C", "c0", 1.0, 0.1, true}},
       "c2", 0.5, {"B"}},
      {"weightedSum", M::weightedSum,
       {{"R1", "c2", 1.0, 0.1, true}, {"R2", "c1", 1.0, 0.2, true}, {"R3", "c1", 0.5, 0.3, true}},
       "c1", 1.5 / 3, {"R1", "R2", "R3"}},
      {"weightedSum tie goes to the category that reached it first", M::weightedSum,
       {{"R1", "c2", 1.0, 0.1, true}, {"R2", "c1", 1.0, 0.2, true}}, "c2", 1.0 / 2, {"R1", "R2"}},
      {"weightedSum all zero weights", M::weightedSum,
       {{"R1", "c2", 0.0, 0.1, true}, {"R2", "c1", 0.0, 0.2, true}}, "c0", 0.0, {"R1", "R2"}},
      {"weightedSum ignores rules that do not fire", M::weightedSum,
       {{"R1", "c1", 5.0, 0.1, false}, {"R2", "c2", 1.0, 0.2, true}}, "c2", 1.0, {"R2"}},
      {"weightedMax keeps the earlier of equal weights", M::weightedMax,
       {{"R1", "c0", 0.5, 0.1, true}, {"R2", "c1", 0.7, 0.2, true}, {"R3", "c2", 0.7, 0.3, true}},
       "c1", 0.2, {"R1", "R2", "R3"}},
      {"weightedMax takes the first fired rule whatever its weight", M::weightedMax,
       {{"R1", "c2", -1.0, 0.4, true}, {"R2", "c1", -2.0, 0.6, true}}, "c2", 0.4, {"R1", "R2"}},
      {"firstHit none fires", M::firstHit, {{"A", "c1", 1.0, 0.9, false}}, "c2", 0.25, {}},
      {"weightedSum none fires", M::weightedSum, {{"A", "c1", 1.0, 0.9, false}}, "c2", 0.25, {}},
      {"weightedMax none fires", M::weightedMax, {{"A", "c1", 1.0, 0.9, false}}, "c2", 0.25, {}},
  };
  for (const MethodRow& row : rows) {
    SCOPED_TRACE(row.label);
    ScoringModelBuilder b({"c0", "c1", "c2"});
    ASSERT_TRUE(b.Finish());
    b.SetMethod(0, row.method);
    // The default is c2, not the first category, so the rows where no rule fires cannot pass on a
    // plain index 0.
    b.SetDefault(0, "c2", 0.25);
    for (const RuleRow& rule : row.rules) {
      // One branch is cast to the base class because the conditional operator finds no common type
      // for two unrelated derived pointers.
      ScorePredicate* p = rule.fires ? static_cast<ScorePredicate*>(new TruePredicate())
                                     : new FalsePredicate();
      ASSERT_TRUE(b.AddRule(0, rule.id, rule.score, rule.weight, rule.confidence, p));
    }
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Prediction(), row.category);
    // The expected confidence is the result of a division in some rows, so the comparison allows
    // for rounding in the last places.
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), row.value);
    EXPECT_EQ(b.RuleResult()->GetRuleIDFire(), row.ids);
  }
}

// --------------------------------------------------------------- failures

TEST(CaseScoringTest, NullCaseRecordGivesStatusAndTraceAndLeavesResult) {
  ScoringModelBuilder b({"no", "yes"});
  ASSERT_TRUE(b.Finish());
  ASSERT_TRUE(b.AddRule(0, "r", "yes", 1.0, 0.5, new TruePredicate()));
  // A successful score comes first so that the result has a prediction, a confidence and a fired
  // rule that the failing call could damage.
  ASSERT_FALSE(b.Score({}).IsError());
  ScoreResult* before = b.Result();
  const ScoreValue* prediction = before->GetPrediction();

  std::vector<std::string> lines;
  ScoringLog* log = ScoringLog::GetInstance();
  log->SetLevel(1);
  // The log is a single shared instance and the sink refers to a local variable. Both the sink and
  // the level are reset right after the call, ahead of the checks, so that later tests do not
  // write into a vector that is gone.
  log->SetSink([&lines](const std::string& line) { lines.push_back(line); });
  const KVScore::KVStatus status = b.Model().GetScore(nullptr, b.Result(), true);
  log->SetSink({});
  log->SetLevel(0);

  EXPECT_TRUE(status.IsError());
  EXPECT_EQ(status.GetErrorCode(), 90029);
  EXPECT_FALSE(status.GetFlag());
  // The failing call writes exactly one trace line.
  EXPECT_EQ(lines, std::vector<std::string>{"KVStatus error code is :90029"});
  EXPECT_EQ(b.Result(), before);
  EXPECT_EQ(before->GetPrediction(), prediction);
  EXPECT_DOUBLE_EQ(before->GetConfidence(), 0.5);
  EXPECT_EQ(b.RuleResult()->GetRuleIDFire(), std::vector<std::string>{"r"});

  ScoreResult* none = nullptr;
  EXPECT_EQ(b.Model().GetScore(nullptr, none, false).GetErrorCode(), 90029);
  // On this failure no result object is created, so a null pointer passed in stays null.
  EXPECT_EQ(none, nullptr);
}

TEST(CaseScoringTest, FlagArgumentChangesNothing) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    OneRuleModel m(Simple("x", Op::kGreaterThan, 1.0));
    // GetScore receives the result pointer by reference, so the builder's own pointer is used here
    // and Prediction sees what the call did.
    ScoreResult*& result = m.b.Result();
    RuleSetModel& model = m.b.Model();
    EXPECT_FALSE(model.GetScore(&m.b.Case({{"x", Cell::Number(2.0)}}), result, flag).IsError());
    EXPECT_EQ(m.b.Prediction(), "yes");
    EXPECT_FALSE(model.GetScore(&m.b.Case({{"x", Cell::Number(0.0)}}), result, flag).IsError());
    // The bound is 1, so 2 gives "yes" and 0 gives "no", with either value of the flag.
    EXPECT_EQ(m.b.Prediction(), "no");
  }
}

// -------------------------------------------------------------- decisions

TEST(CaseScoringTest, CaseBeforeAlignmentIsScoredWithEveryPredictorMissing) {
  OneRuleModel m(Simple("x", Op::kIsMissing, 0.0));
  ScoreCaseRecord& record = m.b.Case({{"x", Cell::Number(5.0)}});
  // The record does hold x = 5. While it is not ready the fields are not matched to the
  // predictors, so isMissing answers true in spite of the stored number.
  record.SetReady(false);
  ASSERT_FALSE(m.b.Model().GetScore(&record, m.b.Result(), false).IsError());
  EXPECT_EQ(m.b.Prediction(), "yes");
  EXPECT_EQ(m.b.RuleResult()->GetRuleIDFire(), std::vector<std::string>{"r"});
  // The alignment is done at the next ready case; x is read from then on.
  record.SetReady(true);
  // The same model now reads x and the rule no longer fires, so the early case did not fix an
  // empty alignment for good.
  EXPECT_FALSE(m.Fires({{"x", Cell::Number(5.0)}}));
  EXPECT_TRUE(m.Fires({}));
}

TEST(CaseScoringTest, StringPredictorBeforeAlignmentIsMissing) {
  OneRuleModel m(Simple("s", Op::kIsMissing, 0.0));
  ScoreCaseRecord& record = m.b.Case({{"s", Cell::Text("a")}});
  record.SetReady(false);
  ASSERT_FALSE(m.b.Model().GetScore(&record, m.b.Result(), false).IsError());
  // The text "a" is a declared, valid value, so "yes" can only come from the cell not being read.
  EXPECT_EQ(m.b.Prediction(), "yes");
}

// A predicate kind the compiler does not know: the rule is refused, but the
// model's compiled rule set exists from then on, without rules.
class UnknownKindPredicate : public ScorePredicate {
 public:
  PredicateType GetPredType() const override { return static_cast<PredicateType>(9); }
};

TEST(CaseScoringTest, ModelWithoutCompiledRulesAnswersItsDefaults) {
  for (bool emptyRuleSet : {false, true}) {
    SCOPED_TRACE(emptyRuleSet ? "empty compiled rule set" : "no compiled rule set");
    ScoringModelBuilder b({"a", "b"});
    ASSERT_TRUE(b.Finish());
    // With weightedSum, a vote without weights would end at the first category, "a". The default
    // is "b", so the check shows that the default is used and not an empty vote.
    b.SetMethod(0, RuleSetModel::weightedSum);
    b.SetDefault(0, "b", 0.3);
    if (emptyRuleSet) {
      // The refused rule is the way to obtain a rule set that exists but has no rules, as opposed
      // to no rule set at all in the other round.
      EXPECT_FALSE(b.AddRule(0, "odd", "a", 1.0, 1.0, new UnknownKindPredicate()));
      ASSERT_EQ(b.Model().GetCompiledRuleSets().size(), 1u);
    } else {
      ASSERT_TRUE(b.Model().GetCompiledRuleSets().empty());
    }
    ASSERT_FALSE(b.Score({}).IsError());
    EXPECT_EQ(b.Prediction(), "b");
    EXPECT_DOUBLE_EQ(b.Result()->GetConfidence(), 0.3);
    EXPECT_TRUE(b.RuleResult()->GetRuleIDFire().empty());
  }
}

// ------------------------------------------------------------ allocations

TEST(CaseScoringTest, ScoringAllocatesNothingOnceTheResultExists) {
  ScoringModelBuilder b({"a", "b", "c"}, 2);
  b.AddNumeric("x", {99.0});
  b.AddNumeric("y");
  b.AddString("s", {"lo", "mid", "hi"}, {"NA"});
  ASSERT_TRUE(b.Finish());
  // Two selection methods are used because both go through all fired rules and list them, which
  // puts more work into the measured loop than firstHit would.
  b.SetMethod(0, RuleSetModel::weightedSum);
  b.SetMethod(1, RuleSetModel::weightedMax);
  b.SetDefault(0, "a", 0.1);
  b.SetDefault(1, "c", 0.2);
  for (int m = 0; m < 2; ++m) {
    const std::string prefix = "model" + std::to_string(m) + "_";
    ASSERT_TRUE(b.AddRule(m, prefix + "x_low", "a", 0.5, 0.6,
                          new SimplePredicate(b.Var("x"), Op::kLessThan, 10.0)));
    ASSERT_TRUE(b.AddRule(m, prefix + "s_in", "b", 0.9, 0.7,
                          new SetPredicate(b.Var("s"), SetPredicate::kIsIn,
                                           {b.Code("s", "mid"), b.Code("s", "hi")})));
    // The nested and of x > 0 twice makes this rule need the evaluation of nested compounds, so
    // that path is measured as well.
    ASSERT_TRUE(b.AddRule(
        m, prefix + "mixed", "c", 1.2, 0.8,
        new CompoundPredicate(ScorePredicate::kOr,
                              {new SimplePredicate(b.Var("y"), Op::kIsMissing, 0.0),
                               new CompoundPredicate(ScorePredicate::kAnd,
                                                     {Member(b, 'T'), Member(b, 'T')})})));
  }
  // The cases cover present, absent and declared missing values and a text outside the dictionary,
  // since each could take a path with its own allocations.
  const std::vector<Cells> pool = {
      {{"x", Cell::Number(5.0)}, {"y", Cell::Number(1.0)}, {"s", Cell::Text("mid")}},
      {{"x", Cell::Number(50.0)}, {"s", Cell::Text("lo")}},
      {{"x", Cell::Number(99.0)}, {"y", Cell::Number(2.0)}, {"s", Cell::Text("unknown text")}},
      {{"y", Cell::Number(3.0)}, {"s", Cell::Text("NA")}},
      {{"x", Cell::Number(1.0)}, {"s", Cell::Text("hi")}},
  };
  // Fill every record once, outside the count, so that only GetScore is
  // measured; the first pass also creates the result and grows its list.
  std::vector<std::unique_ptr<ScoreCaseRecord>> records;
  std::vector<std::string> names;
  // The record gets a column for each variable of the dictionary, the target included, so every
  // name in the pool can be found in it.
  for (const ScoreDictVar* var : b.Model().GetDictionary()->GetVariables()) {
    names.push_back(var->GetName());
  }
  for (const Cells& cells : pool) {
    auto record = std::make_unique<ScoreCaseRecord>(names);
    for (const auto& [name, cell] : cells) {
      const int position = record->GetFieldIndex(name);
      // A cell that is neither number nor text writes nothing. Fields not named in a pool entry
      // keep the state of a new record, which stands for an absent value.
      if (cell.kind == Cell::kNumber) record->SetNumber(position, cell.number);
      if (cell.kind == Cell::kText) record->SetText(position, cell.text);
    }
    records.push_back(std::move(record));
  }
  ScoreResult*& result = b.Result();
  // Makes sure that the warm-up fired some rules. Otherwise the zero below could come from a loop
  // that had no ids to store.
  size_t firedInWarmUp = 0;
  for (const auto& record : records) {
    ASSERT_FALSE(b.Model().GetScore(record.get(), result, false).IsError());
    firedInWarmUp += b.RuleResult()->GetRuleIDFireList().size();
  }
  ASSERT_GT(firedInWarmUp, 0u);

  g_allocations.store(0);
  g_counting.store(true);
  // The loop makes 15 calls, three passes over five records, and has no test macros inside,
  // because those may allocate and would be counted.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& record : records) b.Model().GetScore(record.get(), result, false);
  }
  // Counting stops before the check so that the test framework's own allocations stay out of the
  // number.
  g_counting.store(false);
  EXPECT_EQ(g_allocations.load(), 0);
  // The counter itself works: a heap allocation while counting is seen.
  g_counting.store(true);
  // The vector object and its buffer both come from the heap, so the counter must leave 0. Without
  // this probe a broken counter would let the check above pass.
  auto* probe = new std::vector<double>(4);
  g_counting.store(false);
  delete probe;
  EXPECT_GT(g_allocations.load(), 0);
}

}  // namespace
