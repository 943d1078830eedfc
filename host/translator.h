// ScoreTranslator / BaseTranslator / PMMLTranslator: the translator bases a
// model plug-in derives from, the static DOM helpers its readers use, and
// the PMML parsers for dictionaries and predicates.
//
// A translator serves one ParseFromTree call at a time: the transcoder is
// that call's working state. The static helpers are thread-safe.
#ifndef KVHOST_TRANSLATOR_H_
#define KVHOST_TRANSLATOR_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "host/dictionary.h"
#include "host/export.h"
#include "host/predicates.h"
#include "host/score_model.h"
#include "host/transcoder.h"
#include "host/transformation_dictionary.h"
#include "host/xml_document.h"

namespace KVZantor_931 {

using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;
using XERCES_CPP_NAMESPACE::DOMNode;
using XERCES_CPP_NAMESPACE::DOMNodeList;

class KVHOST_API ScoreTranslator {
 public:
  virtual ~ScoreTranslator();
  // Element forms: a model element with its data dictionary and
  // transformation dictionary elements.
  virtual ScoreModel* ParseFromTree(DOMElement* model, DOMElement* dataDictionary,
                                    DOMElement* transformations, const std::string& encoding) = 0;
  virtual ScoreModel* ParseFromTree(DOMElement* model, ScoreModel* into,
                                    const std::string& encoding) = 0;
  virtual ScoreModel* ParseFromTree(DOMElement* model, ScoreDictionary* dictionary,
                                    ScoreDictionary* transformations,
                                    const std::string& encoding) = 0;
  // File form: parses the file safely and translates the document. An empty
  // `encoding` means the document's own encoding.
  virtual ScoreModel* ParseFromTree(const std::string& fileName, const std::string& encoding) = 0;
  // Stream form: as the file form, for a stream of PMML text.
  virtual ScoreModel* ParseFromTree(std::istream& in, const std::string& encoding) = 0;
  // Document form: the one model plug-ins implement.
  virtual ScoreModel* ParseFromTree(DOMDocument* document, const std::string& encoding) = 0;
  virtual void SetSupportOldParser(bool support) = 0;
  virtual ScoreModel* ParseFromTree(DOMDocument* document, ScoreDictionary* dictionary,
                                    const std::string& encoding) = 0;
  // Stream form with a source name used in error messages.
  virtual ScoreModel* ParseFromTree(std::istream& in, const std::string& encoding,
                                    const std::string& sourceName) = 0;
};

class KVHOST_API BaseTranslator : public ScoreTranslator {
 public:
  BaseTranslator();
  ~BaseTranslator() override;

  // The element forms are not supported by document-level translators and
  // answer null.
  ScoreModel* ParseFromTree(DOMElement* model, ScoreModel* into,
                            const std::string& encoding) override;
  ScoreModel* ParseFromTree(DOMElement* model, ScoreDictionary* dictionary,
                            ScoreDictionary* transformations, const std::string& encoding) override;
  ScoreModel* ParseFromTree(const std::string& fileName, const std::string& encoding) override;
  ScoreModel* ParseFromTree(std::istream& in, const std::string& encoding) override;
  void SetSupportOldParser(bool support) override { m_supportOldParser = support; }
  // Ignores `dictionary` and translates the document.
  ScoreModel* ParseFromTree(DOMDocument* document, ScoreDictionary* dictionary,
                            const std::string& encoding) override;
  ScoreModel* ParseFromTree(std::istream& in, const std::string& encoding,
                            const std::string& sourceName) override;
  using ScoreTranslator::ParseFromTree;

  bool GetSupportOldParser() const { return m_supportOldParser; }

  // Installs the transcoder for `encoding` (replacing any earlier one).
  // Raises ZTException for an unknown encoding.
  void CreateTranscoder(const std::string& encoding);
  // The installed transcoder; null before CreateTranscoder.
  ZantorTranscoder* GetTranscoder() const { return m_transcoder.get(); }
  // Transcodes with the installed transcoder (UTF-8 when none is installed).
  std::string Transcode(const XMLCh* text) const;

  // --- static DOM helpers ---
  // Element names are compared by local name (the tag without a namespace
  // prefix), so documents in the PMML namespaces, default or prefixed, are
  // read like documents without one. GetElementsByTagName searches a
  // namespace-aware DOM by local name in every namespace and a DOM built
  // without namespaces by tag name.
  // The element's name as a PMML element: its local name (the tag without
  // a namespace prefix) when it is in no namespace or a PMML namespace;
  // null for an element of another namespace, which is no PMML element
  // (the content of an Extension, say). The tag name in a DOM built
  // without namespaces. Every reader compares element names through it.
  static const XMLCh* GetElementName(const DOMElement* element);
  // True for no namespace (null or empty) and for a PMML namespace, whose
  // name begins with http://www.dmg.org/PMML-.
  static bool IsPmmlNamespace(const XMLCh* uri);
  // The attribute's text, or null when the element has no such attribute.
  static const XMLCh* GetAttribute(const DOMElement* element, const char* name);
  // The attribute's text; raises kErrMissingAttribute when absent.
  static const XMLCh* GetAttributeForced(const DOMElement* element, const char* name);
  // The first child element with tag `tag`, or null.
  static DOMElement* GetChildByTag(const DOMElement* element, const char* tag);
  // As GetChildByTag; raises kErrMissingElement when there is none.
  static DOMElement* GetChildByTagForced(const DOMElement* element, const char* tag);
  // All elements with tag `tag` in document order (owned by the document).
  static DOMNodeList* GetElementsByTagName(const DOMDocument* document, const char* tag);
  static DOMNodeList* GetElementsByTagName(const DOMElement* element, const char* tag);
  static DOMElement* GetFirstChildElt(const DOMNode* node);
  static DOMElement* GetNextSiblingElt(const DOMNode* node);
  // True when `text` holds the same characters as the ASCII/UTF-8 `other`;
  // false for null.
  static bool IsEqual(const XMLCh* text, const char* other);
  static bool IsEqual(const XMLCh* text, const std::string& other) {
    return IsEqual(text, other.c_str());
  }
  // The same comparison made on the text as `transcoder` gives it.
  static bool IsEqual(const ZantorTranscoder* transcoder, const XMLCh* text,
                      const std::string& other);
  // Reads a finite decimal number (surrounding white space allowed); raises
  // kErrBadNumber for anything else, null included.
  static double VerifyDouble(const XMLCh* text);
  static double VerifyDouble(const std::string& text);
  // Reads a decimal integer that fits in 64 bits, the same range on every
  // platform (long has 32 bits on Windows); raises kErrBadInteger.
  static std::int64_t VerifyInt(const XMLCh* text);
  // UTF-8 text of `text` (the empty text for null), for messages.
  static std::string ToString(const XMLCh* text);

 private:
  // Keeps Xerces (and so its transcoding service) up while a transcoder is
  // installed; declared first so it goes last.
  std::unique_ptr<XercesRuntime> m_runtime;
  std::unique_ptr<ZantorTranscoder> m_transcoder;
  bool m_supportOldParser = false;
};

class KVHOST_API PMMLTranslator : public BaseTranslator {
 public:
  explicit PMMLTranslator(const std::string& name);
  ~PMMLTranslator() override;

  // The element form is not supported here and answers null.
  ScoreModel* ParseFromTree(DOMElement* model, DOMElement* dataDictionary,
                            DOMElement* transformations, const std::string& encoding) override;
  // The document form of a plug-in that does not override it answers null.
  ScoreModel* ParseFromTree(DOMDocument* document, const std::string& encoding) override;
  using BaseTranslator::ParseFromTree;

  const std::string& GetName() const { return m_name; }

  // Reads every DataField of a DataDictionary element into a new
  // dictionary the caller owns; null for a null element. `strict` true
  // rejects a DataField without a name, false passes it over. Raises
  // ZTException for malformed content: an optype other than continuous,
  // ordinal, categorical (kErrBadAttributeValue, also when absent), an
  // unknown dataType, a valid Value of a numeric field that is not a number
  // (kErrBadNumber), a Value without `value`, an unknown property and a
  // field declared twice (kErrDuplicateField). dataType string stores
  // strings; the numeric, boolean and date-time types store numbers
  // (booleans true/false in any letter case as 1/0, date, time and
  // dateTime as seconds since 1970-01-01T00:00:00); without a dataType
  // continuous fields store numbers and the others strings.
  ScoreDictionary* ParseDictionary(const DOMElement* dataDictionary, bool strict);
  // Reads the DerivedFields (name, optype, dataType) into a new dictionary
  // the caller owns; `source` is borrowed.
  TransformationDictionary* HandleTransformationDictionary(const DOMElement* transformations,
                                                           const ScoreDictionary* source);
  // Adds the DerivedFields of a LocalTransformations element to
  // `dictionary`; a name already there raises kErrDuplicateField.
  void HandleLocalTransformations(const DOMElement* localTransformations,
                                  ScoreDictionary& dictionary);

  // Predicate parsers: new objects the caller owns; null for a null
  // element. `strict` true also refuses a `value` given with isMissing or
  // isNotMissing (kErrBadAttributeValue). A compound holds its members of
  // the kinds SimplePredicate, CompoundPredicate, SimpleSetPredicate, True
  // and False in document order (other children are passed over); its
  // booleanOperator or/and/xor/surrogate gives 0/1/2/3; compounds nested
  // deeper than XmlDocument::kMaxElementDepth raise kErrDocumentTooDeep.
  // A set predicate needs booleanOperator isIn/isNotIn and an Array child
  // with a `type`; its entries go on the field's value scale whatever the
  // type text says (the plug-in checks the type itself). A field is looked up
  // in `dictionary`, then in `secondDictionary` (may be null). Raises
  // ZTException for an unknown field, operator or attribute, a bad number
  // or a malformed Array. A `value` given with isMissing/isNotMissing is
  // ignored; an empty `value` is the system-missing value for a numeric
  // field and, for a string field, the code of the empty text when it is a
  // declared value, else -1. String values get encoder codes (added when
  // new). A boolean field also takes true and false (any letter case) as 1
  // and 0.
  ScorePredicate* ParsePredicate(const DOMElement* element, const ScoreDictionary* dictionary,
                                 const ScoreDictionary* secondDictionary, bool strict);
  ScorePredicate* ParseCompoundPredicate(const DOMElement* element,
                                         const ScoreDictionary* dictionary,
                                         const ScoreDictionary* secondDictionary, bool strict);
  ScorePredicate* ParseSetPredicate(const DOMElement* element, const ScoreDictionary* dictionary,
                                    const ScoreDictionary* secondDictionary);

  // The entries of an Array element, PMML rules: white-space separated;
  // double-quoted entries may hold spaces and \". `type` is the array's
  // type text; `var` (may be null) names the field in errors. Raises
  // kErrBadArray for an unterminated quote or an `n` that does not match.
  std::vector<std::string> GetArrayElements(const DOMElement* array, const XMLCh* type,
                                            const ScoreDictVar* var);
  // The texts (GetString) of the field's categories that are not in
  // `texts`, in category order.
  std::vector<std::string> Remove(const ScoreDictVar* var, const std::vector<std::string>& texts);

 private:
  std::string m_name;
};

}  // namespace KVZantor_931

#endif  // KVHOST_TRANSLATOR_H_
