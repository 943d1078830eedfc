// TransformationDictionary: the derived fields of a document, those of its
// TransformationDictionary and of its models' LocalTransformations: their
// variables (names, optypes, data types) and their compiled expressions
// (host/derived_fields.h), which the model computes for each case before
// its rules. Owns its variables as any dictionary does; read-only use is
// thread-safe, adding and SetUpDerivedCaseRecord are not.
#ifndef KVHOST_TRANSFORMATION_DICTIONARY_H_
#define KVHOST_TRANSFORMATION_DICTIONARY_H_

#include <memory>

#include "host/derived_fields.h"
#include "host/dictionary.h"
#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API TransformationDictionary : public BaseDictionary {
 public:
  // `source` is the data dictionary the derived fields are computed from;
  // borrowed (it must outlive this dictionary), may be null.
  explicit TransformationDictionary(const ScoreDictionary* source) : m_source(source) {}
  ~TransformationDictionary() override;
  // Prepares the derived fields for scoring.
  void SetUpDerivedCaseRecord();
  // The compiled derived fields; null until set (a dictionary read without
  // expressions computes nothing).
  void SetDerivedFields(std::unique_ptr<DerivedFields> fields);
  const DerivedFields* GetDerivedFields() const { return m_fields.get(); }
  DerivedFields* GetDerivedFields() { return m_fields.get(); }
  bool IsSetUp() const { return m_setUp; }
  const ScoreDictionary* GetSourceDictionary() const { return m_source; }

 private:
  const ScoreDictionary* m_source;
  std::unique_ptr<DerivedFields> m_fields;
  bool m_setUp = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_TRANSFORMATION_DICTIONARY_H_
