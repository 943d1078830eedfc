// Hostile and extreme input through the paths a host takes: the
// translator's own file and stream readers, a DOM the host parsed itself,
// the translation of extreme attribute values, and ruleset-score on CSV
// cells that are numbers only in appearance. Every case must end in a clear
// error or a sound result, never a crash, a hang or a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "tests/support/file_text.h"
#include "tests/support/pmml_test_support.h"
#include "tests/support/process_runner.h"
#include "translation/give_my_translator.h"

namespace {

using namespace testing_support;
namespace xc = XERCES_CPP_NAMESPACE;

std::string TempPath(const std::string& name) { return testing::TempDir() + "robustness_" + name; }

// Writes `content` to a file of the test's temporary directory; returns
// its path.
std::string WriteTemp(const std::string& name, const std::string& content) {
  const std::string path = TempPath(name);
  WriteFile(path, content);
  return path;
}

// A document with a numeric field `age`, a string field `color` (red,
// green and `extraColor`) and the target `class` (yes, no), holding one
// rule set with the default score no.
std::string Document(const std::string& rules, const std::string& ruleSetAttributes = "",
                     const std::string& extraColor = "blue", const std::string& beforeModel = "") {
  return PmmlDocument(
      "<DataField name=\"age\" optype=\"continuous\" dataType=\"double\"/>\n"
      "<DataField name=\"color\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"red\"/><Value value=\"green\"/><Value value=\"" + extraColor + "\"/>"
      "</DataField>\n"
      "<DataField name=\"class\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"yes\"/><Value value=\"no\"/></DataField>\n",
      beforeModel +
          "<RuleSetModel functionName=\"classification\">\n<MiningSchema>"
          "<MiningField name=\"age\"/><MiningField name=\"color\"/>"
          "<MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>\n"
          "<RuleSet defaultScore=\"no\" defaultConfidence=\"0.5\" " + ruleSetAttributes + ">"
          "<RuleSelectionMethod criterion=\"firstHit\"/>\n" + rules + "</RuleSet>\n</RuleSetModel>\n");
}

std::string Rule(const std::string& predicate, const std::string& attributes = "") {
  return "<SimpleRule id=\"r1\" score=\"yes\" confidence=\"0.9\" weight=\"1\" " + attributes +
         ">" + predicate + "</SimpleRule>\n";
}

// `levels` compound predicates nested in one another; each level also
// bounds age from above, the innermost holds 10 <= age < 30.
std::string NestedCompounds(int levels) {
  std::string text;
  text.reserve(static_cast<std::size_t>(levels) * 110);
  for (int i = 0; i < levels - 1; ++i) {
    text += "<CompoundPredicate booleanOperator=\"and\"><SimplePredicate field=\"age\" "
            "operator=\"lessThan\" value=\"" + std::to_string(100 + i) + "\"/>";
  }
  text += "<CompoundPredicate booleanOperator=\"and\">"
          "<SimplePredicate field=\"age\" operator=\"greaterOrEqual\" value=\"10\"/>"
          "<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"30\"/></CompoundPredicate>";
  for (int i = 0; i < levels - 1; ++i) text += "</CompoundPredicate>";
  return text;
}

// What translating `text` gave: the error code, or 0 and the model.
struct Translated {
  long error = 0;
  std::string message;
  std::unique_ptr<RuleSetModel> model;
};

Translated TranslateText(const std::string& text) {
  Translated out;
  try {
    out.model = Translate(text);
  } catch (const ZTException& e) {
    out.error = e.GetErrorCode();
    out.message = e.GetMessage();
  }
  return out;
}

// Parses without any of the hardened parser's limits, as a host with its
// own parser might, and hands the DOM to the translator. Namespaces are
// off: Xerces resolves a prefix by walking the open elements, which makes
// very deep documents quadratic to parse.
Translated TranslateHostParsed(const std::string& text) {
  XercesRuntime runtime;
  xc::XercesDOMParser parser;
  parser.setDoNamespaces(false);
  xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                               "host-parsed");
  parser.parse(source);
  EXPECT_EQ(parser.getErrorCount(), 0u);
  Translated out;
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  try {
    out.model.reset(static_cast<RuleSetModel*>(
        translator->ParseFromTree(parser.getDocument(), std::string("UTF-8"))));
  } catch (const ZTException& e) {
    out.error = e.GetErrorCode();
    out.message = e.GetMessage();
  }
  return out;
}

std::string Predicted(RuleSetModel& model, const std::map<std::string, std::string>& fields) {
  CaseScorer scorer(model);
  Scored scored = scorer.Score(fields);
  EXPECT_EQ(scored.status, 0);
  return scored.prediction.value_or("<none>");
}

TEST(Robustness, HostileDocumentsAreRefusedByTheTranslatorsFileAndStreamReaders) {
  const std::string secret = WriteTemp("secret.txt", "TOP-SECRET-LINE");
  const std::string dtd = WriteTemp("external.dtd", "<!ENTITY leak SYSTEM \"file://" + secret +
                                                        "\">");
  const std::string model = Document(Rule("<True/>"));
  // The model after its XML declaration, with `header` in place of its
  // empty Header element.
  auto body = [&model](const std::string& header) {
    std::string text = model.substr(model.find("<PMML"));
    return text.replace(text.find("<Header/>"), 9, header);
  };
  struct Row {
    const char* what;
    std::string text;
  };
  const std::string declaration = "<?xml version=\"1.0\"?>\n";
  const Row rows[] = {
      {"external entity naming a local file",
       declaration + "<!DOCTYPE PMML [<!ENTITY xxe SYSTEM \"file://" + secret + "\">]>\n" +
           body("<Header>&xxe;</Header>")},
      {"external DTD",
       declaration + "<!DOCTYPE PMML SYSTEM \"file://" + dtd + "\">\n" +
           body("<Header>&leak;</Header>")},
      {"parameter entity loading a local file",
       declaration + "<!DOCTYPE PMML [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]>\n" +
           body("<Header>&leak;</Header>")},
      {"entity expansion bomb",
       declaration +
           "<!DOCTYPE PMML [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
           "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
           "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
           "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n" +
           body("<Header>&f;&f;&f;&f;&f;&f;&f;&f;</Header>")},
  };
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = WriteTemp("hostile.pmml", row.text);
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE(form == 0 ? "file form" : "stream form");
      std::istringstream in(row.text);
      try {
        std::unique_ptr<ScoreModel> model(form == 0 ? translator->ParseFromTree(path, "")
                                                    : translator->ParseFromTree(in, ""));
        ADD_FAILURE() << "translated: " << (model ? "a model" : "no model");
      } catch (const ZTException& e) {
        EXPECT_EQ(e.GetErrorCode(), kErrXmlNotWellFormed) << e.GetMessage();
        EXPECT_EQ(e.GetMessage().find("TOP-SECRET"), std::string::npos) << e.GetMessage();
      }
    }
  }
  // The same model without the hostile parts is accepted by both forms.
  std::istringstream in(model);
  EXPECT_NE(std::unique_ptr<ScoreModel>(translator->ParseFromTree(in, "")), nullptr);
}

TEST(Robustness, DeepCompoundPredicatesGiveAResultOrADepthError) {
  // PMML, RuleSetModel, RuleSet and SimpleRule hold the compounds, and the
  // innermost compound holds simple predicates.
  const int deepestAccepted = XmlDocument::kMaxElementDepth - 5;
  struct Row {
    int levels;
    bool hostParsed;
    long error;  // 0: a model that scores
  };
  const Row rows[] = {
      {deepestAccepted, false, 0},
      {deepestAccepted + 1, false, kErrDocumentTooDeep},
      {5000, false, kErrDocumentTooDeep},
      {200000, false, kErrDocumentTooDeep},
      {deepestAccepted, true, 0},
      {5000, true, kErrDocumentTooDeep},
      {200000, true, kErrDocumentTooDeep},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.levels) + (row.hostParsed ? " levels, host-parsed DOM"
                                                              : " levels"));
    const std::string text = Document(Rule(NestedCompounds(row.levels)));
    Translated got = row.hostParsed ? TranslateHostParsed(text) : TranslateText(text);
    EXPECT_EQ(got.error, row.error) << got.message;
    if (row.error != 0) continue;
    ASSERT_NE(got.model, nullptr);
    EXPECT_EQ(Predicted(*got.model, {{"age", "20"}}), "yes");
    EXPECT_EQ(Predicted(*got.model, {{"age", "30"}}), "no");
    EXPECT_EQ(Predicted(*got.model, {{"age", "9.5"}}), "no");
    EXPECT_EQ(Predicted(*got.model, {}), "no");
    std::ostringstream display;
    got.model->Display(display);
    EXPECT_FALSE(display.str().empty());
  }
}

// Values as long as the longest CSV cell are read; one byte more is refused
// before the DOM is built.
TEST(Robustness, HugeAttributeValues) {
  const std::string hugeText(std::size_t{1} << 20, 'c');
  const std::string hugeId(std::size_t{1} << 20, 'i');

  // A category, a predicate value and a rule identifier of megabytes.
  Translated got = TranslateText(Document(
      "<SimpleRule id=\"" + hugeId + "\" score=\"yes\" confidence=\"0.9\">"
      "<SimplePredicate field=\"color\" operator=\"equal\" value=\"" + hugeText + "\"/></SimpleRule>",
      "", hugeText));
  ASSERT_EQ(got.error, 0) << got.message.substr(0, 200);
  ASSERT_NE(got.model, nullptr);
  CaseScorer scorer(*got.model);
  Scored fired = scorer.Score({{"color", hugeText}});
  EXPECT_EQ(fired.prediction, std::optional<std::string>("yes"));
  EXPECT_EQ(fired.ruleIds, std::vector<std::string>{hugeId});
  EXPECT_EQ(scorer.Score({{"color", hugeText.substr(1)}}).prediction,
            std::optional<std::string>("no"));
  Translated tooLong = TranslateText(Document(Rule("<True/>"), "", hugeText + "c"));
  EXPECT_EQ(tooLong.error, kErrDocumentOverLimit) << tooLong.message.substr(0, 200);
  EXPECT_NE(tooLong.message.find("1048576 bytes in one attribute value"), std::string::npos)
      << tooLong.message.substr(0, 200);

  // Numbers of a million digits are out of range, and so not numbers.
  const std::string hugeNumber(std::size_t{1} << 20, '9');
  const std::string rows[] = {
      Rule("<SimplePredicate field=\"age\" operator=\"lessThan\" value=\"" + hugeNumber + "\"/>"),
      Rule("<True/>", "recordCount=\"" + hugeNumber + "\""),
  };
  for (const std::string& rules : rows) {
    Translated refused = TranslateText(Document(rules));
    EXPECT_EQ(refused.error, kErrBadNumber) << refused.message.substr(0, 200);
  }
}

// Documents of a few hundred kilobytes that Xerces' DOM builder takes
// minutes or gigabytes over are refused before the DOM is built; a NUL
// after the document element is refused, not ignored.
TEST(Robustness, HostileDocumentShapesAreRefusedBeforeParsing) {
  const XmlLimits limits;
  auto repeated = [](std::size_t n, const std::function<std::string(std::size_t)>& piece) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += piece(i);
    return text;
  };
  auto number = [](std::size_t i) { return std::to_string(i); };
  struct Row {
    const char* what;
    std::string header;  // in place of the empty Header element
    long error;
  };
  const Row rows[] = {
      {"80 times the attributes allowed on Header",
       "<Header" + repeated(limits.maxAttributesPerElement * 80,
                            [&](std::size_t i) { return " a" + number(i) + "=\"1\""; }) + "/>",
       kErrDocumentOverLimit},
      {"300 times the namespace declarations allowed",
       "<Header" + repeated(limits.maxNamespaceDeclarations * 300,
                            [&](std::size_t i) { return " xmlns:p" + number(i) + "=\"u\""; }) +
           "/>",
       kErrDocumentOverLimit},
      {"20 times the distinct prefixed names allowed",
       "<Header/><Extension xmlns:q=\"urn:q\">" +
           repeated(limits.maxDistinctNames * 20,
                    [&](std::size_t i) { return "<q:e" + number(i) + "/>"; }) +
           "</Extension>",
       kErrDocumentOverLimit},
      {"as many empty elements as allowed, besides the model's",
       "<Header/><Extension>" + repeated(limits.maxElements, [](std::size_t) { return "<a/>"; }) +
           "</Extension>",
       kErrDocumentOverLimit},
      {"NUL after the document element", "<Header/>", kErrXmlNotWellFormed},
  };
  const std::string model = Document(Rule("<True/>"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = model;
    text.replace(text.find("<Header/>"), 9, row.header);
    if (row.error == kErrXmlNotWellFormed) text += std::string(1, '\0');
    Translated got = TranslateText(text);
    EXPECT_EQ(got.error, row.error) << got.message.substr(0, 200);
    EXPECT_EQ(got.model, nullptr);
  }
}

TEST(Robustness, CountsBeyondTheRangeOfInt) {
  // Found by fuzzing: a rule's record count divided its distribution
  // entries after a conversion to int, undefined for such counts.
  Translated found = TranslateText(
      ReadFile(std::string(TEST_DATA_DIR) + "/regressions/pmml/record_count_beyond_int.pmml"));
  EXPECT_EQ(found.error, 0) << found.message;
  EXPECT_NE(found.model, nullptr);

  struct Row {
    const char* recordCount;
    const char* nbCorrect;
    int recordCountAsInt;
    int nbCorrectAsInt;
    double fraction;  // of the entry with recordCount 5e14
  };
  const int most = std::numeric_limits<int>::max();
  const int least = std::numeric_limits<int>::min();
  const Row rows[] = {
      {"1e15", "-1e15", most, least, 0.5},
      {"2147483648", "-2147483649", most, least, 5e14 / 2147483648.0},
      {"2147483647.9", "-2147483648.5", most, least, 5e14 / 2147483647.0},
      {"1e300", "1e300", most, most, 5e14 / 1e300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.recordCount);
    Translated got = TranslateText(Document(
        "<SimpleRule id=\"r1\" score=\"yes\" recordCount=\"" + std::string(row.recordCount) +
        "\" nbCorrect=\"" + row.nbCorrect + "\"><True/>"
        "<ScoreDistribution value=\"yes\" recordCount=\"5e14\"/></SimpleRule>"));
    ASSERT_NE(got.model, nullptr) << got.message;
    ASSERT_EQ(got.model->GetSimpleRules().at(0).size(), 1u);
    const SimpleRule& rule = *got.model->GetSimpleRules()[0][0];
    EXPECT_EQ(rule.GetRecordCount(), row.recordCountAsInt);
    EXPECT_EQ(rule.GetnbCorrect(), row.nbCorrectAsInt);
    ASSERT_EQ(rule.GetAllValuePercent().size(), 1u);
    EXPECT_DOUBLE_EQ(rule.GetAllValuePercent()[0].second, row.fraction);
    std::ostringstream display;
    got.model->Display(display);
    EXPECT_EQ(Predicted(*got.model, {}), "yes");
  }
}

TEST(Robustness, NumbersOutOfRangeNotANumberAndNegativeZeroInAttributes) {
  struct Place {
    const char* what;
    // The document with `n` in place of the number.
    std::string (*document)(const std::string& n);
  };
  const Place places[] = {
      {"predicate value",
       [](const std::string& n) {
         return Document(
             Rule("<SimplePredicate field=\"age\" operator=\"lessOrEqual\" value=\"" + n + "\"/>"));
       }},
      {"array entry",
       [](const std::string& n) {
         return Document(Rule("<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\">"
                              "<Array type=\"real\">5 " + n + "</Array></SimpleSetPredicate>"));
       }},
      {"rule statistic",
       [](const std::string& n) { return Document(Rule("<True/>", "nbCorrect=\"" + n + "\"")); }},
      {"rule-set record count",
       [](const std::string& n) { return Document(Rule("<False/>"), "recordCount=\"" + n + "\""); }},
      {"score distribution",
       [](const std::string& n) {
         return Document(Rule("<True/><ScoreDistribution value=\"yes\" recordCount=\"" + n + "\"/>"));
       }},
      {"cost",
       [](const std::string& n) {
         return Document(Rule("<True/>"), "", "blue",
                         "<Extension><MisclassificationCost><R type=\"A\">yes</R>"
                         "<C type=\"A\">no</C><V>" + n + "</V></MisclassificationCost></Extension>\n");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    for (const char* notANumber : {"1e400", "-1e400", "nan", "NaN", "inf", "-inf", "0x10"}) {
      SCOPED_TRACE(notANumber);
      Translated got = TranslateText(place.document(notANumber));
      EXPECT_EQ(got.error, kErrBadNumber) << got.message;
    }
    Translated zero = TranslateText(place.document("-0"));
    EXPECT_EQ(zero.error, 0) << zero.message;
    EXPECT_NE(zero.model, nullptr);
  }

  // -0 compares equal to 0 in conditions.
  for (const char* op : {"lessOrEqual", "greaterOrEqual", "equal"}) {
    SCOPED_TRACE(op);
    Translated got = TranslateText(Document(
        Rule(std::string("<SimplePredicate field=\"age\" operator=\"") + op + "\" value=\"-0\"/>")));
    ASSERT_NE(got.model, nullptr) << got.message;
    EXPECT_EQ(Predicted(*got.model, {{"age", "0"}}), "yes");
    EXPECT_EQ(Predicted(*got.model, {{"age", "-0"}}), "yes");
  }
  Translated set = TranslateText(Document(Rule(
      "<SimpleSetPredicate field=\"age\" booleanOperator=\"isIn\"><Array type=\"real\">-0</Array>"
      "</SimpleSetPredicate>")));
  ASSERT_NE(set.model, nullptr) << set.message;
  EXPECT_EQ(Predicted(*set.model, {{"age", "0"}}), "yes");
}

TEST(Robustness, BytesThatAreNotUtf8AreAParseErrorWithItsLine) {
  const std::string valid = Document(Rule("<SimplePredicate field=\"color\" operator=\"equal\" "
                                          "value=\"red\"/>"));
  ASSERT_NE(TranslateText(valid).model, nullptr);
  // The bad bytes go between the r and the e of "red".
  const std::size_t at = valid.find("\"red\"/>") + 2;
  const std::string place =
      "line " + std::to_string(1 + std::count(valid.begin(), valid.begin() + at, '\n')) +
      ", column " + std::to_string(at - valid.rfind('\n', at));
  const char* bytes[] = {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                         "\xf8\x88\x80\x80\x80"};
  for (const char* bad : bytes) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    std::string text = valid;
    text.insert(at, bad);
    Translated got = TranslateText(text);
    EXPECT_EQ(got.error, kErrXmlNotWellFormed) << got.message;
    EXPECT_NE(got.message.find(place), std::string::npos) << got.message;
  }
  // A character reference to a surrogate is no character either.
  std::string text = valid;
  text.insert(text.find("\"red\"/>") + 2, "&#xD800;");
  EXPECT_EQ(TranslateText(text).error, kErrXmlNotWellFormed);
}

ProcessOutcome RunScore(const std::vector<std::string>& args) {
  std::vector<std::string> command = {RULESET_SCORE_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(command);
}

TEST(Robustness, CsvCellsAtTheEdgesThroughRulesetScore) {
  const std::string model = WriteTemp("model.pmml",
      Document(Rule("<CompoundPredicate booleanOperator=\"or\">"
                    "<SimplePredicate field=\"age\" operator=\"equal\" value=\"0\"/>"
                    "<SimplePredicate field=\"color\" operator=\"equal\" value=\"red\"/>"
                    "</CompoundPredicate>")));

  // -0 is the number zero; the cell is passed through as written. Bytes
  // that are not UTF-8 in a text cell are no category, and the JSON lines
  // stay valid JSON.
  const std::string input = WriteTemp("edges.csv", "age,color\n-0,blue\n1,\xff\xfe\n1,re\xc3\n");
  ProcessOutcome csv = RunScore({model, input});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "age,color,prediction,confidence,rule_ids\n-0,blue,yes,0.9,r1\n"
            "1,\xff\xfe,no,0.5,\n1,re\xc3,no,0.5,\n");
  ProcessOutcome json = RunScore({"--format", "jsonl", model, input});
  EXPECT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::vector<std::string> predictions;
  for (std::string line; std::getline(lines, line);) {
    try {
      predictions.push_back(nlohmann::json::parse(line).at("prediction").get<std::string>());
    } catch (const nlohmann::json::exception& e) {
      ADD_FAILURE() << "not JSON: " << line << ": " << e.what();
    }
  }
  EXPECT_EQ(predictions, (std::vector<std::string>{"yes", "no", "no"}));

  // A quote that is never closed does not swallow the rest of the input:
  // the cell stops at its limit of 1 MiB.
  std::string open = "age,color\n1,\"";
  for (int i = 0; i < 3000; ++i) open += std::string(1000, 'x') + "\n";
  ProcessOutcome unterminated = RunScore({model, WriteTemp("open.csv", open)});
  EXPECT_EQ(unterminated.status, 3) << unterminated.err;
  EXPECT_NE(unterminated.err.find("cell longer than"), std::string::npos) << unterminated.err;
  EXPECT_EQ(unterminated.out, "age,color,prediction,confidence,rule_ids\n");

  // A row is limited to 4 MiB counting one byte per cell, also when it
  // ends in empty cells: three cells of 1 MiB and a million empty ones.
  const std::size_t cells = 1100000;
  std::string header = "age";
  header.append(cells - 1, ',');
  std::string row;
  for (int i = 0; i < 3; ++i) row += std::string(std::size_t{1} << 20, '7') + ",";
  row.append(cells - 4, ',');
  ProcessOutcome wide = RunScore({model, WriteTemp("wide.csv", header + "\n" + row + "\n")});
  EXPECT_EQ(wide.status, 3) << wide.err.substr(0, 300);
  EXPECT_NE(wide.err.find(":2:"), std::string::npos) << wide.err.substr(0, 300);
  EXPECT_NE(wide.err.find("row longer than"), std::string::npos) << wide.err.substr(0, 300);
}

// Running out of memory while parsing says nothing about the model: it is
// an input error (status 3), not a rejected model. The address space is
// capped below what the DOM of two million elements needs; the sanitizers'
// runtimes reserve far more address space than that, so they skip it.
TEST(Robustness, OutOfMemoryWhileParsingIsNoRejectedModel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes need an unbounded address space";
#elif defined(_WIN32)
  GTEST_SKIP() << "the address space is capped with ulimit in a POSIX shell";
#endif
  std::string text = Document(Rule("<True/>"));
  std::string elements;
  elements.reserve(std::size_t{8} << 20);
  for (int i = 0; i < 2000000; ++i) elements += "<a/>";
  text.replace(text.find("<Header/>"), 9, "<Header/><Extension>" + elements + "</Extension>");
  const std::string model = WriteTemp("large.pmml", text);
  const std::string input = WriteTemp("one.csv", "age,color\n1,red\n");
  ProcessOutcome run = RunProcess({"sh", "-c",
                                   "ulimit -v 300000; exec \"$0\" -q \"$1\" \"$2\"",
                                   RULESET_SCORE_PATH, model, input});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
}

// One attribute value of 32 MiB: the DOM builder held about twelve times
// the text (400 MB); refused by the shape scan, it stays within an address
// space of 300 MB and a few seconds.
TEST(Robustness, OneLongValueIsRefusedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes need an unbounded address space";
#elif defined(_WIN32)
  GTEST_SKIP() << "the address space is capped with ulimit in a POSIX shell";
#endif
  std::string text = Document(Rule("<True/>"));
  text.replace(text.find("<Header/>"), 9,
               "<Header copyright=\"" + std::string(std::size_t{32} << 20, 'c') + "\"/>");
  const std::string model = WriteTemp("long_value.pmml", text);
  const std::string input = WriteTemp("long_value.csv", "age,color\n1,red\n");
  ProcessOptions options;
  options.timeoutSeconds = 20;
  ProcessOutcome run = RunProcess({"sh", "-c", "ulimit -v 300000; exec \"$0\" -q \"$1\" \"$2\"",
                                   RULESET_SCORE_PATH, model, input},
                                  options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("error 100017"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("bytes in one attribute value"), std::string::npos) << run.err;
}

// Shapes whose translation grew faster than the text, run by
// ruleset-score under an address-space cap; the time limit guards against a
// hang only. Before their fixes each ran out of memory under its cap.
TEST(Robustness, TranslationStaysInProportionToTheDocument) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes need an unbounded address space";
#elif defined(_WIN32)
  GTEST_SKIP() << "the address space is capped with ulimit in a POSIX shell";
#endif
  const std::string fields =
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
      "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"a\"/><Value value=\"b\"/></DataField>\n";
  const std::string schema =
      "<MiningSchema><MiningField name=\"x\"/>"
      "<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>";
  struct Row {
    const char* what;
    std::string body;
    const char* cap;       // ulimit -v, KiB
    const char* expected;  // the output for x = 5
  };
  // 10,000 models of one rule x > i each: 6.5 s and 816 MB when every
  // model's table spanned the thresholds of all models.
  std::string models;
  for (int i = 0; i < 10000; ++i) {
    models += "<RuleSetModel functionName=\"classification\">" + schema +
              "<RuleSet defaultScore=\"b\"><RuleSelectionMethod criterion=\"firstHit\"/>"
              "<SimpleRule id=\"r" + std::to_string(i) + "\" score=\"a\" confidence=\"0.9\">"
              "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"" +
              std::to_string(i) + "\"/></SimpleRule></RuleSet></RuleSetModel>\n";
  }
  // 10,000 rules x > i under 200 nested compound rules, the innermost
  // x != 4.5 (1.2 MB): 2.7 s and 383 MB (under the cap: out of memory)
  // when every rule kept, compiled and tabled its own copy of each
  // enclosing predicate.
  std::string nested = "<RuleSetModel functionName=\"classification\">" + schema +
                       "<RuleSet defaultScore=\"b\"><RuleSelectionMethod criterion=\"weightedSum\"/>\n";
  for (int d = 0; d < 200; ++d) {
    nested += d < 199 ? "<CompoundRule><SimplePredicate field=\"x\" operator=\"greaterThan\" "
                        "value=\"-" + std::to_string(d + 1) + "\"/>\n"
                      : std::string("<CompoundRule><SimplePredicate field=\"x\" "
                                    "operator=\"notEqual\" value=\"4.5\"/>\n");
  }
  for (int i = 0; i < 10000; ++i) {
    nested += "<SimpleRule id=\"r" + std::to_string(i) +
              "\" score=\"a\" weight=\"1\"><SimplePredicate field=\"x\" operator=\"greaterThan\" "
              "value=\"" + std::to_string(i) + "\"/></SimpleRule>\n";
  }
  for (int d = 0; d < 200; ++d) nested += "</CompoundRule>\n";
  nested += "</RuleSet></RuleSetModel>\n";
  const Row rows[] = {
      // The rules x > i that hold: on a threshold, between two, below all,
      // missing.
      {"10,000 rule sets on one field", models, "400000",
       "x,prediction,confidence,rule_ids\n5,a,1,r0;r1;r2;r3;r4\n4.5,a,1,r0;r1;r2;r3;r4\n"
       "2.0000001,a,1,r0;r1;r2\n0,a,0,\n-1,a,0,\n,a,0,\n"},
      // The same rules that hold, but for 4.5, which the innermost compound
      // rule's guard turns away.
      {"10,000 rules under 200 nested compound rules", nested, "400000",
       "x,prediction,confidence,rule_ids\n5,a,1,r0;r1;r2;r3;r4\n4.5,b,0,\n"
       "2.0000001,a,1,r0;r1;r2\n0,b,0,\n-1,b,0,\n,b,0,\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string model = WriteTemp("proportion.pmml", PmmlDocument(fields, row.body));
    const std::string input = WriteTemp("proportion.csv", "x\n5\n4.5\n2.0000001\n0\n-1\n\n");
    ProcessOptions options;
    options.timeoutSeconds = 60;
    ProcessOutcome run =
        RunProcess({"sh", "-c", std::string("ulimit -v ") + row.cap + "; exec \"$0\" -q \"$1\" \"$2\"",
                    RULESET_SCORE_PATH, model, input},
                   options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, row.expected);
  }
}

}  // namespace
