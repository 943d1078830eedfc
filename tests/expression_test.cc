// Expressions compiled from small elements and evaluated on hand-chosen
// inputs; the expected values are worked out from PMML's definitions of
// each element and built-in function.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/expression.h"
#include "host/function_library.h"
#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// Inputs x and y (numbers), s (a text) and b (a boolean).
struct Harness {
  // Members are destroyed in reverse order of declaration, so the expression goes first and the
  // functions, inputs, translator and document it was compiled from outlive it. Keep this order
  // when adding members.
  std::unique_ptr<XmlDocument> document;
  PMMLTranslator translator{"t"};
  // Gives each input name an index through Find. Arrays of values handed to the expression must
  // have one entry per input, at that index.
  ExpressionInputs inputs;
  FunctionLibrary functions;
  std::unique_ptr<Expression> expression;

  // Compiles the first element of `body` (other elements may be
  // DefineFunctions, read as the transformation dictionary's).
  explicit Harness(const std::string& body) {
    // The four inputs exist for every expression, whether it refers to them or not. A reference to
    // any other name makes the compilation throw, as the row with the field nobody shows.
    inputs.Add("x", ExprType::kNumber);
    inputs.Add("y", ExprType::kNumber);
    inputs.Add("s", ExprType::kString);
    inputs.Add("b", ExprType::kBoolean);
    document = XmlDocument::ParseText(
        "<PMML xmlns=\"http://www.dmg.org/PMML-4_4\"><TransformationDictionary>\n" + body +
            "\n</TransformationDictionary></PMML>",
        "expression");
    // The root's first child element is the dictionary, and the dictionary's first child element
    // is the expression to compile. DefineFunctions in `body` must therefore follow the
    // expression, never lead it.
    const DOMElement* dictionary = BaseTranslator::GetFirstChildElt(
        document->GetDocument()->getDocumentElement());
    // The functions have to be read before the compilation, which receives a pointer to them to
    // resolve calls by name. An element that is refused throws ZTException out of this
    // constructor, so no half-built harness exists.
    functions = FunctionLibrary::Read(translator, dictionary);
    expression = Expression::Compile(translator, BaseTranslator::GetFirstChildElt(dictionary),
                                     inputs, &functions);
  }
};

// A value as the table writes it: a number in its shortest form, 'text',
// true/false, missing or invalid.
std::string Describe(const ExprValue& value) {
  // The quotes around a text matter to the tables: '0' is the text that an untyped mapMissingTo
  // yields, 0 is the number it yields with a double dataType. Without the quotes both would
  // compare equal.
  switch (value.kind) {
    case ExprValue::kMissing:
      return "missing";
    case ExprValue::kInvalid:
      return "invalid";
    case ExprValue::kNumber:
      return ExprValue::NumberText(value.number);
    case ExprValue::kBoolean:
      // A boolean is kept in the numeric member, where anything but zero is true.
      return value.number != 0.0 ? "true" : "false";
    case ExprValue::kString:
      return "'" + value.text + "'";
  }
  // Reached only for a kind outside the cases above; it gives the function a value to return on
  // that path.
  return "?";
}

// A value as the evaluation on numbers answers it: booleans as 1 and 0.
std::string DescribeAsNumber(const ExprValue& value) {
  // The evaluation on numbers has no boolean kind, so true can only come back as 1. Values of the
  // other kinds are described as usual.
  if (value.kind != ExprValue::kBoolean) return Describe(value);
  return value.number != 0.0 ? "1" : "0";
}

// When the expression evaluates on numbers, that evaluation (s given by
// its code, its one text bound as code 0) must answer what Evaluate
// answered.
void CheckOnNumbers(Harness& harness, const std::vector<ExprValue>& values,
                    const ExprValue& expected) {
  // The index of s serves twice: to read its value and to tell BindCodes which input the codes
  // belong to.
  const std::size_t s = static_cast<std::size_t>(harness.inputs.Find("s"));
  std::vector<std::string> texts;
  if (values[s].kind == ExprValue::kString) texts.push_back(values[s].text);
  // Must come before the question below, because binding can change its answer: a MapValues keyed
  // by s evaluates on numbers only once the texts behind the codes are known. With s missing, an
  // empty list is bound.
  harness.expression->BindCodes(static_cast<int>(s), texts);
  // Nothing to compare for an expression that works on values only. Which expressions those are is
  // pinned down by a test of its own, so this return cannot hide a lost ability.
  if (!harness.expression->EvaluatesNumbers()) return;
  // Entries start out as missing, and the loop sets only inputs that have a value.
  std::vector<ExprNumber> numbers(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].kind == ExprValue::kString) {
      // The code is the position in the bound list, and the list holds just this one text, hence
      // 0.
      numbers[i].Set(0.0);
    } else if (values[i].IsPresent()) {
      // Covers numbers and booleans alike, since both keep their value in the same member.
      numbers[i].Set(values[i].number);
    }
  }
  ExprNumber out;
  harness.expression->EvaluateNumber(numbers.data(), out);
  // Starts as missing and stays so when neither state below applies, which maps the third state
  // without a branch.
  ExprValue got;
  if (out.state == ExprNumber::kNumber) got.SetNumber(out.number);
  if (out.state == ExprNumber::kInvalid) got.SetInvalid();
  EXPECT_EQ(Describe(got), DescribeAsNumber(expected)) << "on numbers";
}

// Evaluates `body`'s expression with inputs given as texts: x and y read
// as numbers, s as text, b as true/false; an input left out is missing.
std::string Evaluate(const std::string& body, const std::map<std::string, std::string>& given) {
  // A fresh harness for each case, so codes bound while checking one case cannot influence the
  // next.
  Harness harness(body);
  std::vector<ExprValue> values(harness.inputs.GetCount());
  for (const auto& [name, text] : given) {
    // Values are placed by index, not in the order of the map. Entries not named in `given` keep
    // their initial state, which is missing.
    ExprValue& value = values[static_cast<std::size_t>(harness.inputs.Find(name))];
    if (name == "s") {
      value.SetText(text);
    } else if (name == "b") {
      value.SetBoolean(text == "true");
    } else {
      // std::stod throws on a text that does not begin with a number, so a mistyped table entry
      // ends the test instead of passing as zero.
      value.SetNumber(std::stod(text));
    }
  }
  ExpressionScratch scratch;
  ExprValue out;
  // The general evaluation runs first, before any codes are bound, and its answer is the yardstick
  // for the one on numbers.
  harness.expression->Evaluate(values.data(), scratch, out);
  CheckOnNumbers(harness, values, out);
  return Describe(out);
}

// One table row: the expression, possibly followed by DefineFunctions, the inputs that are
// present, and the result as Describe writes it.
struct Case {
  std::string body;
  std::map<std::string, std::string> inputs;
  std::string expected;
};

// Uses a non-fatal expectation, so one wrong row does not hide the rows after it. The message
// repeats the element and its inputs, as a table row has no name.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string given;
    for (const auto& [name, text] : c.inputs) given += name + "=" + text + " ";
    EXPECT_EQ(Evaluate(c.body, c.inputs), c.expected) << c.body << " with " << given;
  }
}

// `arguments` is the finished text of the argument elements, so calls nest by passing one Apply to
// another. `attributes` must start with a space because it follows a closing quote.
std::string Apply(const std::string& function, const std::string& arguments,
                  const std::string& attributes = "") {
  return "<Apply function=\"" + function + "\"" + attributes + ">" + arguments + "</Apply>";
}
std::string Ref(const char* field) { return std::string("<FieldRef field=\"") + field + "\"/>"; }
// Typed as double, in contrast to Text, which leaves the type out and so makes even a 1 a text.
// Several tables depend on that difference.
std::string Num(const char* number) {
  return std::string("<Constant dataType=\"double\">") + number + "</Constant>";
}
std::string Text(const char* text) { return std::string("<Constant>") + text + "</Constant>"; }

// The replacement for a missing field takes the type of the field: 7 for x is a number, none for s
// is a text. The missing attribute of a constant wins over its content, so the 1 in it is never
// seen.
TEST(Expression, ConstantsAndFieldReferences) {
  Check({
      {Num("3.5"), {}, "3.5"},
      {Text("abc"), {}, "'abc'"},
      {"<Constant dataType=\"boolean\">true</Constant>", {}, "true"},
      {"<Constant dataType=\"double\" missing=\"true\">1</Constant>", {}, "missing"},
      {Ref("x"), {{"x", "4"}}, "4"},
      {Ref("x"), {}, "missing"},
      {"<FieldRef field=\"x\" mapMissingTo=\"7\"/>", {}, "7"},
      {"<FieldRef field=\"x\" mapMissingTo=\"7\"/>", {{"x", "2"}}, "2"},
      {"<FieldRef field=\"s\" mapMissingTo=\"none\"/>", {}, "'none'"},
  });
}

TEST(Expression, NormContinuousIsPiecewiseLinearWithItsOutliers) {
  // (0, 0), (10, 1), (20, 3): slope 0.1, then 0.2.
  const auto norm = [](const std::string& attributes) {
    return "<NormContinuous field=\"x\"" + attributes +
           "><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"10\" norm=\"1\"/>"
           "<LinearNorm orig=\"20\" norm=\"3\"/></NormContinuous>";
  };
  // At 15 the second segment gives 1 + 5 * 0.2 = 2. Outside the range the nearest segment is
  // extended: -10 gives 0 - 10 * 0.1 = -1, and 30 gives 3 + 10 * 0.2 = 5. The end points belong to
  // the range, so 0 is not an outlier under asMissingValues. A missing input is no outlier either
  // and is governed by mapMissingTo alone.
  Check({
      {norm(""), {{"x", "5"}}, "0.5"},
      {norm(""), {{"x", "10"}}, "1"},
      {norm(""), {{"x", "15"}}, "2"},
      {norm(""), {{"x", "20"}}, "3"},
      // asIs: the outer segments go on.
      {norm(""), {{"x", "-10"}}, "-1"},
      {norm(" outliers=\"asIs\""), {{"x", "30"}}, "5"},
      {norm(" outliers=\"asMissingValues\""), {{"x", "30"}}, "missing"},
      {norm(" outliers=\"asMissingValues\""), {{"x", "0"}}, "0"},
      {norm(" outliers=\"asExtremeValues\""), {{"x", "-5"}}, "0"},
      {norm(" outliers=\"asExtremeValues\""), {{"x", "99"}}, "3"},
      {norm(""), {}, "missing"},
      {norm(" mapMissingTo=\"0.25\""), {}, "0.25"},
  });
  // A text that cannot be read as a number is invalid, which is a different result from missing.
  Check({{"<NormContinuous field=\"s\"><LinearNorm orig=\"0\" norm=\"0\"/>"
          "<LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous>",
          {{"s", "abc"}},
          "invalid"}});
}

// The replacement 9 applies to a missing input only; a present value that differs gives 0. Without
// mapMissingTo, missing stays missing and does not turn into 0. For x the value attribute is
// compared as a number.
TEST(Expression, NormDiscreteIsOneForItsValue) {
  const std::string red = "<NormDiscrete field=\"s\" value=\"red\" mapMissingTo=\"9\"/>";
  Check({
      {red, {{"s", "red"}}, "1"},
      {red, {{"s", "blue"}}, "0"},
      {red, {}, "9"},
      {"<NormDiscrete field=\"x\" value=\"2\"/>", {{"x", "2"}}, "1"},
      {"<NormDiscrete field=\"x\" value=\"2\"/>", {}, "missing"},
  });
}

TEST(Expression, DiscretizeTakesTheFirstBinOfEveryClosure) {
  // Neighbouring bins share their margins, so the closures decide: 10 is outside low, open on the
  // right, and falls into mid; 20 is still mid because high is open on the left; 30 is high
  // because top excludes it. With no right margin, top has no upper bound.
  const std::string bins =
      "<Discretize field=\"x\" mapMissingTo=\"unknown\" defaultValue=\"none\">"
      "<DiscretizeBin binValue=\"low\"><Interval closure=\"closedOpen\" leftMargin=\"0\" "
      "rightMargin=\"10\"/></DiscretizeBin>"
      "<DiscretizeBin binValue=\"mid\"><Interval closure=\"closedClosed\" leftMargin=\"10\" "
      "rightMargin=\"20\"/></DiscretizeBin>"
      "<DiscretizeBin binValue=\"high\"><Interval closure=\"openClosed\" leftMargin=\"20\" "
      "rightMargin=\"30\"/></DiscretizeBin>"
      "<DiscretizeBin binValue=\"top\"><Interval closure=\"openOpen\" leftMargin=\"30\"/>"
      "</DiscretizeBin></Discretize>";
  // Two replacements are kept apart: an input in no bin, such as -1, takes defaultValue, and a
  // missing input takes mapMissingTo. Without a default an input in no bin gives missing, as 5
  // does in the integer table. The dataType there turns the bin's 1 into a number instead of a
  // text.
  Check({
      {bins, {{"x", "0"}}, "'low'"},
      {bins, {{"x", "9.99"}}, "'low'"},
      {bins, {{"x", "10"}}, "'mid'"},
      {bins, {{"x", "20"}}, "'mid'"},
      {bins, {{"x", "25"}}, "'high'"},
      {bins, {{"x", "30"}}, "'high'"},
      {bins, {{"x", "31"}}, "'top'"},
      {bins, {{"x", "-1"}}, "'none'"},
      {bins, {}, "'unknown'"},
      {"<Discretize field=\"x\" dataType=\"integer\"><DiscretizeBin binValue=\"1\">"
       "<Interval closure=\"openOpen\" rightMargin=\"0\"/></DiscretizeBin></Discretize>",
       {{"x", "5"}},
       "missing"},
      {"<Discretize field=\"x\" dataType=\"integer\"><DiscretizeBin binValue=\"1\">"
       "<Interval closure=\"openOpen\" rightMargin=\"0\"/></DiscretizeBin></Discretize>",
       {{"x", "-5"}},
       "1"},
  });
}

TEST(Expression, MapValuesLooksUpRowsOfOneOrMoreColumns) {
  // A row matches only when all its columns do: red with 2 finds each value somewhere, but not in
  // the same row, and gets the default Z. One missing input is enough for M, even though the other
  // is present.
  const std::string two =
      "<MapValues outputColumn=\"out\" mapMissingTo=\"M\" defaultValue=\"Z\">"
      "<FieldColumnPair field=\"s\" column=\"c1\"/><FieldColumnPair field=\"x\" column=\"c2\"/>"
      "<InlineTable><row><c1>red</c1><c2>1</c2><out>A</out></row>"
      "<row><c1>blue</c1><c2>2</c2><out>B</out></row></InlineTable></MapValues>";
  // The cell 2.50 must match the input 2.5, so keys of a numeric field are compared as numbers. No
  // default is given, hence missing for 3.
  const std::string one =
      "<MapValues outputColumn=\"out\" dataType=\"double\"><FieldColumnPair field=\"x\" "
      "column=\"k\"/><InlineTable><row><k>1</k><out>10</out></row>"
      "<row><k>2.50</k><out>20</out></row></InlineTable></MapValues>";
  // Text keys with numeric results: the form that can also run on numbers, so CheckOnNumbers
  // compares both evaluations here. For green the bound text occurs in no row and must lead to the
  // default 0.
  const std::string byText =
      "<MapValues outputColumn=\"out\" dataType=\"double\" mapMissingTo=\"9\" "
      "defaultValue=\"0\"><FieldColumnPair field=\"s\" column=\"k\"/><InlineTable>"
      "<row><k>red</k><out>1</out></row><row><k>blue</k><out>2</out></row></InlineTable>"
      "</MapValues>";
  // The comment splits the cell's text into two nodes, bl and ue. Reading only the first node
  // would give bl, and blue would not be found.
  const std::string cells =
      "<MapValues outputColumn=\"out\" dataType=\"double\"><FieldColumnPair field=\"s\" "
      "column=\"k\"/><InlineTable><row><k>bl<!-- a note -->ue</k><out>2</out></row>"
      "<row><k><![CDATA[red]]></k><out>1</out></row></InlineTable></MapValues>";
  Check({
      {two, {{"s", "blue"}, {"x", "2"}}, "'B'"},
      {two, {{"s", "red"}, {"x", "1"}}, "'A'"},
      {two, {{"s", "red"}, {"x", "2"}}, "'Z'"},
      {two, {{"s", "red"}}, "'M'"},
      {one, {{"x", "1"}}, "10"},
      {one, {{"x", "2.5"}}, "20"},
      {one, {{"x", "3"}}, "missing"},
      {byText, {{"s", "blue"}}, "2"},
      // A cell's text is all of its text, CDATA included, comments not.
      {cells, {{"s", "blue"}}, "2"},
      {cells, {{"s", "red"}}, "1"},
      {byText, {{"s", "green"}}, "0"},
      {byText, {}, "9"},
  });
}

// Missing and invalid are followed separately through nested calls. Missing arguments make the
// result missing, also for sum, which does not skip them. Division by zero, the logarithm of zero
// and the root of a negative number are invalid.
TEST(Expression, ArithmeticFunctions) {
  const std::string xy = Ref("x") + Ref("y");
  const std::map<std::string, std::string> two3{{"x", "2"}, {"y", "3"}};
  // mapMissingTo without a dataType yields a text, so the table expects '0' in one row and 0 in
  // the next. In the row expecting -1 the inner division is invalid, asMissing turns that into
  // missing, and only then does mapMissingTo apply. The median of 4, 1, 3, 2 is the mean of the
  // middle pair, (2 + 3) / 2 = 2.5. Halves round upwards, not away from zero: 2.5 gives 3 and -2.5
  // gives -2. threshold is strict, so 3 against 3 gives 0.
  Check({
      {Apply("+", xy), two3, "5"},
      {Apply("-", xy), two3, "-1"},
      {Apply("*", xy), two3, "6"},
      {Apply("/", Ref("x") + Num("4")), two3, "0.5"},
      {Apply("/", Ref("x") + Num("0")), two3, "invalid"},
      {Apply("/", Ref("x") + Num("0"), " invalidValueTreatment=\"asMissing\""), two3, "missing"},
      {Apply("+", xy), {{"x", "2"}}, "missing"},
      {Apply("+", xy, " mapMissingTo=\"0\""), {{"x", "2"}}, "'0'"},
      {Apply("+", xy, " mapMissingTo=\"0\" dataType=\"double\""), {{"x", "2"}}, "0"},
      // An invalid argument makes the call invalid, or missing under asMissing.
      {Apply("+", Apply("/", Ref("x") + Num("0")) + Num("1")), two3, "invalid"},
      {Apply("+", Apply("/", Ref("x") + Num("0")) + Num("1"),
             " invalidValueTreatment=\"asMissing\" mapMissingTo=\"-1\" dataType=\"double\""),
       two3,
       "-1"},
      {Apply("min", Num("3") + Num("1") + Num("2")), {}, "1"},
      {Apply("max", Num("3") + Num("1") + Num("2")), {}, "3"},
      {Apply("sum", Num("3") + Num("1") + Num("2")), {}, "6"},
      {Apply("avg", Num("3") + Num("1") + Num("2")), {}, "2"},
      {Apply("median", Num("3") + Num("1") + Num("2")), {}, "2"},
      {Apply("median", Num("4") + Num("1") + Num("3") + Num("2")), {}, "2.5"},
      {Apply("product", Num("2") + Num("3") + Num("4")), {}, "24"},
      {Apply("sum", Ref("x") + Ref("y")), {{"y", "1"}}, "missing"},
      {Apply("log10", Num("1000")), {}, "3"},
      {Apply("ln", Num("1")), {}, "0"},
      {Apply("ln", Num("0")), {}, "invalid"},
      {Apply("sqrt", Num("16")), {}, "4"},
      {Apply("sqrt", Num("-1")), {}, "invalid"},
      {Apply("abs", Num("-2.5")), {}, "2.5"},
      {Apply("exp", Num("0")), {}, "1"},
      {Apply("pow", Num("2") + Num("10")), {}, "1024"},
      {Apply("threshold", Num("5") + Num("3")), {}, "1"},
      {Apply("threshold", Num("3") + Num("3")), {}, "0"},
      {Apply("floor", Num("-1.5")), {}, "-2"},
      {Apply("ceil", Num("-1.5")), {}, "-1"},
      {Apply("round", Num("2.5")), {}, "3"},
      {Apply("round", Num("-2.5")), {}, "-2"},
      // A text that is a number is read as one; any other text is invalid.
      {Apply("+", Text("1.5") + Num("1")), {}, "2.5"},
      {Apply("+", Ref("s") + Num("1")), {{"s", "abc"}}, "invalid"},
      {Apply("+", Ref("s") + Num("1"), " invalidValueTreatment=\"asMissing\" mapMissingTo=\"-1\""),
       {{"s", "abc"}},
       "'-1'"},
  });
}

TEST(Expression, OnlyElementsOfNumbersEvaluateOnNumbers) {
  // Every case of the tables here is also evaluated on numbers where the
  // expression allows it (CheckOnNumbers); this is which ones do.
  const std::string mapS =
      "<MapValues outputColumn=\"o\" dataType=\"double\"><FieldColumnPair field=\"s\" "
      "column=\"k\"/><InlineTable><row><k>red</k><o>1</o></row></InlineTable></MapValues>";
  // Holds the closing tag of the element but not the opening one; each row puts its own opening
  // tag in front, with or without a dataType.
  const std::string bins =
      "<DiscretizeBin binValue=\"1\"><Interval closure=\"openOpen\" rightMargin=\"0\"/>"
      "</DiscretizeBin></Discretize>";
  // More arguments than the evaluation on numbers accepts in one call, although each of them is a
  // number.
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += Num("1");
  const std::string twice =
      "<DefineFunction name=\"twice\" optype=\"continuous\"><ParameterField name=\"v\"/>" +
      Apply("*", Ref("v") + Num("2")) + "</DefineFunction>";
  // Rows come in near pairs that differ in one condition. mapS passes with s bound and fails
  // without; Discretize and mapMissingTo pass only with a double dataType, because otherwise they
  // can yield a text. Binding does not help a plain reference to s, nor NormDiscrete on s.
  // Comparisons, if, isMissing and calls of defined functions stay with the general evaluation.
  const struct {
    std::string body;
    bool bound;  // s's codes bound
    bool onNumbers;
  } rows[] = {
      {Ref("x"), false, true},
      {Ref("b"), false, true},
      {Ref("s"), true, false},
      {Num("1"), false, true},
      {Text("1"), false, false},
      {"<NormContinuous field=\"x\"><LinearNorm orig=\"0\" norm=\"0\"/>"
       "<LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous>",
       false, true},
      {"<NormDiscrete field=\"x\" value=\"1\"/>", false, true},
      {"<NormDiscrete field=\"s\" value=\"red\"/>", true, false},
      {"<Discretize field=\"x\" dataType=\"double\">" + bins, false, true},
      {"<Discretize field=\"x\">" + bins, false, false},  // bins of texts
      {mapS, true, true},
      {mapS, false, false},
      {Apply("max", Ref("x") + Num("0")), false, true},
      {Apply("/", Apply("+", Ref("x") + Ref("b")) + Num("2")), false, true},
      {Apply("+", Ref("x") + Text("1")), false, false},
      {Apply("+", Ref("x") + Num("1"), " mapMissingTo=\"0\""), false, false},  // a text
      {Apply("+", Ref("x") + Num("1"), " mapMissingTo=\"0\" dataType=\"double\""), false,
       true},
      {Apply("sum", seventeen), false, false},
      {Apply("lessThan", Ref("x") + Num("1")), false, false},
      {Apply("if", Ref("b") + Num("1") + Num("2")), false, false},
      {Apply("isMissing", Ref("x")), false, false},
      {Apply("twice", Ref("x")) + twice, false, false},
  };
  for (const auto& row : rows) {
    Harness harness(row.body);
    // The list gives red the code 0. Rows with `bound` false skip this to show the state straight
    // after compilation.
    if (row.bound) harness.expression->BindCodes(harness.inputs.Find("s"), {"red"});
    EXPECT_EQ(harness.expression->EvaluatesNumbers(), row.onNumbers) << row.body;
  }
}

TEST(Expression, ComparisonAndBooleanFunctions) {
  // The condition is itself a call that can be missing: without x the comparison is missing, and
  // the whole if is missing rather than taking the second branch.
  const std::string big = Apply("if", Apply("greaterThan", Ref("x") + Num("1")) + Text("big") +
                                          Text("small"));
  // Two numbers are compared as numbers, so 2 equals 2.0, and two texts by their order, so a is
  // less than b. An if without a second branch is missing when its condition is false, unless
  // defaultValue supplies a result. isMissing and isNotMissing are the functions here that answer
  // true or false for a missing argument instead of passing it on.
  Check({
      {Apply("equal", Ref("x") + Num("2.0")), {{"x", "2"}}, "true"},
      {Apply("notEqual", Ref("x") + Num("2")), {{"x", "2"}}, "false"},
      {Apply("lessThan", Ref("x") + Num("3")), {{"x", "2"}}, "true"},
      {Apply("lessOrEqual", Ref("x") + Num("2")), {{"x", "2"}}, "true"},
      {Apply("greaterThan", Ref("x") + Num("3")), {{"x", "2"}}, "false"},
      {Apply("greaterOrEqual", Ref("x") + Num("3")), {{"x", "3"}}, "true"},
      {Apply("equal", Ref("s") + Text("a")), {{"s", "a"}}, "true"},
      {Apply("lessThan", Ref("s") + Text("b")), {{"s", "a"}}, "true"},
      {Apply("equal", Ref("x") + Num("2")), {}, "missing"},
      {Apply("and", Ref("b") + "<Constant dataType=\"boolean\">false</Constant>"),
       {{"b", "true"}},
       "false"},
      {Apply("or", Ref("b") + "<Constant dataType=\"boolean\">false</Constant>"),
       {{"b", "true"}},
       "true"},
      {Apply("not", Ref("b")), {{"b", "true"}}, "false"},
      {Apply("isIn", Ref("x") + Num("1") + Num("2") + Num("3")), {{"x", "2"}}, "true"},
      {Apply("isIn", Ref("s") + Text("a") + Text("b")), {{"s", "c"}}, "false"},
      {Apply("isNotIn", Ref("x") + Num("1") + Num("3")), {{"x", "2"}}, "true"},
      {big, {{"x", "2"}}, "'big'"},
      {big, {{"x", "0"}}, "'small'"},
      {big, {}, "missing"},
      // Only the branch taken is looked at: a missing other branch is no
      // matter.
      {Apply("if", Ref("b") + Text("yes") + Ref("x")), {{"b", "true"}}, "'yes'"},
      {Apply("if", Ref("b") + Text("yes") + Ref("x")), {{"b", "false"}}, "missing"},
      {Apply("if", Ref("b") + Text("yes")), {{"b", "false"}}, "missing"},
      {Apply("if", Ref("b") + Text("yes"), " defaultValue=\"no\""), {{"b", "false"}}, "'no'"},
      {Apply("isMissing", Ref("x")), {}, "true"},
      {Apply("isMissing", Ref("x")), {{"x", "1"}}, "false"},
      {Apply("isNotMissing", Ref("x")), {}, "false"},
  });
}

TEST(Expression, StringFunctions) {
  // Positions in substring start at 1, so 0 is invalid, while a length beyond the end is cut off.
  // They count characters, not bytes: é takes two bytes, and two characters from position 2 are é
  // and l. replace works on every match of a pattern and knows groups: swapping a and n in both
  // matches turns banana into bnanaa. formatNumber drops the fraction for %05d, so 42.7 becomes
  // 00042, and a format that is not for numbers is invalid.
  Check({
      {Apply("concat", Ref("s") + Num("2") + Text("b")), {{"s", "a"}}, "'a2b'"},
      {Apply("concat", Ref("s") + Ref("x")), {{"s", "a"}}, "missing"},
      {Apply("substring", Ref("s") + Num("2") + Num("3")), {{"s", "abcdef"}}, "'bcd'"},
      {Apply("substring", Ref("s") + Num("5") + Num("9")), {{"s", "abcdef"}}, "'ef'"},
      {Apply("substring", Ref("s") + Num("2") + Num("2")), {{"s", "h\xc3\xa9llo"}},
       "'\xc3\xa9l'"},
      {Apply("substring", Ref("s") + Num("0") + Num("2")), {{"s", "abc"}}, "invalid"},
      {Apply("uppercase", Ref("s")), {{"s", "aBc"}}, "'ABC'"},
      {Apply("lowercase", Ref("s")), {{"s", "aBc"}}, "'abc'"},
      {Apply("trimBlanks", Ref("s")), {{"s", "  a b  "}}, "'a b'"},
      {Apply("replace", Ref("s") + Text("an") + Text("AN")), {{"s", "banana"}}, "'bANANa'"},
      {Apply("replace", Ref("s") + Text("(a)(n)") + Text("$2$1")), {{"s", "banana"}},
       "'bnanaa'"},
      {Apply("matches", Ref("s") + Text("^b.n")), {{"s", "banana"}}, "true"},
      {Apply("matches", Ref("s") + Text("^n")), {{"s", "banana"}}, "false"},
      {Apply("formatNumber", Ref("x") + Text("%.2f")), {{"x", "3.14159"}}, "'3.14'"},
      {Apply("formatNumber", Ref("x") + Text("%05d")), {{"x", "42.7"}}, "'00042'"},
      {Apply("formatNumber", Ref("x") + Text("%s")), {{"x", "1"}}, "invalid"},
  });
}

TEST(Expression, DefineFunctionsAreCalledWithTheirArguments) {
  // quad calls twice on the result of twice: 4 becomes 8, then 16. Both use the parameter name v,
  // so each call must see its own argument. The definitions are appended behind the expression in
  // every row because the harness compiles the first element.
  const std::string functions =
      "<DefineFunction name=\"twice\" optype=\"continuous\"><ParameterField name=\"v\"/>"
      + Apply("*", Ref("v") + Num("2")) + "</DefineFunction>"
      "<DefineFunction name=\"quad\" optype=\"continuous\"><ParameterField name=\"v\"/>"
      + Apply("twice", Apply("twice", Ref("v"))) + "</DefineFunction>";
  // mapMissingTo belongs to the call, not to the function: the missing result of twice is replaced
  // afterwards, by a text as no dataType is given. In the last row two calls of one function keep
  // their arguments apart: 2 + 20 = 22.
  Check({
      {Apply("twice", Ref("x")) + functions, {{"x", "4"}}, "8"},
      {Apply("quad", Ref("x")) + functions, {{"x", "4"}}, "16"},
      {Apply("twice", Ref("x"), " mapMissingTo=\"0\"") + functions, {}, "'0'"},
      {Apply("+", Apply("twice", Ref("x")) + Apply("twice", Ref("y"))) + functions,
       {{"x", "1"}, {"y", "10"}},
       "22"},
  });
}

// Each row must fail while compiling; no expression is evaluated here. The arguments name the
// problem and usually the element at fault, and the place must lead to its line.
TEST(Expression, RefusedElementsNameThemselvesAndTheirLine) {
  struct Row {
    std::string body;
    long code;
    std::vector<std::string> arguments;
  };
  // Calls are expanded in place, so without a check a function that calls itself would be expanded
  // without end.
  const std::string self =
      "<DefineFunction name=\"loop\" optype=\"continuous\"><ParameterField name=\"v\"/>" +
      Apply("loop", Ref("v")) + "</DefineFunction>";
  // The end of the chain: f0 returns its argument unchanged.
  std::string doubling =
      "<DefineFunction name=\"f0\" optype=\"continuous\"><ParameterField name=\"v\"/>" +
      Ref("v") + "</DefineFunction>";
  // Each function calls the one before it twice. None calls itself, so the check for recursion
  // does not apply, yet the expansion doubles at every step: a short document would grow to
  // 1048576 copies of f0's body. Only the limit on the number of elements stops it.
  for (int i = 1; i <= 20; ++i) {
    const std::string previous = "f" + std::to_string(i - 1);
    doubling += "<DefineFunction name=\"f" + std::to_string(i) +
                "\" optype=\"continuous\"><ParameterField name=\"v\"/>" +
                Apply("+", Apply(previous, Ref("v")) + Apply(previous, Ref("v"))) +
                "</DefineFunction>";
  }
  // An unknown name and a known but unsupported built-in share a code and differ in the second
  // argument. The oversized expression is reported at a FieldRef, the kind of element being
  // compiled when the limit is passed, not at the outer Apply.
  const std::vector<Row> rows = {
      {"<Aggregate field=\"x\" function=\"sum\"/>", kErrUnsupportedExpression, {"Aggregate"}},
      {"<Lag field=\"x\"/>", kErrUnsupportedExpression, {"Lag"}},
      {"<MapValues outputColumn=\"o\"><FieldColumnPair field=\"x\" column=\"k\"/>"
       "<TableLocator/></MapValues>",
       kErrUnsupportedExpression,
       {"TableLocator"}},
      {Apply("foo", Ref("x")), kErrUnknownFunction, {"foo", "not known"}},
      {Apply("dateDaysSinceYear", Ref("x") + Num("1970")), kErrUnknownFunction,
       {"dateDaysSinceYear", "not supported"}},
      {Apply("+", Ref("x")), kErrBadExpression,
       {"function \"+\" called with 1 arguments", "Apply"}},
      {Apply("loop", Ref("x")) + self, kErrBadExpression,
       {"function \"loop\" calls itself", "Apply"}},
      {Ref("nobody"), kErrUnknownField, {"nobody", "FieldRef"}},
      // f20 calls f19 twice, which calls f18 twice, ...: 2^20 calls of f0.
      {Apply("f20", Ref("x")) + doubling, kErrBadExpression,
       {"an expression of more than 100000 elements (functions called in place)", "FieldRef"}},
  };
  for (const Row& row : rows) {
    try {
      // Construction alone must throw. The next line runs only if it did not, and records the
      // accepted body without ending the loop.
      Harness harness(row.body);
      ADD_FAILURE() << "accepted: " << row.body;
    } catch (const ZTException& e) {
      EXPECT_EQ(e.GetErrorCode(), row.code) << row.body;
      EXPECT_EQ(e.GetArguments(), row.arguments) << row.body;
      // The element is on line 2 of the document (XmlDocument::ParseText
      // keeps the lines).
      EXPECT_NE(e.GetLocation().find(", line 2"), std::string::npos)
          << row.body << ": " << e.GetLocation();
    }
  }
}

}  // namespace
