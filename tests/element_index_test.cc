// The element index of a translation must answer every search exactly as
// the DOM search it replaces: the same elements in the same order, for the
// document and for every element below which it answers. Checked on the
// fuzz seed documents, which hold prefixed, default-namespace,
// namespace-free and malformed-but-parsable documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pmml_test_support.h"
#include "translation/element_index.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::vector<std::string> kTags = {
    PMMLModelTags::XML_ELE_RULESETMODEL, PMMLModelTags::XML_ELE_MININGSCHEMA,
    PMMLModelTags::XML_ELE_MININGFIELD,  PMMLModelTags::XML_ELE_RULESET,
    PMMLModelTags::XML_ELE_EXTENSION,    PMMLModelTags::XML_ELE_MISCLASSIFICATIONCOST};

std::vector<DOMNode*> Nodes(const DOMNodeList* list) {
  std::vector<DOMNode*> nodes;
  if (list == nullptr) return nodes;
  for (XMLSize_t i = 0; i < list->getLength(); ++i) nodes.push_back(list->item(i));
  return nodes;
}

std::vector<DOMElement*> AllElements(DOMDocument* document) {
  std::vector<DOMElement*> elements;
  std::vector<DOMNode*> pending = {document->getDocumentElement()};
  while (!pending.empty()) {
    DOMNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    elements.push_back(static_cast<DOMElement*>(node));
    for (DOMNode* child = node->getLastChild(); child != nullptr;
         child = child->getPreviousSibling()) {
      pending.push_back(child);
    }
  }
  return elements;
}

TEST(ElementIndexTest, AnswersAsTheDomSearchOnEverySeed) {
  const fs::path corpus = fs::path(FUZZ_CORPUS_DIR) / "pmml";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int documents = 0;
  int elementAnswers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::unique_ptr<XmlDocument> parsed;
    try {
      parsed = ParsePmml(text.str());
    } catch (const ZTException&) {
      continue;  // seeds that do not parse have nothing to search
    }
    DOMDocument* document = parsed->GetDocument();
    ElementIndex index(document, kTags);
    ++documents;
    for (const std::string& tag : kTags) {
      const DOMNodeList* answer = index.Find(document, tag);
      ASSERT_NE(answer, nullptr) << entry.path() << " " << tag;
      EXPECT_EQ(Nodes(answer), Nodes(BaseTranslator::GetElementsByTagName(document, tag.c_str())))
          << entry.path() << " document search for " << tag;
      for (DOMElement* element : AllElements(document)) {
        const DOMNodeList* below = index.Find(element, tag);
        if (below == nullptr) continue;  // left to the DOM search
        ++elementAnswers;
        EXPECT_EQ(Nodes(below), Nodes(BaseTranslator::GetElementsByTagName(element, tag.c_str())))
            << entry.path() << " search below " << BaseTranslator::ToString(element->getTagName())
            << " for " << tag;
      }
    }
    // A tag that was not indexed is left to the DOM search.
    EXPECT_EQ(index.Find(document, PMMLModelTags::XML_ELE_DATAFIELD), nullptr);
  }
  EXPECT_GT(documents, 100);
  EXPECT_GT(elementAnswers, 1000);
}

}  // namespace
