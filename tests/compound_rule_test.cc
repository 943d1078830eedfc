// CompoundRule elements: each nested SimpleRule is one rule whose condition
// is the and of the enclosing compound rules' predicates and its own. A
// document nested two and three levels deep must translate, score and
// display exactly as the same rules written flat, also when every element
// carries a namespace prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/rule_set_engine.h"
#include "tests/support/pmml_test_support.h"
#include "tests/support/predicate_text.h"
#include "translation/give_my_translator.h"

namespace {

using namespace testing_support;
using namespace predicate_text;

const char* const kFields =
    "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"y\" optype=\"continuous\" dataType=\"double\"/>\n"
    "<DataField name=\"z\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"a\"/><Value value=\"b\"/><Value value=\"c\"/></DataField>\n"
    "<DataField name=\"risk\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"low\"/><Value value=\"high\"/><Value value=\"mid\"/></DataField>\n";

std::string Doc(const std::string& rules, const std::string& criterion = "weightedSum") {
  return PmmlDocument(
      kFields,
      "<RuleSetModel functionName=\"classification\">\n<MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"y\"/><MiningField name=\"z\"/>"
      "<MiningField name=\"risk\" usageType=\"predicted\"/></MiningSchema>\n"
      "<RuleSet defaultScore=\"low\" defaultConfidence=\"0.1\">"
      "<RuleSelectionMethod criterion=\"" +
          criterion + "\"/>\n" + rules + "</RuleSet>\n</RuleSetModel>\n");
}

std::string Rule(const std::string& id, const std::string& score, const std::string& content) {
  return "<SimpleRule id=\"" + id + "\" score=\"" + score +
         "\" confidence=\"0.8\" weight=\"0.5\">" + content + "</SimpleRule>\n";
}

std::string CompoundRule(const std::string& predicate, const std::string& rules) {
  return "<CompoundRule>" + predicate + "\n" + rules + "</CompoundRule>\n";
}

std::string DisplayOf(const RuleSetModel& model) {
  std::ostringstream out;
  model.Display(out);
  return out.str();
}

const std::vector<std::map<std::string, std::string>> kCases = {
    {{"x", "3"}, {"y", "2"}, {"z", "a"}},  {{"x", "3"}, {"y", "-1"}, {"z", "b"}},
    {{"x", "0"}, {"y", "2"}, {"z", "a"}},  {{"x", "7"}, {"y", "11"}, {"z", "a"}},
    {{"x", "4.5"}, {"y", "20"}, {"z", "c"}}, {{"y", "-5"}, {"z", "b"}},
};

TEST(CompoundRule, NestedRulesScoreAndDisplayAsTheirFlatEquivalents) {
  struct Row {
    const char* what;
    std::string nested;
    std::string flat;
  };
  const std::string xAbove1 = P("x", "greaterThan", "1");
  const std::string yOutside = Compound("or", P("y", "lessThan", "0") + P("y", "greaterThan", "10"));
  const std::vector<Row> rows = {
      {"two levels; two bounds on x merge into one split",
       CompoundRule(xAbove1, Rule("r1", "high", P("x", "lessThan", "5")) +
                                 Rule("r2", "mid", P("y", "equal", "2"))) +
           Rule("r3", "low", "<True/>"),
       Rule("r1", "high", Compound("and", xAbove1 + P("x", "lessThan", "5"))) +
           Rule("r2", "mid", Compound("and", xAbove1 + P("y", "equal", "2"))) +
           Rule("r3", "low", "<True/>")},
      {"three levels with a compound and a set predicate",
       CompoundRule(xAbove1,
                    CompoundRule(yOutside, Rule("r1", "high", Set("z", "isIn", "string", "a b")) +
                                               Rule("r2", "mid", P("x", "greaterThan", "6"))) +
                        Rule("r3", "low", P("z", "equal", "c"))),
       Rule("r1", "high", Compound("and", xAbove1 + yOutside + Set("z", "isIn", "string", "a b"))) +
           Rule("r2", "mid", Compound("and", xAbove1 + yOutside + P("x", "greaterThan", "6"))) +
           Rule("r3", "low", Compound("and", xAbove1 + P("z", "equal", "c")))},
      {"a split step that stops the walk; a later bound on x still joins x's split",
       CompoundRule(xAbove1,
                    CompoundRule(Set("y", "isIn", "real", "1 2"),
                                 Rule("r1", "high", P("x", "lessThan", "5")) +
                                     Rule("r2", "mid", P("z", "equal", "a")))),
       Rule("r1", "high",
            Compound("and", xAbove1 + Set("y", "isIn", "real", "1 2") + P("x", "lessThan", "5"))) +
           Rule("r2", "mid",
                Compound("and", xAbove1 + Set("y", "isIn", "real", "1 2") + P("z", "equal", "a")))},
      {"bounds that cross in the guards, closed by the rule's isNotMissing",
       CompoundRule(P("x", "greaterThan", "5"),
                    CompoundRule(P("x", "lessThan", "3"), Rule("r1", "high", P("x", "isNotMissing")))),
       Rule("r1", "high",
            Compound("and", P("x", "greaterThan", "5") + P("x", "lessThan", "3") +
                                P("x", "isNotMissing")))},
  };
  for (const Row& row : rows) {
    for (const char* criterion : {"weightedSum", "firstHit", "weightedMax"}) {
      SCOPED_TRACE(std::string(row.what) + ", " + criterion);
      auto nested = Translate(Doc(row.nested, criterion));
      auto flat = Translate(Doc(row.flat, criterion));
      // Every element written with a namespace prefix reads the same.
      auto prefixed = Translate(PrefixedCopy(Doc(row.nested, criterion)));
      ASSERT_NE(nested, nullptr);
      ASSERT_NE(flat, nullptr);
      ASSERT_NE(prefixed, nullptr);
      EXPECT_EQ(DisplayOf(*nested), DisplayOf(*flat));
      EXPECT_EQ(DisplayOf(*prefixed), DisplayOf(*flat));
      CaseScorer nestedScorer(*nested);
      CaseScorer flatScorer(*flat);
      CaseScorer prefixedScorer(*prefixed);
      for (const auto& fields : kCases) {
        const Scored a = nestedScorer.Score(fields);
        const Scored b = flatScorer.Score(fields);
        const Scored c = prefixedScorer.Score(fields);
        EXPECT_EQ(a.prediction, b.prediction);
        EXPECT_EQ(a.confidence, b.confidence);
        EXPECT_EQ(a.ruleIds, b.ruleIds);
        EXPECT_EQ(c.prediction, b.prediction);
        EXPECT_EQ(c.ruleIds, b.ruleIds);
      }
    }
  }
  // The guard decides: x = 0 fails the outer predicate, so only r3 of the
  // first row fires.
  auto model = Translate(Doc(rows[0].nested));
  ASSERT_NE(model, nullptr);
  CaseScorer scorer(*model);
  EXPECT_EQ(scorer.Score(kCases[2]).ruleIds, std::vector<std::string>{"r3"});
  EXPECT_EQ(scorer.Score(kCases[0]).ruleIds, (std::vector<std::string>{"r1", "r2", "r3"}));
}

// A generated tree of compound rules, four levels deep with some 200
// rules, against the same rules written flat: each compound rule's guard is
// compiled once and evaluated once per case, and a failing guard drops the
// rules under it, which run across the 64-rule words of the rule tables.
// Scored through the tables and rule by rule, under each criterion.
struct GeneratedTree {
  std::string nested;
  std::string flat;
  int rules = 0;
};

class TreeWriter {
 public:
  explicit TreeWriter(unsigned seed) : m_state(seed) {}

  GeneratedTree Write() {
    GeneratedTree tree;
    Level(0, {}, tree);
    return tree;
  }

 private:
  // A number as the value of a predicate.
  const char* N(long number) {
    m_texts.push_back(std::to_string(number));
    return m_texts.back().c_str();
  }
  unsigned Next(unsigned bound) {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 16) % bound;
  }
  // Bounds that never cross: guards bound x from below and y from above,
  // rules x from above and y from below; z appears in rules only, and in
  // compound guards.
  std::string Guard() {
    switch (Next(4)) {
      case 0: return P("x", "greaterThan", N(static_cast<int>(Next(4)) - 1));
      case 1: return P("y", "lessThan", N(3 + Next(6)));
      case 2:
        return Compound("or", P("x", "greaterThan", N(Next(3))) +
                                  P("z", "equal", Next(2) == 0 ? "a" : "b"));
      default:
        // Constant under and: a guard that never holds, or always.
        return Compound("and", P("x", "greaterThan", "-5") + P("y", "lessThan", "100") +
                                   (Next(3) == 0 ? "<False/>" : "<True/>"));
    }
  }
  std::string Own() {
    switch (Next(4)) {
      case 0: return P("x", "lessThan", N(4 + Next(6)));
      case 1: return P("y", "greaterThan", N(static_cast<int>(Next(6)) - 3));
      case 2: return P("z", "equal", std::vector<const char*>{"a", "b", "c"}[Next(3)]);
      default: return Set("z", "isIn", "string", "a b");
    }
  }
  void Level(int depth, const std::vector<std::string>& guards, GeneratedTree& tree) {
    const int items = depth == 0 ? 6 : 3 + static_cast<int>(Next(12));
    for (int i = 0; i < items; ++i) {
      if (depth < 4 && Next(3) == 0) {
        std::vector<std::string> inner = guards;
        inner.push_back(Guard());
        tree.nested += "<CompoundRule>" + inner.back() + "\n";
        Level(depth + 1, inner, tree);
        tree.nested += "</CompoundRule>\n";
        continue;
      }
      const std::string id = "r" + std::to_string(tree.rules++);
      const std::string score = std::vector<std::string>{"low", "high", "mid"}[Next(3)];
      const std::string own = Own();
      tree.nested += Rule(id, score, own);
      std::string members;
      for (const std::string& g : guards) members += g;
      tree.flat += Rule(id, score, guards.empty() ? own : Compound("and", members + own));
    }
  }
  unsigned m_state;
  std::deque<std::string> m_texts;
};

TEST(CompoundRule, AGeneratedTreeScoresAsItsFlatRulesThroughEveryPath) {
  std::vector<std::map<std::string, std::string>> cases;
  for (const char* x : {"-2", "0", "0.5", "1", "2.5", "3", "5", "8", "11"}) {
    for (const char* y : {"-4", "-1", "2", "4", "6", "9"}) {
      for (const char* z : {"a", "b", "c"}) cases.push_back({{"x", x}, {"y", y}, {"z", z}});
    }
  }
  cases.push_back({{"y", "2"}, {"z", "a"}});
  for (unsigned seed : {1u, 2u, 3u}) {
    const GeneratedTree tree = TreeWriter(seed).Write();
    ASSERT_GT(tree.rules, 130) << "seed " << seed;
    for (const char* criterion : {"weightedSum", "firstHit", "weightedMax"}) {
      // Rows per location, every rule on its own, and every table kept as
      // a row every 4 locations and the flips between.
      struct Way {
        const char* name;
        bool tables;
        std::size_t denseBudget;
      };
      for (const Way way : {Way{"tables", true, std::size_t{16} << 20},
                            Way{"rule by rule", false, std::size_t{16} << 20},
                            Way{"sparse tables", true, 0}}) {
        const bool tables = way.tables;
        SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + ", " + criterion + ", " +
                     way.name);
        auto nested = Translate(Doc(tree.nested, criterion));
        auto flat = Translate(Doc(tree.flat, criterion));
        ASSERT_NE(nested, nullptr);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(DisplayOf(*nested), DisplayOf(*flat));
        nested->SetEvaluationOptions(tables, std::size_t{16} << 20, std::size_t{256} << 20);
        flat->SetEvaluationOptions(tables, std::size_t{16} << 20, std::size_t{256} << 20);
        nested->SetSparseTables(way.denseBudget, 4);
        flat->SetSparseTables(way.denseBudget, 4);
        CaseScorer nestedScorer(*nested);
        CaseScorer flatScorer(*flat);
        std::set<std::string> everFired;
        std::size_t fewest = cases.size() * 1000;
        std::size_t most = 0;
        for (const auto& fields : cases) {
          const Scored a = nestedScorer.Score(fields);
          const Scored b = flatScorer.Score(fields);
          EXPECT_EQ(a.prediction, b.prediction);
          EXPECT_EQ(a.confidence, b.confidence);
          EXPECT_EQ(a.ruleIds, b.ruleIds);
          everFired.insert(a.ruleIds.begin(), a.ruleIds.end());
          fewest = std::min(fewest, a.ruleIds.size());
          most = std::max(most, a.ruleIds.size());
        }
        // The cases reach both sides: most rules fire in some case, and
        // failing guards drop most of them in others.
        if (std::string(criterion) == "weightedSum") {
          EXPECT_GT(everFired.size(), static_cast<std::size_t>(tree.rules) * 3 / 4);
          EXPECT_LT(fewest * 2, most);
        }
      }
    }
  }
}

// Guards of every kind the engine tells apart: on one predictor (decided
// by a guard table: a string field's codes, missing values, bounds nested
// on one field, a run of rules across a 64-rule word), on two predictors
// (evaluated per case) around and inside tabled ones, and the same with a
// table budget too small for any table. Each against the rules flat.
TEST(CompoundRule, GuardsOfEveryKindScoreAsTheFlatRulesUnderEachEngine) {
  std::string nested;
  std::string flat;
  // A rule under `guards` (outermost first), in both forms.
  const auto add = [&flat](const std::vector<std::string>& guards, const std::string& id,
                           const std::string& own) {
    std::string members;
    for (const std::string& g : guards) members += g;
    const std::string score = id.size() % 2 == 0 ? "high" : "mid";
    flat += Rule(id, score, Compound("and", members + own));
    return Rule(id, score, own);
  };
  const std::string zA = P("z", "equal", "a");
  const std::string xAbove1 = P("x", "greaterThan", "1");
  const std::string xBelow6 = P("x", "lessThan", "6");
  std::string run;
  for (int i = 0; i < 70; ++i) {
    run += add({zA, xAbove1, xBelow6}, "w" + std::to_string(i),
               P("y", "lessThan", std::to_string(i % 9).c_str()));
  }
  const std::string zm = add({zA}, "zm", P("x", "isMissing"));
  nested += CompoundRule(zA, CompoundRule(xAbove1, CompoundRule(xBelow6, run)) + zm);
  const std::string twoFields = Compound("or", P("x", "lessThan", "0") + P("z", "equal", "b"));
  const std::string notC = Set("z", "isNotIn", "string", "c");
  const std::string yNot2 = P("y", "notEqual", "2");
  // One statement each: `add` writes the flat rules in call order.
  const std::string b1 = add({twoFields, notC}, "b1", P("y", "greaterThan", "0"));
  const std::string b22 = add({twoFields, notC}, "b22", "<True/>");
  const std::string b3 = add({twoFields, yNot2}, "b3", P("x", "isNotMissing"));
  nested += CompoundRule(twoFields, CompoundRule(notC, b1 + b22) + CompoundRule(yNot2, b3));
  // A guard on two fields inside a tabled one.
  const std::string yAbove = P("y", "greaterThan", "-3");
  const std::string zMissingOrX3 = Compound("or", P("z", "isMissing") + P("x", "equal", "3"));
  nested += CompoundRule(
      yAbove, CompoundRule(zMissingOrX3, add({yAbove, zMissingOrX3}, "m1", "<True/>")));
  std::vector<std::map<std::string, std::string>> cases;
  for (const char* x : {"", "-1", "1", "3", "5", "6", "9"}) {
    for (const char* y : {"", "-4", "0", "2", "4.5", "8"}) {
      for (const char* z : {"", "a", "b", "c"}) {
        std::map<std::string, std::string> fields;
        if (*x != 0) fields["x"] = x;
        if (*y != 0) fields["y"] = y;
        if (*z != 0) fields["z"] = z;
        cases.push_back(fields);
      }
    }
  }
  struct Engine {
    const char* what;
    bool tables;
    std::size_t budget;
  };
  for (const Engine& engine : {Engine{"tables", true, std::size_t{16} << 20},
                               Engine{"a budget too small for any table", true, 64},
                               Engine{"rule by rule", false, 0}}) {
    for (const char* criterion : {"weightedSum", "firstHit"}) {
      SCOPED_TRACE(std::string(engine.what) + ", " + criterion);
      auto a = Translate(Doc(nested, criterion));
      auto b = Translate(Doc(flat, criterion));
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      a->SetEvaluationOptions(engine.tables, engine.budget, engine.budget * 16);
      CaseScorer nestedScorer(*a);
      CaseScorer flatScorer(*b);
      std::set<std::string> everFired;
      for (const auto& fields : cases) {
        const Scored got = nestedScorer.Score(fields);
        const Scored want = flatScorer.Score(fields);
        EXPECT_EQ(got.prediction, want.prediction);
        EXPECT_EQ(got.confidence, want.confidence);
        EXPECT_EQ(got.ruleIds, want.ruleIds);
        everFired.insert(got.ruleIds.begin(), got.ruleIds.end());
      }
      // Every rule fires in some case, the last of the run included.
      if (std::string(criterion) == "weightedSum") {
        for (const char* id : {"w0", "w69", "zm", "b1", "b22", "b3", "m1"}) {
          EXPECT_EQ(everFired.count(id), 1u) << id;
        }
      }
    }
  }
}

// 200 compound rules nested in one another, each on a field of its own,
// around 2,000 rules: each guard is compiled once, each rule keeps its own
// condition only, and the rules share the enclosing splits, so that what
// is stored grows with the text (once 400,000 conditions and splits).
TEST(CompoundRule, DeepNestingStoresEachGuardOnce) {
  const int depth = 200;
  const int rules = 2000;
  std::string fields = kFields;
  for (int d = 0; d < depth; ++d) {
    fields += "<DataField name=\"g" + std::to_string(d) +
              "\" optype=\"continuous\" dataType=\"double\"/>\n";
  }
  std::string body;
  for (int d = 0; d < depth; ++d) {
    body += "<CompoundRule>" + P("g" + std::to_string(d), "greaterThan", "0") + "\n";
  }
  for (int i = 0; i < rules; ++i) {
    body += Rule("r" + std::to_string(i), "high", P("x", "greaterThan", std::to_string(i).c_str()));
  }
  for (int d = 0; d < depth; ++d) body += "</CompoundRule>\n";
  std::string schema;
  for (int d = 0; d < depth; ++d) schema += "<MiningField name=\"g" + std::to_string(d) + "\"/>";
  auto model = Translate(PmmlDocument(
      fields, "<RuleSetModel functionName=\"classification\">\n<MiningSchema>"
              "<MiningField name=\"x\"/>" + schema +
              "<MiningField name=\"risk\" usageType=\"predicted\"/></MiningSchema>\n"
              "<RuleSet defaultScore=\"low\"><RuleSelectionMethod criterion=\"weightedSum\"/>\n" +
              body + "</RuleSet>\n</RuleSetModel>\n"));
  ASSERT_NE(model, nullptr);

  const RuleSetModel::ST_RuleSet& compiled = *model->GetCompiledRuleSets().at(0);
  ASSERT_EQ(compiled.rules.size(), static_cast<std::size_t>(rules));
  ASSERT_EQ(compiled.guards.size(), static_cast<std::size_t>(depth));
  std::size_t conditions = 0;
  for (const RuleSetModel::ST_Guard& guard : compiled.guards) {
    conditions += guard.condition.conditions.size();
  }
  for (const RuleSetModel::ST_Rule& rule : compiled.rules) {
    EXPECT_EQ(rule.guard, depth - 1);
    conditions += rule.conditions.size() + rule.compConditions.size();
  }
  EXPECT_EQ(conditions, static_cast<std::size_t>(depth + rules));

  // Every rule lists the 200 enclosing splits and its own; the enclosing
  // ones are the same objects in every rule.
  std::set<const ScoreSplitVar*> splits;
  for (const SimpleRule* rule : model->GetSimpleRules().at(0)) {
    const std::vector<const ScoreSplitVar*> all = rule->GetAllSplitVars();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(depth + 1));
    splits.insert(all.begin(), all.end());
  }
  EXPECT_EQ(splits.size(), static_cast<std::size_t>(depth + rules));

  // The guards decide: all hold, or the innermost fails.
  std::map<std::string, std::string> holds = {{"x", "2.5"}};
  for (int d = 0; d < depth; ++d) holds["g" + std::to_string(d)] = "1";
  std::map<std::string, std::string> innermostFails = holds;
  innermostFails["g" + std::to_string(depth - 1)] = "0";
  CaseScorer scorer(*model);
  EXPECT_EQ(scorer.Score(holds).ruleIds, (std::vector<std::string>{"r0", "r1", "r2"}));
  EXPECT_TRUE(scorer.Score(innermostFails).ruleIds.empty());
  ASSERT_NE(model->GetScoringEngine(), nullptr);
  EXPECT_EQ(model->GetScoringEngine()->GetPerRuleCount(), 0u);
}

TEST(CompoundRule, ConditionErrorsApplyAcrossLevels) {
  struct Row {
    const char* what;
    std::string rules;
    long code;
  };
  const std::vector<Row> rows = {
      {"bounds on one field that leave nothing",
       CompoundRule(P("x", "greaterThan", "5"), Rule("r", "high", P("x", "lessThan", "3"))),
       260157},
      {"set predicate on a field an enclosing rule compares",
       CompoundRule(P("z", "equal", "a"), Rule("r", "high", Set("z", "isIn", "string", "b"))),
       260272},
      {"a compound rule with two predicates",
       "<CompoundRule>" + P("x", "greaterThan", "1") + P("y", "greaterThan", "1") +
           Rule("r", "high", "<True/>") + "</CompoundRule>",
       260272},
      {"a compound rule without a predicate",
       "<CompoundRule>" + Rule("r", "high", "<True/>") + "</CompoundRule>", kErrMissingElement},
      {"bounds that cross in the guards, under a rule that does not close them",
       CompoundRule(P("x", "greaterThan", "5"),
                    CompoundRule(P("x", "lessThan", "3"),
                                 Rule("r1", "high", P("x", "isNotMissing")) +
                                     Rule("r2", "high", P("y", "greaterThan", "1")))),
       260157},
      {"the walk's first error wins: x's crossing before z's unknown value",
       CompoundRule(P("x", "greaterThan", "5"),
                    CompoundRule(P("z", "equal", "d"), Rule("r", "high", P("x", "lessThan", "3")))),
       260157},
      {"a nested rule with two predicates",
       CompoundRule("<True/>", Rule("r", "high", P("x", "greaterThan", "1") +
                                                  P("y", "greaterThan", "1"))),
       260272},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(TranslateError(Doc(row.rules)).GetErrorCode(), row.code);
  }
}

TEST(CompoundRule, AnErrorNamesTheRuleItsRuleSetAndTheLine) {
  // The bad number sits in the enclosing compound rule's predicate; the
  // error names the nested rule being read and the predicate's line.
  const std::string text =
      Doc(Rule("r0", "low", "<True/>") +
          CompoundRule(P("x", "greaterThan", "ten"), Rule("r1", "high", "<True/>")));
  const std::string before = text.substr(0, text.find("value=\"ten\""));
  const long line = 1 + std::count(before.begin(), before.end(), '\n');
  const ZTException e = TranslateError(text);
  EXPECT_EQ(e.GetErrorCode(), kErrBadNumber);
  EXPECT_EQ(e.GetLocation(), "SimpleRule \"r1\" in RuleSet 1, line " + std::to_string(line) +
                                 " (SimplePredicate)");
}

TEST(CompoundRule, NestingBeyondTheBoundIsRefused) {
  // The parser refuses such a text already; a DOM built in memory reaches
  // the translator's own bound.
  std::unique_ptr<XmlDocument> document =
      ParsePmml(Doc(CompoundRule("<True/>", Rule("r", "high", "<True/>"))));
  DOMDocument* dom = document->GetDocument();
  DOMNode* innermost = dom->getElementsByTagNameNS(u"*", u"CompoundRule")->item(0);
  const XMLCh* ns = innermost->getNamespaceURI();
  for (int i = 0; i < XmlDocument::kMaxElementDepth + 10; ++i) {
    DOMElement* compound = dom->createElementNS(ns, u"CompoundRule");
    compound->appendChild(dom->createElementNS(ns, u"True"));
    innermost->appendChild(compound);
    innermost = compound;
  }
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  try {
    delete translator->ParseFromTree(dom, "UTF-8");
    ADD_FAILURE() << "no error";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrDocumentTooDeep);
  }
}

}  // namespace
