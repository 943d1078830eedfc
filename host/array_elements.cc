// Entries of a PMML Array: white-space separated; an entry in double
// quotes may hold white space, and \" inside it stands for a quote. A
// closing quote must end the entry.
#include <cstdint>

#include "host/pmml_tags.h"
#include "host/translator.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The text of the element's text and CDATA children (an Array holds no
// elements, so nothing deeper is read).
std::u16string ContentOf(const DOMElement* element) {
  // Pieces are joined with nothing between them, so digits split by an XML comment, as in 1,
  // comment, 2, come out as the single entry 12.
  std::u16string text;
  for (const DOMNode* child = element->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    const DOMNode::NodeType type = child->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) {
      if (const XMLCh* value = child->getNodeValue()) text += value;
    }
  }
  return text;
}

}  // namespace

// Scans the joined text once, left to right, with i on the next unread character. For example, 1
// "New York" "a\"b" gives three entries: 1, New York and a"b. A null array gives an empty list,
// and var serves only to name the field in errors.
std::vector<std::string> PMMLTranslator::GetArrayElements(const DOMElement* array,
                                                          const XMLCh* /*type*/,
                                                          const ScoreDictVar* var) {
  std::vector<std::string> entries;
  if (array == nullptr) return entries;
  const std::string field = var != nullptr ? var->GetName() : std::string();
  const std::u16string content = ContentOf(array);
  const std::size_t n = content.size();
  std::size_t i = 0;
  std::u16string entry;
  while (i < n) {
    while (i < n && IsSpace(content[i])) ++i;
    // Trailing white space ends here; without this break it would add an empty entry. A quoted ""
    // still counts as an entry.
    if (i == n) break;
    entry.clear();
    if (content[i] == u'"') {
      ++i;
      bool closed = false;
      while (i < n) {
        // Both characters are consumed together, so the quote can't close the entry. A backslash
        // before anything else is kept as it is, and "C:\" is therefore refused as unterminated.
        if (content[i] == u'\\' && i + 1 < n && content[i + 1] == u'"') {
          entry += u'"';
          i += 2;
        } else if (content[i] == u'"') {
          closed = true;
          ++i;
          break;
        } else {
          entry += content[i++];
        }
      }
      if (!closed) {
        ThrowZTException(kErrBadArray,
                         "unterminated quote in entry " + std::to_string(entries.size() + 1),
                         field);
      }
      // Without this check, "a"b would silently become two entries, a and b.
      if (i < n && !IsSpace(content[i])) {
        ThrowZTException(kErrBadArray,
                         "text after the closing quote of entry " +
                             std::to_string(entries.size() + 1),
                         field);
      }
    } else {
      while (i < n && !IsSpace(content[i])) entry += content[i++];
    }
    entries.push_back(Transcode(entry.c_str()));
  }

  const XMLCh* count = GetAttribute(array, PMMLModelTags::XML_ATT_N);
  // A missing or empty n skips the count check; one that isn't an integer makes VerifyInt throw.
  if (count != nullptr && count[0] != 0) {
    const std::int64_t expected = VerifyInt(count);
    // The sign is tested before the cast, which would turn -1 into a huge count.
    if (expected < 0 || static_cast<std::uint64_t>(expected) != entries.size()) {
      ThrowZTException(kErrBadArray,
                       "attribute n is " + ToString(count) + " but the array holds " +
                           std::to_string(entries.size()) + " entries",
                       field);
    }
  }
  return entries;
}

}  // namespace KVZantor_931
