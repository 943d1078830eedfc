// Hardened parsing: hostile documents are refused with the host's errors,
// parse errors carry their place, nesting is bounded, and the file and
// stream translator forms hand the parsed document on.
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "host/translation_framework.h"

namespace {

using namespace KVZantor_931;

// Feeds XML text to the parser and checks which documents it accepts, which error it raises for
// the rest and what the finished document can tell. Most refusals go through ParseError, which
// returns the thrown exception so that a test can look at its code, arguments and message; if
// nothing is thrown it records a failure and returns a placeholder, so the caller's checks still
// run. The shape limits are tested on the scanner directly and then once more through the parser.
// The last tests follow a parsed document onward: its encoding, searches by local name, element
// lines and the translator's file and stream forms.
ZTException ParseError(const std::string& text) {
  try {
    XmlDocument::ParseText(text, "test.xml");
  } catch (const ZTException& e) {
    return e;
  }
  ADD_FAILURE() << "no error for: " << text.substr(0, 80);
  return ZTException(gErrorFormater);
}

// Nested(2) is "<e><e></e></e>". Loops and not recursion build it, so a depth of 100000 costs the
// test itself no stack.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. Binary mode keeps line breaks and encoded bytes as given. The file
// stays in the temporary directory, and a second run overwrites it.
std::string WriteTemp(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(XmlDocumentTest, RefusesDoctypeAndEntities) {
  // The marker in this file stands in no document text, so finding it in a message would mean that
  // the entity had been read.
  const std::string secret = WriteTemp("host_xml_secret.txt", "SECRET-MARKER-42");
  const std::string dtd = WriteTemp("host_xml_external.dtd", "<!ENTITY x \"from the dtd\">");
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"external entity naming a local file",
       "<!DOCTYPE PMML [<!ENTITY xxe SYSTEM \"file://" + secret + "\">]><PMML>&xxe;</PMML>"},
      {"external DTD", "<!DOCTYPE PMML SYSTEM \"file://" + dtd + "\"><PMML>&x;</PMML>"},
      {"entity expansion bomb",
       "<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "]><b>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</b>"},
      {"plain internal DOCTYPE", "<!DOCTYPE PMML><PMML/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZTException e = ParseError(row.text);
    // All rows give the same code, even the harmless internal DOCTYPE: the declaration itself is
    // refused, whatever it contains.
    EXPECT_EQ(e.GetErrorCode(), kErrXmlNotWellFormed);
    EXPECT_EQ(e.GetMessage().find("SECRET-MARKER"), std::string::npos);
  }
}

TEST(XmlDocumentTest, ParseErrorsGiveLineAndColumn) {
  struct Row {
    const char* text;
    const char* line;
  };
  const Row rows[] = {
      {"<PMML>\n<DataDictionary>\n</PMML>", "3"},
      {"<PMML>\n  <a b=\"1\" b=\"2\"/>\n</PMML>", "2"},
      {"", "1"},
      {"<PMML/><second/>", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ZTException e = ParseError(row.text);
    ASSERT_EQ(e.GetErrorCode(), kErrXmlNotWellFormed);
    ASSERT_EQ(e.GetArguments().size(), 3u);
    EXPECT_EQ(e.GetArguments()[1], row.line);
    EXPECT_NE(e.GetMessage().find("line " + std::string(row.line) + ", column"),
              std::string::npos)
        << e.GetMessage();
  }
  // The column points into the faulty line.
  ZTException e = ParseError("<PMML>\n  <a b=\"1\" b=\"2\"/>\n</PMML>");
  // The repeated attribute is far into the second line, so a column of 1 would mean only the line
  // start was reported.
  EXPECT_GT(std::stoi(e.GetArguments()[2]), 1);
}

TEST(XmlDocumentTest, NestingDepthIsBounded) {
  const int limit = XmlDocument::kMaxElementDepth;
  EXPECT_NO_THROW(XmlDocument::ParseText(Nested(limit), "deep"));
  ZTException e = ParseError(Nested(limit + 1));
  EXPECT_EQ(e.GetErrorCode(), kErrDocumentTooDeep);
  // The single argument is the limit, not the depth that was found.
  EXPECT_EQ(e.GetArguments(), std::vector<std::string>{std::to_string(limit)});
  // Far deeper than any stack could recurse: still an error, not a crash.
  EXPECT_EQ(ParseError(Nested(100000)).GetErrorCode(), kErrDocumentTooDeep);
}

// The same text in a wider code-unit layout, with its byte-order mark.
std::string Widened(const std::string& ascii, int width, bool bigEndian) {
  std::string out;
  auto unit = [&](unsigned value) {
    for (int k = 0; k < width; ++k) {
      // Picks the byte to write at position k. For 0xFEFF at width 2, little-endian shifts by 0
      // and then 8 and writes FF FE; big-endian shifts by 8 and then 0 and writes FE FF.
      const int shift = 8 * (bigEndian ? width - 1 - k : k);
      out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  };
  unit(0xFEFF);
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended into the upper
  // bytes of a wide unit.
  for (char c : ascii) unit(static_cast<unsigned char>(c));
  return out;
}

// `n` letters: a name, a value or a text of n units in any layout.
std::string Units(std::size_t n) { return std::string(n, 'x'); }

// Each bound on the shape of a document, at its limit and one past it, in
// each code-unit layout; what hides in comments, CDATA, processing
// instructions and attribute values does not count.
TEST(XmlDocumentTest, ShapeIsBoundedBeforeTheDomIsBuilt) {
  // Limits small enough to reach by hand. The root counts as an element, so five children make
  // six. A name counts once however often it recurs: the row at the limit of five names uses "a"
  // on three elements.
  XmlLimits limits;
  limits.maxElements = 6;
  limits.maxAttributesPerElement = 3;
  limits.maxNamespaceDeclarations = 2;
  limits.maxDistinctNames = 5;
  limits.maxDepth = 3;
  struct Row {
    const char* what;
    std::string text;
    long error;  // 0: accepted
  };
  const Row rows[] = {
      {"elements at the limit", "<r><e/><e/><e/><e/><e/></r>", 0},
      {"one element too many", "<r><e/><e/><e/><e/><e/><e/></r>", kErrDocumentOverLimit},
      {"markup in comments, CDATA, PIs and values is not counted",
       "<r a='<e/><e/>' b=\"<e><e>\"><!-- <e/><e/><e/><e/><e/><e/> --><?p <e/><e/><e/>?>"
       "<![CDATA[<e/><e/><e/><e/><e/><e/>]]></r>",
       0},
      {"attributes at the limit", "<r a='1' b='2' c='3'/>", 0},
      {"one attribute too many", "<r a='1' b='2' c='3' d='4'/>", kErrDocumentOverLimit},
      {"attributes of different elements", "<r a='1' b='2' c='3'><e a='1' b='2' c='3'/></r>", 0},
      {"declarations in scope at the limit", "<r xmlns='urn:a'><p:e xmlns:p='urn:p'/></r>", 0},
      {"one declaration too many in scope",
       "<r xmlns='urn:a'><e xmlns:p='urn:p'><f xmlns:q='urn:q'/></e></r>", kErrDocumentOverLimit},
      {"declarations of siblings are not in scope together",
       "<r xmlns:a='urn:a'><e xmlns:p='urn:p'/><e xmlns:p='urn:q'/><e xmlns:p='urn:s'/></r>", 0},
      {"distinct names at the limit", "<r a='1'><p:e xmlns:p='u' a='1'/><e a='2'/></r>", 0},
      {"one distinct name too many", "<r a='1'><p:e xmlns:p='u' a='1'/><e a='2'/><f/></r>",
       kErrDocumentOverLimit},
      {"depth at the limit", "<r><e><f/></e></r>", 0},
      {"one level too deep", "<r><e><f><g/></f></e></r>", kErrDocumentTooDeep},
      {"pieces of text at the limit",
       "<r a='" + Units(32) + "'>" + Units(32) + "<!--" + Units(32) + "--><![CDATA[" + Units(32) +
           "]]><?" + Units(32) + "?><" + Units(32) + " " + Units(31) + "b='1'/></r>",
       0},
      {"an attribute value too long", "<r a='" + Units(33) + "'/>", kErrDocumentOverLimit},
      {"a text too long", "<r>" + Units(33) + "</r>", kErrDocumentOverLimit},
      {"a comment too long", "<r><!--" + Units(33) + "--></r>", kErrDocumentOverLimit},
      {"a CDATA section too long", "<r><![CDATA[" + Units(33) + "]]></r>",
       kErrDocumentOverLimit},
      {"a processing instruction too long", "<r><?" + Units(33) + "?></r>",
       kErrDocumentOverLimit},
      {"an element name too long", "<r><" + Units(33) + "/></r>", kErrDocumentOverLimit},
      {"an attribute name too long", "<r " + Units(33) + "='1'/>", kErrDocumentOverLimit},
      {"a text too long outside the document element", "<r/>" + Units(33),
       kErrDocumentOverLimit},
  };
  struct Layout {
    const char* name;
    int width;
    bool bigEndian;
  };
  const Layout layouts[] = {{"8-bit", 1, false},   {"UTF-16LE", 2, false}, {"UTF-16BE", 2, true},
                            {"UCS-4LE", 4, false}, {"UCS-4BE", 4, true}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // The bound is in bytes: 32 characters in every layout.
    limits.maxPieceBytes = 32 * static_cast<std::size_t>(layout.width);
    // Every row must give the same answer in every layout. The pieces of 32 letters take 32, 64 or
    // 128 bytes, and the bound grows with them, so 33 letters is one unit too many each time.
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      // Single-byte text goes in as it stands, without a byte-order mark; wider text begins with
      // one.
      const std::string text =
          layout.width == 1 ? row.text : Widened(row.text, layout.width, layout.bigEndian);
      // Stays 0 when the scan returns normally, which is the table's value for an accepted
      // document.
      long error = 0;
      try {
        ScanXmlShape(text, limits);
      } catch (const ZTException& e) {
        error = e.GetErrorCode();
      }
      EXPECT_EQ(error, row.error);
    }
  }
  // The parser applies the bounds it is given.
  try {
    // Row 1 has seven elements against a limit of six. The piece bound still holds what the last
    // layout set, 128 bytes, which none of this row's short names comes near, so the element count
    // is what is reported.
    XmlDocument::ParseText(rows[1].text, "limits", limits);
    ADD_FAILURE() << "no error";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrDocumentOverLimit);
    EXPECT_EQ(e.GetMessage(), "error 100017: the document has more than 6 elements");
  }
  // A piece of text too long says what it is and where it starts.
  const ZTException piece =
      ParseError("<PMML>\n<Header copyright='" + std::string(std::size_t{1} << 20, 'c') + "c'/></PMML>");
  // The value holds 1048576 letters and one more, a single byte past the default bound. The line
  // in the message is that of the element on the second line.
  EXPECT_EQ(piece.GetErrorCode(), kErrDocumentOverLimit);
  EXPECT_EQ(piece.GetMessage(),
            "error 100017: the document has more than 1048576 bytes in one attribute value "
            "(line 2)");
  // Attributes say where the element is.
  const ZTException attributes = ParseError(
      "<PMML>\n<Header " + [] {
        std::string many;
        // The loop includes the limit itself, so it writes one attribute more than allowed. The
        // numbered names a0, a1 and so on are all different, which rules out a duplicate-attribute
        // error. Reading the default limit here lets the test follow a change to it.
        for (std::size_t i = 0; i <= XmlLimits().maxAttributesPerElement; ++i) {
          many += " a" + std::to_string(i) + "='1'";
        }
        return many;
      }() + "/></PMML>");
  EXPECT_EQ(attributes.GetErrorCode(), kErrDocumentOverLimit);
  // Only the end of the message is searched for, so the test does not depend on the number
  // configured as the limit.
  EXPECT_NE(attributes.GetMessage().find("attributes on one element (line 2)"), std::string::npos)
      << attributes.GetMessage();
}

// XML allows NUL nowhere; Xerces would stop reading at one after the
// document element.
TEST(XmlDocumentTest, NulIsRefusedEverywhere) {
  // The lengths are given because a string built from a plain literal would stop at the first NUL
  // and leave that character out. "<PMML/>" is seven bytes, and the NUL makes eight.
  const std::string texts[] = {
      std::string("<PMML/>\0", 8),
      std::string("<PMML/>\n<!-- \0 -->", 18),
      std::string("<PMML>\n  \0</PMML>", 17),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(ParseError(text).GetErrorCode(), kErrXmlNotWellFormed);
  }
  // The message names the NUL and its place wherever it is, unless an
  // error comes before it.
  using namespace std::string_literals;
  struct Row {
    const char* what;
    std::string text;
    std::string line;
    std::string column;
  };
  // Lines and columns count from 1. In the attribute row, "<Header a=" fills columns 1 to 10, the
  // quote is 11 and x is 12, which puts the NUL at 13.
  const Row rows[] = {
      {"after the document element", std::string("<PMML/>\n\n  \0", 12), "3", "3"},
      {"in an attribute value", "<PMML>\n<Header a=\"x\0y\"/></PMML>"s, "2", "13"},
      {"in a tag", "<PMML>\n<Header\0/></PMML>"s, "2", "8"},
      {"in element text", "<PMML>\n<Header>\0</Header></PMML>"s, "2", "9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ZTException e = ParseError(row.text);
    EXPECT_NE(e.GetMessage().find("a NUL character is not allowed"), std::string::npos)
        << e.GetMessage();
    // Bounds-checked access: a shorter argument list throws and fails the test instead of reading
    // past the end.
    EXPECT_EQ(e.GetArguments().at(1), row.line);
    EXPECT_EQ(e.GetArguments().at(2), row.column);
  }
  const ZTException earlier =
      ParseError("<PMML>\n<Header><x></Header>\0</PMML>"s);
  // The closing Header tag meets the open x before the NUL is reached, so the mismatch is the
  // error reported.
  EXPECT_NE(earlier.GetMessage().find("expected end of tag 'x'"), std::string::npos)
      << earlier.GetMessage();
}

TEST(XmlDocumentTest, EncodingAndSources) {
  struct Row {
    std::string text;
    const char* encoding;
  };
  // The reported encoding comes from the declaration and is UTF-8 when there is none. The last row
  // shows that it does not name the input's layout: its bytes are UTF-16LE, yet the answer is
  // UTF-8.
  const Row rows[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PMML a=\"\xE9\"/>", "ISO-8859-1"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><PMML/>", "UTF-8"},
      {"<PMML/>", "UTF-8"},
      {std::string("\xFF\xFE<\0P\0/\0>\0", 10), "UTF-8"},  // UTF-16LE with a byte-order mark
  };
  for (const Row& row : rows) {
    auto doc = XmlDocument::ParseText(row.text, "enc");
    EXPECT_EQ(doc->GetEncoding(), row.encoding);
  }
  auto latin = XmlDocument::ParseText(rows[0].text, "enc");
  const XMLCh* a = BaseTranslator::GetAttribute(latin->GetDocument()->getDocumentElement(), "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], u'\u00E9');
  // The terminator right after the first unit shows that the byte E9 was decoded to exactly one
  // character.
  EXPECT_EQ(a[1], 0);
  // Text decoded already: its UTF-8 bytes are read as UTF-8 over the
  // declaration, and bytes that are not UTF-8 are refused with their place.
  auto decoded = XmlDocument::ParseUtf8Text(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PMML a=\"\xC3\xA9\"/>", "enc");
  a = BaseTranslator::GetAttribute(decoded->GetDocument()->getDocumentElement(), "a");
  ASSERT_NE(a, nullptr);
  // Had the declaration been obeyed, the bytes C3 A9 would have come out as two characters, U+00C3
  // and U+00A9. This check and the next rule that out.
  EXPECT_EQ(a[0], u'\u00E9');
  EXPECT_EQ(a[1], 0);
  try {
    // The same document now fails: in UTF-8 the byte E9 opens a three-byte sequence, and the quote
    // after it cannot continue one.
    XmlDocument::ParseUtf8Text(rows[0].text, "enc");
    ADD_FAILURE() << "no error for a byte that is not UTF-8";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrXmlNotWellFormed);
  }

  std::istringstream in("<PMML><DataDictionary/></PMML>");
  auto fromStream = XmlDocument::ParseStream(in, "stream");
  EXPECT_NE(BaseTranslator::GetChildByTag(fromStream->GetDocument()->getDocumentElement(),
                                          "DataDictionary"),
            nullptr);

  try {
    XmlDocument::ParseFile(testing::TempDir() + "no-such-file.pmml");
    ADD_FAILURE() << "no error for a missing file";
  } catch (const ZTException& e) {
    // A file that cannot be opened has its own code, distinct from that of a document that is not
    // well formed.
    EXPECT_EQ(e.GetErrorCode(), kErrCannotRead);
  }
}

// Default-namespace documents (PMML 4.2, and the PMML 3.1 namespace of
// other exporters) and prefixed ones are searched by local name.
TEST(XmlDocumentTest, NamespacedDocumentsAreSearchedByLocalName) {
  const char* const texts[] = {
      "<PMML xmlns=\"http://www.dmg.org/PMML-4_2\"><DataDictionary><DataField/></DataDictionary>"
      "<RuleSetModel><MiningSchema/></RuleSetModel><RuleSetModel/></PMML>",
      "<PMML xmlns=\"http://www.dmg.org/PMML-3_1\"><DataDictionary><DataField/></DataDictionary>"
      "<RuleSetModel><MiningSchema/></RuleSetModel><RuleSetModel/></PMML>",
      "<p:PMML xmlns:p=\"http://www.dmg.org/PMML-4_2\"><p:DataDictionary><p:DataField/>"
      "</p:DataDictionary><p:RuleSetModel><p:MiningSchema/></p:RuleSetModel><p:RuleSetModel/>"
      "</p:PMML>",
      "<PMML><DataDictionary><DataField/></DataDictionary>"
      "<RuleSetModel><MiningSchema/></RuleSetModel><RuleSetModel/></PMML>",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto doc = XmlDocument::ParseText(text, "ns");
    // The name is given without a prefix, yet it must match "p:RuleSetModel" and elements in a
    // default namespace too.
    DOMNodeList* models = BaseTranslator::GetElementsByTagName(doc->GetDocument(), "RuleSetModel");
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->getLength(), 2u);
    DOMElement* root = doc->GetDocument()->getDocumentElement();
    DOMElement* dictionary = BaseTranslator::GetChildByTagForced(root, "DataDictionary");
    EXPECT_EQ(BaseTranslator::GetElementsByTagName(dictionary, "DataField")->getLength(), 1u);
    // MiningSchema is a grandchild of the root, so the search has to cover all descendants and not
    // just direct children.
    EXPECT_EQ(BaseTranslator::GetElementsByTagName(root, "MiningSchema")->getLength(), 1u);
  }
}

// A translator that records what the document form received.
class RecordingTranslator : public PMMLTranslator {
 public:
  RecordingTranslator() : PMMLTranslator("recording") {}
  using PMMLTranslator::ParseFromTree;
  // Declaring this overload hides the base class's others of the same name, and the using
  // declaration above brings the file and stream forms back. Both members are strings of their
  // own, so they can be read after the document is gone. The null result is what the tests expect
  // the other forms to pass back.
  ScoreModel* ParseFromTree(DOMDocument* document, const std::string& encoding) override {
    m_encoding = encoding;
    m_root = BaseTranslator::ToString(document->getDocumentElement()->getTagName());
    return nullptr;
  }
  std::string m_encoding;
  std::string m_root;
};

TEST(XmlDocumentTest, ElementsKnowTheLineTheyStartOn) {
  // Markup that holds '<' or line breaks without being an element must not
  // shift the count. A long text (here a long comment of tag-like lines
  // first) is counted beside the parse, a short one after it: both give
  // the same lines.
  std::string longComment = "<!--";
  for (int i = 0; i < 50000; ++i) longComment += " <e/>\n";
  longComment += "-->";
  for (const auto& [padding, shift] : {std::pair<std::string, int>{"", 0},
                                       std::pair<std::string, int>{longComment, 50000}}) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!-- <a>\n</a> -->" + padding + "\n"
        "<root>\n"                                             // line 4
        "  <a x=\"1\"\n     y=\"2\"/><b><![CDATA[<c/>\n]]></b>\n"  // a 5, b 6
        "  <?pi <d/> ?>\n"
        "  <c/></root>\n";                                      // line 9
    std::unique_ptr<XmlDocument> document = XmlDocument::ParseText(text, "lines");
    DOMElement* root = document->GetDocument()->getDocumentElement();
    // The line breaks and spaces between the tags are text nodes in the tree; these two helpers
    // step over them, and over the processing instruction between b and c.
    DOMElement* a = BaseTranslator::GetFirstChildElt(root);
    DOMElement* b = BaseTranslator::GetNextSiblingElt(a);
    DOMElement* c = BaseTranslator::GetNextSiblingElt(b);
    EXPECT_EQ(ElementLines::GetLine(root), 4 + shift) << text.size();
    EXPECT_EQ(ElementLines::GetLine(a), 5 + shift) << text.size();
    EXPECT_EQ(ElementLines::GetLine(b), 6 + shift) << text.size();
    EXPECT_EQ(ElementLines::GetLine(c), 9 + shift) << text.size();
  }
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!-- <a>\n</a> -->\n"
      "<root>\n"
      "  <a x=\"1\"\n     y=\"2\"/><b><![CDATA[<c/>\n]]></b>\n"
      "  <?pi <d/> ?>\n"
      "  <c/></root>\n";
  std::unique_ptr<XmlDocument> document = XmlDocument::ParseText(text, "lines");
  DOMElement* root = document->GetDocument()->getDocumentElement();
  DOMElement* a = BaseTranslator::GetFirstChildElt(root);
  DOMElement* b = BaseTranslator::GetNextSiblingElt(a);
  DOMElement* c = BaseTranslator::GetNextSiblingElt(b);
  EXPECT_EQ(ElementLines::GetLine(nullptr), 0);
  // An element moved after the parse keeps its line; one that was not
  // parsed has none.
  a->appendChild(root->removeChild(c));
  EXPECT_EQ(ElementLines::GetLine(c), 9);
  DOMElement* added = document->GetDocument()->createElement(u"added");
  EXPECT_EQ(ElementLines::GetLine(added), 0);
  // The element was never put into the tree, so the test releases it itself; the pointer must not
  // be used afterwards.
  added->release();
}

TEST(XmlDocumentTest, FileAndStreamFormsCallTheDocumentForm) {
  const std::string latin =
      WriteTemp("host_latin.pmml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PMML/>");
  struct Row {
    const char* given;
    const char* expected;
  };
  // An empty name makes the translator pass on the encoding the document declares. A name given by
  // the caller goes through unchanged, even though this file declares another.
  const Row rows[] = {{"", "ISO-8859-1"}, {"UTF-8", "UTF-8"}};
  for (const Row& row : rows) {
    // Each row and each form gets a fresh recorder, so a call that never reached the document form
    // would leave empty strings and not an earlier result.
    RecordingTranslator file;
    EXPECT_EQ(file.ParseFromTree(latin, std::string(row.given)), nullptr);
    EXPECT_EQ(file.m_encoding, row.expected);
    EXPECT_EQ(file.m_root, "PMML");

    RecordingTranslator stream;
    std::ifstream in(latin, std::ios::binary);
    EXPECT_EQ(stream.ParseFromTree(in, std::string(row.given)), nullptr);
    EXPECT_EQ(stream.m_encoding, row.expected);
    EXPECT_EQ(stream.m_root, "PMML");
  }
  // Hostile content through the file form meets the same parser.
  const std::string hostile = WriteTemp("host_hostile.pmml", "<!DOCTYPE PMML><PMML/>");
  RecordingTranslator file;
  try {
    file.ParseFromTree(hostile, std::string());
    ADD_FAILURE() << "no error";
  } catch (const ZTException& e) {
    EXPECT_EQ(e.GetErrorCode(), kErrXmlNotWellFormed);
  }
  // Still empty because the parser threw before there was a document to hand on.
  EXPECT_TRUE(file.m_root.empty());
}

}  // namespace
