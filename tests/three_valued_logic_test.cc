// ruleset-score --pmml-standard reads missing values with the PMML
// standard's three-valued logic: every combination of true, false and
// unknown members of and, or, xor and surrogate compounds (two and three
// members), and of each simple predicate, is scored through the program
// and compared with a small reference written from the standard's truth
// tables. Each compound is tested in four senses (it is true; its negation
// by xor with True is true, that is, it is false; a surrogate of it and
// True is true, that is, it is not false; the same of its negation), so
// that every way the rewrite builds a predicate is reached. Members of one
// field under a rule's top `and` that the plug-in refuses are scored by
// what they mean, with hand-worked results per row.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessOutcome;
using testing_support::RunProcess;
using testing_support::WriteFile;

const std::string kProgram = RULESET_SCORE_PATH;

enum V { F, T, U };

// The standard's tables for two members; three members fold from the left
// (each operator is associative, and surrogate takes the first known one).
constexpr V kAnd[3][3] = {{F, F, F}, {F, T, U}, {F, U, U}};
constexpr V kOr[3][3] = {{F, T, U}, {T, T, T}, {U, T, U}};
constexpr V kXor[3][3] = {{F, T, U}, {T, F, U}, {U, U, U}};
constexpr V kSurrogate[3][3] = {{F, F, F}, {T, T, T}, {F, T, U}};

V Fold(const std::string& op, const std::vector<V>& members) {
  const auto& table = op == "and" ? kAnd : op == "or" ? kOr : op == "xor" ? kXor : kSurrogate;
  V value = members.front();
  for (std::size_t i = 1; i < members.size(); ++i) value = table[value][members[i]];
  return value;
}

// Member i reads field i; its cell for a member value T, F or U.
struct Member {
  std::string predicate;
  std::string cells[3];  // indexed by V
};
const Member kMembers[] = {
    {R"(<SimplePredicate field="a" operator="equal" value="1"/>)", {"0", "1", ""}},
    {R"(<SimplePredicate field="b" operator="notEqual" value="0"/>)", {"0", "1", ""}},
    {R"(<SimpleSetPredicate field="c" booleanOperator="isNotIn"><Array n="1" type="string">n</Array></SimpleSetPredicate>)",
     {"n", "y", ""}}};

// Each simple predicate of field a, and its value for a = 1, a = 0, missing.
struct Simple {
  std::string name, predicate;
  V values[3];  // a = 1, a = 0, a missing
};
const Simple kSimples[] = {
    {"equal", R"(<SimplePredicate field="a" operator="equal" value="1"/>)", {T, F, U}},
    {"notEqual", R"(<SimplePredicate field="a" operator="notEqual" value="1"/>)", {F, T, U}},
    {"lessThan", R"(<SimplePredicate field="a" operator="lessThan" value="1"/>)", {F, T, U}},
    {"lessOrEqual", R"(<SimplePredicate field="a" operator="lessOrEqual" value="0"/>)", {F, T, U}},
    {"greaterThan", R"(<SimplePredicate field="a" operator="greaterThan" value="0"/>)", {T, F, U}},
    {"greaterOrEqual", R"(<SimplePredicate field="a" operator="greaterOrEqual" value="1"/>)",
     {T, F, U}},
    {"isMissing", R"(<SimplePredicate field="a" operator="isMissing"/>)", {F, F, T}},
    {"isNotMissing", R"(<SimplePredicate field="a" operator="isNotMissing"/>)", {T, T, F}},
    {"isIn", R"(<SimpleSetPredicate field="a" booleanOperator="isIn"><Array n="1" type="int">1</Array></SimpleSetPredicate>)",
     {T, F, U}},
    {"isNotIn", R"(<SimpleSetPredicate field="a" booleanOperator="isNotIn"><Array n="1" type="int">1</Array></SimpleSetPredicate>)",
     {F, T, U}},
};

std::string Compound(const std::string& op, const std::string& members) {
  return "<CompoundPredicate booleanOperator=\"" + op + "\">" + members + "</CompoundPredicate>";
}

// The four senses of a predicate P, each a rule predicate that is true
// exactly when P's value is in the set.
struct SenseRule {
  std::string suffix;
  std::set<V> fires;
  std::string (*wrap)(const std::string&);
};
const SenseRule kSenses[] = {
    {"", {T}, [](const std::string& p) { return p; }},
    {".not", {F}, [](const std::string& p) { return Compound("xor", "<True/>" + p); }},
    {".nf", {T, U}, [](const std::string& p) { return Compound("surrogate", p + "<True/>"); }},
    {".nt", {F, U},
     [](const std::string& p) {
       return Compound("surrogate", Compound("xor", "<True/>" + p) + "<True/>");
     }},
};

std::string Document(const std::string& rules) {
  return R"(<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary>
<DataField name="a" optype="continuous" dataType="double"/>
<DataField name="b" optype="continuous" dataType="double"/>
<DataField name="c" optype="categorical" dataType="string"><Value value="y"/><Value value="n"/></DataField>
<DataField name="o" optype="ordinal" dataType="string"><Value value="lo"/><Value value="mid"/><Value value="hi"/></DataField>
<DataField name="k" optype="categorical" dataType="string"><Value value="p"/><Value value="q"/><Value value="s"/></DataField>
<DataField name="n" optype="categorical" dataType="integer"><Value value="1"/><Value value="2"/><Value value="3"/></DataField>
<DataField name="t" optype="categorical" dataType="string"><Value value="yes"/><Value value="no"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="a"/><MiningField name="b"/><MiningField name="c"/>
<MiningField name="o"/><MiningField name="k"/><MiningField name="n"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="no"><RuleSelectionMethod criterion="weightedSum"/>
)" + rules + "</RuleSet></RuleSetModel></PMML>\n";
}

std::string Rule(const std::string& id, const std::string& predicate) {
  return "<SimpleRule id=\"" + id + "\" score=\"yes\">" + predicate + "</SimpleRule>\n";
}

class ThreeValuedLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing_support::MakeScratchDirectory("three_valued_logic_test");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Scores `input` (CSV with a header, no field invalid) with
  // --pmml-standard; the fired rules of each row.
  std::vector<std::set<std::string>> FiredRules(const std::string& document,
                                                const std::string& input) {
    WriteFile(m_dir / "m.pmml", document);
    WriteFile(m_dir / "in.csv", input);
    testing_support::ProcessOptions options;
    options.workingDirectory = m_dir.string();
    const ProcessOutcome outcome =
        RunProcess({kProgram, "--pmml-standard", "m.pmml", "in.csv"}, options);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::set<std::string>> fired;
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      // The last two cells: the fired rules and an empty invalid column.
      EXPECT_EQ(line.back(), ',') << line;
      line.pop_back();
      std::set<std::string> ids;
      std::istringstream cells(line.substr(line.rfind(',') + 1));
      std::string id;
      while (std::getline(cells, id, ';')) ids.insert(id);
      fired.push_back(ids);
    }
    return fired;
  }

  fs::path m_dir;
};

TEST_F(ThreeValuedLogicTest, CompoundsFollowTheStandardTruthTablesForEveryMemberCombination) {
  const std::vector<std::string> ops = {"and", "or", "xor", "surrogate"};
  std::string rules;
  for (const std::string& op : ops) {
    for (std::size_t n = 2; n <= 3; ++n) {
      std::string members;
      for (std::size_t i = 0; i < n; ++i) members += kMembers[i].predicate;
      for (const SenseRule& sense : kSenses) {
        rules += Rule(op + std::to_string(n) + sense.suffix, sense.wrap(Compound(op, members)));
      }
    }
  }
  // Compounds of one member are that member.
  for (const std::string& op : ops) rules += Rule(op + "1", Compound(op, kMembers[0].predicate));

  std::string input = "a,b,c\n";
  std::vector<std::vector<V>> rows;
  for (V x : {T, F, U}) {
    for (V y : {T, F, U}) {
      for (V z : {T, F, U}) {
        rows.push_back({x, y, z});
        input += kMembers[0].cells[x] + "," + kMembers[1].cells[y] + "," + kMembers[2].cells[z] +
                 "\n";
      }
    }
  }
  const std::vector<std::set<std::string>> fired = FiredRules(Document(rules), input);
  ASSERT_EQ(fired.size(), rows.size());
  const char* const names = "TFU";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<V>& row = rows[r];
    const std::string shown = {names[row[0]], names[row[1]], names[row[2]]};
    for (const std::string& op : ops) {
      for (std::size_t n = 2; n <= 3; ++n) {
        const V value = Fold(op, std::vector<V>(row.begin(), row.begin() + n));
        for (const SenseRule& sense : kSenses) {
          const std::string id = op + std::to_string(n) + sense.suffix;
          EXPECT_EQ(fired[r].count(id), sense.fires.count(value))
              << id << " with members " << shown.substr(0, n);
        }
      }
      EXPECT_EQ(fired[r].count(op + "1"), row[0] == T ? 1u : 0u) << op << "1 with " << shown;
    }
  }
}

TEST_F(ThreeValuedLogicTest, SimplePredicatesAreUnknownOnAMissingValueExceptTheMissingTests) {
  std::string rules;
  for (const Simple& simple : kSimples) {
    for (const SenseRule& sense : kSenses) {
      rules += Rule(simple.name + sense.suffix, sense.wrap(simple.predicate));
    }
  }
  const std::vector<std::set<std::string>> fired = FiredRules(Document(rules), "a\n1\n0\n\n");
  ASSERT_EQ(fired.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (const Simple& simple : kSimples) {
      for (const SenseRule& sense : kSenses) {
        EXPECT_EQ(fired[r].count(simple.name + sense.suffix), sense.fires.count(simple.values[r]))
            << simple.name << sense.suffix << " on row " << r;
      }
    }
  }
}

TEST_F(ThreeValuedLogicTest, OrdinalComparisonsAreUnknownOnAMissingValue) {
  // The plug-in orders a missing ordinal value below every category, so
  // lessThan and lessOrEqual are true on it as written; each ordering
  // comparison of field o, and its value for o = lo, o = hi, o missing.
  const Simple ordinals[] = {
      {"lessThan", R"(<SimplePredicate field="o" operator="lessThan" value="mid"/>)", {T, F, U}},
      {"lessOrEqual", R"(<SimplePredicate field="o" operator="lessOrEqual" value="lo"/>)",
       {T, F, U}},
      {"greaterThan", R"(<SimplePredicate field="o" operator="greaterThan" value="mid"/>)",
       {F, T, U}},
      {"greaterOrEqual", R"(<SimplePredicate field="o" operator="greaterOrEqual" value="hi"/>)",
       {F, T, U}},
  };
  std::string rules;
  for (const Simple& simple : ordinals) {
    for (const SenseRule& sense : kSenses) {
      rules += Rule(simple.name + sense.suffix, sense.wrap(simple.predicate));
    }
  }
  const std::vector<std::set<std::string>> fired = FiredRules(Document(rules), "o\nlo\nhi\n\n");
  ASSERT_EQ(fired.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (const Simple& simple : ordinals) {
      for (const SenseRule& sense : kSenses) {
        EXPECT_EQ(fired[r].count(simple.name + sense.suffix), sense.fires.count(simple.values[r]))
            << simple.name << sense.suffix << " on row " << r;
      }
    }
  }
}

TEST_F(ThreeValuedLogicTest, NestingThatWouldGrowPastTheBoundRefusesTheDocument) {
  // Alternating and / surrogate levels refer to each member in several
  // senses: the rewrite doubles at each level.
  std::string predicate = kMembers[0].predicate;
  for (int level = 0; level < 24; ++level) {
    predicate = Compound(level % 2 == 0 ? "surrogate" : "and",
                         predicate + (level % 2 == 0 ? kMembers[1].predicate
                                                     : kMembers[0].predicate));
  }
  WriteFile(m_dir / "m.pmml", Document(Rule("deep", predicate)));
  WriteFile(m_dir / "in.csv", "a,b,c\n1,1,y\n");
  testing_support::ProcessOptions options;
  options.workingDirectory = m_dir.string();
  const ProcessOutcome outcome =
      RunProcess({kProgram, "--pmml-standard", "m.pmml", "in.csv"}, options);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("error 100017: the document has more than ", 0), 0u) << outcome.err;
  EXPECT_NE(outcome.err.find("SimpleRule deep"), std::string::npos) << outcome.err;
  // Without the option the plug-in judges it as written.
  const ProcessOutcome plain = RunProcess({kProgram, "m.pmml", "in.csv"}, options);
  EXPECT_EQ(plain.status, 0) << plain.err;
}

TEST_F(ThreeValuedLogicTest, APredicateTheReadingDoesNotKnowIsLeftForThePluginToJudge) {
  // A member without a field, an unknown operator, an empty compound: the
  // rule is left as written and the plug-in refuses it as it would
  // without the option.
  const std::string cases[] = {
      Compound("xor", "<True/>" + std::string(R"(<SimplePredicate operator="notEqual" value="1"/>)")),
      Compound("xor", "<True/>" + std::string(R"(<SimplePredicate field="a" operator="near" value="1"/>)")),
      Compound("surrogate", kMembers[0].predicate + Compound("and", "")),
  };
  for (const std::string& predicate : cases) {
    WriteFile(m_dir / "m.pmml", Document(Rule("r", predicate)));
    WriteFile(m_dir / "in.csv", "a,b,c\n1,1,y\n");
    testing_support::ProcessOptions options;
    options.workingDirectory = m_dir.string();
    const ProcessOutcome outcome =
        RunProcess({kProgram, "--pmml-standard", "m.pmml", "in.csv"}, options);
    EXPECT_EQ(outcome.status, 1) << predicate << ": " << outcome.err;
    EXPECT_EQ(outcome.err.rfind("error ", 0), 0u) << predicate << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << predicate;
  }
}

TEST_F(ThreeValuedLogicTest, ACompoundRulesPredicateIsReadTheSameWay) {
  // A notEqual guard on a missing value is unknown: the rules inside do
  // not fire (without the option the guard is true there).
  const std::string rules = "<CompoundRule>" + kMembers[1].predicate +
                            Rule("inner", "<True/>") + "</CompoundRule>\n" +
                            Rule("plain", kMembers[0].predicate);
  const std::vector<std::set<std::string>> fired =
      FiredRules(Document(rules), "a,b,c\n1,1,y\n0,0,y\n1,,y\n");
  const std::vector<std::set<std::string>> expected = {{"inner", "plain"}, {}, {"plain"}};
  EXPECT_EQ(fired, expected);
}

TEST_F(ThreeValuedLogicTest, ATopAndOfOneFieldsMembersThePluginRefusesIsReadByItsMeaning) {
  // Members of one field under a rule's top `and` (set predicates also
  // under a top `or`) that the plug-in refuses
  // as written (an empty range or two values of a categorical field:
  // 260157; an ordinal comparison that leaves no category: 260224; a
  // second set predicate of a field: 260272), and look-alikes it accepts.
  // Rows: a = 4, k = p, o = lo, n = 1; a = 6, k = q, o = mid, n = 2; all
  // missing; a = 2, k = s, o = hi, n = 3. A missing value leaves every member unknown, so
  // no rule below fires on the third row.
  const auto set = [](const char* field, const char* op, const char* type, const char* values) {
    return std::string("<SimpleSetPredicate field=\"") + field + "\" booleanOperator=\"" + op +
           "\"><Array type=\"" + type + "\">" + values + "</Array></SimpleSetPredicate>";
  };
  const auto simple = [](const char* field, const char* op, const char* value) {
    return std::string("<SimplePredicate field=\"") + field + "\" operator=\"" + op +
           "\" value=\"" + value + "\"/>";
  };
  struct Case {
    std::string id, predicate, refusal;  // refusal: the plug-in's error without the option
    V fires[4];
  };
  const Case cases[] = {
      {"range", Compound("and", simple("a", "greaterThan", "5") + simple("a", "lessThan", "3")),
       "260157", {F, F, F, F}},
      {"rangeAndOther",
       Compound("and", simple("k", "equal", "p") + simple("a", "greaterOrEqual", "5") +
                           simple("a", "lessOrEqual", "4.5")),
       "260157", {F, F, F, F}},
      {"twoValues", Compound("and", simple("k", "equal", "p") + simple("k", "equal", "q")),
       "260157", {F, F, F, F}},
      {"belowLowest", simple("o", "lessThan", "lo"), "260224", {F, F, F, F}},
      {"aboveHighest", Compound("and", simple("o", "greaterThan", "hi") + simple("a", "greaterThan", "0")),
       "260224", {F, F, F, F}},
      {"inAndIn", Compound("and", set("k", "isIn", "string", "p q") + set("k", "isIn", "string", "q s")),
       "260272", {F, T, F, F}},
      {"inAndNotIn",
       Compound("and", set("k", "isIn", "string", "p q s") + set("k", "isNotIn", "string", "p")),
       "260272", {F, T, F, T}},
      {"notInAndNotIn",
       Compound("and", set("k", "isNotIn", "string", "p") + set("k", "isNotIn", "string", "q")),
       "260272", {F, F, F, T}},
      {"disjointSets", Compound("and", set("k", "isIn", "string", "p") + set("k", "isIn", "string", "q")),
       "260272", {F, F, F, F}},
      {"setsAndOther",
       Compound("and", set("k", "isIn", "string", "p q") + simple("a", "greaterThan", "3") +
                           set("k", "isIn", "string", "\"p\" s")),
       "260272", {T, F, F, F}},
      {"numberSets", Compound("and", set("n", "isIn", "int", "1 2") + set("n", "isIn", "int", "01 3")),
       "260272", {T, F, F, F}},
      // Under a top `or`.
      {"orInIn", Compound("or", set("k", "isIn", "string", "p") + set("k", "isIn", "string", "q")),
       "260272", {T, T, F, F}},
      {"orNotInNotIn",
       Compound("or", set("k", "isNotIn", "string", "p q") + set("k", "isNotIn", "string", "q s")),
       "260272", {T, F, F, T}},
      {"orInNotIn", Compound("or", set("k", "isIn", "string", "p") + set("k", "isNotIn", "string", "p q")),
       "260272", {T, F, F, T}},
      {"orEveryValue", Compound("or", set("k", "isIn", "string", "p") + set("k", "isNotIn", "string", "p")),
       "260272", {T, T, F, T}},
      {"orWithOther",
       Compound("or", set("k", "isIn", "string", "p") + simple("a", "lessThan", "3") +
                          set("k", "isIn", "string", "q")),
       "260272", {T, T, F, T}},
      // Accepted as written: left alone, scored as before.
      {"rangeLeft", Compound("and", simple("a", "greaterThan", "3") + simple("a", "lessThan", "5")),
       "", {T, F, F, F}},
      {"lowestLeft", simple("o", "lessOrEqual", "lo"), "", {T, F, F, F}},
  };
  const std::string input = "a,k,o,n\n4,p,lo,1\n6,q,mid,2\n,,,\n2,s,hi,3\n";
  std::string rules;
  for (const Case& c : cases) rules += Rule(c.id, c.predicate);
  // A CompoundRule whose predicate is never true: its rules never fire.
  rules += "<CompoundRule>" + cases[0].predicate + Rule("inner", "<True/>") + "</CompoundRule>\n";
  const std::vector<std::set<std::string>> fired = FiredRules(Document(rules), input);
  ASSERT_EQ(fired.size(), 4u);
  for (std::size_t r = 0; r < 4; ++r) {
    for (const Case& c : cases) {
      EXPECT_EQ(fired[r].count(c.id), c.fires[r] == T ? 1u : 0u) << c.id << " on row " << r;
    }
    EXPECT_EQ(fired[r].count("inner"), 0u) << "row " << r;
  }
  // Without the option each is refused as before.
  testing_support::ProcessOptions options;
  options.workingDirectory = m_dir.string();
  WriteFile(m_dir / "in.csv", input);
  for (const Case& c : cases) {
    WriteFile(m_dir / "m.pmml", Document(Rule(c.id, c.predicate)));
    const ProcessOutcome plain = RunProcess({kProgram, "m.pmml", "in.csv"}, options);
    if (c.refusal.empty()) {
      EXPECT_EQ(plain.status, 0) << c.id << ": " << plain.err;
    } else {
      EXPECT_EQ(plain.status, 1) << c.id;
      EXPECT_EQ(plain.err.rfind("error " + c.refusal + ":", 0), 0u) << c.id << ": " << plain.err;
    }
  }
}

TEST_F(ThreeValuedLogicTest, OneFieldsMembersBelowTheTopAndAreLeftForThePluginToJudge) {
  // Under xor an unknown and a false member differ (xor of True and an
  // empty range is true on a present value, unknown on a missing one), so
  // an empty range there is not read as False; nor is one beside a member
  // of an undeclared field, whose error it would hide.
  const std::string range = R"(<SimplePredicate field="a" operator="greaterThan" value="5"/>)"
                            R"(<SimplePredicate field="a" operator="lessThan" value="3"/>)";
  const std::pair<std::string, std::string> cases[] = {
      {Compound("xor", "<True/>" + Compound("and", range)), "error 260157:"},
      {Compound("and", range + R"(<SimplePredicate field="zz" operator="equal" value="1"/>)"),
       "error 100004:"},
  };
  WriteFile(m_dir / "in.csv", "a\n4\n");
  testing_support::ProcessOptions options;
  options.workingDirectory = m_dir.string();
  for (const auto& [predicate, error] : cases) {
    WriteFile(m_dir / "m.pmml", Document(Rule("r", predicate)));
    const ProcessOutcome outcome =
        RunProcess({kProgram, "--pmml-standard", "m.pmml", "in.csv"}, options);
    EXPECT_EQ(outcome.status, 1) << predicate;
    EXPECT_EQ(outcome.err.rfind(error, 0), 0u) << predicate << ": " << outcome.err;
  }
}

}  // namespace
