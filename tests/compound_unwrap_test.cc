// The --unwrap-compounds rewrite: each form of compound that holds fewer
// than two members besides True and False is replaced by what it means;
// every other compound is left for the plug-in to judge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/compound_unwrap.h"
#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// The predicate as a short text: P(field) and S(field) for simple and set
// predicates, T and F, op(members) for a compound, ? for an element that
// is not a PMML predicate.
std::string Describe(const DOMElement* element) {
  const std::string name = BaseTranslator::ToString(BaseTranslator::GetElementName(element));
  const auto field = [&] {
    return BaseTranslator::ToString(BaseTranslator::GetAttribute(element, "field"));
  };
  if (name == "SimplePredicate") return "P(" + field() + ")";
  if (name == "SimpleSetPredicate") return "S(" + field() + ")";
  if (name == "True") return "T";
  if (name == "False") return "F";
  if (name != "CompoundPredicate") return "?";
  std::string text =
      BaseTranslator::ToString(BaseTranslator::GetAttribute(element, "booleanOperator")) + "(";
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(element); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    text += (text.back() == '(' ? "" : ",") + Describe(child);
  }
  return text + ")";
}

std::string P(const char* field) {
  return std::string("<SimplePredicate field=\"") + field + "\" operator=\"equal\" value=\"1\"/>";
}
std::string C(const char* op, const std::string& members) {
  return std::string("<CompoundPredicate booleanOperator=\"") + op + "\">" + members +
         "</CompoundPredicate>";
}
const std::string kTrue = "<True/>";
const std::string kFalse = "<False/>";
const std::string kSet =
    "<SimpleSetPredicate field=\"c\" booleanOperator=\"isIn\"><Array type=\"string\">x</Array>"
    "</SimpleSetPredicate>";

TEST(CompoundUnwrap, EachFormIsReplacedByWhatItMeans) {
  struct Row {
    const char* what;
    std::string predicate;
    std::string expected;
    int replaced;
  };
  const std::vector<Row> rows = {
      {"and of a predicate and True", C("and", P("a") + kTrue), "P(a)", 1},
      {"and of a predicate and several True", C("and", kTrue + P("a") + kTrue), "P(a)", 1},
      {"or of a predicate and False", C("or", P("a") + kFalse + kFalse), "P(a)", 1},
      {"a compound of one member", C("and", P("a")), "P(a)", 1},
      {"xor of one set predicate", C("xor", kSet), "S(c)", 1},
      {"a compound of one constant", C("or", kTrue), "T", 1},
      {"and holding False", C("and", P("a") + kFalse + kTrue), "F", 1},
      {"or holding True", C("or", kFalse + P("a") + kTrue), "T", 1},
      {"a nested one inside a kept compound", C("and", P("a") + C("and", P("b") + kTrue)),
       "and(P(a),P(b))", 1},
      {"an inner rewrite makes the outer one a candidate",
       C("or", C("and", P("a") + kTrue) + kFalse), "P(a)", 2},
      // Left for the plug-in.
      {"two predicates", C("and", P("a") + P("b")), "and(P(a),P(b))", 0},
      {"two predicates and True", C("and", P("a") + kTrue + P("b")), "and(P(a),T,P(b))", 0},
      {"xor with a constant", C("xor", P("a") + kTrue), "xor(P(a),T)", 0},
      {"and with a predicate and False under or", C("or", P("a") + C("and", kTrue + kTrue)),
       "or(P(a),and(T,T))", 0},
      {"an empty compound", C("and", ""), "and()", 0},
  };
  for (const Row& row : rows) {
    for (bool prefixed : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (prefixed ? ", prefixed" : ""));
      std::string text = "<PMML xmlns=\"http://www.dmg.org/PMML-4_2\"><SimpleRule>" +
                         row.predicate + "</SimpleRule></PMML>";
      if (prefixed) {
        // Every element with the prefix p, so that a new constant must
        // take the prefix to stay a PMML element.
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
          out += text[i];
          if (text[i] == '<' && i + 1 < text.size()) {
            if (text[i + 1] == '/') out += text[++i];
            out += "p:";
          }
        }
        text = out;
        text.replace(text.find("xmlns="), 6, "xmlns:p=");
      }
      std::unique_ptr<XmlDocument> document = XmlDocument::ParseText(text, "unwrap");
      EXPECT_EQ(ruleset_frontend::UnwrapCompounds(document->GetDocument()), row.replaced);
      const DOMElement* rule =
          BaseTranslator::GetFirstChildElt(document->GetDocument()->getDocumentElement());
      const DOMElement* predicate = BaseTranslator::GetFirstChildElt(rule);
      ASSERT_NE(predicate, nullptr);
      EXPECT_EQ(Describe(predicate), row.expected);
      EXPECT_EQ(BaseTranslator::GetNextSiblingElt(predicate), nullptr);
    }
  }
}

}  // namespace
