// InputLayout: the fields of a model's data dictionary tied to the columns
// of an input header by exact name.
#include "frontend/input_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pmml_test_support.h"

namespace {

using ruleset_frontend::InputLayout;
using ruleset_frontend::LayoutError;

// The dictionary of a model on a number x, a text s and the target t, in
// that order.
std::unique_ptr<KVZantor_931::RuleSetModel> FixtureModel() {
  // x is the only number here. The string type of s and t is what the isString expectations below
  // rest on.
  return testing_support::Translate(testing_support::PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>\n"
      "<DataField name=\"s\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"u\"/></DataField>\n"
      "<DataField name=\"t\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"a\"/><Value value=\"b\"/></DataField>\n",
      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
      "<MiningField name=\"x\"/><MiningField name=\"s\"/>"
      "<MiningField name=\"t\" usageType=\"predicted\"/></MiningSchema>"
      "<RuleSet defaultScore=\"b\"><SimpleRule score=\"a\"><True/></SimpleRule></RuleSet>"
      "</RuleSetModel>"));
}

TEST(InputLayout, FieldsFindTheirColumnsByExactName) {
  const std::unique_ptr<KVZantor_931::RuleSetModel> model = FixtureModel();
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* name;
    std::vector<std::string> header;
    // Zero-based header positions in dictionary order, not header order; -1 marks a field that no
    // header cell names.
    std::vector<int> columns;  // of x, s and t
  };
  // For the header note, s, x the result is {2, 1, -1}: x is the third cell, s the second, and t
  // is absent. The header X, " s", "s " finds nothing, so neither case nor blanks are evened out
  // before comparing.
  const std::vector<Case> cases = {
      {"dictionary order", {"x", "s", "t"}, {0, 1, 2}},
      {"other order, other columns", {"note", "s", "x"}, {2, 1, -1}},
      {"names compared exactly", {"X", " s", "s "}, {-1, -1, -1}},
      {"a column naming no field may repeat", {"n", "n", "x"}, {2, -1, -1}},
      {"no header cells", {}, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputLayout layout = InputLayout::Build(model->GetDictionary(), c.header);
    EXPECT_EQ(layout.fieldNames, (std::vector<std::string>{"x", "s", "t"}));
    EXPECT_EQ(layout.isString, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(layout.columns, c.columns);
    // The width counts every header cell, including those that name no field: note, s, x gives 3
    // although only two fields are found.
    EXPECT_EQ(layout.width, c.header.size());
  }

  // Without a dictionary there are no fields, so the repeated x names none and is not refused. The
  // width still comes from the header.
  const InputLayout none = InputLayout::Build(nullptr, {"x", "x"});
  EXPECT_TRUE(none.fieldNames.empty());
  EXPECT_EQ(none.width, 2u);
}

TEST(InputLayout, AFieldNamedByTwoColumnsIsRefused) {
  const std::unique_ptr<KVZantor_931::RuleSetModel> model = FixtureModel();
  ASSERT_NE(model, nullptr);
  try {
    // The name s stands at indexes 0, 3 and 4. The message counts columns from 1 and names the
    // first two, hence 1 and 4; the third s goes unmentioned. The single n between them matches no
    // field and plays no part.
    InputLayout::Build(model->GetDictionary(), {"s", "x", "n", "s", "s"});
    FAIL() << "no LayoutError";
  } catch (const LayoutError& e) {
    EXPECT_STREQ(e.what(), "columns 1 and 4 are both named \"s\", a field of the model");
  }
}

}  // namespace
