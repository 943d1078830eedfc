// ruleset-score end to end: the built program is run as a user runs it and
// its standard output, standard error and exit status are checked. The
// bundled examples are compared byte for byte with their expected files;
// small fixtures show the CSV forms, the number rules, each exit status and
// the handling of hostile documents, full disks and closed pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::ProcessOutcome;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;

const std::string kProgram = RULESET_SCORE_PATH;
const fs::path kExamples = EXAMPLES_DIR;
// The status of a process that SIGPIPE ended, as a shell shows it on Linux;
// the Windows program exits with it when its reader has gone.
constexpr int kClosedPipeStatus = 128 + 13;

// The reason for skipping on Windows a test that drives the program through
// bash (process substitution, timeout, umask, symbolic links).
[[maybe_unused]] const char* const kNeedsPosixShell = "needs a POSIX shell (bash, timeout)";

#if !defined(_WIN32)
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
#endif

// One scratch directory per test; commands run inside it.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing_support::MakeScratchDirectory("cli_test");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Path(const std::string& name) const { return m_dir / name; }

#if !defined(_WIN32)
  // Runs `shell`, a bash command line, for what needs a shell (process
  // substitution, umask, timeout, redirections).
  ProcessOutcome RunShell(const std::string& shell) const {
    return RunProcess({"bash", "-c", shell}, InDirectory());
  }
#endif

  // Runs the program with `args`; `input`, when given, is its standard input.
  ProcessOutcome Run(const std::vector<std::string>& args,
                     const std::string* input = nullptr) const {
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), args.begin(), args.end());
    ProcessOptions options = InDirectory();
    if (input != nullptr) {
      WriteFile(Path("stdin.txt"), *input);
      options.standardInput = "stdin.txt";
    }
    return RunProcess(command, options);
  }

  ProcessOptions InDirectory() const {
    ProcessOptions options;
    options.workingDirectory = m_dir.string();
    return options;
  }

  fs::path m_dir;
};

// A first-hit model on a number x and a text s, target t; s declares the
// categories "p,q" and say "hi" so that quoted cells can match them.
std::string FixtureModel(const std::string& algorithm = "RuleSet",
                         const std::string& criterion = "firstHit") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary>
<DataField name="x" optype="continuous" dataType="double"/>
<DataField name="s" optype="categorical" dataType="string">
<Value value="u"/><Value value="p,q"/><Value value="say &quot;hi&quot;"/></DataField>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification" algorithmName=")" +
         algorithm + R"(">
<MiningSchema><MiningField name="x"/><MiningField name="s"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="b" defaultConfidence="0.5">
<RuleSelectionMethod criterion=")" +
         criterion + R"("/>
<SimpleRule id="R1" score="a" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="3"/></SimpleRule>
<SimpleRule id="R2" score="b" confidence="0.75"><SimplePredicate field="s" operator="equal" value="p,q"/></SimpleRule>
<SimpleRule id="R3" score="a" confidence="0.25"><SimplePredicate field="s" operator="equal" value="say &quot;hi&quot;"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
}

const std::string kHeaderOut = "prediction,confidence,rule_ids\n";
// With --pmml-standard: the invalid column too.
const std::string kStandardHeaderOut = "prediction,confidence,rule_ids,invalid\n";

std::vector<fs::path> ExampleDirs() {
  std::vector<fs::path> dirs;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamples)) {
    if (entry.is_directory() && fs::exists(entry.path() / "model.pmml")) {
      dirs.push_back(entry.path());
    }
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST_F(CliTest, ExamplesGiveTheirExpectedOutputByteForByte) {
  const std::vector<fs::path> dirs = ExampleDirs();
  ASSERT_FALSE(dirs.empty()) << "no examples under " << kExamples;
  for (const fs::path& dir : dirs) {
    SCOPED_TRACE(dir.filename().string());
    const std::string model = (dir / "model.pmml").string();
    const std::string cases = (dir / "cases.csv").string();
    const std::string expected = ReadFile(dir / "expected.csv");
    ProcessOutcome csv = Run({model, cases});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.out, expected);
    // The same bytes from standard input into an -o file.
    const std::string text = ReadFile(cases);
    ProcessOutcome piped = Run({"-o", "out.csv", model}, &text);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadFile(Path("out.csv")), expected);
    if (fs::exists(dir / "expected.jsonl")) {
      ProcessOutcome jsonl = Run({"--format", "jsonl", model, cases});
      EXPECT_EQ(jsonl.status, 0) << jsonl.err;
      EXPECT_EQ(jsonl.out, ReadFile(dir / "expected.jsonl"));
    }
  }
}

TEST_F(CliTest, StandardInputAndOutputFileGiveTheSameBytes) {
  const fs::path dir = ExampleDirs().front();
  const std::string model = (dir / "model.pmml").string();
  const std::string cases = ReadFile(dir / "cases.csv");
  const std::string expected = ReadFile(dir / "expected.csv");

  ProcessOutcome absent = Run({model}, &cases);
  EXPECT_EQ(absent.status, 0) << absent.err;
  EXPECT_EQ(absent.out, expected);

  ProcessOutcome dash = Run({"-o", "out.csv", model, "-"}, &cases);
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, "");
  EXPECT_EQ(ReadFile(Path("out.csv")), expected);

  // Bytes a text-mode stream would change: ^Z (the end of a text file on
  // Windows) and CR LF inside a quoted cell.
  WriteFile(Path("m.pmml"), FixtureModel());
  const std::string raw = "x,s,note\r\n5,u,\"a\x1A\r\nb\"\r\n1,u,c\r\n";
  const std::string scored =
      "x,s,note," + kHeaderOut + "5,u,\"a\x1A\r\nb\",a,0.9,R1\n1,u,c,b,0.5,\n";
  ProcessOutcome piped = Run({"m.pmml"}, &raw);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, scored);
  ProcessOutcome toFile = Run({"-o", "scored.csv", "m.pmml", "-"}, &raw);
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(ReadFile(Path("scored.csv")), scored);
}

struct CsvCase {
  const char* name;
  std::string input;
  std::string output;
};

TEST_F(CliTest, CsvFormsAreReadAndCellsPassedThrough) {
  WriteFile(Path("m.pmml"), FixtureModel());
  const std::vector<CsvCase> cases = {
      {"plain", "x,s\n5,u\n1,u\n", "x,s," + kHeaderOut + "5,u,a,0.9,R1\n1,u,b,0.5,\n"},
      {"CRLF rows", "x,s\r\n5,u\r\n1,u\r\n",
       "x,s," + kHeaderOut + "5,u,a,0.9,R1\n1,u,b,0.5,\n"},
      {"byte-order mark", "\xEF\xBB\xBFx,s\n5,u\n", "x,s," + kHeaderOut + "5,u,a,0.9,R1\n"},
      {"quoted comma matches a category", "x,s\n1,\"p,q\"\n",
       "x,s," + kHeaderOut + "1,\"p,q\",b,0.75,R2\n"},
      {"doubled quotes match a category", "x,s\n1,\"say \"\"hi\"\"\"\n",
       "x,s," + kHeaderOut + "1,\"say \"\"hi\"\"\",a,0.25,R3\n"},
      {"quoted number, quotes dropped", "x,s\n\"5\",u\n", "x,s," + kHeaderOut + "5,u,a,0.9,R1\n"},
      {"a ^Z byte is a byte like any other", "x,s,note\n5,u,a\x1A\n1,u,\x1A\n",
       "x,s,note," + kHeaderOut + "5,u,a\x1A,a,0.9,R1\n1,u,\x1A,b,0.5,\n"},
      {"line break inside a cell kept", "x,s,note\n5,u,\"two\r\nlines, \"\"quoted\"\"\"\n",
       "x,s,note," + kHeaderOut + "5,u,\"two\r\nlines, \"\"quoted\"\"\",a,0.9,R1\n"},
      {"field without a column is missing", "s,other\nu,7\n",
       "s,other," + kHeaderOut + "u,7,b,0.5,\n"},
      {"empty cells are missing", "x,s\n,\n", "x,s," + kHeaderOut + ",,b,0.5,\n"},
      {"short row: the rest is missing", "x,s,note\n5\n",
       "x,s,note," + kHeaderOut + "5,,,a,0.9,R1\n"},
      {"other column order, bare quote kept", "note,s,x\nhi,p\"q,5\n",
       "note,s,x," + kHeaderOut + "hi,\"p\"\"q\",5,a,0.9,R1\n"},
      {"blank line is a row of one empty cell", "x,s\n\n5,u\n",
       "x,s," + kHeaderOut + ",,b,0.5,\n5,u,a,0.9,R1\n"},
      {"no line break at the end", "x,s\n5,u", "x,s," + kHeaderOut + "5,u,a,0.9,R1\n"},
      {"header cells re-quoted", "\"x\",\"s,t\"\n5,u\n",
       "x,\"s,t\"," + kHeaderOut + "5,u,a,0.9,R1\n"},
      {"header only", "x,s\n", "x,s," + kHeaderOut},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("in.csv"), c.input);
    ProcessOutcome outcome = Run({"m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.output);
  }
}

TEST_F(CliTest, NumericCellsAreWholeFiniteDecimalNumbers) {
  WriteFile(Path("m.pmml"), FixtureModel());
  // R1 fires for x > 3 (prediction a), otherwise the default b.
  const std::vector<std::pair<std::string, std::string>> numbers = {
      {"3.5", "a"}, {"3", "b"}, {"1e1", "a"}, {"1E+2", "a"}, {"-2", "b"}, {".5", "b"},
      {"4.", "a"},  {"0003.25", "a"}};
  for (const auto& [cell, prediction] : numbers) {
    SCOPED_TRACE(cell);
    WriteFile(Path("in.csv"), "x,s\n" + cell + ",u\n");
    ProcessOutcome outcome = Run({"m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "x,s," + kHeaderOut + cell + ",u," + prediction +
                               (prediction == "a" ? ",0.9,R1\n" : ",0.5,\n"));
  }

  const std::vector<std::string> notNumbers = {"nan", "inf",  "-inf", "0x10", "1e400",
                                               "12abc", " 5", "5 ",   "+5",   "\"1,5\""};
  for (const std::string& cell : notNumbers) {
    SCOPED_TRACE(cell);
    WriteFile(Path("in.csv"), "x,s\n1,u\n" + cell + ",u\n");
    ProcessOutcome stopped = Run({"m.pmml", "in.csv"});
    EXPECT_EQ(stopped.status, 3);
    EXPECT_NE(stopped.err.find("in.csv:3:1: "), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("numeric field \"x\" is not a number"), std::string::npos)
        << stopped.err;
    // The row before the bad one was written.
    EXPECT_EQ(stopped.out, "x,s," + kHeaderOut + "1,u,b,0.5,\n");

    ProcessOutcome missing = Run({"--invalid-as-missing", "m.pmml", "in.csv"});
    EXPECT_EQ(missing.status, 0) << missing.err;
    // The cell is passed through as read ("1,5" keeps its quotes).
    EXPECT_EQ(missing.out, "x,s," + kHeaderOut + "1,u,b,0.5,\n" + cell + ",u,b,0.5,\n");
  }
}

// Columns in another order than the dictionary's fields: a number in the
// last cell is read, a field that no rule reads is checked too, and of two
// bad cells the message names the first field of the dictionary.
TEST_F(CliTest, BadNumbersAreNamedInDictionaryOrder) {
  WriteFile(Path("m.pmml"), R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="n1" optype="continuous" dataType="double"/>
<DataField name="n2" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary><RuleSetModel functionName="classification"><MiningSchema>
<MiningField name="n1"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="b" defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="a" confidence="0.9"><SimplePredicate field="n1" operator="greaterThan" value="3"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)");
  const std::string good = "n2,note,n1\n1,x,5\n-1.5,y,2\n";
  WriteFile(Path("in.csv"), good);
  ProcessOutcome ok = Run({"m.pmml", "in.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "n2,note,n1," + kHeaderOut + "1,x,5,a,0.9,R1\n-1.5,y,2,b,0.5,\n");
  const std::pair<std::string, std::string> bad[] = {
      {"zz,x,5\n", "in.csv:4:1: \"zz\" in numeric field \"n2\" is not a number"},
      {"zz,x,5e\n", "in.csv:4:3: \"5e\" in numeric field \"n1\" is not a number"},
  };
  for (const auto& [row, message] : bad) {
    SCOPED_TRACE(row);
    WriteFile(Path("in.csv"), good + row);
    ProcessOutcome stopped = Run({"m.pmml", "in.csv"});
    EXPECT_EQ(stopped.status, 3);
    EXPECT_NE(stopped.err.find(message), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.out, ok.out);
  }
}

TEST_F(CliTest, ConfidenceNeverSetIsWrittenAsMinusOne) {
  // A decision-list export sets no confidence.
  WriteFile(Path("m.pmml"), FixtureModel("DecisionList"));
  WriteFile(Path("in.csv"), "x,s\n5,u\n");
  ProcessOutcome csv = Run({"m.pmml", "in.csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "x,s," + kHeaderOut + "5,u,a,-1,R1\n");
  ProcessOutcome jsonl = Run({"--format", "jsonl", "m.pmml", "in.csv"});
  EXPECT_EQ(jsonl.out, "{\"prediction\": \"a\", \"confidence\": -1, \"rule_ids\": [\"R1\"]}\n");
}

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // written to in.csv
  int status;
  std::string errPart;
  std::string out;
};

TEST_F(CliTest, EachExitStatusComesWithItsMessage) {
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("broken.pmml"), "<PMML version=\"4.2\">\n<Header>\n</PMML>\n");
  WriteFile(Path("nomodel.pmml"),
            "<PMML version=\"4.2\"><Header/><DataDictionary>"
            "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
            "</DataDictionary></PMML>");
  WriteFile(Path("criterion.pmml"), FixtureModel("RuleSet", "FirstHit"));
  // Rule R1 with a compound of one member.
  std::string oneMember = FixtureModel();
  const std::string r1Predicate =
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"3\"/>";
  oneMember.replace(oneMember.find(r1Predicate), r1Predicate.size(),
                    "<CompoundPredicate booleanOperator=\"and\">" + r1Predicate +
                        "</CompoundPredicate>");
  WriteFile(Path("onemember.pmml"), oneMember);
  // Rule R1's predicate an xor with a field the dictionary lacks: the
  // standard mode rewrites it, and the error still says where it is.
  std::string xorUnknown = FixtureModel();
  xorUnknown.replace(xorUnknown.find(r1Predicate), r1Predicate.size(),
                     "<CompoundPredicate booleanOperator=\"xor\">" + r1Predicate +
                         "<SimplePredicate field=\"nosuch\" operator=\"isMissing\"/>"
                         "</CompoundPredicate>");
  WriteFile(Path("xorunknown.pmml"), xorUnknown);
  const auto lineOf = [](const std::string& text, const std::string& part) {
    const std::string before = text.substr(0, text.find(part));
    return std::to_string(1 + std::count(before.begin(), before.end(), '\n'));
  };
  const std::string header = "x,s," + kHeaderOut;
  const std::vector<ExitCase> cases = {
      {"no arguments", {}, "", 2, "MODEL is required", ""},
      {"threads out of range", {"--threads", "0", "m.pmml", "in.csv"}, "x\n", 2, "--threads", ""},
      {"unknown format", {"--format", "xml", "m.pmml", "in.csv"}, "x\n", 2, "--format", ""},
      {"unknown option", {"--fast", "m.pmml", "in.csv"}, "x\n", 2, "--fast", ""},
      {"report target without a report", {"--report-target", "t", "m.pmml", "in.csv"}, "x\n", 2,
       "--report-target: there is no --report", ""},
      {"report over the output", {"--report", "-", "m.pmml", "in.csv"}, "x\n", 2,
       "--report: the report needs a file of its own", ""},
      {"report of a display", {"--display", "--report", "r.html", "m.pmml"}, "", 2,
       "--report: --display scores no rows to report on", ""},
      {"XML not well formed", {"broken.pmml", "in.csv"}, "x\n", 1,
       "error 100007: XML is not well-formed: ", ""},
      {"document without a model", {"nomodel.pmml", "in.csv"}, "x\n", 1,
       "nomodel.pmml: the document holds no rule-set model that can be scored", ""},
      {"model rejected by the translator", {"criterion.pmml", "in.csv"}, "x\n", 1,
       "error 260153: unrecognised value \"FirstHit\"", ""},
      {"a rule set's error says where the rule set is", {"criterion.pmml", "in.csv"}, "x\n", 1,
       "\n  where: RuleSet 1, line " + lineOf(FixtureModel(), "<RuleSet ") + "\n", ""},
      {"a rule's error says which rule and where", {"onemember.pmml", "in.csv"}, "x\n", 1,
       "error 260176: ", ""},
      {"a rule's error says which rule and where", {"onemember.pmml", "in.csv"}, "x\n", 1,
       "\n  where: SimpleRule \"R1\" in RuleSet 1, line " + lineOf(oneMember, "id=\"R1\"") +
           " (CompoundPredicate)\n",
       ""},
      {"a rewritten predicate's error says where it was",
       {"--pmml-standard", "xorunknown.pmml", "in.csv"}, "x\n", 1,
       "\n  where: SimpleRule \"R1\" in RuleSet 1, line " +
           lineOf(xorUnknown, "booleanOperator=\"xor\"") + " (",
       ""},
      {"model file missing", {"absent.pmml", "in.csv"}, "x\n", 3, "error 100012: cannot read", ""},
      {"model path a directory", {".", "in.csv"}, "x\n", 3,
       "error 100012: cannot read .: Is a directory", ""},
      {"plug-in missing", {"--plugin", "absent.so", "m.pmml", "in.csv"}, "x\n", 3,
       "cannot load the plug-in absent.so", ""},
      {"input file missing", {"m.pmml", "absent.csv"}, "x\n", 3, "cannot open absent.csv", ""},
      {"empty input", {"m.pmml", "in.csv"}, "", 3, "in.csv: no header row", ""},
      {"UTF-16LE input", {"m.pmml", "in.csv"}, std::string("\xFF\xFEx\0,\0s\0\n\0", 10), 3,
       "in.csv:1: the input is UTF-16LE (byte-order mark FF FE) text; convert it to UTF-8", ""},
      {"UTF-16BE input", {"m.pmml", "in.csv"}, std::string("\xFE\xFF\0x\0\n", 6), 3,
       "the input is UTF-16BE", ""},
      {"UTF-32LE input", {"m.pmml", "in.csv"}, std::string("\xFF\xFE\0\0x\0\0\0", 8), 3,
       "the input is UTF-32LE", ""},
      {"UTF-32BE input", {"m.pmml", "in.csv"}, std::string("\0\0\xFE\xFF\0\0\0x", 8), 3,
       "the input is UTF-32BE", ""},
      {"row longer than the header", {"m.pmml", "in.csv"}, "x,s\n5,u\n1,u,extra\n", 3,
       "in.csv:3: row of 3 cells, the header has 2", header + "5,u,a,0.9,R1\n"},
      {"unterminated quote", {"m.pmml", "in.csv"}, "x,s\n5,u\n1,\"u\n2,u\n", 3,
       "in.csv:3:2: quoted cell not closed", header + "5,u,a,0.9,R1\n"},
      {"text after a closing quote", {"m.pmml", "in.csv"}, "x,s\n1,\"u\"v\n", 3,
       "in.csv:2:2: text after the closing quote", header},
      {"bad number on a later line of a row", {"m.pmml", "in.csv"}, "s,x\n\"two\nlines\",z\n", 3,
       "in.csv:3:2: \"z\" in numeric field \"x\"", "s,x," + kHeaderOut},
      {"a field named by two columns", {"m.pmml", "in.csv"}, "x,s,x\n1,u,2\n", 3,
       "columns 1 and 3 are both named \"x\"", ""},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("in.csv"), c.input);
    ProcessOutcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.errPart), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
  }
}

TEST_F(CliTest, AHeaderThatNamesNoFieldTheModelReadsIsWarnedOf) {
  WriteFile(Path("m.pmml"), FixtureModel());
  const std::string warning =
      "ruleset-score: warning: in.csv: no column of the header names a field the model reads "
      "(\"x\", \"s\"); every case is scored with them missing\n";
  struct Case {
    const char* what;
    std::string input;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"semicolons", "x;s\n5;u\n", warning},
      {"stray spaces", " x, s\n5,u\n", warning},
      {"one field named", "s,other\nu,1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("in.csv"), c.input);
    ProcessOutcome outcome = Run({"-q", "m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 2);  // the run goes on
  }
}

// Categories that need quotes, and identifiers joined by ';' that do not
// or (one of them) do: the joined cell is then quoted as a whole.
TEST_F(CliTest, PredictionsAndJoinedIdentifiersAreQuotedWhereNeeded) {
  const auto model = [](const std::string& thirdId) {
    return R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a,b"/><Value value="say &quot;c&quot;"/></DataField>
</DataDictionary><RuleSetModel functionName="classification"><MiningSchema>
<MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="a,b" defaultConfidence="0.5"><RuleSelectionMethod criterion="weightedSum"/>
<SimpleRule id="R1" score="a,b" confidence="0.5" weight="1"><SimplePredicate field="x" operator="greaterThan" value="3"/></SimpleRule>
<SimpleRule id="R2" score="say &quot;c&quot;" confidence="0.25" weight="2"><SimplePredicate field="x" operator="greaterThan" value="4"/></SimpleRule>
<SimpleRule id=")" + thirdId + R"(" score="say &quot;c&quot;" confidence="0.75" weight="1"><SimplePredicate field="x" operator="greaterThan" value="5"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  };
  const std::string lines = "x," + kHeaderOut + "1,\"a,b\",0.5,\n3.5,\"a,b\",1,R1\n" +
                            "4.5,\"say \"\"c\"\"\",1,R1;R2\n";
  WriteFile(Path("in.csv"), "x\n1\n3.5\n4.5\n6\n");
  const std::pair<std::string, std::string> cases[] = {
      {"R3", lines + "6,\"say \"\"c\"\"\",1,R1;R2;R3\n"},
      {"R,3", lines + "6,\"say \"\"c\"\"\",1,\"R1;R2;R,3\"\n"},
  };
  for (const auto& [id, output] : cases) {
    SCOPED_TRACE(id);
    WriteFile(Path("m.pmml"), model(id));
    for (const char* threads : {"1", "2"}) {
      ProcessOutcome outcome = Run({"--threads", threads, "m.pmml", "in.csv"});
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.out, output);
    }
  }
}

// Identifiers of up to 15 bytes and category cells of up to 16 are written
// from fixed-size slots; one text longer than that sends the whole model
// through the copies of each text. The lines are the same either way, with
// no bytes of a slot past its text.
TEST_F(CliTest, IdentifiersAndCategoriesOfEveryLengthAreWrittenWhole) {
  const auto model = [](const std::string& first, const std::string& second,
                        const std::string& third, const std::string& category) {
    return R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value=")" +
           category + R"("/><Value value="b"/></DataField>
</DataDictionary><RuleSetModel functionName="classification"><MiningSchema>
<MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="b" defaultConfidence="0.5"><RuleSelectionMethod criterion="weightedSum"/>
<SimpleRule id=")" + first + R"(" score=")" + category +
           R"(" confidence="0.5" weight="1"><SimplePredicate field="x" operator="greaterThan" value="3"/></SimpleRule>
<SimpleRule id=")" + second + R"(" score="b" confidence="0.25" weight="2"><SimplePredicate field="x" operator="greaterThan" value="4"/></SimpleRule>
<SimpleRule id=")" + third + R"(" score="b" confidence="0.75" weight="1"><SimplePredicate field="x" operator="greaterThan" value="5"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  };
  struct Case {
    std::string first, second, third, category;
  };
  const Case cases[] = {
      {"R1", "R2", "R3", "a"},
      {"q", "fifteen-bytes-1", "fifteen-bytes-2", "sixteen-bytes-ab"},  // the longest that fit
      {"R1", "sixteen-bytes-id", "R3", "a"},
      {"R1", "R2", "R3", "seventeen-bytes-c"},
      {"sixteen-bytes-id", "R", "seventeen-bytesid", "seventeen-bytes-c"},
  };
  WriteFile(Path("in.csv"), "x\n1\n3.5\n4.5\n6\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second + " " + c.third + " " + c.category);
    WriteFile(Path("m.pmml"), model(c.first, c.second, c.third, c.category));
    const std::string expected = "x," + kHeaderOut + "1,b,0.5,\n3.5," + c.category + ",1," +
                                 c.first + "\n4.5,b,1," + c.first + ";" + c.second + "\n6,b,1," +
                                 c.first + ";" + c.second + ";" + c.third + "\n";
    ProcessOutcome outcome = Run({"m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, expected);
  }
}

TEST_F(CliTest, BooleanCellsReadTrueAndFalse) {
  WriteFile(Path("flag.pmml"), R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="flag" optype="categorical" dataType="boolean"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary><RuleSetModel functionName="classification"><MiningSchema>
<MiningField name="flag"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="b"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="a" confidence="1"><SimplePredicate field="flag" operator="equal" value="true"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)");
  WriteFile(Path("in.csv"), "flag\ntrue\nFALSE\n1\n0\nTrue\n");
  ProcessOutcome ok = Run({"flag.pmml", "in.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "flag," + kHeaderOut +
                        "true,a,1,R1\nFALSE,b,0,\n1,a,1,R1\n0,b,0,\nTrue,a,1,R1\n");
  WriteFile(Path("in.csv"), "flag\ntrue\nyes\n");
  ProcessOutcome bad = Run({"flag.pmml", "in.csv"});
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.err.find("in.csv:3:1: \"yes\" in numeric field \"flag\""), std::string::npos)
      << bad.err;
}

TEST_F(CliTest, OversizedCellIsAnInputError) {
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("in.csv"), "x,s\n5," + std::string((1u << 20) + 1, 'u') + "\n");
  ProcessOutcome outcome = Run({"m.pmml", "in.csv"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.err.find("in.csv:2:2: cell longer than 1048576 bytes"), std::string::npos)
      << outcome.err;
}

TEST_F(CliTest, HostileDocumentsAreRefused) {
  WriteFile(Path("secret.txt"), "TOP-SECRET-CONTENT\n");
  const std::string body =
      "<PMML version=\"4.2\"><Header description=\"&e;\"/><DataDictionary>"
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/></DataDictionary>"
      "</PMML>\n";
  WriteFile(Path("xxe.pmml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML [<!ENTITY e SYSTEM \"file://" +
                                  Path("secret.txt").string() + "\">]>\n" + body);
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML [\n<!ENTITY e0 \"lol\">\n";
  for (int i = 1; i <= 12; ++i) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "<!ENTITY e \"&e12;\">\n]>\n" + body;
  WriteFile(Path("bomb.pmml"), bomb);
  WriteFile(Path("in.csv"), "x\n1\n");

  for (const char* model : {"xxe.pmml", "bomb.pmml"}) {
    SCOPED_TRACE(model);
    // The time limit turns an expansion that runs on into a failure
    // instead of a hang.
    ProcessOptions options = InDirectory();
    options.timeoutSeconds = 60;
    ProcessOutcome outcome = RunProcess({kProgram, model, "in.csv"}, options);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("error 100007"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.find("TOP-SECRET"), std::string::npos);
  }
}

// 100,000 rows cycling through the first example's cases, each with its own
// id, and the output the example's expected file gives for them.
void GenerateLargeInput(const fs::path& dir, std::string& input, std::string& expected) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };
  const std::vector<std::string> cases = lines(ReadFile(dir / "cases.csv"));
  const std::vector<std::string> outputs = lines(ReadFile(dir / "expected.csv"));
  input = cases[0] + "\n";
  expected = outputs[0] + "\n";
  const std::size_t kinds = cases.size() - 1;
  for (std::size_t i = 0; i < 100000; ++i) {
    const std::string& row = cases[1 + i % kinds];
    const std::string& out = outputs[1 + i % kinds];
    input += std::to_string(i) + row.substr(row.find(',')) + "\n";
    expected += std::to_string(i) + out.substr(out.find(',')) + "\n";
  }
}

TEST_F(CliTest, FourThreadsWriteWhatOneThreadWrites) {
  const fs::path dir = ExampleDirs().front();
  std::string input;
  std::string expected;
  GenerateLargeInput(dir, input, expected);
  WriteFile(Path("big.csv"), input);
  const std::string model = (dir / "model.pmml").string();

  ProcessOutcome one = Run({"--threads", "1", model, "big.csv"});
  ProcessOutcome four = Run({"--threads", "4", model, "big.csv"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(four.status, 0) << four.err;
  EXPECT_TRUE(one.out == expected) << "one thread differs from the expected output";
  EXPECT_TRUE(four.out == one.out) << "four threads differ from one thread";
}

TEST_F(CliTest, FullDiskFails) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full; failed writes other than a closed pipe "
                  "take the same path as on Linux";
#endif
  const fs::path dir = ExampleDirs().front();
  const std::string model = (dir / "model.pmml").string();
  const std::string cases = (dir / "cases.csv").string();

  ProcessOutcome option = Run({"-o", "/dev/full", model, cases});
  EXPECT_EQ(option.status, 3);
  EXPECT_NE(option.err.find("cannot write /dev/full: No space left on device"),
            std::string::npos)
      << option.err;
  ProcessOptions toFullDisk = InDirectory();
  toFullDisk.standardOutput = "/dev/full";
  ProcessOutcome redirect = RunProcess({kProgram, model, cases}, toFullDisk);
  EXPECT_EQ(redirect.status, 3);
  EXPECT_NE(redirect.err.find("cannot write standard output"), std::string::npos)
      << redirect.err;

}

// A standard stream closed by the caller (`2>&-`) is taken by no file the
// run opens: a message never lands in the output file, the input is never
// taken for standard output, and a closed standard output or input is
// reported as what it is.
TEST_F(CliTest, ClosedStandardStreamsAreNoFilesOfTheRun) {
#if defined(_WIN32)
  GTEST_SKIP() << kNeedsPosixShell;
#else
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("in.csv"), "x,s\n5,u\nzz,u\n");
  const std::string program = ShellQuote(kProgram) + " -q m.pmml";
  const std::string scored = "x,s," + kHeaderOut + "5,u,a,0.9,R1\n";

  // Standard error closed: the bad cell's message goes nowhere, not into
  // the output file, which the temporary file would have made it.
  ProcessOutcome noErr = RunShell(program + " -o out.csv <in.csv 2>&-");
  EXPECT_EQ(noErr.status, 3);
  EXPECT_EQ(ReadFile(Path("out.csv")), scored);

  struct Row {
    const char* what;
    std::string shell;
    int status;
    std::string err;
  };
  const Row rows[] = {
      {"standard output closed, an input file", program + " in.csv >&-", 3,
       "ruleset-score: standard output is closed; name an output file with -o FILE\n"},
      {"standard output closed, standard input", program + " <in.csv >&-", 3,
       "ruleset-score: standard output is closed; name an output file with -o FILE\n"},
      {"standard input closed", program + " <&-", 3,
       "ruleset-score: standard input is closed; name the input file\n"},
      {"standard output closed, -o FILE", program + " -o out.csv in.csv >&-", 3,
       "ruleset-score: in.csv:3:1: \"zz\" in numeric field \"x\" is not a number "
       "(--invalid-as-missing scores it as missing)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessOutcome outcome = RunShell(row.shell);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.err, row.err);
  }
  EXPECT_EQ(ReadFile(Path("out.csv")), scored);
#endif
}

TEST_F(CliTest, ClosedPipeEndsQuietly) {
  // A reader that stops after one line: the program ends as SIGPIPE ends a
  // filter, without a message.
  const fs::path dir = ExampleDirs().front();
  std::string input;
  std::string expected;
  GenerateLargeInput(dir, input, expected);
  WriteFile(Path("big.csv"), input);
  const std::string firstLine = expected.substr(0, expected.find('\n') + 1);
  ProcessOptions options = InDirectory();
  options.closeOutputAfter = firstLine.size();
  ProcessOutcome pipe = RunProcess({kProgram, (dir / "model.pmml").string(), "big.csv"}, options);
  EXPECT_EQ(pipe.out, firstLine);
  EXPECT_EQ(pipe.status, kClosedPipeStatus);
  EXPECT_EQ(pipe.err, "");
}

TEST_F(CliTest, DisplayAndTrace) {
  const fs::path dir = kExamples / "04-vote";
  const std::string model = (dir / "model.pmml").string();
  ProcessOutcome display = Run({"--display", model});
  EXPECT_EQ(display.status, 0) << display.err;
  EXPECT_EQ(display.out.rfind("Start RuleSetModel Display\nThere are total 2 models\n", 0), 0u)
      << display.out;
  EXPECT_NE(display.out.find("Rule ID: B3\n"), std::string::npos);

  ProcessOutcome trace = Run({"--trace", model, (dir / "cases.csv").string()});
  EXPECT_EQ(trace.status, 0) << trace.err;
  EXPECT_EQ(trace.out, ReadFile(dir / "expected.csv"));
  EXPECT_NE(trace.err.find("Enter:KVZantor_931::RuleSetTranslator::ParseFromTree\n"),
            std::string::npos)
      << trace.err;
  ProcessOutcome quiet = Run({model, (dir / "cases.csv").string()});
  EXPECT_EQ(quiet.err, "");
}

}  // namespace

namespace {

// Libraries that are not the plug-in are refused with the reason, status
// 3, before anything in them is called: each fake's GiveMyTranslator would
// crash the program. The loader's message is copied before the library is
// closed (the sanitizer stage sees a use after free otherwise).
TEST_F(CliTest, WrongPluginsAreRefusedBeforeAnythingInThemRuns) {
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("in.csv"), "x,s\n5,u\n");
  const std::string plugin = ReadFile(PLUGIN_PATH);
  // Cut inside its loaded segments, as an interrupted copy leaves it.
  WriteFile(Path("truncated.so"), plugin.substr(0, 16384));
  WriteFile(Path("text.so"), "not a library\n");
  const std::string fakes = FAKE_PLUGIN_DIR;
  const std::string suffix = FAKE_PLUGIN_SUFFIX;
#if defined(_WIN32)
  // Windows' own loader checks the image, in its own words.
  const std::string systemLibrary = "C:\\windows\\system32\\kernel32.dll";
  const std::string truncated = "cannot load the plug-in truncated.so: ";
  const std::string text = "cannot load the plug-in text.so: ";
#else
  const std::string systemLibrary = "/lib/x86_64-linux-gnu/libz.so.1";
  const std::string truncated = "truncated.so: truncated (";
  const std::string text = "text.so: not a shared library";
#endif
  struct Row {
    const char* what;
    std::string plugin;
    std::string errPart;
  };
  const Row rows[] = {
      {"a system library", systemLibrary,
       "the library " + systemLibrary +
           " is not a rule-set plug-in: it has no RulesetPluginInterface record\n"},
      {"GiveMyTranslator is data", fakes + "/data_entry" + suffix,
       "has no RulesetPluginInterface"},
      {"another interface version", fakes + "/wrong_version" + suffix, "interface version 99"},
      {"a record of another library", fakes + "/foreign_record" + suffix,
       "record is not the plug-in's"},
      {"GiveMyTranslator is not the recorded entry", fakes + "/entry_mismatch" + suffix,
       "its GiveMyTranslator is not the entry"},
      {"a truncated copy of the plug-in", "truncated.so", truncated},
      {"a text file", "text.so", text},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessOutcome outcome = Run({"--plugin", row.plugin, "m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find(row.errPart), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  // An empty path is no request for the default library, nor for the model
  // file that follows it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--plugin=", "m.pmml", "in.csv"},
        std::vector<std::string>{"--plugin", "", "m.pmml", "in.csv"}}) {
    ProcessOutcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("--plugin: the path is empty"), std::string::npos) << outcome.err;
  }
  // The plug-in itself, named explicitly, is accepted.
  EXPECT_EQ(Run({"--plugin", PLUGIN_PATH, "m.pmml", "in.csv"}).status, 0);
}

}  // namespace

namespace {

// -o naming the input, through any path, is refused before anything is
// written, and the input stays whole; so is standard output appending to
// the input.
TEST_F(CliTest, OutputOverTheInputIsRefused) {
  WriteFile(Path("m.pmml"), FixtureModel());
  std::string input = "x,s\n";
  for (int i = 0; i < 100000; ++i) input += std::to_string(i % 7) + ",u\n";
  WriteFile(Path("in.csv"), input);
  fs::create_directory(Path("sub"));
  const auto check = [&](const ProcessOutcome& outcome) {
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("is the input"), std::string::npos) << outcome.err;
    EXPECT_TRUE(ReadFile(Path("in.csv")) == input) << "the input changed";
  };
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string standardInput;
  };
  const Row rows[] = {
      {"the same name", {"-q", "m.pmml", "in.csv", "-o", "in.csv"}, ""},
      {"another spelling", {"-q", "m.pmml", "in.csv", "-o", "sub/../in.csv"}, ""},
      {"standard input", {"-q", "m.pmml", "-o", "in.csv"}, "in.csv"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> command = {kProgram};
    command.insert(command.end(), row.args.begin(), row.args.end());
    ProcessOptions options = InDirectory();
    options.standardInput = row.standardInput;
    check(RunProcess(command, options));
  }
#if !defined(_WIN32)
  // Links and appending redirections, through bash.
  fs::create_symlink(Path("in.csv"), Path("link.csv"));
  const std::string program = ShellQuote(kProgram) + " -q m.pmml";
  for (const std::string& shell :
       {program + " link.csv -o in.csv", program + " -o link.csv <in.csv",
        program + " in.csv >>in.csv"}) {
    SCOPED_TRACE(shell);
    check(RunShell(shell));
  }
#endif
}

// -o FILE appears only when the run ends with a status it reports: a
// killed run leaves FILE as it was, beside a file whose name says it is
// incomplete; an input error leaves FILE with the rows before the error.
TEST_F(CliTest, OutputFileAppearsOnlyAtAReportedEnd) {
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("out.csv"), "earlier result\n");
  const auto incompleteFiles = [&] {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("out.csv.ruleset-score-incomplete-", 0) == 0) left.push_back(name);
    }
    return left;
  };
#if !defined(_WIN32)
  // A run killed while its input is still open, through bash.
  const std::string program = ShellQuote(kProgram) + " -q m.pmml -o out.csv";
  ProcessOutcome killed =
      RunShell("timeout -s KILL 1 " + program + " < <(printf 'x,s\\n5,u\\n'; sleep 5)");
  EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  EXPECT_EQ(ReadFile(Path("out.csv")), "earlier result\n");
  const std::vector<std::string> left = incompleteFiles();
  EXPECT_EQ(left.size(), 1u);
  for (const std::string& name : left) fs::remove(Path(name));

  // A write that fails (a file-size limit stands for a full disk) leaves
  // FILE as it was and removes the incomplete file.
  std::string many = "x,s\n";
  for (int i = 0; i < 20000; ++i) many += "5,u\n";
  WriteFile(Path("many.csv"), many);
  ProcessOutcome full = RunShell("trap '' XFSZ; ulimit -f 16; " + program + " many.csv");
  EXPECT_EQ(full.status, 3) << full.err;
  EXPECT_NE(full.err.find("cannot write out.csv: File too large"), std::string::npos) << full.err;
  EXPECT_EQ(ReadFile(Path("out.csv")), "earlier result\n");
  fs::remove(Path("many.csv"));
#endif

  WriteFile(Path("in.csv"), "x,s\n5,u\n1,u,extra\n");
  ProcessOutcome failed = Run({"-q", "m.pmml", "-o", "out.csv", "in.csv"});
  EXPECT_EQ(failed.status, 3) << failed.err;
  EXPECT_EQ(ReadFile(Path("out.csv")), "x,s," + kHeaderOut + "5,u,a,0.9,R1\n");
  EXPECT_TRUE(incompleteFiles().empty());

#if !defined(_WIN32)
  // A new file's mode follows the umask, set through bash.
  fs::remove(Path("out.csv"));
  ProcessOutcome fresh = RunShell("umask 027; " + program + " in.csv");
  EXPECT_EQ(fresh.status, 3) << fresh.err;
  EXPECT_EQ(fs::status(Path("out.csv")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir)) ++files;
  EXPECT_EQ(files, 3u) << "m.pmml, in.csv and out.csv, no incomplete file";
#endif
}

// -o through a symbolic link writes the file the link names, also when it
// does not exist yet (as `> link` creates it), and keeps the link; a hard
// link's other name keeps the old text (docs/cli.md says so).
TEST_F(CliTest, OutputThroughALinkWritesTheFileItNames) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("in.csv"), "x,s\n5,u\n");
  const std::string scored = "x,s," + kHeaderOut + "5,u,a,0.9,R1\n";
  fs::create_directory(Path("sub"));
  fs::create_symlink("sub/new.csv", Path("dangling.csv"));
  fs::create_symlink("dangling.csv", Path("chain.csv"));
  fs::create_symlink("gone.csv", Path("sub/inner.csv"));
  struct Row {
    const char* what;
    std::string link;
    fs::path target;
  };
  const Row rows[] = {
      {"a dangling link", "dangling.csv", Path("sub/new.csv")},
      {"a link to a dangling link", "chain.csv", Path("sub/new.csv")},
      {"a dangling link in a directory, relative to it", "sub/inner.csv", Path("sub/gone.csv")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(Path("sub/new.csv"));
    ProcessOutcome outcome = Run({"-q", "-o", row.link, "m.pmml", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::is_symlink(Path(row.link)));
    EXPECT_TRUE(fs::is_symlink(Path("dangling.csv")));
    EXPECT_EQ(ReadFile(row.target), scored);
  }

  // Links that go round are refused as `> link` refuses them; they stay.
  fs::create_symlink("round-b.csv", Path("round-a.csv"));
  fs::create_symlink("round-a.csv", Path("round-b.csv"));
  ProcessOutcome round = Run({"-q", "-o", "round-a.csv", "m.pmml", "in.csv"});
  EXPECT_EQ(round.status, 3);
  EXPECT_EQ(round.err,
            "ruleset-score: cannot open round-a.csv: Too many levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink(Path("round-a.csv")));

  WriteFile(Path("old.csv"), "earlier result\n");
  fs::create_hard_link(Path("old.csv"), Path("other-name.csv"));
  EXPECT_EQ(Run({"-q", "-o", "old.csv", "m.pmml", "in.csv"}).status, 0);
  EXPECT_EQ(ReadFile(Path("old.csv")), scored);
  EXPECT_EQ(ReadFile(Path("other-name.csv")), "earlier result\n");
#endif
}

// A live feed shows each result once no more input is ready, not after a
// full block: the row is on standard output while the feed is still open.
TEST_F(CliTest, LiveFeedResultsAppearWhileTheFeedIsOpen) {
#if defined(_WIN32)
  GTEST_SKIP() << kNeedsPosixShell;
#else
  WriteFile(Path("m.pmml"), FixtureModel());
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    ProcessOutcome outcome =
        RunShell("timeout -s KILL 2 " + ShellQuote(kProgram) + " -q --threads " + threads +
                 " m.pmml < <(printf 'x,s\\n5,u\\n'; sleep 1; printf '1,u\\n'; sleep 5)");
    EXPECT_EQ(outcome.status, 128 + SIGKILL) << outcome.err;
    EXPECT_EQ(outcome.out, "x,s," + kHeaderOut + "5,u,a,0.9,R1\n1,u,b,0.5,\n");
  }
#endif
}

// Text quoted from the input in a message never reaches the terminal as
// control characters: a cell that would set the title and clear the
// screen, a NUL, a C1 control in UTF-8 or as a lone byte, a field name and
// a value of the document.
TEST_F(CliTest, MessagesEscapeControlCharactersOfTheInput) {
  WriteFile(Path("m.pmml"), FixtureModel());
  WriteFile(Path("criterion.pmml"), FixtureModel("RuleSet", "first\xc2\x9b" "2JHit"));
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string shown;
  };
  const Row rows[] = {
      {"escape sequences in a numeric cell", {"m.pmml", "in.csv"},
       "x,s\n\x1b]0;PWNED\a\x1b[2J,u\n", "\"\\x1B]0;PWNED\\x07\\x1B[2J\" in numeric field"},
      {"NUL and DEL in a numeric cell", {"m.pmml", "in.csv"}, std::string("x\n1\0\x7f\n", 6),
       "\"1\\x00\\x7F\""},
      {"a C1 control in UTF-8", {"m.pmml", "in.csv"}, "x\n\xc2\x9b" "2J\n", "\"\\u009B2J\""},
      {"a lone C1 byte", {"m.pmml", "in.csv"}, "x\n\x9b" "2J\n", "\"\\x9B2J\""},
      {"a line break in a quoted cell", {"m.pmml", "in.csv"}, "x\n\"1\n2\"\n", "\"1\\x0A2\""},
      {"a value of the document", {"criterion.pmml", "in.csv"}, "x\n", "\"first\\u009B2JHit\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(Path("in.csv"), row.input);
    ProcessOutcome outcome = Run(row.args);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find(row.shown), std::string::npos) << outcome.err;
    // Line breaks are the program's own: after the message and before the
    // place of a translation error.
    EXPECT_TRUE(std::none_of(outcome.err.begin(), outcome.err.end(), [](char c) {
      return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    })) << outcome.err;
    EXPECT_EQ(outcome.err.find("\x9b"), std::string::npos);
  }
}

TEST_F(CliTest, PmmlStandardGivesAbsentRuleWeightConfidenceAndIdTheirStandardMeaning) {
  // Rules a, b, b without weight, confidence or id, all firing at x = 5;
  // the last rule writes its own and fires only above 10.
  WriteFile(Path("m.pmml"), R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification" algorithmName="RuleSet">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="a" defaultConfidence="0.5"><RuleSelectionMethod criterion="weightedSum"/>
<SimpleRule score="a"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
<SimpleRule score="b"><SimplePredicate field="x" operator="greaterThan" value="2"/></SimpleRule>
<SimpleRule score="b"><CompoundPredicate booleanOperator="and"><True/>
<SimplePredicate field="x" operator="greaterThan" value="3"/></CompoundPredicate></SimpleRule>
<SimpleRule id="R4" score="a" weight="0.25" confidence="0.5"><SimplePredicate field="x" operator="greaterThan" value="10"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)");
  WriteFile(Path("in.csv"), "x\n5\n11\n0\n");
  // Without the option the document is judged as written: the one-member
  // compound is refused.
  ProcessOutcome plain = Run({"m.pmml", "in.csv"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err.rfind("error 260176: ", 0), 0u) << plain.err;
  ProcessOutcome unwrapped = Run({"--unwrap-compounds", "m.pmml", "in.csv"});
  EXPECT_EQ(unwrapped.status, 0) << unwrapped.err;
  EXPECT_EQ(unwrapped.out, "x," + kHeaderOut + "5,a,0,;;\n11,a,0.0625,;;;R4\n0,a,0.5,\n");
  // With it: weight 1 makes b (two rules of three) win with 2/3, each
  // rule has confidence 1 (at 11: b's weighted confidences 2 over four
  // firing rules), and the rules are named by position.
  ProcessOutcome standard = Run({"--pmml-standard", "m.pmml", "in.csv"});
  EXPECT_EQ(standard.status, 0) << standard.err;
  EXPECT_EQ(standard.out, "x," + kStandardHeaderOut +
                              "5,b,0.6666666666666666,1;2;3,\n"
                              "11,b,0.5,1;2;3;R4,\n0,a,0.5,,\n");
}

TEST_F(CliTest, PmmlStandardScoresAContinuousTargetOfAClassificationAsCategories) {
  // KNIME declares a boolean target continuous.
  const auto document = [](const std::string& function) {
    return R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="continuous" dataType="boolean"/></DataDictionary>
<RuleSetModel functionName=")" + function + R"(">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="false" defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R1" score="true" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  };
  WriteFile(Path("classification.pmml"), document("classification"));
  WriteFile(Path("regression.pmml"), document("regression"));
  WriteFile(Path("in.csv"), "x\n2\n0\n");
  ProcessOutcome plain = Run({"classification.pmml", "in.csv"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err.rfind("error 260299: ", 0), 0u) << plain.err;
  ProcessOutcome standard = Run({"--pmml-standard", "classification.pmml", "in.csv"});
  EXPECT_EQ(standard.status, 0) << standard.err;
  EXPECT_EQ(standard.out, "x," + kStandardHeaderOut + "2,true,0.9,R1,\n0,false,0.5,,\n");
  // A regression stays refused.
  ProcessOutcome regression = Run({"--pmml-standard", "regression.pmml", "in.csv"});
  EXPECT_EQ(regression.status, 1);
  EXPECT_EQ(regression.err.rfind("error 260299: ", 0), 0u) << regression.err;
}

TEST_F(CliTest, PmmlStandardOrdersAnOrdinalFieldWithoutValuesByItsNumbers) {
  const auto document = [](const std::string& type) {
    return R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="RatePlan" optype="ordinal" dataType=")" + type + R"("/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="RatePlan"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="a" defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="ONE" score="b" confidence="0.9"><SimplePredicate field="RatePlan" operator="equal" value="1"/></SimpleRule>
<SimpleRule id="HIGH" score="b" confidence="0.8"><SimplePredicate field="RatePlan" operator="greaterOrEqual" value="3"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)";
  };
  WriteFile(Path("integer.pmml"), document("integer"));
  WriteFile(Path("string.pmml"), document("string"));
  WriteFile(Path("in.csv"), "RatePlan\n1\n2\n3\n10\n\n");
  for (const char* name : {"integer.pmml", "string.pmml"}) {
    ProcessOutcome plain = Run({name, "in.csv"});
    EXPECT_EQ(plain.status, 1) << name;
    EXPECT_EQ(plain.err.rfind("error 260127: ", 0), 0u) << plain.err;
  }
  ProcessOutcome standard = Run({"--pmml-standard", "integer.pmml", "in.csv"});
  EXPECT_EQ(standard.status, 0) << standard.err;
  EXPECT_EQ(standard.out, "RatePlan," + kStandardHeaderOut +
                              "1,b,0.9,ONE,\n2,a,0.5,,\n3,b,0.8,HIGH,\n10,b,0.8,HIGH,\n,a,0.5,,\n");
  // A string ordinal has no order the plug-in compares by: still refused.
  ProcessOutcome text = Run({"--pmml-standard", "string.pmml", "in.csv"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err.rfind("error 260127: ", 0), 0u) << text.err;
}

TEST_F(CliTest, PmmlStandardGivesNoConfidenceWhenNoRuleFiresAndNoDefaultConfidenceIsWritten) {
  // One or two rule sets, each writing defaultConfidence or not; x = 2
  // fires a rule in each, x = 0 none.
  const auto model = [](bool writesDefault) {
    return std::string(R"(<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="a")") + (writesDefault ? R"( defaultConfidence="0.5")" : "") +
           R"(><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R" score="b" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel>)";
  };
  const std::string head = R"(<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>)";
  struct Case {
    std::vector<bool> writesDefault;
    bool notSet;  // whether the standard gives no confidence at x = 0
  };
  const Case cases[] = {{{false}, true}, {{true}, false}, {{false, false}, true},
                        {{false, true}, false}};
  WriteFile(Path("in.csv"), "x\n2\n0\n");
  for (const Case& c : cases) {
    std::string document = head;
    for (bool writes : c.writesDefault) document += model(writes);
    WriteFile(Path("m.pmml"), document + "</PMML>\n");
    const std::string label = std::to_string(c.writesDefault.size()) + " model(s), first " +
                              (c.writesDefault[0] ? "with" : "without");
    ProcessOutcome plain = Run({"m.pmml", "in.csv"});
    ProcessOutcome standard = Run({"--pmml-standard", "m.pmml", "in.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(standard.status, 0) << standard.err;
    // The row that fires is as before; the other has -1 where no
    // confidence is given, the plug-in's figure otherwise (and the empty
    // invalid column).
    const std::size_t firstRow = plain.out.find('\n') + 1;
    const std::size_t lastRow = plain.out.rfind("\n0,a,");
    ASSERT_NE(lastRow, std::string::npos) << plain.out;
    const std::string lastLine = plain.out.substr(lastRow + 1, plain.out.size() - lastRow - 2);
    EXPECT_EQ(standard.out, "x," + kStandardHeaderOut +
                                plain.out.substr(firstRow, lastRow - firstRow) + ",\n" +
                                (c.notSet ? std::string("0,a,-1,") : lastLine) + ",\n")
        << label;
    ProcessOutcome json = Run({"--pmml-standard", "--format", "jsonl", "m.pmml", "in.csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.substr(json.out.find('\n') + 1).find("\"confidence\": null"),
              c.notSet ? std::string("{\"prediction\": \"a\", ").size() : std::string::npos)
        << label << ": " << json.out;
  }
  // Without the option the plug-in's default of 0 stays.
  WriteFile(Path("m.pmml"), head + model(false) + "</PMML>\n");
  EXPECT_EQ(Run({"m.pmml", "in.csv"}).out, "x," + kHeaderOut + "2,b,0.9,R\n0,a,0,\n");
}

TEST_F(CliTest, PmmlStandardPredictsNothingWhenNoRuleFiresAndNoDefaultScoreIsWritten) {
  // One or two rule sets, each writing defaultScore or not (all write
  // defaultConfidence); x = 2 fires a rule in each, x = 0 none. Without a
  // default score the standard has no score to give when no rule fires,
  // hence no confidence; the plug-in predicts its first category.
  const auto model = [](bool writesScore) {
    return std::string(R"(<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultConfidence="0.5")") + (writesScore ? R"( defaultScore="b")" : "") +
           R"(><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R" score="b" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel>)";
  };
  const std::string head = R"(<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>)";
  struct Case {
    std::vector<bool> writesScore;
    const char* lastLine;  // x = 0 under --pmml-standard
  };
  const Case cases[] = {{{false}, "0,,-1,,"},
                        {{true}, "0,b,0.5,,"},
                        {{false, false}, "0,,-1,,"},
                        {{false, true}, nullptr}};  // nullptr: the plug-in's vote
  WriteFile(Path("in.csv"), "x\n2\n0\n");
  for (const Case& c : cases) {
    std::string document = head;
    for (bool writes : c.writesScore) document += model(writes);
    WriteFile(Path("m.pmml"), document + "</PMML>\n");
    const std::string label = std::to_string(c.writesScore.size()) + " model(s), first " +
                              (c.writesScore[0] ? "with" : "without");
    ProcessOutcome plain = Run({"m.pmml", "in.csv"});
    ProcessOutcome standard = Run({"--pmml-standard", "m.pmml", "in.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(standard.status, 0) << standard.err;
    const std::size_t firstRow = plain.out.find('\n') + 1;
    const std::size_t lastRow = plain.out.rfind("\n0,");
    ASSERT_NE(lastRow, std::string::npos) << plain.out;
    const std::string plainLast = plain.out.substr(lastRow + 1, plain.out.size() - lastRow - 2);
    EXPECT_EQ(standard.out, "x," + kStandardHeaderOut +
                                plain.out.substr(firstRow, lastRow - firstRow) + ",\n" +
                                (c.lastLine != nullptr ? std::string(c.lastLine) : plainLast + ",") +
                                "\n")
        << label;
    ProcessOutcome json = Run({"--pmml-standard", "--format", "jsonl", "m.pmml", "in.csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    const bool none = c.lastLine != nullptr && c.lastLine[2] == ',';
    EXPECT_EQ(json.out.substr(json.out.find('\n') + 1).rfind(
                  "{\"prediction\": null, \"confidence\": null, \"rule_ids\": []", 0),
              none ? 0u : std::string::npos)
        << label << ": " << json.out;
  }
  // Without the option the plug-in's first category stays.
  WriteFile(Path("m.pmml"), head + model(false) + "</PMML>\n");
  EXPECT_EQ(Run({"m.pmml", "in.csv"}).out, "x," + kHeaderOut + "2,b,0.9,R\n0,a,0.5,\n");
}

TEST_F(CliTest, PmmlStandardGivesAnInvalidResultNamingTheFieldAndGoesOn) {
  // x must lie in [0, 10]; y's missing value is invalid; c takes a or b.
  WriteFile(Path("m.pmml"), R"(<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary>
<DataField name="x" optype="continuous" dataType="double"><Interval closure="closedClosed" leftMargin="0" rightMargin="10"/></DataField>
<DataField name="y" optype="continuous" dataType="double"/>
<DataField name="c" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
<DataField name="t" optype="categorical" dataType="string"><Value value="yes"/><Value value="no"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="y" missingValueTreatment="returnInvalid"/>
<MiningField name="c"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultScore="no" defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R" score="yes" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
)");
  // Rows 3 to 6 are invalid through x (out of range), y (missing), c
  // (undeclared) and x again (no number, found while the row is read);
  // in row 7 both x and c are: the first field in dictionary order is
  // named.
  WriteFile(Path("in.csv"), "x,y,c\n2,1,a\n11,1,a\n2,,a\n2,1,z\nabc,1,b\n0,1,\n-1,1,z\n");
  const std::string csv = "x,y,c," + std::string("prediction,confidence,rule_ids,invalid\n") +
                          "2,1,a,yes,0.9,R,\n11,1,a,,-1,,x\n2,,a,,-1,,y\n2,1,z,,-1,,c\n"
                          "abc,1,b,,-1,,x\n0,1,,no,0.5,,\n-1,1,z,,-1,,x\n";
  const std::string warning =
      "ruleset-score: warning: 5 cases have an invalid value and no result; the first: in.csv:3, "
      "field \"x\"\n";
  for (const char* threads : {"1", "3"}) {
    ProcessOutcome standard = Run({"--pmml-standard", "--threads", threads, "m.pmml", "in.csv"});
    EXPECT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(standard.out, csv) << threads;
    EXPECT_EQ(standard.err, warning) << threads;
  }
  ProcessOutcome json = Run({"--pmml-standard", "--format", "jsonl", "m.pmml", "in.csv"});
  EXPECT_EQ(json.status, 0) << json.err;
  const std::string invalidX =
      "{\"prediction\": null, \"confidence\": null, \"rule_ids\": [], \"invalid\": \"x\"}\n";
  EXPECT_EQ(json.out.substr(0, json.out.find('\n', json.out.find('\n') + 1) + 1),
            "{\"prediction\": \"yes\", \"confidence\": 0.9, \"rule_ids\": [\"R\"], \"invalid\": "
            "null}\n" + invalidX);
  // --invalid-as-missing still reads a text that is no number as missing.
  ProcessOutcome asMissing =
      Run({"--pmml-standard", "--invalid-as-missing", "m.pmml", "in.csv"});
  EXPECT_NE(asMissing.out.find("\nabc,1,b,no,0.5,,\n"), std::string::npos) << asMissing.out;
  // Without the option: no column, an explicit returnInvalid is recorded
  // only, and the text that is no number stops the run.
  ProcessOutcome plain = Run({"m.pmml", "in.csv"});
  EXPECT_EQ(plain.status, 3);
  EXPECT_EQ(plain.out, "x,y,c," + kHeaderOut + "2,1,a,yes,0.9,R\n11,1,a,yes,0.9,R\n"
                       "2,,a,yes,0.9,R\n2,1,z,yes,0.9,R\n");
}

}  // namespace
