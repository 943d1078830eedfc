// TransformationDictionary: the derived fields of a document's
// TransformationDictionary. Names, optypes and data types are read; the
// expressions are not evaluated, so derived fields have no values while
// scoring. Owns its variables as any dictionary does; read-only use is
// thread-safe, adding and SetUpDerivedCaseRecord are not.
#ifndef KVHOST_TRANSFORMATION_DICTIONARY_H_
#define KVHOST_TRANSFORMATION_DICTIONARY_H_

#include "host/dictionary.h"
#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API TransformationDictionary : public BaseDictionary {
 public:
  // `source` is the data dictionary the derived fields are computed from;
  // borrowed (it must outlive this dictionary), may be null.
  explicit TransformationDictionary(const ScoreDictionary* source) : m_source(source) {}
  // Prepares the derived fields for scoring.
  void SetUpDerivedCaseRecord();
  bool IsSetUp() const { return m_setUp; }
  const ScoreDictionary* GetSourceDictionary() const { return m_source; }

 private:
  const ScoreDictionary* m_source;
  bool m_setUp = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_TRANSFORMATION_DICTIONARY_H_
