// CompiledModel: a translated rule-set document behind the one interface
// the Python package scores through. Cases come as columns, one per field
// of the data dictionary (numbers with NaN for missing, or texts with a
// null pointer for missing); results come back as the position of the
// predicted category, the confidence and the indexes of the fired rules
// into GetRuleIds().
//
// One translated model, prepared for the batch entry once, serves every
// thread: each scores its rows block by block with working space of its
// own. Everything that knows how a block of cases reaches the engine lives
// in compiled_model.cc.
//
// Threads: every method may be called from several threads at once; after
// the constructor the model is only read.
#ifndef PYTHON_NATIVE_COMPILED_MODEL_H_
#define PYTHON_NATIVE_COMPILED_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/output_fields.h"
#include "frontend/standard_result.h"
#include "frontend/value_treatment.h"

namespace KVZantor_931 {
class RuleSetModel;
class ScoreModel;
}  // namespace KVZantor_931

namespace rulesetmodel_py {

// A document that translated into no model that can be scored.
class NoModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One text cell; `data` null marks a missing value. The bytes are
// borrowed from the caller for the duration of Score.
struct TextCell {
  const char* data = nullptr;
  std::size_t size = 0;
};

// The cases' values of one field, indexed by row.
struct FieldColumn {
  enum Kind { kAbsent, kNumbers, kTexts };
  Kind kind = kAbsent;
  const double* numbers = nullptr;  // kNumbers; NaN is missing
  const TextCell* texts = nullptr;  // kTexts
  // kNumbers, null or per row: 1 where the number is the field's value
  // treatment of a text that is no number already (not treated again); 2
  // where the text was no number and that makes the case's result invalid
  // (FieldInfo::nonNumberInvalid; the number is NaN).
  const std::uint8_t* treated = nullptr;
};

struct FieldInfo {
  std::string name;
  std::string optype;    // "continuous", "ordinal" or "categorical"
  std::string dataType;  // the declared dataType; the storage when none
  bool isString = false;
  bool isBoolean = false;  // its text cells may also read true or false
  std::vector<std::string> values;  // declared valid values, in order
  // The value treatment of the mining schema when the document writes one
  // (FieldTreatment::Active()), null otherwise; kept by the model.
  const ruleset_frontend::FieldTreatment* treatment = nullptr;
  // With pmml_standard: a text that is no number makes the case's result
  // invalid (frontend/standard_result.h), marked 2 in FieldColumn::treated.
  bool nonNumberInvalid = false;
};

// Results of a range of rows, row i of the range at index i.
struct BlockResult {
  std::vector<std::int32_t> prediction;  // category position, -1 for none
  std::vector<double> confidence;        // -1 where the model set none
  // Fired rules of row i: rules[ruleOffsets[i] .. ruleOffsets[i + 1]).
  std::vector<std::uint32_t> ruleOffsets;
  std::vector<std::int32_t> rules;
  // With pmml_standard, per row: the field (index into GetFields()) whose
  // value made the result invalid, -1 for a valid one; empty without it.
  // An invalid row has no prediction, confidence -1 and no fired rules.
  std::vector<std::int32_t> invalid;
};

class CompiledModel {
 public:
  // Parses and translates `text`; `sourceName` names it in messages. With
  // `unwrapCompounds` the parsed document is first rewritten as
  // ruleset-score --unwrap-compounds rewrites it (frontend/compound_unwrap.h);
  // with `pmmlStandard`, as --pmml-standard does (frontend/pmml_standard.h).
  // With `decodedText` the text is read as UTF-8 whatever encoding its
  // declaration names (it came from a Python str).
  // The value treatments of the mining schema are read with it (a
  // treatment that does not fit its field rejects the document) and
  // applied by ScoreRange.
  // Throws KVZantor_931::ZTException for a rejected document and
  // NoModelError when it holds no model that can be scored.
  CompiledModel(const std::string& text, const std::string& sourceName, bool unwrapCompounds,
                bool pmmlStandard, bool decodedText);
  ~CompiledModel();
  CompiledModel(const CompiledModel&) = delete;
  CompiledModel& operator=(const CompiledModel&) = delete;

  // Whether results are given as --pmml-standard gives them (an invalid
  // result, BlockResult::invalid).
  bool IsPmmlStandard() const { return m_standard.Enabled(); }
  // The data dictionary's fields, in dictionary order: the order of the
  // columns Score takes.
  const std::vector<FieldInfo>& GetFields() const { return m_fields; }
  const std::string& GetTargetName() const { return m_targetName; }
  // The target's categories; prediction positions index this list.
  const std::vector<std::string>& GetCategories() const { return m_categories; }
  // Identifiers of every rule, rule set after rule set, in document order.
  const std::vector<std::string>& GetRuleIds() const { return m_ruleIds; }
  // The column of each field in `header` (exact name match), -1 for none.
  // Throws ruleset_frontend::LayoutError when two columns name one field.
  // `unnamed` receives the fields the model reads when no column names any
  // of them (ruleset_frontend::UnnamedPredictors), else nothing.
  std::vector<int> MatchColumns(const std::vector<std::string>& header,
                                std::vector<std::string>& unnamed) const;
  // The diagnostic display text.
  std::string Display() const;
  // The translated model, prepared for scoring.
  const KVZantor_931::RuleSetModel& GetRuleSetModel() const { return *m_ruleSetModel; }
  // The document's output fields, read with it.
  const ruleset_frontend::OutputFields& GetOutputFields() const { return m_outputFields; }

  // Scores rows [begin, end) of `columns` (one entry per field of
  // GetFields()) into `result`, replacing what it held. Any number of
  // threads may score at once, each into its own result (RowTasks splits
  // one call's rows between threads).
  void ScoreRange(const std::vector<FieldColumn>& columns, std::size_t begin, std::size_t end,
                  BlockResult& result) const;

  // Translations of a document made by this process.
  static long GetTranslationCount();

 private:
  struct Predictor;

  // Fills `values`, one block of kBlockRows (compiled_model.cc) per
  // predictor in predictor order, with the values of rows
  // [start, start + count) of `columns` on the engine's value scale.
  void FillValueBlocks(const std::vector<FieldColumn>& columns, std::size_t start,
                       std::size_t count, double* values) const;
  // With pmml_standard: the first field, in dictionary order, that makes
  // each of rows [start, start + count) invalid, -1 for none, into
  // `invalid`.
  void FindInvalidCases(const std::vector<FieldColumn>& columns, std::size_t start,
                        std::size_t count, std::int32_t* invalid) const;

  std::unique_ptr<KVZantor_931::ScoreModel> m_model;
  const KVZantor_931::RuleSetModel* m_ruleSetModel = nullptr;
  std::vector<Predictor> m_predictors;  // in the engine's predictor order
  ruleset_frontend::ValueTreatments m_treatments;  // by field of m_fields
  ruleset_frontend::StandardResult m_standard;     // what pmml_standard changes
  std::vector<std::size_t> m_invalidLooks;         // fields FindInvalidCases reads
  std::vector<FieldInfo> m_fields;
  std::string m_targetName;
  std::vector<std::string> m_categories;
  std::vector<std::string> m_ruleIds;
  ruleset_frontend::OutputFields m_outputFields;
};

}  // namespace rulesetmodel_py

#endif  // PYTHON_NATIVE_COMPILED_MODEL_H_
